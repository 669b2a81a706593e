// Database servers that take the connection and then never answer, as the primary or the
// fallback address: the gateway gives up within its connection time-outs and says so. A
// statement slower than the command time-out: the user is told, and the server keeps nothing.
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
        QTest::newRow("primary silent, fallback answers") << "127.0.0.5"
                                                          << "127.0.0.1"
                                                          << "127.0.0.5" << QString() << 5000;
        QTest::newRow("primary refuses, fallback silent") << "127.0.0.2"
                                                          << "127.0.0.6"
                                                          << "127.0.0.6" << kNetworkErrorPrefix << 8000;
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
              qPrintable(raised.isEmpty() ? value
                                          : QString(raised).replace(QLatin1String("\r\n"), QLatin1String(" / "))));
        QVERIFY2(raised.startsWith(error), qPrintable(raised));
        QCOMPARE(value, error.isEmpty() ? QStringLiteral("answered") : QString());
        // No longer than the time-out, give or take a second.
        QVERIFY2(took >= timeoutMs - 1000 && took < timeoutMs + 1500, qPrintable(QString::number(took)));
        if (error.isEmpty())
            QCOMPARE(GetConnection()->Server, fallback);
    }

    // The row is locked by another session past the command time-out: the edit fails, and once
    // the row is free again the server has not stored it after all.
    void editSlowerThanTheTimeout()
    {
        LoadConfig(ConfigFilePath());  // the servers of the test configuration again
        ResetGateway();
        QCOMPARE(QueryString(QStringLiteral("select 'connected'")), QStringLiteral("connected"));
        TDbSession locker, watcher;
        QVERIFY2(locker.Open() && watcher.Open(), qPrintable(locker.Error + watcher.Error));
        const QString row =
            watcher.Value(QStringLiteral("select concat(FStockID, ' and FProdID=', FProdID) from prodshop "
                                         "order by FStockID, FProdID limit 1"));
        QVERIFY(!row.isEmpty());
        const QString where = QStringLiteral(" from prodshop where FStockID=") + row;
        const QString before = watcher.Value(QStringLiteral("select FStockLowerNum") + where);
        QVERIFY2(locker.Exec(QStringLiteral("start transaction")) &&
                     locker.Exec(QStringLiteral("select FStockLowerNum") + where + QStringLiteral(" for update")),
                 qPrintable(locker.Error));
        const unsigned long session = DbFaults::GatewaySessionId();
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("update prodshop set FStockLowerNum=FStockLowerNum+1 where FStockID=") + row;
        q->CommandTimeout = 2;
        QElapsedTimer t;
        t.start();
        QString raised;
        try {
            ExecQuery(q.get());
        } catch (const Exception& e) {
            raised = e.Message;
        }
        const qint64 failed = t.elapsed();
        QVERIFY(locker.Exec(QStringLiteral("commit")));
        // Not the network's fault: said as what it is.
        QCOMPARE(raised, QStringLiteral("保存超过 2 秒仍未完成，已在服务器上停止，修改未保存。请稍后重试。"));
        QVERIFY2(failed >= 1900 && failed < 8000, qPrintable(QString::number(failed)));
        // Once the server has let the session go, nothing of the edit is there.
        QVERIFY(watcher.WaitUntilGone(session, 10000));
        QCOMPARE(watcher.Value(QStringLiteral("select FStockLowerNum") + where), before);
        QCOMPARE(QueryString(QStringLiteral("select 'again'")), QStringLiteral("again"));
        qInfo("edit past a 2 s command time-out: error after %lld ms: %s; row unchanged once the row was free", failed,
              qPrintable(QString(raised).replace(QLatin1String("\r\n"), QLatin1String(" / "))));
    }
};

QTEST_GUILESS_MAIN(TestFaultsGateway)
#include "tst_faults_gateway.moc"
