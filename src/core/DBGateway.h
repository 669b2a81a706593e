#pragma once
#include "DataSet.h"
#include "Exception.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct st_mysql;
struct st_mysql_res;
class TStringPointerList;
class TResponsiveRun;

extern const QString kNetworkErrorPrefix;  // "网络无法连接!请重试或检查网络。\r\n"
extern const QString kAccessErrorPrefix;   // "访问服务器出错!请重试或检查网络。\r\n"

// Prefix, then for the client library's common failures (no connection, lost connection,
// account refused, unknown host, TLS, time-out) what the user can do, in Chinese, on a line of
// its own, then the library's text as it came.
QString ServerErrorText(const QString& Prefix, const QString& LibraryText);

// A statement given up after its command time-out and stopped on the server: no fault of the
// network, so it says so without the access error's words. Its message fits any statement
// (sign-in, rights, dictionaries); a report query says ReportTimeoutText instead, an edit its own.
class TQueryTimeout : public Exception {
public:
    explicit TQueryTimeout(int Seconds);
    int Seconds;
};
// A report query past its time-out: narrow the dates or conditions.
QString ReportTimeoutText(int Seconds);
// The command time-out of the configuration (QueryTimeoutSeconds), 20 when it is 0.
int CommandTimeoutSeconds();

// The encrypted link could not be made as the settings ask: "无法建立加密连接: <reason>". Nothing
// was sent over the link in the clear.
class TTlsRefused : public Exception {
public:
    explicit TTlsRefused(const QString& reason);
};

// The one connection to the retail database. GBK both ways, protocol compression on,
// automatic reconnection off (GetConnection re-opens it).
class TConnection {
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    QString Server;
    int Port = 63306;
    QString Database;
    QString User;
    QString Password;
    int ConnectTimeout = 8;  // seconds
    bool Compress = true;
    // TLS: "required", "preferred", "off" or empty (see TConfig::DatabaseTls), the CA file and
    // the pinned fingerprint; taken from the configuration when the connection is made.
    QString Tls;
    QString TlsCa;
    QString TlsFingerprint;

    bool Connected() const { return m_mysql != nullptr; }
    // Opens anew; raises Exception with the client's message on failure.
    void Open();
    void Close();
    bool Ping();
    // Lets statements also run through the client's non-blocking calls (TResponsiveRun), until
    // the connection is opened anew; blocking calls work as before.
    void EnableNonBlocking();
    st_mysql* Handle() const { return m_mysql; }
    // The client's message for the last failure on this connection.
    QString LastError() const;
    // The cipher of the encrypted link; empty when the link is clear.
    QString Cipher() const;
    // "set names GBK" has run on this session (a new session starts without it).
    bool NamesSet = false;
    // The server answered on this session within the last Ms milliseconds, and nothing has
    // failed on it since: GetConnection spares the ping then.
    bool AnsweredWithin(int Ms) const;
    void NoteAnswer(bool Answered);

private:
    st_mysql* m_mysql = nullptr;
    bool m_nonBlocking = false;
    QElapsedTimer m_answered;
};

// A read-only, forward-reading query over a stored result.
class TQuery : public TDataSet {
public:
    explicit TQuery(TConnection* connection);
    ~TQuery() override;

    TConnection* Connection;
    QString SQL;
    int CommandTimeout = 20;  // seconds; 0: none

    // Runs SQL and stores its first result set; raises with the client's message.
    void Open();
    // The same through the client's non-blocking calls; Run waits for the socket.
    void Open(TResponsiveRun& Run);
    // Runs SQL expecting no rows (any returned rows are read and dropped).
    void ExecSQL();
    void Close();
    // Rows an update or insert matched (found, whether or not their values changed).
    qint64 RowsAffected() const { return m_affected; }

    int FieldCount() const override { return m_fieldCount; }
    QString FieldName(int i) const override;
    TFieldType FieldType(int i) const override;
    int FieldSize(int i) const override;
    bool Active() const override { return m_active; }
    int RecordCount() const override;
    // Rows read so far, while a responsive run is still reading them (same thread).
    int RowsReceived() const { return int(m_data->rows.size()); }
    // Called every few dozen rows while a result arrives; the readers CloneReader made by then
    // see the rows read so far (and the rest as they come). May turn the event loop.
    std::function<void()> OnRowsArrived;
    int RecNo() const override { return m_recNo; }
    bool Eof() const override { return m_recNo >= m_data->rowCount; }
    void First() override;
    void Next() override;

    bool IsNull(int i) const override;
    QString AsString(int i) const override;
    qint64 AsLargeInt(int i) const override;
    double AsFloat(int i) const override;

    // The current value's bytes as the server sent them (GBK); nullptr for null.
    const char* RawValue(int i, unsigned long* length) const;

    // Another reader over the same fetched rows, with its own current record: what a grid keeps
    // so it still shows them after this query is re-run or freed.
    std::shared_ptr<TDataSet> CloneReader() const override;
    void MoveTo(int row) override;
    // Numeric columns are summed while the rows arrive.
    bool FieldSum(int i, double& sum) const override;

private:
    void run(bool wantResult, TResponsiveRun* async);
    template <class Fetch>
    void readRows(st_mysql_res* res, Fetch fetch);
    void decodeRow();
    void* allocRow(size_t bytes);
    struct FieldInfo {
        QString name;
        TFieldType type;
        int size;
        bool text;
        bool bit;  // BIT(n): the value is n bits, most significant byte first
    };
    // The rows as fetched, packed into large blocks: per cell a code and either the value's
    // bytes or the number of an earlier cell of the same column with the same value, so a text
    // that repeats down a column (shop names, units, dates) is kept once.
    // Shared with the readers made by CloneReader; a re-run starts a new store.
    struct RowStore {
        std::vector<std::unique_ptr<char[]>> blocks;
        std::vector<int> blockFirstRow;  // per block, the first row packed in it
        char* blockPos = nullptr;
        size_t blockLeft = 0;
        std::vector<quint32> rows;  // per row, where it begins in its block
        // Per field: value number -> the address of the cell that holds the value.
        std::vector<std::vector<quint32>> values;
        std::vector<FieldInfo> fields;
        std::vector<double> sums;  // per field; NaN: not summed
        int rowCount = 0;

        const char* Row(int row) const;
        const char* Cell(quint32 address) const;
    };
    std::shared_ptr<RowStore> m_data = std::make_shared<RowStore>();
    // The current row's cells, decoded when it becomes current (nullptr: null).
    std::vector<const char*> m_curPtr;
    std::vector<quint32> m_curLen;
    bool m_active = false;
    int m_fieldCount = 0;
    int m_recNo = 0;
    qint64 m_affected = 0;
};

// The connection, open when it returns normally; switches to the fallback server once.
TConnection* GetConnection();
TQuery* CreateQuery();
void OpenQuery(TQuery* query);
void ExecQuery(TQuery* query);
int QueryInteger(const QString& statement, int def);
QString QueryString(const QString& statement);
bool ExecSQL(const QString& statement);
bool ReopenDataSet(TQuery* query, const QString& statement);
QString QueryToText(const QString& statement, bool withNames);
void QueryToStringList(const QString& statement, TStringPointerList* list);
QString EscapeSQLString(const QString& text);

// Opens read statements (each as OpenQuery would) on the gateway's connection and on up to
// extraSessions short-lived sessions of the same account opened meanwhile; the results come in
// the order given, each holding its rows (its Connection is the gateway's). A statement that
// failed gives nullptr: the caller runs it again to report the error.
std::vector<std::unique_ptr<TQuery>> OpenQueriesTogether(const QStringList& statements, int extraSessions);

// The same, begun now and finished later: extraSessions sessions, opened on threads of their own
// to the server GetConnection() gives the calling thread now (inside a report route, the replica
// when it serves), start reading at once; Finish, on the calling thread, reads what is left on
// the gateway's connection and waits for the sessions. Its results are as OpenQueriesTogether's.
class TReadsTogether {
public:
    TReadsTogether(const QStringList& statements, int extraSessions);
    // Gives nothing more out and waits for the statements under way (each within its time-out).
    ~TReadsTogether();
    TReadsTogether(const TReadsTogether&) = delete;
    TReadsTogether& operator=(const TReadsTogether&) = delete;
    std::vector<std::unique_ptr<TQuery>> Finish();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_workers;
};

// Runs one statement on the gateway's connection while the UI thread's event loop keeps turning
// (paint, timers, input), and lets the user stop it. Same "set names", time-out, messages and
// reconnection as OpenQuery; the rows are read by the same code, so they are the same. While it
// runs the connection is in use: every other statement on it raises at once.
class TResponsiveRun {
public:
    TResponsiveRun();
    ~TResponsiveRun();
    TResponsiveRun(const TResponsiveRun&) = delete;
    TResponsiveRun& operator=(const TResponsiveRun&) = delete;

    // Opens Query as OpenQuery does. False when Cancel stopped it: Query is then closed and
    // nothing is raised.
    bool Open(TQuery* query);
    // From an event handled while Open runs: stops the statement on the server with
    // "KILL QUERY" sent over a second, short-lived connection with the same account.
    void Cancel();
    bool Running() const;
    bool Cancelled() const;
    // The server's id of the session the statement runs on (0 before it is sent).
    unsigned long ThreadId() const;

    // Waits for the connection's socket as the client asks (its MYSQL_WAIT_* flags), letting
    // the event loop run meanwhile; returns the events that happened.
    int Wait(st_mysql* m, int status);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// True while a TResponsiveRun statement is on the gateway's connection.
bool DatabaseBusy();
extern const QString kDatabaseBusyMessage;

// Reports from a read replica. While a route lives on a thread, the read statements of that
// thread's gateway go to the report server (ReportServer) when one is configured, answers, and
// is at most ReportMaxLagSeconds behind by its heartbeat; otherwise to the primary, and the
// fallback notice is given once the outermost route ends. Sign-in, rights and edits never open a
// route, so they always reach the primary. Routes nest: an inner one follows the outer one.
class TReportRoute {
public:
    // fresh: decide anew (a report query); else a choice made within the last second stands,
    // so the reads of one action do not each ask the replica for its heartbeat.
    explicit TReportRoute(bool fresh = false);
    ~TReportRoute();
    TReportRoute(const TReportRoute&) = delete;
    TReportRoute& operator=(const TReportRoute&) = delete;
    // Where the route's statements went, once one has been sent.
    bool OnReplica() const;
    bool FellBack() const;
    // How far behind the replica was, in whole seconds; 0 on the primary.
    int LagSeconds() const;

private:
    bool m_outer;
};
// Edits and what must see them: the primary, even inside a report route (an edit made from a
// page while its query runs). Report routes on the thread resume when it ends.
class TPrimaryRoute {
public:
    TPrimaryRoute();
    ~TPrimaryRoute();
    TPrimaryRoute(const TPrimaryRoute&) = delete;
    TPrimaryRoute& operator=(const TPrimaryRoute&) = delete;

private:
    int m_depth;
};
// "报表服务器不可用，已改用主服务器"
extern const QString kReportFallbackMessage;
// Shown on this thread when a route could not use the replica (the page's toast).
void SetReportFallbackNotice(std::function<void()> notice);
// The heartbeat's age on a replica session, in microseconds; raises when there is none.
qint64 HeartbeatAgeMicroseconds(TConnection* replica);

// Sees every statement as it is sent to the server (tests compare it with the expected text).
void SetStatementObserver(std::function<void(const QString&)> observer);

// Closes the connection and forgets the server switch and the shared "set names" query,
// so the next call starts as at program start with the current configuration.
void ResetGateway();
