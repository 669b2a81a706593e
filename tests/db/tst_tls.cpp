#include "Config.h"
#include "DBGateway.h"
#include "DbFaults.h"
#include "Exception.h"
#include "PubData.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("<no error>");
}

// SHA-1 of the first certificate in a PEM file, as hex pairs with colons (as openssl prints it).
QString pemFingerprint(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b64;
    bool in = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("-----BEGIN CERTIFICATE"))
            in = true;
        else if (line.startsWith("-----END CERTIFICATE"))
            break;
        else if (in)
            b64 += line.trimmed();
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromBase64(b64), QCryptographicHash::Sha1).toHex(':').toUpper());
}

int listenOnLoopback(quint16* port, quint32 address)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

// A relay to the private server on another loopback address that passes bytes both ways,
// counting what the client sends. With clearTls, it clears the TLS flag in the server's greeting:
// the server as a server without TLS looks to a client.
class Relay {
public:
    explicit Relay(quint16 serverPort, bool clearTls = true, quint32 address = INADDR_LOOPBACK)
        : m_serverPort(serverPort), m_clearTls(clearTls)
    {
        m_listen = listenOnLoopback(&Port, address);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    quint16 Port = 0;
    std::atomic<qint64> ClientBytes{0};
    std::atomic<bool> GreetingPatched{false};

private:
    static bool readFully(int fd, char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t r = read(fd, p, n);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    void run()
    {
        pollfd lp{m_listen, POLLIN, 0};
        while (!m_stop && poll(&lp, 1, 100) <= 0) {}
        if (m_stop)
            return;
        const int client = accept(m_listen, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_serverPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            // Greeting: header, protocol byte, version text, id, 8 bytes of salt, filler, then
            // the lower capability bytes, where CLIENT_SSL (0x0800) lives.
            char head[4];
            if (readFully(server, head, 4)) {
                const int len = uchar(head[0]) | uchar(head[1]) << 8 | uchar(head[2]) << 16;
                QByteArray body(len, '\0');
                if (readFully(server, body.data(), size_t(len))) {
                    const qsizetype caps = body.indexOf('\0', 1) + 1 + 4 + 8 + 1;
                    if (m_clearTls)
                        body[caps + 1] = char(uchar(body[caps + 1]) & ~0x08);
                    GreetingPatched = true;
                    (void)!write(client, head, 4);
                    (void)!write(client, body.constData(), size_t(body.size()));
                    pump(client, server);
                }
            }
        }
        close(server);
        close(client);
    }
    void pump(int client, int server)
    {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[16384];
        while (!m_stop) {
            if (poll(fds, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t r = read(fds[i].fd, buf, sizeof buf);
                if (r <= 0)
                    return;
                if (i == 0)
                    ClientBytes += r;
                (void)!write(fds[1 - i].fd, buf, size_t(r));
            }
        }
    }
    quint16 m_serverPort;
    bool m_clearTls;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}  // namespace

class TestTls : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ourCa, m_otherCa, m_fingerprint;

    // A connection as the gateway would make it, with these settings.
    std::unique_ptr<TConnection> connection(const QString& host, const QString& tls, const QString& ca,
                                            const QString& fingerprint, int port = 0)
    {
        auto c = std::make_unique<TConnection>();
        c->Server = host;
        c->Port = port ? port : Config().DatabasePort;
        c->Database = Config().DatabaseName;
        c->User = Config().DatabaseUser;
        c->Password = Config().DatabasePassword;
        c->ConnectTimeout = 5;
        c->Tls = tls;
        c->TlsCa = ca;
        c->TlsFingerprint = fingerprint;
        return c;
    }

private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        m_ourCa = Config().DatabaseTlsCa;
        QVERIFY2(QFileInfo::exists(m_ourCa), "the configuration names no CA file of the private server");
        m_fingerprint = pemFingerprint(QFileInfo(m_ourCa).dir().filePath(QStringLiteral("server.pem")));
        QVERIFY(!m_fingerprint.isEmpty());
        // A CA of someone else's: its certificates are no proof of our server.
        m_otherCa = m_dir.filePath(QStringLiteral("other-ca.pem"));
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=other CA"), QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("other-ca.key")),
             QStringLiteral("-out"), m_otherCa});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    }
    void cleanupTestCase() { ResetGateway(); }

    // The gateway's own session, as the configuration of the tests and the demo sets it up.
    void gatewaySessionIsEncrypted()
    {
        TestSupport::SetServers(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
        QCOMPARE(Config().DatabaseTls, QStringLiteral("required"));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("show session status like 'Ssl_cipher'");
        OpenQuery(q.get());
        QVERIFY(!q->Eof());
        const QString cipher = q->AsString(1);
        QVERIFY2(!cipher.isEmpty(), "the server sees a clear session");
        QCOMPARE(GetConnection()->Cipher(), cipher);
        q->SQL = QStringLiteral("show session status like 'Ssl_version'");
        OpenQuery(q.get());
        QVERIFY2(q->AsString(1).startsWith(QStringLiteral("TLSv1.")), qPrintable(q->AsString(1)));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<int>("trust");        // 0: no CA, 1: ours, 2: another CA, 3: our fingerprint, 4: a wrong one
        QTest::addColumn<QString>("outcome");  // "tls", "clear" or the start of the refusal
        const QString refused = QStringLiteral("无法建立加密连接: ");
        QTest::newRow("required, our CA") << "127.0.0.1"
                                          << "required" << 1 << "tls";
        QTest::newRow("required by default for another address") << "localhost"
                                                                 << "" << 1 << "tls";
        QTest::newRow("required, another CA") << "127.0.0.1"
                                              << "required" << 2 << refused;
        QTest::newRow("required, the system's CAs only") << "127.0.0.1"
                                                         << "required" << 0 << refused;
        QTest::newRow("required, pinned fingerprint") << "127.0.0.1"
                                                      << "required" << 3 << "tls";
        QTest::newRow("required, wrong fingerprint") << "127.0.0.1"
                                                     << "required" << 4 << refused;
        QTest::newRow("preferred, unverified") << "127.0.0.1"
                                               << "preferred" << 0 << "tls";
        QTest::newRow("preferred does not verify") << "127.0.0.1"
                                                   << "preferred" << 2 << "tls";
        QTest::newRow("off on loopback") << "127.0.0.1"
                                         << "off" << 0 << "clear";
        QTest::newRow("off for a remote address")
            << "192.0.2.7"
            << "off" << 0 << refused + "DatabaseTls=off 只能用于本机地址 127.0.0.1";
        QTest::newRow("preferred for a remote address")
            << "192.0.2.7"
            << "preferred" << 1 << refused + "DatabaseTls=preferred 只能用于本机地址 127.0.0.1";
        QTest::newRow("preferred for a remote name")
            << "db.example.com"
            << "preferred" << 0 << refused + "DatabaseTls=preferred 只能用于本机地址 127.0.0.1";
        QTest::newRow("a value we do not know") << "127.0.0.1"
                                                << "yes" << 0 << refused + "DatabaseTls 的值 \"yes\" 无效";
    }
    void settings()
    {
        QFETCH(QString, host);
        QFETCH(QString, tls);
        QFETCH(int, trust);
        QFETCH(QString, outcome);
        // Another fingerprint whatever this build's certificate is: its first digit changed.
        QString wrongFp = m_fingerprint;
        wrongFp[0] = wrongFp[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        const QString ca = trust == 1 ? m_ourCa : trust == 2 ? m_otherCa : QString();
        const QString fp = trust == 3 ? m_fingerprint : trust == 4 ? wrongFp : QString();
        auto c = connection(host, tls, ca, fp);
        const QString err = errorOf([&] { c->Open(); });
        if (outcome == QLatin1String("tls") || outcome == QLatin1String("clear")) {
            QVERIFY2(err == QLatin1String("<no error>"), qPrintable(err));
            QCOMPARE(c->Cipher().isEmpty(), outcome == QLatin1String("clear"));
        } else {
            QVERIFY2(err.startsWith(outcome), qPrintable(err));
            QVERIFY(!c->Connected());
        }
    }

    // A server that offers no TLS: refused under "required" before the login packet; under
    // "preferred" the same server gets the login in the clear (which shows the relay would see it).
    void serverWithoutTls_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::newRow("required") << "required";
        QTest::newRow("preferred") << "preferred";
    }
    void serverWithoutTls()
    {
        QFETCH(QString, tls);
        Relay relay(quint16(Config().DatabasePort));
        QVERIFY(relay.Port != 0);
        auto c = connection(QStringLiteral("127.0.0.1"), tls, m_ourCa, QString(), relay.Port);
        const QString err = errorOf([&] { c->Open(); });
        QVERIFY(relay.GreetingPatched);
        if (tls == QLatin1String("required")) {
            QVERIFY2(err.startsWith(QStringLiteral("无法建立加密连接: ")), qPrintable(err));
            QCOMPARE(relay.ClientBytes.load(), qint64(0));
        } else {
            QVERIFY2(err == QLatin1String("<no error>"), qPrintable(err));
            QVERIFY(c->Cipher().isEmpty());
            QVERIFY(relay.ClientBytes.load() > 0);
        }
    }

    // The certificate must be issued for the address the client asked for: the same server
    // reached as 127.0.0.9 (its certificate names 127.0.0.1 and localhost) is refused under
    // "required" though our CA signed it; pinned, the certificate stands for itself.
    void certificateForAnotherHostRefused_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("connects");
        QTest::newRow("required, our CA") << "required" << false << false;
        QTest::newRow("required, pinned") << "required" << true << true;
        QTest::newRow("preferred, the relay passes") << "preferred" << false << true;
    }
    void certificateForAnotherHostRefused()
    {
        QFETCH(QString, tls);
        QFETCH(bool, pinned);
        QFETCH(bool, connects);
        Relay relay(quint16(Config().DatabasePort), false, 0x7f000009);
        QVERIFY(relay.Port != 0);
        auto c = connection(QStringLiteral("127.0.0.9"), tls, m_ourCa, pinned ? m_fingerprint : QString(), relay.Port);
        const QString err = errorOf([&] { c->Open(); });
        if (connects) {
            QVERIFY2(err == QLatin1String("<no error>"), qPrintable(err));
            QVERIFY(!c->Cipher().isEmpty());
        } else {
            QVERIFY2(err.startsWith(QStringLiteral("无法建立加密连接: ")), qPrintable(err));
            QVERIFY(!c->Connected());
        }
    }

    // Every session the client opens is encrypted, not only the gateway's: the extra sessions of
    // reads that run together (the dictionaries), the short one that stops a statement, and the
    // replica's.
    void everySessionIsEncrypted()
    {
        TestSupport::SetServers(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
        const QString cipherOfSession = QStringLiteral(
            "select connection_id(), variable_value from information_schema.session_status "
            "where variable_name = 'Ssl_cipher'");
        // Each read takes a while, so that the extra sessions are open before the gateway's
        // connection has taken every statement.
        const QString slowly = cipherOfSession + QStringLiteral(" and sleep(0.5) = 0");
        const auto together = OpenQueriesTogether({slowly, slowly, slowly}, 2);
        QSet<QString> sessions;
        for (const auto& q : together) {
            QVERIFY(q && !q->Eof());
            QVERIFY2(!q->AsString(1).isEmpty(),
                     qPrintable(QStringLiteral("session %1 in the clear").arg(q->AsString(0))));
            sessions << q->AsString(0);
        }
        QVERIFY2(sessions.size() >= 2, "no extra session took a statement");

        // The stop request's session: every connection of the account meanwhile is TLS, by the
        // server's statistics per account. A stop whose window saw another program of the same
        // account connect is tried again.
        TDbSession admin;
        QVERIFY2(admin.Open(true), qPrintable(admin.Error));
        QVERIFY2(admin.Exec(QStringLiteral("set global userstat=1")), qPrintable(admin.Error));
        const auto statsOff = qScopeGuard([&] { admin.Exec(QStringLiteral("set global userstat=0")); });
        auto counters = [&] {
            const QString of = QStringLiteral(
                "select ifnull(sum(%1), 0) from information_schema.user_statistics "
                "where user = '%2'");
            return std::make_pair(
                admin.Value(of.arg(QStringLiteral("total_connections"), Config().DatabaseUser)).toLongLong(),
                admin.Value(of.arg(QStringLiteral("total_ssl_connections"), Config().DatabaseUser)).toLongLong());
        };
        std::pair<qint64, qint64> before, after;
        for (int attempt = 0; attempt < 5; ++attempt) {
            before = counters();
            std::unique_ptr<TQuery> q(CreateQuery());
            q->SQL = QStringLiteral("select sleep(30)");
            TResponsiveRun run;
            QTimer::singleShot(300, [&] { run.Cancel(); });
            QVERIFY(!run.Open(q.get()));
            QVERIFY(run.Cancelled());
            after = counters();
            if (after.second - before.second == after.first - before.first)
                break;
        }
        QVERIFY2(after.first > before.first, "no session was opened to stop the statement");
        QCOMPARE(after.second - before.second, after.first - before.first);

        // The replica's session, with the primary's TLS settings.
        bool ok = false;
        const int replicaPort = qEnvironmentVariableIntValue("LUMO_DB_REPLICA_PORT", &ok);
        if (!ok)
            QSKIP("no replica (LUMO_DB_REPLICA_PORT)");
        Config().ReportServer = QStringLiteral("127.0.0.1");
        Config().ReportPort = replicaPort;
        const auto noReplica = qScopeGuard([] {
            Config().ReportServer.clear();
            ResetGateway();
        });
        TReportRoute route;
        QCOMPARE(QueryString(QStringLiteral("select @@port")), QString::number(replicaPort));
        const QStringList cipher = [&] {
            std::unique_ptr<TQuery> r(CreateQuery());
            r->SQL = cipherOfSession;
            OpenQuery(r.get());
            return QStringList{r->AsString(0), r->AsString(1)};
        }();
        QVERIFY2(!cipher.value(1).isEmpty(), "the replica's session is in the clear");
    }

    // The private CA's key is gone once the server's certificate is signed: nobody can issue
    // another certificate the clients would trust. The folder is the owner's alone.
    void caKeyRemoved()
    {
        const QDir tls = QFileInfo(m_ourCa).dir();
        QVERIFY(tls.exists(QStringLiteral("server.pem")));
        QVERIFY(!tls.exists(QStringLiteral("ca.key")));
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther;
        QCOMPARE(QFileInfo(tls.path()).permissions() & others, QFileDevice::Permissions());
    }

    // The refusal reaches the user as such, also when the fallback cannot be reached either.
    void gatewaySaysWhyTheLinkWasRefused()
    {
        TestSupport::SetServers(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        Config().DatabaseTlsCa = m_otherCa;
        const QString err = errorOf([] { QueryString(QStringLiteral("select 1")); });
        QVERIFY2(err.startsWith(QStringLiteral("无法建立加密连接: ")), qPrintable(err));
        // Trusting our CA again, the next statement connects.
        Config().DatabaseTlsCa = m_ourCa;
        TestSupport::SetServers(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
        QCOMPARE(QueryString(QStringLiteral("select 7")), QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
