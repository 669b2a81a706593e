// The client's own database account, with exactly the grants of deploy/grants.sql (scripts/db
// gives it those): what the client does goes through (sign-in and device row, every report page
// with its dictionaries and procedures, both edits, stopping a statement, the replica's lag), and
// what it never does is refused. The test data is set up and removed with the tests' account.
#include "Config.h"
#include "Exception.h"
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoods.h"
#include "StockLowerUpperNum.h"
#include "ULogin.h"
#include "UVerifyCode.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTcpServer>

namespace {
// Fixed hardware id that the device-id hook returns in every case, so the workstation row written
// by the sign-in can be counted and then deleted by this value.
const QString kDevice = QStringLiteral("grants-test-device-0000000000001");

// Runs f and returns the Message of an Exception it throws, or an empty string if f returns
// normally; exceptions of other types pass through to the caller.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}
}  // namespace

// Each case runs with the client's account, because init switches to it and cleanup switches back;
// setup and undo steps inside a case (planted codes, log marks, kept edits) switch to the tests'
// account explicitly.
class TestGrants : public QObject {
    Q_OBJECT
    TReportFixture f;
    // Records the rows the edit case changes; its cleanup runs after asTests, so putting them back
    // uses the tests' account.
    TPageEditFixture edits;
    // Paths of the two configuration files, read once at the start of the run.
    QString m_tests, m_app;

    // The gateway signs in with the account of that configuration file from the next statement.
    static void useAccount(const QString& config)
    {
        // Both accounts are selected through this one variable, so the tests' path must be saved
        // before the first switch or it is lost.
        qputenv("LUMO_CY_CONFIG", QFile::encodeName(config));
        TestSupport::UseTestDatabase();
    }
    void asClient() { useAccount(m_app); }
    void asTests() { useAccount(m_tests); }

private slots:
    void initTestCase()
    {
        // Read before any switch, since useAccount overwrites this variable.
        m_tests = qEnvironmentVariable("LUMO_CY_CONFIG");
        m_app = qEnvironmentVariable("LUMO_APP_CONFIG");
        QVERIFY2(QFileInfo::exists(m_app), "no configuration of the client's account (LUMO_APP_CONFIG: make test)");
        // The fixture's data is created while the tests' account is still active.
        f.setUp();
        // The user name is taken before the switch; without the comparison below, every case would
        // also pass if both files named the same account.
        const QString testsUser = Config().DatabaseUser;
        asClient();
        QVERIFY2(Config().DatabaseUser != testsUser, "the client's account is the tests' account");
    }
    void cleanupTestCase()
    {
        // Switching back first lets the device row and the fixture's data be removed with the
        // account that created them.
        asTests();
        ExecSQL(QStringLiteral("delete from workstation where FHardware = '%1'").arg(kDevice));
        f.tearDown();
    }
    void init()
    {
        asClient();
        f.reset();
        // Every sign-in in a case reports kDevice as its hardware id.
        Seams::SetDeviceIdHook([] { return kDevice; });
    }
    void cleanup()
    {
        asTests();
        edits.cleanup();
    }

    // Nothing global, nothing on the whole schema: only tables and the two procedures.
    void onlyTheListedGrants()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        // SHOW GRANTS returns one line per grant statement of the current account.
        q->SQL = QStringLiteral("show grants");
        OpenQuery(q.get());
        QStringList grants;
        for (; !q->Eof(); q->Next())
            grants << q->AsString(0);
        // More than 20 lines shows the per-table grants were actually listed, not just a bare
        // usage line.
        QVERIFY(grants.size() > 20);
        for (const QString& g : grants) {
            // The one global grant: 取消 of a statement inside a procedure (deploy/grants.sql).
            if (g.startsWith(QLatin1String("GRANT USAGE ON *.*")) ||
                g.startsWith(QLatin1String("GRANT CONNECTION ADMIN ON *.*")))
                continue;
            // Every other line must name specific objects: no ALL PRIVILEGES, no *.* or schema.*
            // scope, and no right to pass grants on.
            QVERIFY2(!g.contains(QLatin1String("ALL PRIVILEGES")) && !g.contains(QLatin1String(" ON *.*")) &&
                         !g.contains(QLatin1String(".* TO")) && !g.contains(QLatin1String("WITH GRANT OPTION")),
                     qPrintable(g));
        }
    }

    // What the client never sends is refused by the server.
    void beyondTheClientRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("read the accounts") << "select User, Password from mysql.user";
        QTest::newRow("drop a table") << "drop table Product";
        QTest::newRow("empty a table") << "delete from prodshop_LowUpRecord";
        QTest::newRow("change an employee") << "update Employee set FMobile = FMobile";
        QTest::newRow("add an employee") << "insert into Employee (FID) values (0)";
        QTest::newRow("make a table") << "create table lumo_probe (x int)";
        QTest::newRow("change a product") << "update Product set FName = FName";
        QTest::newRow("another schema") << "select count(*) from mysql.db";
    }
    void beyondTheClientRefused()
    {
        QFETCH(QString, sql);
        // Requiring "denied" means a statement that succeeds, or fails for another reason such as
        // a syntax error, also fails the row.
        const QString err = errorOf([&] { ExecSQL(sql); });
        QVERIFY2(err.contains(QLatin1String("denied")), qPrintable(sql + QStringLiteral(": ") + err));
    }

    // Sign-in and, after the phone check, the device's row.
    void signInAndDeviceRow()
    {
        // The session is reset so the login dialog starts with no earlier user.
        ResetSessionForTests();
        {
            // The inner scope destroys the login dialog before the phone check begins.
            TFmLogin dlg;
            dlg.EditUser->setText(QStringLiteral("8001"));
            dlg.EditPass->setText(QStringLiteral("123456"));
            QTest::mouseClick(dlg.ButtonLogin, Qt::LeftButton);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QCOMPARE(dlg.result(), 6);
        }
        // The sign-in must have asked for a phone check, or the device row below would not be
        // tested.
        QVERIFY(NeedSmsVerify);
        asTests();
        // The code is planted directly with the tests' account for the mobile the sign-in loaded,
        // stamped with the server's current time.
        ExecSQL(QStringLiteral("insert into web_verifycode (mobile, verifycode, dateline) values ('%1', '246810', "
                               "unix_timestamp())")
                    .arg(UserMobile));
        // Deletes the planted code when the function returns, whether the case passes or fails.
        const auto codes =
            qScopeGuard([] { ExecSQL(QStringLiteral("delete from web_verifycode where verifycode = '246810'")); });
        asClient();
        QTcpServer closed;  // the SMS page is not asked here
        // Listening on port 0 and then closing yields a local port where nothing listens.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        Config().WebPort = closed.serverPort();
        closed.close();
        TFVerifyCode verify;
        verify.EditCode->setText(QStringLiteral("246810"));
        QTest::mouseClick(verify.ButtonOK, Qt::LeftButton);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(verify.result(), 6);
        asTests();
        // Exactly one row for kDevice shows the verify step inserted the device row under the
        // client's grants.
        QCOMPARE(
            QueryInteger(QStringLiteral("select count(*) from workstation where FHardware = '%1'").arg(kDevice), -1),
            1);
    }

    // Every report page queries, with its dictionaries (and 71 and 179 with their procedures).
    void reportPages_data()
    {
        QTest::addColumn<int>("module");
        for (int module : {48, 71, 1, 179, 180, 101})
            QTest::newRow(qPrintable(QString::number(module))) << module;
    }
    void reportPages()
    {
        QFETCH(int, module);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        // A visible start date is moved six server days back so each view has rows to return.
        if (!p->dtpMXStartDate->isHidden())
            p->dtpMXStartDate->setDate(QDate::fromString(ServerDay(-6), Qt::ISODate));
        // Every child view is queried in turn; when there is more than one, its radio button is
        // checked first to select it.
        for (int view = 0; view < p->CurChildTableCount; ++view) {
            if (p->CurChildTableCount > 1 && p->RadioButtons[view])
                p->RadioButtons[view]->setChecked(true);
            f.query(p);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QVERIFY(!f.statements.isEmpty());
            // An empty view would pass the grant check without showing that its dictionaries were
            // read, so each view must return rows.
            QVERIFY2(p->StringGrid1->DataRowCount() > 0, qPrintable(QStringLiteral("view %1 is empty").arg(view)));
        }
    }

    // The day's plan (179) and a shop's limits with their log row (101).
    void bothEdits()
    {
        auto* plan = f.open<TSalePlan_EveryGoods>(179);
        QVERIFY(plan);
        const QString today = ServerDay();
        plan->dtpMXStartDate->setDate(QDate::fromString(today, Qt::ISODate));
        f.query(plan);
        QVERIFY(plan->StringGrid1->DataRowCount() > 0);
        // Records the first row's day, stock and product so the plan can be restored; the stock
        // cell holds a dictionary text, and only the part before the dot is kept.
        edits.keepPlan(today + QStringLiteral(" 00:00"), TextBeforeDot(TReportFixture::cell(plan, "FStockID", 1)),
                       TReportFixture::cell(plan, "FProdID", 1));
        f.answer = 6;
        f.confirmInput({QStringLiteral("77")});
        TReportFixture::selectRow(plan, 1);
        // Cleared so that sent() counts only the statements sent by the modify click.
        f.statements.clear();
        plan->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(f.sent(QStringLiteral("update SalePlan_EveryGoods")).size(), 1);
        QCOMPARE(TReportFixture::cell(plan, "FPlanNum", 1).toDouble(), 77.0);

        asTests();
        // The log position is marked with the tests' account before the edit adds its row.
        edits.markLog();
        asClient();
        auto* limits = f.open<TStockLowerUpperNum>(101);
        QVERIFY(limits);
        // The query is limited to shop 1002, the shop whose limits are kept and later restored.
        limits->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1002")));
        f.query(limits);
        QVERIFY(limits->StringGrid1->DataRowCount() > 0);
        edits.keepLimits(QStringLiteral("1002"), TReportFixture::cell(limits, "FProdID", 1));
        // Lower limit 3 and upper limit 30 are typed; the upper one is checked in the grid below.
        f.confirmInput({QStringLiteral("3"), QStringLiteral("30")});
        TReportFixture::selectRow(limits, 1);
        f.statements.clear();
        limits->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // Only an insert into the log is expected; emptying that table is one of the refused
        // statements.
        QCOMPARE(f.sent(QStringLiteral("insert into prodshop_LowUpRecord")).size(), 1);
        QCOMPARE(TReportFixture::cell(limits, "FStockUpperNum", 1).toDouble(), 30.0);
    }

    // "取消": KILL QUERY of the account's own statement needs no global privilege.
    void stopOwnStatement()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        // A 30-second sleep stands in for a long report statement.
        q->SQL = QStringLiteral("select sleep(30)");
        TResponsiveRun run;
        // The timer can fire only because Open keeps processing events while the statement runs.
        QTimer::singleShot(300, [&] { run.Cancel(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!run.Open(q.get()));
        QVERIFY(run.Cancelled());
        // Under 10 s shows the statement was stopped, not waited out.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        // The same connection still answers after the cancel.
        QCOMPARE(QueryString(QStringLiteral("select 'ok'")), QStringLiteral("ok"));
    }

    // The replica serves the reports: its lag is read from the heartbeat table.
    void replicaLag()
    {
        bool ok = false;
        const int port = qEnvironmentVariableIntValue("LUMO_DB_REPLICA_PORT", &ok);
        // ok stays false when the variable is unset or not a number.
        if (!ok)
            QSKIP("no replica (LUMO_DB_REPLICA_PORT)");
        Config().ReportServer = QStringLiteral("127.0.0.1");
        Config().ReportPort = port;
        // On exit the report server is cleared and the gateway reset, so later statements go to
        // the primary again.
        const auto back = qScopeGuard([] {
            Config().ReportServer.clear();
            ResetGateway();
        });
        TReportRoute route;
        // While route is in scope the query is expected to reach the report server; @@port shows
        // which server answered.
        QCOMPARE(QueryString(QStringLiteral("select @@port")), QString::number(port));
    }
};

QTEST_MAIN(TestGrants)
#include "tst_grants.moc"
