#include "DBGatewayDetail.h"
#include "Exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <thread>

using namespace GatewayDetail;

namespace {
// How long a stop request is given before it is sent again.
constexpr int kKillAgainMs = 200;
}  // namespace

// ---- responsive run

bool DatabaseBusy() { return state().busy != nullptr; }

struct TResponsiveRun::Impl {
    bool running = false;
    bool cancelled = false;
    TConnection* connection = nullptr;
    unsigned long threadId = 0;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifiers[3];  // read, write, exception
    int ready = 0;
    bool socketShut = false;

    // The stop request runs on a thread of its own: connecting may take seconds, and the
    // event loop keeps turning meanwhile.
    struct Kill {
        std::atomic<bool> done{false};
        bool sent = false;
        // The run has ended: no further stop request.
        std::mutex lock;
        std::condition_variable wake;
        bool ended = false;
    };
    std::shared_ptr<Kill> kill;
    std::thread killThread;

    ~Impl()
    {
        if (killThread.joinable())
            killThread.join();
    }

    void watch(int socket)
    {
        if (socket == fd)
            return;
        fd = socket;
        static const QSocketNotifier::Type types[3] = {QSocketNotifier::Read, QSocketNotifier::Write,
                                                       QSocketNotifier::Exception};
        static const int flags[3] = {MYSQL_WAIT_READ, MYSQL_WAIT_WRITE, MYSQL_WAIT_EXCEPT};
        for (int i = 0; i < 3; ++i) {
            notifiers[i] = std::make_unique<QSocketNotifier>(qintptr(fd), types[i]);
            notifiers[i]->setEnabled(false);
            const int flag = flags[i];
            QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, notifiers[i].get(),
                             [this, flag] { ready |= flag; });
        }
    }

    // A stop request that could not be sent: the session is given up, so the statement ends
    // with a read error at once (the next GetConnection opens a new one).
    void abandonIfKillFailed()
    {
        if (socketShut || !kill || !kill->done || kill->sent || fd < 0)
            return;
        ::shutdown(fd, SHUT_RDWR);
        socketShut = true;
    }

    void finishKill()
    {
        if (!killThread.joinable())
            return;
        {
            std::lock_guard<std::mutex> g(kill->lock);
            kill->ended = true;
        }
        kill->wake.notify_all();
        // The thread posts a wake-up after it is done, so this wait always ends.
        while (!kill->done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        killThread.join();
    }
};

TResponsiveRun::TResponsiveRun() : d(std::make_unique<Impl>()) {}

TResponsiveRun::~TResponsiveRun() = default;

bool TResponsiveRun::Running() const { return d->running; }

bool TResponsiveRun::Cancelled() const { return d->cancelled; }

unsigned long TResponsiveRun::ThreadId() const { return d->threadId; }

int TResponsiveRun::Wait(MYSQL* m, int status)
{
    d->threadId = mysql_thread_id(m);
    d->watch(int(mysql_get_socket(m)));
    d->ready = 0;
    d->notifiers[0]->setEnabled(status & MYSQL_WAIT_READ);
    d->notifiers[1]->setEnabled(status & MYSQL_WAIT_WRITE);
    d->notifiers[2]->setEnabled(status & MYSQL_WAIT_EXCEPT);
    // The client's own read time-out (the command time-out) is kept here; the timer only wakes
    // the loop when it runs out.
    // The TLS layer waits without asking for a time-out: the connection's read time-out holds
    // there too.
    const bool timed = (status & MYSQL_WAIT_TIMEOUT) || m->options.read_timeout > 0;
    const QDeadlineTimer deadline(!timed                        ? -1
                                  : status & MYSQL_WAIT_TIMEOUT ? qint64(mysql_get_timeout_value_ms(m))
                                                                : qint64(m->options.read_timeout) * 1000);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!d->ready) {
        d->abandonIfKillFailed();
        if (timed && deadline.hasExpired()) {
            if (status & MYSQL_WAIT_TIMEOUT) {
                d->ready = MYSQL_WAIT_TIMEOUT;
                break;
            }
            // Not asked for, the time-out would be ignored: the session is given up instead, so
            // the read fails as a blocking one would.
            if (!d->socketShut) {
                ::shutdown(d->fd, SHUT_RDWR);
                d->socketShut = true;
            }
        }
        // Started again whenever it has gone off: a timer may fire a little early.
        if (timed && !d->socketShut && !wake.isActive())
            wake.start(int(std::min<qint64>(deadline.remainingTime() + 1, std::numeric_limits<int>::max())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (auto& n : d->notifiers)
        n->setEnabled(false);
    return d->ready;
}

void TResponsiveRun::Cancel()
{
    if (!d->running || d->cancelled || !d->connection)
        return;
    d->cancelled = true;
    if (d->threadId == 0)
        return;  // nothing sent yet: the run ends as cancelled after it
    const TConnection& c = *d->connection;
    auto job = d->kill = std::make_shared<Impl::Kill>();
    d->killThread = std::thread([job, target = sessionTarget(c, d->threadId)] {
        // "KILL QUERY" that reaches the session before its statement has begun there (still on
        // its way, or between the results of a procedure) stops nothing, and one that meets an
        // idle session is forgotten by it: so it is sent again until the run has ended. The
        // run waits for this thread before its connection serves anything else.
        TKillSession killer(target);
        for (;;) {
            if (!killer.Send()) {
                if (!job->sent)
                    break;  // never sent: the waiting side gives the session up
            } else {
                job->sent = true;
            }
            std::unique_lock<std::mutex> g(job->lock);
            if (job->wake.wait_for(g, std::chrono::milliseconds(kKillAgainMs), [&] { return job->ended; }))
                break;
        }
        killer.Close();
        job->done = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);  // wakes the waiting loop
    });
}

bool TResponsiveRun::Open(TQuery* query)
{
    if (d->running || DatabaseBusy())
        throw Exception(kDatabaseBusyMessage);
    runSetNames(query->Connection);
    GatewayState& s = state();
    d = std::make_unique<Impl>();
    d->connection = query->Connection;
    d->running = true;
    s.busy = query->Connection;
    QString failure;
    bool failed = false;
    int timedOut = 0;  // the seconds of a time-out
    {
        // Whatever happens, the connection is free again and the stop request has ended before
        // anything else is sent on it (a late "KILL QUERY" must not meet the next statement).
        struct Done {
            Impl& d;
            GatewayState& s;
            ~Done()
            {
                d.finishKill();
                d.running = false;
                d.notifiers[0].reset();
                d.notifiers[1].reset();
                d.notifiers[2].reset();
                s.busy = nullptr;
            }
        } done{*d, s};
        try {
            query->Open(*this);
        } catch (const TQueryTimeout& e) {
            failed = true;
            timedOut = e.Seconds;
        } catch (const Exception& e) {
            failed = true;
            failure = e.Message;
        }
    }
    if (d->cancelled) {
        query->Close();
        if (d->socketShut && query->Connection)
            query->Connection->Close();
        return false;
    }
    if (timedOut > 0)
        throw TQueryTimeout(timedOut);
    if (failed)
        throw Exception(ServerErrorText(kAccessErrorPrefix, failure));
    return true;
}
