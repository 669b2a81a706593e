#pragma once
#include <QObject>
#include <QtGlobal>
#include <functional>

// A deferred call: (sender, message id, two parameters), no result.
using TPostProcedure = std::function<void(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam)>;

// Queues a call to run on the UI thread once the current event has been handled. FIFO; calls
// posted while the queue runs wait for the next turn; errors a call raises are dropped.
// With a Target, the call is skipped when that object is gone by then.
void PostDeferred(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam, TPostProcedure Handler,
                  QObject* Target = nullptr);

template <class T>
void PostDeferred(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam, T* object,
                  void (T::*method)(QObject*, int, qintptr, qintptr))
{
    PostDeferred(
        ASender, AMsgId, AWParam, ALParam,
        [object, method](QObject* s, int m, qintptr w, qintptr l) { (object->*method)(s, m, w, l); }, object);
}

// Marks an event handler as running on the UI thread (Seams::Guard does it for every handler).
// While a handler started by the current event loop is on the stack, a processEvents() it makes
// (a repaint pump) runs no deferred calls: they wait until the handler has returned. A modal
// dialog's own loop, started by a handler, is a loop of its own and does run them.
class TDeferredHold {
public:
    TDeferredHold();
    ~TDeferredHold();
    TDeferredHold(const TDeferredHold&) = delete;
    TDeferredHold& operator=(const TDeferredHold&) = delete;

private:
    bool m_active;
};

// Runs every call queued so far (the queue's own turn; tests may call it directly).
void ProcessDeferredQueue();
// Number of calls waiting (for tests).
int DeferredQueueLength();
// Destroys the queue, running the calls still queued in order. Called at program end.
void ReleaseDeferredQueue();
