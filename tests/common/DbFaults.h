#pragma once
// Faults of the database for the tests: a session of the test's own beside the gateway's, the
// gateway's session ended from it, the private server stopped and started, and a server that
// takes connections and never answers. Everything stays on loopback.
#include <QString>
#include <atomic>
#include <thread>

struct st_mysql;

// A Connector/C session of the test's own, with the account of the test configuration.
class TDbSession {
public:
    TDbSession() = default;
    ~TDbSession();
    TDbSession(const TDbSession&) = delete;
    TDbSession& operator=(const TDbSession&) = delete;
    // admin: as the private server's root, through its local socket (scripts/db gives root to
    // the machine's root). Needed to end a session that runs a procedure, which runs as the
    // procedure's definer.
    bool Open(bool admin = false);
    // As root on a private server of this build (also the replica), through its socket; a
    // session already open is closed first.
    bool OpenAdmin(const QString& socket);
    // Runs a statement and drops any rows it returns; false with Error set when it fails.
    bool Exec(const QString& sql);
    // The first value of the first row; empty when none.
    QString Value(const QString& sql);
    // The first value of every row, its bytes read as GBK (the session's character set).
    QStringList Column(const QString& sql);
    // Waits until the server has let the session with this id go; false when it still has it
    // after timeoutMs. An abandoned session may still be finishing its statement.
    bool WaitUntilGone(unsigned long id, int timeoutMs);
    QString Error;

private:
    bool send(const QString& sql);
    st_mysql* m_mysql = nullptr;
};

namespace DbFaults {
// The server's id of the gateway's session; 0 when it has none open.
unsigned long GatewaySessionId();
// Ends a session as the server's KILL does, from a fresh admin session of the test.
bool Kill(unsigned long id, QString* error = nullptr);
// Stops the private server (scripts/db stop, its replica too) or starts it again (with the
// replica when it was running); the output goes to log.
bool StopServer(QString* log);
bool StartServer(QString* log);
// Seconds the server has been running.
int ServerUptime();
}  // namespace DbFaults

// Ends a session from a thread of its own as soon as the server shows it waiting for a table
// lock, i.e. while its statement runs (the test thread is blocked in that statement).
class TKillWhenWaiting {
public:
    explicit TKillWhenWaiting(unsigned long id, int giveUpMs = 15000);
    ~TKillWhenWaiting();  // waits for the thread
    void Wait();
    bool Killed() const { return m_killed; }
    QString Statement;  // what the session was running when it was ended
    QString Error;

private:
    std::thread m_thread;
    std::atomic<bool> m_killed{false};
};

// A listening socket that never accepts: the kernel completes each connection, and then nothing
// is ever said. Closed when destroyed.
class TSilentServer {
public:
    ~TSilentServer();
    // Listens on address:port (0: a free port); false when that is taken.
    bool Listen(const QString& address, quint16 port);
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
