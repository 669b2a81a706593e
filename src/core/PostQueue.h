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
    PostDeferred(ASender, AMsgId, AWParam, ALParam,
                 [object, method](QObject* s, int m, qintptr w, qintptr l) { (object->*method)(s, m, w, l); },
                 object);
}

// Runs every call queued so far (the queue's own turn; tests may call it directly).
void ProcessDeferredQueue();
// Number of calls waiting (for tests).
int DeferredQueueLength();
// Destroys the queue, running the calls still queued in order. Called at program end.
void ReleaseDeferredQueue();
