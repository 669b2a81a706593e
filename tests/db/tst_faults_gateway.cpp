// Database servers that take the connection and then never answer, as the primary or the
// fallback address: the gateway gives up within its connection time-outs and says so.
#include "Config.h"
#include "DBGateway.h"
#include "DbFaults.h"
#include "Exception.h"
#include "PubData.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

class TestFaultsGateway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void cleanupTestCase() { ResetGateway(); }

    void silentServer_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("silent");  // the address that takes connections and says nothing
        QTest::addColumn<QString>("error");   // the start of the error; empty: connected
        QTest::addColumn<int>("timeoutMs");   // the connection time-out that must run out
        QTest::newRow("primary silent, fallback answers") << "127.0.0.5" << "127.0.0.1" << "127.0.0.5" << QString() << 5000;
        QTest::newRow("primary refuses, fallback silent")
            << "127.0.0.2" << "127.0.0.6" << "127.0.0.6" << kNetworkErrorPrefix << 8000;
    }
    void silentServer()
    {
        QFETCH(QString, primary);
        QFETCH(QString, fallback);
        QFETCH(QString, silent);
        QFETCH(QString, error);
        QFETCH(int, timeoutMs);
        TestSupport::SetServers(primary, fallback);
        TSilentServer server;
        QVERIFY(server.Listen(silent, quint16(Config().DatabasePort)));
        QElapsedTimer t;
        t.start();
        QString raised;
        QString value;
        try {
            value = QueryString(QStringLiteral("select 'answered'"));
        } catch (const Exception& e) {
            raised = e.Message;
        }
        const qint64 took = t.elapsed();
        qInfo("%s: %lld ms, %s", QTest::currentDataTag(), took,
              qPrintable(raised.isEmpty() ? value : QString(raised).replace(QLatin1String("\r\n"), QLatin1String(" / "))));
        QVERIFY2(raised.startsWith(error), qPrintable(raised));
        QCOMPARE(value, error.isEmpty() ? QStringLiteral("answered") : QString());
        // No longer than the time-out, give or take a second.
        QVERIFY2(took >= timeoutMs - 1000 && took < timeoutMs + 1500, qPrintable(QString::number(took)));
        if (error.isEmpty())
            QCOMPARE(GetConnection()->Server, fallback);
    }
};

QTEST_GUILESS_MAIN(TestFaultsGateway)
#include "tst_faults_gateway.moc"
