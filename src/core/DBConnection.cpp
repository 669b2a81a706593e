#include "DBGatewayDetail.h"
#include "Config.h"
#include "Exception.h"
#include "GbkCodec.h"

#include <errmsg.h>
#include <ma_pvio.h>
#include <mysqld_error.h>

#include <QFile>
#include <QRegularExpression>

#include <malloc.h>
#include <cstring>
#include <exception>

// The connection, its fallback server and the stop request sent beside it.

namespace GatewayDetail {
GatewayState& state()
{
    static thread_local GatewayState s;
    return s;
}

QString clientMessage(MYSQL* m)
{
    const char* e = m ? mysql_error(m) : "";
    // The TLS layer says a session the server ended in its own words, and differently on the
    // blocking and the non-blocking path: the client's usual message says it plainly.
    if (m && mysql_errno(m) == CR_SSL_CONNECTION_ERROR && strstr(e, "unexpected eof"))
        e = "Lost connection to server during query";
    return Gbk::Decode(e, qsizetype(strlen(e)));
}

void setReadTimeout(MYSQL* m, int seconds)
{
    unsigned int t = unsigned(seconds);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &t);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &t);
    MARIADB_PVIO* pvio = m->net.pvio;
    if (pvio && pvio->methods && pvio->methods->set_timeout) {
        pvio->methods->set_timeout(pvio, PVIO_READ_TIMEOUT, seconds);
        pvio->methods->set_timeout(pvio, PVIO_WRITE_TIMEOUT, seconds);
    }
}

void refuseUnsafeSqlMode(MYSQL* m)
{
    if (m->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES)
        throw Exception(QStringLiteral("服务器启用了 NO_BACKSLASH_ESCAPES, 不能安全地发送语句。"));
    // The server reports the mode with every change (tracking is turned on at connect); the last
    // report is the mode in force. Our templates quote values with double quotes, which
    // ANSI_QUOTES would read as names.
    const char* data = nullptr;
    size_t length = 0;
    QByteArray mode;
    bool isMode = false;
    for (int r = mysql_session_track_get_first(m, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length); r == 0;
         r = mysql_session_track_get_next(m, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length)) {
        // Name and value alternate.
        const QByteArray item(data, qsizetype(length));
        if (isMode)
            mode = item;
        isMode = !isMode && item.compare("sql_mode", Qt::CaseInsensitive) == 0;
    }
    if (mode.toUpper().split(',').contains("ANSI_QUOTES"))
        throw Exception(QStringLiteral("服务器启用了 ANSI_QUOTES, 不能安全地发送语句。"));
}

TSessionTarget sessionTarget(const TConnection& c, unsigned long id)
{
    return {c.Server, c.Port, c.Database, c.User, c.Password, c.Tls, c.TlsCa, c.TlsFingerprint, c.Compress, id};
}

void TSessionTarget::ApplyTo(TConnection& c) const
{
    c.Server = server;
    c.Port = port;
    c.Database = database;
    c.User = user;
    c.Password = password;
    c.Tls = tls;
    c.TlsCa = tlsCa;
    c.TlsFingerprint = tlsFingerprint;
    c.Compress = compress;
}

bool sendKill(const TSessionTarget& t, bool queryOnly)
{
    TConnection k;
    t.ApplyTo(k);
    k.ConnectTimeout = 5;
    k.Compress = false;
    bool sent = false;
    try {
        k.Open();
        setReadTimeout(k.Handle(), 5);
        const QByteArray sql = (queryOnly ? "KILL QUERY " : "KILL ") + QByteArray::number(qulonglong(t.id));
        sent = mysql_real_query(k.Handle(), sql.constData(), (unsigned long)sql.size()) == 0;
    } catch (const Exception&) {
    }
    k.Close();
    return sent;
}

TKillSession::TKillSession(const TSessionTarget& t) : m_target(t) {}

TKillSession::~TKillSession() { Close(); }

bool TKillSession::Send()
{
    try {
        if (!m_connection || !m_connection->Connected()) {
            m_connection = std::make_unique<TConnection>();
            m_target.ApplyTo(*m_connection);
            m_connection->ConnectTimeout = 5;
            m_connection->Compress = false;
            m_connection->Open();
            setReadTimeout(m_connection->Handle(), 5);
        }
        const QByteArray sql = "KILL QUERY " + QByteArray::number(qulonglong(m_target.id));
        if (mysql_real_query(m_connection->Handle(), sql.constData(), (unsigned long)sql.size()) == 0)
            return true;
        // An unknown thread (the session has gone meanwhile) leaves nothing to stop.
        if (mysql_errno(m_connection->Handle()) == ER_NO_SUCH_THREAD)
            return true;
    } catch (const Exception&) {
    }
    Close();
    return false;
}

void TKillSession::Close()
{
    if (m_connection)
        m_connection->Close();
    m_connection.reset();
}

}  // namespace GatewayDetail

using namespace GatewayDetail;

namespace {
enum class TlsMode { Required, Preferred, Off };

bool isLoopback(const QString& host)
{
    static const QRegularExpression v4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1") ||
           v4.match(host).hasMatch();
}

TlsMode tlsMode(const QString& setting, const QString& host)
{
    const QString s = setting.trimmed().toLower();
    if (s.isEmpty())
        return isLoopback(host) ? TlsMode::Preferred : TlsMode::Required;
    if (s == QLatin1String("required"))
        return TlsMode::Required;
    // A clear link, or TLS that nothing verifies (a man in the middle strips or answers it), is
    // for a server on this device only; the password crosses it.
    if (s == QLatin1String("preferred") || s == QLatin1String("off")) {
        if (!isLoopback(host))
            throw TTlsRefused(
                QStringLiteral("DatabaseTls=%1 只能用于本机地址 127.0.0.1，%2 不是本机地址").arg(s, host));
        return s == QLatin1String("off") ? TlsMode::Off : TlsMode::Preferred;
    }
    throw TTlsRefused(QStringLiteral("DatabaseTls 的值 \"%1\" 无效，应为 required、preferred 或 off").arg(setting));
}

// The client library compares the fingerprint as bare hex.
QByteArray fingerprintHex(const QString& text)
{
    QByteArray hex = text.toLatin1().toLower();
    hex.replace(':', "");
    hex.replace(' ', "");
    return hex;
}

// What the client library says about a failed handshake or certificate.
bool isTlsFailure(MYSQL* m)
{
    if (mysql_errno(m) == CR_SSL_CONNECTION_ERROR)
        return true;
    const QByteArray e(mysql_error(m));
    return e.contains("SSL") || e.contains("TLS") || e.contains("certificate") || e.contains("fingerprint");
}
}  // namespace

TTlsRefused::TTlsRefused(const QString& reason) : Exception(QStringLiteral("无法建立加密连接: ") + reason) {}

// ---- TConnection

TConnection::TConnection()
{
    const TConfig& c = Config();
    Tls = c.DatabaseTls;
    TlsCa = c.DatabaseTlsCa;
    TlsFingerprint = c.DatabaseTlsFingerprint;
}

TConnection::~TConnection() { Close(); }

QString TConnection::LastError() const { return clientMessage(m_mysql); }

QString TConnection::Cipher() const
{
    const char* c = m_mysql ? mysql_get_ssl_cipher(m_mysql) : nullptr;
    return c ? QString::fromLatin1(c) : QString();
}

void TConnection::Open()
{
    Close();
    const TlsMode tls = tlsMode(Tls, Server);
    MYSQL* m = mysql_init(nullptr);
    if (!m)
        throw Exception(QStringLiteral("Out of memory"));
    unsigned int timeout = unsigned(ConnectTimeout);
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    unsigned int rw = 20;
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &rw);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &rw);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "gbk");
    my_bool reconnect = 0;
    mysql_optionsv(m, MYSQL_OPT_RECONNECT, &reconnect);
    if (Compress)
        mysql_optionsv(m, MYSQL_OPT_COMPRESS, nullptr);
    // The address and port are the server's on the network: the client library would take
    // "localhost" for its default local socket instead, whatever the port.
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    const QByteArray ca = QFile::encodeName(TlsCa), fp = fingerprintHex(TlsFingerprint);
    if (tls != TlsMode::Off) {
        my_bool on = 1;
        // Enforced: the client stops before its login packet when the server offers no TLS or
        // its certificate does not verify, so the password never leaves in the clear.
        if (tls == TlsMode::Required) {
            mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
            if (!fp.isEmpty()) {
                // A pinned certificate stands for itself, whoever issued it.
                mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, fp.constData());
            } else {
                mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
                if (!ca.isEmpty())
                    mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
            }
        } else {
            // Encrypted when the server offers it, unverified: the client library cannot verify
            // a certificate and still accept a server without one.
            mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    }
    const QByteArray host = Server.toUtf8(), user = User.toUtf8(), pass = Password.toUtf8(), db = Database.toUtf8();
    if (!mysql_real_connect(m, host.constData(), user.constData(), pass.constData(),
                            db.isEmpty() ? nullptr : db.constData(), unsigned(Port), nullptr,
                            // CALL needs multiple results; stacked statements stay refused. Found
                            // rows: an edit tells a row that is gone from one already as typed.
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
        const QString msg = clientMessage(m);
        const bool tlsFailed = tls != TlsMode::Off && isTlsFailure(m);
        mysql_close(m);
        if (tlsFailed)
            throw TTlsRefused(msg);
        throw Exception(msg);
    }
    try {
        if (tls == TlsMode::Required && !mysql_get_ssl_cipher(m))
            throw TTlsRefused(QStringLiteral("服务器没有使用加密"));
        // Has the server report its SQL mode now and at every change, without a round trip per
        // statement; setting the mode to itself makes the first report.
        static const char kTrackMode[] =
            "set session session_track_system_variables=concat(@@session_track_system_variables,',sql_mode'),"
            " session sql_mode=@@session.sql_mode";
        if (mysql_real_query(m, kTrackMode, sizeof kTrackMode - 1) != 0)
            throw Exception(clientMessage(m));
        refuseUnsafeSqlMode(m);
    } catch (...) {
        mysql_close(m);
        throw;
    }
    m_mysql = m;
    NoteAnswer(true);
}

bool TConnection::AnsweredWithin(int Ms) const { return m_mysql && m_answered.isValid() && !m_answered.hasExpired(Ms); }

void TConnection::NoteAnswer(bool Answered)
{
    if (Answered)
        m_answered.start();
    else
        m_answered.invalidate();
}

void TConnection::Close()
{
    NamesSet = false;
    m_answered.invalidate();
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
    m_nonBlocking = false;
}

void TConnection::EnableNonBlocking()
{
    if (!m_mysql)
        return;
    if (!m_nonBlocking) {
        if (mysql_optionsv(m_mysql, MYSQL_OPT_NONBLOCK, nullptr) != 0)
            throw Exception(LastError());
        m_nonBlocking = true;
    }
    // The TLS layer reads the socket itself: on a blocking socket it would wait there, not hand
    // the wait back to us, so neither the event loop nor the time-out would run. Every blocking
    // call (a ping, a dictionary read) puts the socket back in blocking mode, so this is done
    // before each statement, not once.
    MARIADB_PVIO* pvio = m_mysql->net.pvio;
    if (pvio && pvio->methods && pvio->methods->blocking && !Cipher().isEmpty())
        pvio->methods->blocking(pvio, 0, nullptr);
}

bool TConnection::Ping()
{
    const bool answered = m_mysql && mysql_ping(m_mysql) == 0;
    NoteAnswer(answered);
    return answered;
}

TConnection* GetConnection()
{
    GatewayState& s = state();
    if (!s.connection) {
        // Results come and go in 1 MB row blocks; taking them from the heap and keeping what a
        // freed result leaves at its top spares the next result its page faults. The large-result
        // benchmark (100,000 rows x 20 columns) packs into about 17 MB, so up to 32 MB is kept:
        // one such result, or a re-run while a grid still holds the previous one.
        static const bool tuned = [] {
            mallopt(M_MMAP_THRESHOLD, 4 << 20);
            mallopt(M_TRIM_THRESHOLD, 32 << 20);
            return true;
        }();
        Q_UNUSED(tuned);
        const TConfig& c = Config();
        s.connection = std::make_unique<TConnection>();
        s.connection->Server = c.PrimaryServer;
        s.connection->Port = c.DatabasePort;
        s.connection->Database = c.DatabaseName;
        s.connection->User = c.DatabaseUser;
        s.connection->Password = c.DatabasePassword;
    }
    if (s.busy)
        throw Exception(kDatabaseBusyMessage);
    if (TConnection* report = reportConnection(s))
        return report;
    TConnection* conn = s.connection.get();
    // The statements of one action follow each other within moments: a session that has just
    // answered is not asked again first, which would double the round trips. After a pause, or
    // once anything failed on it, it is pinged as before.
    if (conn->Connected() && (conn->AnsweredWithin(kFreshAnswerMs) || conn->Ping()))
        return conn;
    // A refused encrypted link is said as such: the network is fine, and retrying will not help.
    std::exception_ptr tlsRefused;
    try {
        conn->ConnectTimeout = 5;
        conn->Open();
        return conn;
    } catch (const TTlsRefused&) {
        tlsRefused = std::current_exception();
    } catch (const Exception&) {
    }
    if (conn->Server.compare(Config().PrimaryServer, Qt::CaseInsensitive) == 0) {
        conn->Server = Config().FallbackServer;
        conn->ConnectTimeout = 8;
        try {
            conn->Open();
        } catch (const TTlsRefused&) {
            throw;
        } catch (const Exception& e) {
            if (tlsRefused)
                std::rethrow_exception(tlsRefused);
            throw Exception(ServerErrorText(kNetworkErrorPrefix, e.Message));
        }
    } else if (tlsRefused) {
        std::rethrow_exception(tlsRefused);
    }
    // Already on the fallback: the statement itself reports the failure.
    return conn;
}

void ResetGateway()
{
    GatewayState& s = state();
    s.busy = nullptr;
    s.setNames.reset();
    s.connection.reset();
    s.report.reset();
    s.choice = TRouteChoice::Undecided;
    s.decidedAt.invalidate();
    s.fellBack = false;
    s.noticePending = false;
}
