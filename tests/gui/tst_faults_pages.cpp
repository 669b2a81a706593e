// The database session ended under a report page (the server's KILL from a session of the test)
// while a query runs and while an edit is being written, an edit slower than the command
// time-out, and the server restarted while the user is signed in. The page shows the gateway's
// message and keeps working, the next action opens a new session, and an edit is in the database
// whole (with its log row) or not at all.
#include "Config.h"
#include "DbFaults.h"
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoods.h"
#include "StockLowerUpperNum.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QScopeGuard>

namespace {
QString oneLine(const QString& s) { return QString(s).replace(QLatin1String("\r\n"), QLatin1String(" / ")); }

// A plan row and a limits row as stored, every column the edits write.
QString planRow(const QString& day, const QString& shop, const QString& prod)
{
    return QueryString(
        QStringLiteral("select concat_ws('|', FPlanNum, ifnull(FModiMan, 'null'), ifnull(FModiTime, 'null')) "
                       "from SalePlan_EveryGoods where FDate='%1' and FStockID=%2 and FProdID=%3")
            .arg(day, shop, prod));
}
QString limitsRow(const QString& shop, const QString& prod)
{
    return QueryString(
        QStringLiteral("select concat_ws('|', ifnull(FStockLowerNum, 'null'), ifnull(FStockUpperNum, 'null'), "
                       "ifnull(FModiMan_LowUp, 'null'), ifnull(FModiTime_LowUp, 'null')) from prodshop "
                       "where FStockID=%1 and FProdID=%2")
            .arg(shop, prod));
}
// The log rows written after the one numbered since, as lower|upper|modifier|shop|product.
QStringList logRowsAfter(int since)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = QStringLiteral(
                 "select concat_ws('|', FStockLowerNum, ifnull(FStockUpperNum, 'null'), FModiMan_LowUp, "
                 "FStockID, FProdID) from prodshop_LowUpRecord where FID > %1 order by FID")
                 .arg(since);
    OpenQuery(q.get());
    QStringList out;
    for (; !q->Eof(); q->Next())
        out << q->AsString(0);
    return out;
}
}  // namespace

class TestFaultsPages : public QObject {
    Q_OBJECT
    TReportFixture f;
    TPageEditFixture edits;
    QString m_today;
    QString m_planDay;

    // Records statements as the fixture does and, once, ends the gateway's session just before
    // the first statement that starts with the given text is sent.
    void killBefore(const QString& start)
    {
        auto done = std::make_shared<bool>(false);
        SetStatementObserver([this, start, done](const QString& s) {
            if (s == QLatin1String("set names GBK"))
                return;
            f.statements << s;
            if (!*done && s.startsWith(start, Qt::CaseInsensitive)) {
                *done = true;
                QVERIFY(DbFaults::Kill(DbFaults::GatewaySessionId()));
            }
        });
    }
    void observeOnly()
    {
        SetStatementObserver(TestSupport::OnUiThread([this](const QString& s) {
            if (s != QLatin1String("set names GBK"))
                f.statements << s;
        }));
    }

    template <class T>
    T* openForShop(int module, const QString& shop)
    {
        T* p = f.open<T>(module);
        if (!p)
            return nullptr;
        if (module == 179)
            p->dtpMXStartDate->setDate(QDate::fromString(m_today, Qt::ISODate));
        p->FQueryFieldMsgList.append(TReportFixture::shopCondition(shop));
        f.query(p);
        return p;
    }

    // Runs the action; when lockTable is set, a session of the test holds that table and the
    // gateway's session is ended while its statement waits for it. Returns the milliseconds taken.
    qint64 runKilled(const QString& lockTable, const std::function<void()>& action, QString* statement)
    {
        QElapsedTimer t;
        if (lockTable.isEmpty()) {
            t.start();
            action();
            return t.elapsed();
        }
        TDbSession locker;
        if (!locker.Open() || !locker.Exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(lockTable))) {
            qWarning("%s", qPrintable(locker.Error));
            return -1;
        }
        TKillWhenWaiting killer(DbFaults::GatewaySessionId());
        t.start();
        action();
        const qint64 took = t.elapsed();
        killer.Wait();
        locker.Exec(QStringLiteral("UNLOCK TABLES"));
        if (!killer.Killed()) {
            qWarning("%s", qPrintable(killer.Error));
            return -1;
        }
        *statement = killer.Statement;
        return took;
    }

    void expectOneAccessError()
    {
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].startsWith(kAccessErrorPrefix), qPrintable(f.errors[0]));
        QVERIFY(f.errors[0].size() > kAccessErrorPrefix.size());  // the client's reason follows
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        m_today = ServerDay();
        m_planDay = m_today + QStringLiteral(" 00:00");
        QVERIFY(!m_today.isEmpty());
    }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.reset();
        observeOnly();
        edits.markLog();
    }
    void cleanup()
    {
        observeOnly();
        edits.cleanup();
    }

    void killedWhileQuerying_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("table");  // what the page's statement reads
        QTest::newRow("daily sales plan") << 179 << "SalePlan_EveryGoods";
        QTest::newRow("shop stock limits") << 101 << "prodshop";
    }
    void killedWhileQuerying()
    {
        QFETCH(int, module);
        QFETCH(QString, table);
        TMXTJ* p = openForShop<TMXTJ>(module, QStringLiteral("1001"));
        QVERIFY(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const int rows = p->StringGrid1->DataRowCount();
        QVERIFY(rows > 0);
        const QStringList firstRow = TReportFixture::rowTexts(p, 1);
        const unsigned long session = DbFaults::GatewaySessionId();

        QString statement;
        const qint64 failed = runKilled(
            table, [&] { f.query(p); }, &statement);
        QVERIFY(failed >= 0);
        expectOneAccessError();
        // The rows of the last query stay, and the page takes the next tap.
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        QCOMPARE(TReportFixture::rowTexts(p, 1), firstRow);
        QVERIFY(p->btnMXQuery->isEnabled());
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));

        QElapsedTimer t;
        t.start();
        f.query(p);
        const qint64 recovered = t.elapsed();
        QCOMPARE(f.errors.size(), 1);
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        QVERIFY(DbFaults::GatewaySessionId() != session);
        qInfo("query of module %d ended while running \"%s\": error after %lld ms: %s; next query fine in %lld ms",
              module, qPrintable(statement.left(60)), failed, qPrintable(oneLine(f.errors[0])), recovered);
    }

    // The limits and their log row: the session ends while the change waits, while the log row
    // waits, or just before the commit.
    void killedWhileEditingLimits_data()
    {
        QTest::addColumn<QString>("lockTable");
        QTest::addColumn<QString>("killBeforeStatement");
        QTest::newRow("while the change is written") << "prodshop" << QString();
        QTest::newRow("while the log row is written") << "prodshop_LowUpRecord" << QString();
        QTest::newRow("before the commit") << QString() << "COMMIT";
    }
    void killedWhileEditingLimits()
    {
        QFETCH(QString, lockTable);
        QFETCH(QString, killBeforeStatement);
        auto* p = openForShop<TStockLowerUpperNum>(101, QStringLiteral("1002"));
        QVERIFY(p);
        const int row = 1;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString before = limitsRow(shop, prod);
        const QStringList v = before.split(QLatin1Char('|'));
        QCOMPARE(v.size(), 4);
        edits.keepLimits(shop, prod);
        const QString lower = QString::number(v[0].toInt() + 3), upper = QString::number(v[0].toInt() + 40);
        const QStringList rowBefore = TReportFixture::rowTexts(p, row);
        f.confirmInput({lower, upper});
        const unsigned long session = DbFaults::GatewaySessionId();
        TReportFixture::selectRow(p, row);
        if (!killBeforeStatement.isEmpty())
            killBefore(killBeforeStatement);
        QString statement = killBeforeStatement;
        const qint64 failed = runKilled(
            lockTable, [&] { p->btnModify->click(); }, &statement);
        observeOnly();
        QVERIFY(failed >= 0);
        expectOneAccessError();
        // Nothing of it: not the change, not its log row, not on screen.
        QCOMPARE(limitsRow(shop, prod), before);
        QCOMPARE(logRowsAfter(edits.logMark()), QStringList());
        QCOMPARE(TReportFixture::rowTexts(p, row), rowBefore);

        // The same edit again, on a new session: all of it.
        QElapsedTimer t;
        t.start();
        p->btnModify->click();
        const qint64 recovered = t.elapsed();
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(DbFaults::GatewaySessionId() != session);
        QCOMPARE(limitsRow(shop, prod).section(QLatin1Char('|'), 0, 2),
                 QStringList({lower, upper, QStringLiteral("1")}).join(QLatin1Char('|')));
        QCOMPARE(logRowsAfter(edits.logMark()),
                 QStringList{QStringList({lower, upper, QStringLiteral("1"), shop, prod}).join(QLatin1Char('|'))});
        QCOMPARE(TReportFixture::cell(p, "FStockLowerNum", row), lower);
        qInfo(
            "limits edit ended %s (\"%s\"): error after %lld ms: %s; limits and log unchanged; the edit again "
            "stored whole in %lld ms",
            QTest::currentDataTag(), qPrintable(statement.left(50)), failed, qPrintable(oneLine(f.errors[0])),
            recovered);
    }

    void killedWhileEditingPlan_data()
    {
        QTest::addColumn<QString>("lockTable");
        QTest::addColumn<QString>("killBeforeStatement");
        QTest::newRow("while the plan is written") << "SalePlan_EveryGoods" << QString();
        QTest::newRow("before the plan is sent") << QString() << "update";
    }
    void killedWhileEditingPlan()
    {
        QFETCH(QString, lockTable);
        QFETCH(QString, killBeforeStatement);
        auto* p = openForShop<TSalePlan_EveryGoods>(179, QStringLiteral("1001"));
        QVERIFY(p);
        const int row = 2;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString before = planRow(m_planDay, shop, prod);
        const QStringList v = before.split(QLatin1Char('|'));
        QCOMPARE(v.size(), 3);
        edits.keepPlan(m_planDay, shop, prod);
        const QString plan = QString::number(v[0].toDouble() + 11, 'f', 1);
        const QStringList rowBefore = TReportFixture::rowTexts(p, row);
        f.confirmInput({plan});
        const unsigned long session = DbFaults::GatewaySessionId();
        TReportFixture::selectRow(p, row);
        if (!killBeforeStatement.isEmpty())
            killBefore(killBeforeStatement);
        QString statement = killBeforeStatement;
        const qint64 failed = runKilled(
            lockTable, [&] { p->btnModify->click(); }, &statement);
        observeOnly();
        QVERIFY(failed >= 0);
        expectOneAccessError();
        QCOMPARE(planRow(m_planDay, shop, prod), before);
        QCOMPARE(TReportFixture::rowTexts(p, row), rowBefore);

        QElapsedTimer t;
        t.start();
        p->btnModify->click();
        const qint64 recovered = t.elapsed();
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(DbFaults::GatewaySessionId() != session);
        QCOMPARE(planRow(m_planDay, shop, prod).section(QLatin1Char('|'), 0, 1), plan + QStringLiteral("|1"));
        QCOMPARE(TReportFixture::cell(p, "FPlanNum", row), plan);
        qInfo("plan edit ended %s (\"%s\"): error after %lld ms: %s; plan unchanged; the edit again stored in %lld ms",
              QTest::currentDataTag(), qPrintable(statement.left(50)), failed, qPrintable(oneLine(f.errors[0])),
              recovered);
    }

    // A report query slower than the configured command time-out says what happened, in
    // Chinese, and the statement is stopped on the server; the rows before stay.
    void querySlowerThanTheTimeout()
    {
        auto* p = openForShop<TStockLowerUpperNum>(101, QStringLiteral("1002"));
        QVERIFY(p);
        const QStringList before = TReportFixture::rowTexts(p, 1);
        Config().QueryTimeoutSeconds = 2;
        const auto restore = qScopeGuard([] { Config().QueryTimeoutSeconds = 20; });
        TDbSession locker;
        QVERIFY2(locker.Open() && locker.Exec(QStringLiteral("LOCK TABLES prodshop WRITE")), qPrintable(locker.Error));
        const unsigned long session = DbFaults::GatewaySessionId();
        QElapsedTimer t;
        t.start();
        f.query(p);
        const qint64 failed = t.elapsed();
        QVERIFY(locker.Exec(QStringLiteral("UNLOCK TABLES")));
        QCOMPARE(f.errors,
                 QStringList{QStringLiteral("查询超过 2 秒仍未完成，已在服务器上停止。请缩小日期范围或条件后重试。")});
        QVERIFY2(failed >= 1900 && failed < 8000, qPrintable(QString::number(failed)));
        TDbSession watcher;
        QVERIFY(watcher.Open());
        QVERIFY(watcher.WaitUntilGone(session, 10000));
        QCOMPARE(TReportFixture::rowTexts(p, 1), before);
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        qInfo("report query past a 2 s command time-out: message after %lld ms", failed);
    }

    // The log row waits longer than the command time-out (3 s configured): the user is told,
    // and once the table is free again the server has kept nothing of the edit.
    void limitsEditSlowerThanTheTimeout()
    {
        Config().QueryTimeoutSeconds = 3;
        const auto restore = qScopeGuard([] { Config().QueryTimeoutSeconds = 20; });
        auto* p = openForShop<TStockLowerUpperNum>(101, QStringLiteral("1002"));
        QVERIFY(p);
        const int row = 2;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString before = limitsRow(shop, prod);
        const QStringList v = before.split(QLatin1Char('|'));
        QCOMPARE(v.size(), 4);
        edits.keepLimits(shop, prod);
        f.confirmInput({QStringLiteral("77"), QStringLiteral("88")});
        TDbSession locker;
        QVERIFY2(locker.Open() && locker.Exec(QStringLiteral("LOCK TABLES prodshop_LowUpRecord WRITE")),
                 qPrintable(locker.Error));
        const unsigned long session = DbFaults::GatewaySessionId();
        TReportFixture::selectRow(p, row);
        QElapsedTimer t;
        t.start();
        p->btnModify->click();
        const qint64 failed = t.elapsed();
        QVERIFY(locker.Exec(QStringLiteral("UNLOCK TABLES")));
        QCOMPARE(f.errors,
                 QStringList{QStringLiteral("保存超过 3 秒仍未完成，已在服务器上停止，修改未保存。请稍后重试。")});
        QVERIFY2(failed >= 2900 && failed < 9000, qPrintable(QString::number(failed)));
        // The abandoned session may still be finishing its statement: wait until the server has
        // let it go, then look.
        TDbSession watcher;
        QVERIFY(watcher.Open());
        QVERIFY(watcher.WaitUntilGone(session, 10000));
        QCOMPARE(limitsRow(shop, prod), before);
        QCOMPARE(logRowsAfter(edits.logMark()), QStringList());
        qInfo(
            "limits edit past the command time-out: error after %lld ms: %s; limits and log unchanged once the "
            "server let the session go",
            failed, qPrintable(oneLine(f.errors[0])));
    }

    // The server goes down and comes back while the user is signed in: a query meanwhile shows
    // the result kept for the same conditions under the offline banner, one with other
    // conditions fails with the gateway's message, the next one after the restart works and
    // ends the offline state, no restart of the program.
    void serverRestartedWhileSignedIn()
    {
        auto* p = openForShop<TStockLowerUpperNum>(101, QStringLiteral("1001"));
        QVERIFY(p);
        const int rows = p->StringGrid1->DataRowCount();
        QVERIFY(rows > 0);
        QStringList live;
        for (int r = 0; r < p->StringGrid1->RowCount(); ++r)
            live << TReportFixture::rowTexts(p, r).join(QLatin1Char('|'));
        auto shopIs = [p](const QString& shop) {
            delete p->FQueryFieldMsgList.takeLast();
            p->FQueryFieldMsgList.append(TReportFixture::shopCondition(shop));
        };
        const int uptime = DbFaults::ServerUptime();
        QString log;
        QElapsedTimer t;
        t.start();
        const bool stopped = DbFaults::StopServer(&log);
        const qint64 stopMs = t.elapsed();
        QString downBanner, otherError;
        QStringList downErrors, down;
        qint64 downMs = 0;
        if (stopped) {
            t.restart();
            f.query(p);
            downMs = t.elapsed();
            downErrors = f.errors;
            if (p->Offline())
                downBanner = p->LabelOffline->text();
            for (int r = 0; r < p->StringGrid1->RowCount(); ++r)
                down << TReportFixture::rowTexts(p, r).join(QLatin1Char('|'));
            // A shop no test here has queried, so nothing is kept for it.
            shopIs(QStringLiteral("1019"));
            f.query(p);
            otherError = f.errors.value(downErrors.size());
            shopIs(QStringLiteral("1001"));
        }
        t.restart();
        // Started again whatever happened above: the tests after this one need the server.
        const bool started = DbFaults::StartServer(&log);
        const qint64 startMs = t.elapsed();
        QVERIFY2(stopped && started, qPrintable(log));
        QVERIFY2(downErrors.isEmpty(), qPrintable(downErrors.join(QLatin1Char('\n'))));
        QVERIFY2(downBanner.startsWith(QStringLiteral("离线 · 数据时间 ")), qPrintable(downBanner));
        QCOMPARE(down, live);
        QVERIFY2(otherError.startsWith(kNetworkErrorPrefix) || otherError.startsWith(kAccessErrorPrefix),
                 qPrintable(otherError));
        QVERIFY(DbFaults::ServerUptime() < uptime || uptime < 0);

        t.restart();
        f.errors.clear();
        f.query(p);
        const qint64 recovered = t.elapsed();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(!p->Offline());
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        qInfo(
            "server stopped in %lld ms; a query meanwhile: offline after %lld ms (%s); with other conditions: %s; "
            "started in %lld ms; the next query fine in %lld ms",
            stopMs, downMs, qPrintable(downBanner), qPrintable(oneLine(otherError)), startMs, recovered);
    }
};

QTEST_MAIN(TestFaultsPages)
#include "tst_faults_pages.moc"
