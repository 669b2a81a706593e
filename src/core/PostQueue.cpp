#include "PostQueue.h"
#include "Seams.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>

#include <memory>

namespace {

struct TPostItem {
    TPostProcedure Handler;
    QPointer<QObject> Target;
    bool HasTarget = false;
    QPointer<QObject> Sender;
    int Msg = 0;
    qintptr WParam = 0;
    qintptr LParam = 0;
    TPostItem* Next = nullptr;
};

const QEvent::Type kWakeEvent = QEvent::Type(QEvent::registerEventType());

class TPostMessageQueue : public QObject {
public:
    TPostMessageQueue()
    {
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
    }
    ~TPostMessageQueue() override { ProcessQueue(); }

    void Post(TPostItem* item)
    {
        bool wake;
        {
            QMutexLocker lock(&m_lock);
            if (m_last)
                m_last->Next = item;
            else
                m_first = item;
            m_last = item;
            wake = !m_wakePending;
            m_wakePending = true;
        }
        // A low-priority event comes after the events already waiting: the current handler
        // finishes, pending input and paint go first.
        if (wake && QCoreApplication::instance())
            QCoreApplication::postEvent(this, new QEvent(kWakeEvent), Qt::LowEventPriority);
    }

    void ProcessQueue()
    {
        TPostItem* item;
        {
            QMutexLocker lock(&m_lock);
            item = m_first;
            m_first = m_last = nullptr;
            m_wakePending = false;
        }
        while (item) {
            std::unique_ptr<TPostItem> owned(item);
            item = item->Next;
            if (owned->HasTarget && !owned->Target)
                continue;
            try {
                owned->Handler(owned->Sender.data(), owned->Msg, owned->WParam, owned->LParam);
            } catch (...) {
                // Deferred calls report their own failures; nothing reaches the poster.
            }
        }
    }

    int Length()
    {
        QMutexLocker lock(&m_lock);
        int n = 0;
        for (TPostItem* p = m_first; p; p = p->Next)
            ++n;
        return n;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kWakeEvent) {
            ProcessQueue();
            // Calls posted by the calls just run were given their own wake-up.
            return true;
        }
        return QObject::event(e);
    }

private:
    QMutex m_lock;
    TPostItem* m_first = nullptr;
    TPostItem* m_last = nullptr;
    bool m_wakePending = false;
};

TPostMessageQueue* g_queue = nullptr;
QMutex g_createLock;

TPostMessageQueue* queue()
{
    QMutexLocker lock(&g_createLock);
    if (!g_queue) {
        g_queue = new TPostMessageQueue();
        Seams::AddExitProc([] { ReleaseDeferredQueue(); });
    }
    return g_queue;
}

}  // namespace

void PostDeferred(QObject* ASender, int AMsgId, qintptr AWParam, qintptr ALParam, TPostProcedure Handler,
                  QObject* Target)
{
    auto* item = new TPostItem;
    item->Handler = std::move(Handler);
    item->Target = Target;
    item->HasTarget = Target != nullptr;
    item->Sender = ASender;
    item->Msg = AMsgId;
    item->WParam = AWParam;
    item->LParam = ALParam;
    queue()->Post(item);
}

void ProcessDeferredQueue()
{
    if (g_queue)
        g_queue->ProcessQueue();
}

int DeferredQueueLength() { return g_queue ? g_queue->Length() : 0; }

void ReleaseDeferredQueue()
{
    TPostMessageQueue* q;
    {
        QMutexLocker lock(&g_createLock);
        q = g_queue;
        g_queue = nullptr;
    }
    delete q;  // runs what is still queued
}
