#include "PostQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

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

// Event loop level of each handler running on the UI thread, innermost last.
std::vector<int>& handlerLevels()
{
    static std::vector<int> levels;
    return levels;
}

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// True inside a processEvents() made by a handler of the innermost running event loop.
bool handlerOnStack()
{
    const std::vector<int>& levels = handlerLevels();
    return !levels.empty() && levels.back() >= QThread::currentThread()->loopLevel();
}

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
        if (wake)
            postWake();
    }

    // A wake-up that arrived while a handler was still running is sent again once it returns.
    void ResumeHeld()
    {
        if (!m_held)
            return;
        m_held = false;
        {
            QMutexLocker lock(&m_lock);
            if (m_wakePending || !m_first)
                return;
            m_wakePending = true;
        }
        postWake();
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
            // A call is a handler too: what it posts waits for a later turn even if it pumps events.
            TDeferredHold hold;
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
            {
                QMutexLocker lock(&m_lock);
                m_wakePending = false;
            }
            // Delivered inside a repaint pump of a running handler: not this handler's turn.
            if (handlerOnStack()) {
                m_held = true;
                return true;
            }
            ProcessQueue();
            // Calls posted by the calls just run were given their own wake-up.
            return true;
        }
        return QObject::event(e);
    }

private:
    // A low-priority event comes after the events already waiting: the current handler
    // finishes, pending input and paint go first.
    void postWake()
    {
        if (QCoreApplication::instance())
            QCoreApplication::postEvent(this, new QEvent(kWakeEvent), Qt::LowEventPriority);
    }

    QMutex m_lock;
    TPostItem* m_first = nullptr;
    TPostItem* m_last = nullptr;
    bool m_wakePending = false;
    bool m_held = false;  // UI thread only
};

TPostMessageQueue* g_queue = nullptr;
QMutex g_createLock;

TPostMessageQueue* queue()
{
    QMutexLocker lock(&g_createLock);
    if (!g_queue)
        g_queue = new TPostMessageQueue();  // released by Seams::RunExitProcs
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

TDeferredHold::TDeferredHold() : m_active(onUiThread())
{
    if (m_active)
        handlerLevels().push_back(QThread::currentThread()->loopLevel());
}

TDeferredHold::~TDeferredHold()
{
    if (!m_active)
        return;
    handlerLevels().pop_back();
    if (!handlerOnStack() && g_queue)
        g_queue->ResumeHeld();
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
