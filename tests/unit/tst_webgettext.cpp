#include "Config.h"
#include "HttpClient.h"
#include "update.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {
// "中文" in GBK, written out so the test does not lean on our own codec.
const QByteArray kGbkWords("\xD6\xD0\xCE\xC4");

// A tiny web server on one loopback address, answering one connection at a time on its own
// thread (the client under test blocks the test thread). tag tells the two servers apart.
class WebServer : public QThread {
public:
    WebServer(const QString& address, const QByteArray& tag) : FAddress(address), FTag(tag) {}
    // Raises the stop flag and then joins the thread. The accept loop checks the flag at least
    // every 50 ms, so shutdown waits for that interval or for a connection already being served.
    ~WebServer() override
    {
        FStopping = true;
        wait();
    }
    // Listens on port (0: any free one); false when that port is taken.
    bool listenOn(quint16 port)
    {
        FPort = port;
        start();
        // Blocks until run() has tried to listen and stored the bound port, so FListening and
        // FPort are not read before the thread sets them.
        FReady.acquire();
        return FListening;
    }
    quint16 port() const { return FPort; }

protected:
    void run() override
    {
        QTcpServer server;
        FListening = server.listen(QHostAddress(FAddress), FPort);
        // serverPort reports the port actually bound, so a request for port 0 returns the free
        // port the system picked.
        FPort = server.serverPort();
        FReady.release();
        if (!FListening)
            return;
        while (!FStopping) {
            // The short wait keeps the loop coming back to FStopping instead of blocking on accept
            // indefinitely.
            if (!server.waitForNewConnection(50))
                continue;
            // The socket is owned here and deleted once serve returns.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            serve(*socket);
        }
    }

private:
    static void send(QTcpSocket& s, const QByteArray& data)
    {
        s.write(data);
        // Flushes until nothing is left or a 2 s wait fails, so the reply is fully written before
        // serve disconnects.
        while (s.bytesToWrite() > 0 && s.waitForBytesWritten(2000)) {}
    }
    // The reason phrase is a fixed "X". Content-Length is whatever the caller passes, which can be
    // more than is actually sent, as /stall does.
    static QByteArray head(int status, qsizetype length)
    {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(length) +
               "\r\nConnection: close\r\n\r\n";
    }
    static void answer(QTcpSocket& s, int status, const QByteArray& body) { send(s, head(status, body.size()) + body); }

    void serve(QTcpSocket& s)
    {
        QByteArray request;
        // Reads until the blank line that ends the headers, or gives up after 2 s of silence.
        while (!request.contains("\r\n\r\n") && s.waitForReadyRead(2000))
            request += s.readAll();
        // Splits the request line, for example "GET /empty HTTP/1.1". value(1) is the target; for
        // an empty request it is an empty array, which falls through to 404.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray target = line.value(1);
        if (target == "/lumo_cy/lumo_cy.exe.txt") {
            answer(s, 200, "VER2.0.1\r\n" + kGbkWords + " " + FTag);
        } else if (target == "/empty") {
            answer(s, 200, QByteArray());
        } else if (target.startsWith("/primary-fails/")) {
            // Fails on the primary only, with the status the path names.
            if (FTag == "primary")
                answer(s, target.mid(15).toInt(), "failed");
            else
                answer(s, 200, FTag);
        } else if (target.startsWith("/sms.php?")) {
            // mid(9) drops "/sms.php?", so the body echoes the query string exactly as received.
            answer(s, 200, target.mid(9));
        } else if (target == "/big") {
            QByteArray body(300000, 'x');
            for (qsizetype i = 0; i < body.size(); i += 1000)
                body[i] = char('a' + (i / 1000) % 26);
            answer(s, 200, body);
        } else if (target == "/trickle") {
            // Small pieces with short pauses: slow overall, yet never silent for long.
            send(s, head(200, 20));
            // Twenty bytes, each sent after 100 ms, take about 2 s in total, and no gap between
            // bytes exceeds roughly 100 ms.
            for (int i = 0; i < 20; ++i) {
                QThread::msleep(100);
                send(s, "t");
            }
        } else if (target == "/stall") {
            // A few bytes, then silence.
            send(s, head(200, 6) + "abc");
            // The header promises 6 bytes but only 3 are sent before a 2 s pause. A client with a
            // shorter silence limit gives up holding "abc".
            QThread::msleep(2000);
            send(s, "def");
        } else {
            answer(s, 404, "not found");
        }
        // Waits for the disconnect only if the socket has not already closed.
        s.disconnectFromHost();
        if (s.state() != QAbstractSocket::UnconnectedState)
            s.waitForDisconnected(1000);
    }

    QString FAddress;
    QByteArray FTag;
    quint16 FPort = 0;
    bool FListening = false;
    // Atomic because the destructor writes it on the test thread while run() reads it on the
    // server thread.
    std::atomic<bool> FStopping = false;
    QSemaphore FReady;
};

// Builds a URL on the primary address at the shared port.
QString url(const QString& path) { return QStringLiteral("http://127.0.0.1:%1%2").arg(Config().WebPort).arg(path); }
}  // namespace

class TestWebGetText : public QObject {
    Q_OBJECT
    std::unique_ptr<WebServer> primary;
    std::unique_ptr<WebServer> fallback;

private slots:
    void initTestCase()
    {
        // Every request below would fail if a proxy from the environment were used.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qputenv(name, "http://127.0.0.9:9");
        // Both servers share one port, on two loopback addresses, as the two real servers do.
        for (int attempt = 0; attempt < 20 && !fallback; ++attempt) {
            auto p = std::make_unique<WebServer>(QStringLiteral("127.0.0.1"), "primary");
            QVERIFY(p->listenOn(0));
            auto f = std::make_unique<WebServer>(QStringLiteral("127.0.0.4"), "fallback");
            if (!f->listenOn(p->port()))
                continue;
            // Config().WebPort is set only after both servers have bound the same port.
            Config().WebPort = p->port();
            primary = std::move(p);
            fallback = std::move(f);
        }
        QVERIFY(fallback);
    }
    void cleanupTestCase()
    {
        primary.reset();
        fallback.reset();
    }

    void webGetText_data()
    {
        QTest::addColumn<QString>("primaryServer");
        QTest::addColumn<QString>("fallbackServer");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("usedPrimary");
        QTest::addColumn<QString>("text");
        const QString up1 = QStringLiteral("127.0.0.1"), up4 = QStringLiteral("127.0.0.4");
        const QString down2 = QStringLiteral("127.0.0.2"), down3 = QStringLiteral("127.0.0.3");
        const QString list = QStringLiteral("/lumo_cy/lumo_cy.exe.txt");
        QTest::newRow("primary answers") << up1 << up4 << list << true << true
                                         << QStringLiteral("VER2.0.1\r\n中文 primary");
        QTest::newRow("primary down, fallback answers")
            << down2 << up4 << list << true << false << QStringLiteral("VER2.0.1\r\n中文 fallback");
        QTest::newRow("both down") << down2 << down3 << list << false << false << QString();
        QTest::newRow("empty answer") << up1 << up4 << QStringLiteral("/empty") << true << true << QString();
        QTest::newRow("404 on primary, fallback answers")
            << up1 << up4 << QStringLiteral("/primary-fails/404") << true << false << QStringLiteral("fallback");
        QTest::newRow("500 on primary, fallback answers")
            << up1 << up4 << QStringLiteral("/primary-fails/500") << true << false << QStringLiteral("fallback");
        QTest::newRow("404 on both") << up1 << up4 << QStringLiteral("/missing") << false << false << QString();
        QTest::newRow("404 on primary, fallback down")
            << up1 << down3 << QStringLiteral("/missing") << false << false << QString();
        QTest::newRow("query passed as given")
            << up1 << up4 << QStringLiteral("/sms.php?step=pos_login&mobile=13800000000") << true << true
            << QStringLiteral("step=pos_login&mobile=13800000000");
    }
    void webGetText()
    {
        QFETCH(QString, primaryServer);
        QFETCH(QString, fallbackServer);
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(bool, usedPrimary);
        QFETCH(QString, text);
        Config().PrimaryServer = primaryServer;
        Config().FallbackServer = fallbackServer;
        // Leftovers from a previous call must not survive.
        bool used = !usedPrimary;
        QString answer = QStringLiteral("stale");
        QCOMPARE(WebGetText(path, used, answer), ok);
        QCOMPARE(used, usedPrimary);
        QCOMPARE(answer, text);
    }

    void httpGetBodyAndProgress()
    {
        qint64 lastReceived = -1, lastTotal = -1;
        bool grewSteadily = true;
        // The callback checks that received never decreases. Its last values must match the full
        // 300000-byte body.
        const THttpResult r = HttpGet(url(QStringLiteral("/big")), 3000, 8000, [&](qint64 received, qint64 total) {
            grewSteadily = grewSteadily && received >= lastReceived;
            lastReceived = received;
            lastTotal = total;
        });
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.body.size(), 300000);
        // Traces the /big pattern: index 0 is 'a', index 27000 is 'b', and index 1 keeps the 'x'
        // fill.
        QCOMPARE(r.body.at(0), 'a');
        QCOMPARE(r.body.at(27000), 'b');
        QCOMPARE(r.body.at(1), 'x');
        QVERIFY(grewSteadily);
        QCOMPARE(lastReceived, 300000);
        QCOMPARE(lastTotal, 300000);
    }

    void httpGetFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bodyStart");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.2:%1/empty") << 0 << QByteArray();
        QTest::newRow("404") << QStringLiteral("http://127.0.0.1:%1/missing") << 404 << QByteArray();
        QTest::newRow("500") << QStringLiteral("http://127.0.0.1:%1/primary-fails/500") << 500 << QByteArray();
        QTest::newRow("silent after three bytes")
            << QStringLiteral("http://127.0.0.1:%1/stall") << 200 << QByteArray("abc");
    }
    void httpGetFailures()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, bodyStart);
        // The %1 in each target is replaced with the shared port. The third argument, 300, is
        // short enough that the 2 s silence in /stall ends the request.
        const THttpResult r = HttpGet(target.arg(Config().WebPort), 3000, 300);
        QVERIFY(!r.ok);
        QCOMPARE(r.status, status);
        QVERIFY(!r.error.isEmpty());
        // The body keeps whatever arrived before the failure: "abc" for /stall and empty for the
        // other rows.
        QVERIFY(r.body.startsWith(bodyStart));
    }

    void slowButSteadyIsNoTimeOut()
    {
        // About two seconds in all, never a second without data.
        const THttpResult r = HttpGet(url(QStringLiteral("/trickle")), 3000, 1000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray(20, 't'));
    }

    void trickleEndsAtTheDeadline()
    {
        // The same steady trickle, about two seconds long, against a half-second bound.
        const THttpResult r = HttpGet(url(QStringLiteral("/trickle")), 3000, 1000, {}, kHttpTextLimit, 500);
        // The request is cut off after about five of the twenty bytes, so the body is shorter than
        // 20 and the error starts with "deadline".
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("deadline")), qPrintable(r.error));
        QVERIFY(r.body.size() < 20);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestWebGetText)
#include "tst_webgettext.moc"
