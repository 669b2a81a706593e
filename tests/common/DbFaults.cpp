/*
 * Gives tests a MariaDB session of their own through Connector/C, beside the product's gateway,
 * and the faults built on it. TDbSession opens either with the account from the configuration file
 * or as root over the private server's socket. Kill and TKillWhenWaiting use such an admin session
 * to end a gateway session found by its server id; TKillWhenWaiting does it from a polling thread
 * while the test thread is blocked. StopServer and StartServer run the scripts/db script and share
 * one flag, so a replica that was up comes back. TSilentServer is a raw listening socket that
 * never accepts.
 */
#include "DbFaults.h"
#include "Config.h"
#include "DBGateway.h"
#include "GbkCodec.h"
#include "IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <mysql.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The account and address as the configuration file has them, whatever a test set since.
QString setting(const char* key)
{
    return IniFile::Read(ConfigFilePath(), QStringLiteral("lumo_cy"), QLatin1String(key));
}

bool runDbScript(const QStringList& command, QString* log)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LUMO_DB_PORT is set only when the configuration has a port; otherwise the script sees the
    // inherited environment unchanged.
    const QString port = setting("DatabasePort");
    if (!port.isEmpty())
        env.insert(QStringLiteral("LUMO_DB_PORT"), port);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{qEnvironmentVariable("LUMO_SOURCE_DIR") + QStringLiteral("/scripts/db")} + command);
    // The wait is up to 90 seconds. A script still running then, killed by a signal, or exiting
    // non-zero counts as a failure, and the output read so far still goes to log.
    const bool finished = p.waitForFinished(90000);
    if (log)
        *log = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

// ---- TDbSession

TDbSession::~TDbSession()
{
    if (m_mysql)
        mysql_close(m_mysql);
}

bool TDbSession::Open(bool admin)
{
    m_mysql = mysql_init(nullptr);
    // The connect timeout is five seconds. The session's character set is GBK, so the server reads
    // and writes its text as GBK bytes.
    unsigned int timeout = 5;
    mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "gbk");
    if (admin)
        return OpenAdmin(qEnvironmentVariable("LUMO_BUILD_DIR") + QStringLiteral("/mariadb/mysqld.sock"));
    const QByteArray host = setting("PrimaryServer").toUtf8(), user = setting("DatabaseUser").toUtf8(),
                     pass = setting("DatabasePassword").toUtf8(), db = setting("DatabaseName").toUtf8();
    if (!mysql_real_connect(m_mysql, host.constData(), user.constData(), pass.constData(), db.constData(),
                            setting("DatabasePort").toUInt(), nullptr, 0)) {
        Error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    return true;
}

bool TDbSession::OpenAdmin(const QString& socket)
{
    // Opened anew each time: the server may have been restarted since.
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = mysql_init(nullptr);
    unsigned int timeout = 5;
    mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "gbk");
    const QByteArray path = QFile::encodeName(socket);
    // Host localhost with a socket path makes Connector/C connect through the Unix socket, as root
    // with no password.
    if (!mysql_real_connect(m_mysql, "localhost", "root", nullptr, nullptr, 0, path.constData(), 0)) {
        Error = QString::fromUtf8(mysql_error(m_mysql));
        return false;
    }
    return true;
}

bool TDbSession::send(const QString& sql)
{
    const QByteArray s = sql.toUtf8();
    if (!m_mysql || mysql_real_query(m_mysql, s.constData(), (unsigned long)s.size()) != 0) {
        Error = m_mysql ? QString::fromUtf8(mysql_error(m_mysql)) : QStringLiteral("not open");
        return false;
    }
    return true;
}

bool TDbSession::Exec(const QString& sql)
{
    if (!send(sql))
        return false;
    // A statement without rows gives no result. One with rows must have them stored and freed
    // before the connection takes the next statement.
    if (MYSQL_RES* r = mysql_store_result(m_mysql))
        mysql_free_result(r);
    return true;
}

QString TDbSession::Value(const QString& sql)
{
    if (!send(sql))
        return QString();
    QString v;
    if (MYSQL_RES* r = mysql_store_result(m_mysql)) {
        // A SQL NULL in the first column gives the same empty string as no rows; here the value is
        // read as UTF-8.
        if (MYSQL_ROW row = mysql_fetch_row(r); row && row[0])
            v = QString::fromUtf8(row[0]);
        mysql_free_result(r);
    }
    return v;
}

QStringList TDbSession::Column(const QString& sql)
{
    QStringList out;
    if (!send(sql))
        return out;
    if (MYSQL_RES* r = mysql_store_result(m_mysql)) {
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            // Lengths are used so a value holding zero bytes is decoded whole; a NULL gives an
            // empty string.
            const unsigned long* lengths = mysql_fetch_lengths(r);
            out << (row[0] ? Gbk::Decode(row[0], qsizetype(lengths[0])) : QString());
        }
        mysql_free_result(r);
    }
    return out;
}

bool TDbSession::WaitUntilGone(unsigned long id, int timeoutMs)
{
    const QString ask = QStringLiteral("select count(*) from information_schema.PROCESSLIST where ID=%1").arg(id);
    // A failed query gives an empty string, not "0", so an error counts as the session still being
    // present. qWaitFor runs the event loop between polls.
    return QTest::qWaitFor([&] { return Value(ask) == QLatin1String("0"); }, timeoutMs);
}

// ---- DbFaults

namespace DbFaults {

unsigned long GatewaySessionId()
{
    TConnection* c = GetConnection();
    return c && c->Connected() ? mysql_thread_id(c->Handle()) : 0;
}

bool Kill(unsigned long id, QString* error)
{
    TDbSession s;
    // Each call opens a fresh admin session, which closes when s goes out of scope. Error is
    // copied whether or not the KILL worked.
    const bool ok = s.Open(true) && s.Exec(QStringLiteral("KILL CONNECTION %1").arg(id));
    if (error)
        *error = s.Error;
    return ok;
}

namespace {
// "stop" takes the read replica down with the server: "start" brings it back too, so the tests
// after a fault find the pair as the suite started it.
bool g_replicaWasUp = false;
}  // namespace

bool StopServer(QString* log)
{
    // Checked before the stop, so StartServer adds --replica only when a replica pid file existed
    // then. Without an earlier StopServer the flag stays false.
    g_replicaWasUp =
        QFile::exists(qEnvironmentVariable("LUMO_BUILD_DIR") + QStringLiteral("/mariadb-replica/mysqld.pid"));
    return runDbScript({QStringLiteral("stop")}, log);
}

bool StartServer(QString* log)
{
    QStringList command{QStringLiteral("start")};
    if (g_replicaWasUp)
        command << QStringLiteral("--replica");
    return runDbScript(command, log);
}

int ServerUptime()
{
    TDbSession s;
    // Returns -1 when no session opens; a failed query reads as 0 through toInt.
    if (!s.Open())
        return -1;
    return s
        .Value(QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where "
                              "VARIABLE_NAME='UPTIME'"))
        .toInt();
}

}  // namespace DbFaults

// ---- TKillWhenWaiting

TKillWhenWaiting::TKillWhenWaiting(unsigned long id, int giveUpMs)
{
    // The thread captures this, so the object must outlive it, and the destructor joins it. The
    // thread writes Error and Statement, so read them only after Wait.
    m_thread = std::thread([this, id, giveUpMs] {
        TDbSession s;
        if (!s.Open(true)) {
            Error = s.Error;
            return;
        }
        QElapsedTimer waited;
        waited.start();
        const QString ask = QStringLiteral(
                                "select concat(ifnull(STATE, ''), '|', ifnull(INFO, '')) from "
                                "information_schema.PROCESSLIST where ID=%1")
                                .arg(id);
        while (waited.elapsed() < giveUpMs) {
            const QString row = s.Value(ask);
            // Any state containing "lock", in any case, counts as waiting. A session the server no
            // longer lists gives an empty row, and polling goes on until giveUpMs.
            if (row.section(QLatin1Char('|'), 0, 0).contains(QLatin1String("lock"), Qt::CaseInsensitive)) {
                // Takes everything after the first bar, so a bar inside the statement survives:
                // "Waiting for table level lock|update t set a='x|y'" gives "update t set
                // a='x|y'".
                Statement = row.section(QLatin1Char('|'), 1);
                if (s.Exec(QStringLiteral("KILL CONNECTION %1").arg(id)))
                    m_killed = true;
                else
                    Error = s.Error;
                return;
            }
            QThread::msleep(10);
        }
        Error = QStringLiteral("the session never waited for a lock");
    });
}

TKillWhenWaiting::~TKillWhenWaiting() { Wait(); }

void TKillWhenWaiting::Wait()
{
    // The joinable check turns a second join into a no-op, so calling Wait before the destructor
    // runs is fine.
    if (m_thread.joinable())
        m_thread.join();
}

// ---- TSilentServer

TSilentServer::~TSilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TSilentServer::Listen(const QString& address, quint16 port)
{
    // SOCK_CLOEXEC keeps the socket out of any child process the test starts.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    return true;
}
