// The report pages with a read replica beside the primary (the private pair: scripts/db start
// --replica): which server each statement reaches, read off each server's general log; edits
// read back from the primary and seen on the replica once it has caught up; the primary taking
// over while the replica is stopped or behind; many clients at once.
#include "ClientLoad.h"
#include "Config.h"
#include "DbFaults.h"
#include "PageEditFixture.h"
#include "Memo.h"
#include "ModuleEdit.h"
#include "Product.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoods.h"
#include "ShopSalesMX.h"
#include "SqlFormat.h"
#include "StockLowerUpperNum.h"
#include "Toast.h"
#include "UMain.h"

#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

namespace {
QString buildDir() { return qEnvironmentVariable("LUMO_BUILD_DIR"); }
QString primarySocket() { return buildDir() + QStringLiteral("/mariadb/mysqld.sock"); }
QString replicaSocket() { return buildDir() + QStringLiteral("/mariadb-replica/mysqld.sock"); }

int replicaPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("LUMO_DB_REPLICA_PORT", &ok);
    return ok ? port : Config().DatabasePort + 2;
}

bool runDb(const QStringList& args, QString* log)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMO_DB_PORT"), QString::number(Config().DatabasePort));
    env.insert(QStringLiteral("LUMO_DB_REPLICA_PORT"), QString::number(replicaPort()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{qEnvironmentVariable("LUMO_SOURCE_DIR") + QStringLiteral("/scripts/db")} + args);
    const bool finished = p.waitForFinished(120000);
    *log = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A statement as the server's log table keeps it: without the blanks around it and a closing ';',
// its ASCII only. The table stores the text as utf8 and writes each byte of GBK that is not utf8
// as "\xCA"; so both sides are compared without what is not ASCII.
QString asLogged(QString s)
{
    static const QRegularExpression escaped(QStringLiteral("\\\\x[0-9A-F]{2}"));
    s.remove(escaped);
    s.removeIf([](QChar c) { return c.unicode() > 0x7F; });
    s = s.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.chopped(1).trimmed();
    return s;
}

// A server's general log, kept in its table: what the client's account sent since Clear().
class TGeneralLog {
public:
    bool Open(const QString& socket)
    {
        m_socket = socket;
        return m_admin.OpenAdmin(socket) && m_admin.Exec(QStringLiteral("set global log_output='TABLE'")) &&
               m_admin.Exec(QStringLiteral("set global general_log=1"));
    }
    QString Error() const { return m_admin.Error; }
    void Clear() { m_admin.Exec(QStringLiteral("truncate table mysql.general_log")); }
    QStringList Sent()
    {
        QStringList out;
        // The client's sessions: those of the configured account.
        for (const QString& s : m_admin.Column(
                 QStringLiteral("select cast(argument as binary) from mysql.general_log where command_type='Query' and "
                                "substring_index(user_host, '[', 1) = '%1' order by event_time")
                     .arg(Config().DatabaseUser)))
            out << asLogged(s);
        return out;
    }
    TDbSession& Admin() { return m_admin; }

private:
    QString m_socket;
    TDbSession m_admin;
};

// The statements of `wanted` that are (in) or are not (!in) in `log`.
QStringList filterByLog(const QStringList& wanted, const QStringList& log, bool in)
{
    QStringList out;
    for (const QString& s : wanted)
        if (log.contains(asLogged(s)) == in)
            out << s;
    return out;
}
QStringList missing(const QStringList& wanted, const QStringList& log) { return filterByLog(wanted, log, false); }
QStringList common(const QStringList& wanted, const QStringList& log) { return filterByLog(wanted, log, true); }

bool isWrite(const QString& s)
{
    static const QStringList writes = {QStringLiteral("update"), QStringLiteral("insert"), QStringLiteral("delete"),
                                       QStringLiteral("start transaction"), QStringLiteral("commit")};
    for (const QString& w : writes)
        if (s.trimmed().startsWith(w, Qt::CaseInsensitive))
            return true;
    return false;
}
}  // namespace

class TestReplica : public QObject {
    Q_OBJECT
    TReportFixture f;
    TPageEditFixture edits;
    TGeneralLog primaryLog, replicaLog;
    TDbSession replicaAdmin, primaryAdmin;

    void useReplica(int maxLag = 60)
    {
        Config().ReportServer = QStringLiteral("127.0.0.1");
        Config().ReportPort = replicaPort();
        Config().ReportMaxLagSeconds = maxLag;
        ResetGateway();
    }

    // Waits until the replica has applied everything the primary has written so far.
    bool caughtUp()
    {
        const QString pos = primaryAdmin.Value(QStringLiteral("select @@gtid_binlog_pos"));
        return !pos.isEmpty() &&
               replicaAdmin.Value(QStringLiteral("select master_gtid_wait('%1', 30)").arg(pos)) == QLatin1String("0");
    }

    // The heartbeat's age on the replica in seconds, read as the client reads it.
    double heartbeatAge()
    {
        return replicaAdmin
                   .Value(QStringLiteral("select timestampdiff(microsecond, ts, utc_timestamp(6)) from %1.heartbeat "
                                         "order by ts desc limit 1")
                              .arg(Config().DatabaseName))
                   .toDouble() /
               1e6;
    }

    bool replicaRunning() { return replicaAdmin.Value(QStringLiteral("select 1")) == QLatin1String("1"); }

    TShopSalesMX* querySales()
    {
        auto* p = f.open<TShopSalesMX>(48);
        if (p)
            f.query(p);
        return p;
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // Started by make test; run alone, or after a test that stopped it, it is started here.
        QString log;
        QVERIFY2(runDb({QStringLiteral("start"), QStringLiteral("--replica")}, &log), qPrintable(log));
        QVERIFY2(replicaAdmin.OpenAdmin(replicaSocket()),
                 qPrintable(QStringLiteral("no replica (scripts/db start --replica): ") + replicaAdmin.Error));
        QVERIFY2(primaryAdmin.OpenAdmin(primarySocket()), qPrintable(primaryAdmin.Error));
        QVERIFY2(primaryLog.Open(primarySocket()), qPrintable(primaryLog.Error()));
        QVERIFY2(replicaLog.Open(replicaSocket()), qPrintable(replicaLog.Error()));
        QVERIFY(caughtUp());
    }
    void cleanupTestCase()
    {
        primaryLog.Admin().Exec(QStringLiteral("set global general_log=0"));
        replicaLog.Admin().Exec(QStringLiteral("set global general_log=0"));
        f.tearDown();
    }
    void init()
    {
        f.reset();
        useReplica();
    }
    void cleanup()
    {
        edits.cleanup();
        // A case that stopped the replica or its applier leaves it running again.
        QString log;
        if (!replicaRunning() && !(runDb({QStringLiteral("start"), QStringLiteral("--replica")}, &log) &&
                                   replicaAdmin.OpenAdmin(replicaSocket()) && replicaLog.Open(replicaSocket())))
            qWarning("the replica could not be started again: %s", qPrintable(log));
        replicaAdmin.Exec(QStringLiteral("start slave"));
        LoadConfig(ConfigFilePath());
        ResetGateway();
    }

    // Everything a report page reads reaches the replica and not the primary: its query, its field
    // definitions and dictionaries (module 1's read together over extra sessions); its rights and
    // caption come from the primary.
    void reportsReachTheReplica_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("recent cashier data") << 48;
        QTest::newRow("product information") << 1;
    }
    void reportsReachTheReplica()
    {
        QFETCH(int, module);
        primaryLog.Clear();
        replicaLog.Clear();
        f.statements.clear();
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        const QStringList opening = f.statements;
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QStringList queried = f.statements;
        QVERIFY(queried.size() >= 2);  // the heartbeat and the query at least
        // Reads a page begins as it opens (module 1's dictionaries) are report reads too.
        for (const QString& s : opening)
            if (!s.startsWith(QLatin1String("select FName from Module")) &&
                !s.contains(QLatin1String("BackgroundUserPower")))
                queried << s;
        const QStringList onPrimary = primaryLog.Sent(), onReplica = replicaLog.Sent();
        QVERIFY2(missing(queried, onReplica).isEmpty(),
                 qPrintable(missing(queried, onReplica).join(QLatin1Char('\n'))));
        QVERIFY2(common(queried, onPrimary).isEmpty(), qPrintable(common(queried, onPrimary).join(QLatin1Char('\n'))));
        // The rights are the primary's, and only the primary's.
        const QStringList rights = opening.filter(QStringLiteral("BackgroundUserPower"));
        QCOMPARE(rights.size(), 1);
        for (const QString& s : rights) {
            {
                QVERIFY2(onPrimary.contains(asLogged(s)), qPrintable(s));
                QVERIFY2(!onReplica.contains(asLogged(s)), qPrintable(s));
            }
        }
        // The grid shows what the replica holds, which is what the primary holds.
        QVERIFY(p->StringGrid1->RowCount() > 1);
        QVERIFY(p->LabelOffline == nullptr || p->LabelOffline->isHidden());
        QCOMPARE(f.toast->isHidden() ? QString() : f.toast->Text(), QString());
    }

    // An edit reaches the primary only, the row is read back from there, and once the replica has
    // caught up (its GTID position, no sleep) the next report there shows the same row.
    void editsOnThePrimary_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("daily plan") << 179;
        QTest::newRow("shop stock limits") << 101;
    }
    void editsOnThePrimary()
    {
        QFETCH(int, module);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->FQueryFieldMsgList.append(
            TReportFixture::shopCondition(module == 179 ? QStringLiteral("1001") : QStringLiteral("1002")));
        if (module == 179)
            static_cast<TSalePlan_EveryGoods*>(p)->dtpMXStartDate->setDate(QDate::fromString(ServerDay(), Qt::ISODate));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const int row = 1;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        QString check;  // the edited row as stored, asked of either server
        if (module == 179) {
            const QString day = ServerDay() + QStringLiteral(" 00:00");
            edits.keepPlan(day, shop, prod);
            f.onInput = [](QDialog* d) {
                dialogEdit(d, "Edit1")->setText(QStringLiteral("43.5"));
                return 6;
            };
            check = QStringLiteral(
                        "select FPlanNum from %1.SalePlan_EveryGoods where FDate='%2' and FStockID=%3 and "
                        "FProdID=%4")
                        .arg(Config().DatabaseName, day, shop, prod);
        } else {
            edits.keepLimits(shop, prod);
            edits.markLog();
            f.onInput = [](QDialog* d) {
                dialogEdit(d, "Edit1")->setText(QStringLiteral("7"));
                dialogEdit(d, "Edit2")->setText(QStringLiteral("77"));
                return 6;
            };
            check = QStringLiteral(
                        "select concat(FStockLowerNum + 0, '|', FStockUpperNum + 0) from %1.prodshop where "
                        "FStockID=%2 and FProdID=%3")
                        .arg(Config().DatabaseName, shop, prod);
        }
        f.answer = 6;
        TReportFixture::selectRow(p, row);
        primaryLog.Clear();
        replicaLog.Clear();
        f.statements.clear();
        p->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QStringList edit = f.statements;
        QVERIFY(std::any_of(edit.begin(), edit.end(), isWrite));
        const QStringList onPrimary = primaryLog.Sent(), onReplica = replicaLog.Sent();
        // The writes and the read-back alike: nothing of the edit goes to the replica.
        QVERIFY2(missing(edit, onPrimary).isEmpty(), qPrintable(missing(edit, onPrimary).join(QLatin1Char('\n'))));
        QCOMPARE(onReplica, QStringList());
        const QString stored = primaryAdmin.Value(check);
        QCOMPARE(stored, module == 179 ? QStringLiteral("43.5") : QStringLiteral("7|77"));
        const QStringList edited = TReportFixture::rowTexts(p, row);

        QVERIFY(caughtUp());
        QCOMPARE(replicaAdmin.Value(check), stored);
        replicaLog.Clear();
        f.query(p);
        QVERIFY(!missing(f.statements, replicaLog.Sent()).size());
        QCOMPARE(TReportFixture::rowTexts(p, row), edited);
        if (module == 101) {
            const QString logged = primaryAdmin.Value(
                QStringLiteral("select count(*) from %1.prodshop_LowUpRecord where FID > %2 and FStockID=%3 and "
                               "FProdID=%4 and FStockLowerNum=7 and FStockUpperNum=77")
                    .arg(Config().DatabaseName)
                    .arg(edits.logMark())
                    .arg(shop, prod));
            QCOMPARE(logged, QStringLiteral("1"));
            QCOMPARE(replicaAdmin.Value(QStringLiteral("select count(*) from %1.prodshop_LowUpRecord where FID > %2")
                                            .arg(Config().DatabaseName)
                                            .arg(edits.logMark())),
                     QStringLiteral("1"));
        }
    }

    // The other reads of reports: a product's shops ("查区域性") and the main window's yesterday
    // figures and chart.
    void otherReadsReachTheReplica()
    {
        auto* p = f.open<TProduct>(1);
        QVERIFY(p);
        f.query(p);
        const int row = 2;
        p->StringGrid1->SetSelection({1, row, 1, row});
        const QString id = TReportFixture::cell(p, "FID", row);
        primaryLog.Clear();
        replicaLog.Clear();
        f.statements.clear();
        p->btnArea->click();
        const QStringList area{FormatTemplate(TProduct::ShopsSQL, {id.toInt()})};
        QCOMPARE(f.statements.filter(QStringLiteral("from prodshop a")), area);
        QCOMPARE(missing(area, replicaLog.Sent()), QStringList());
        QCOMPARE(common(area, primaryLog.Sent()), QStringList());

        {
            TFmMain w;
            w.bLogined = true;
            w.btnYesterday->setEnabled(true);
            primaryLog.Clear();
            replicaLog.Clear();
            f.statements.clear();
            QTest::mouseClick(w.btnYesterday, Qt::LeftButton);
            QVERIFY(w.MemoYesterday->toPlainText().startsWith(QStringLiteral("昨天含税成本:")));
            QTest::mouseClick(w.btnYesterdayChart, Qt::LeftButton);
            // The figures and the chart's, each after the replica's heartbeat.
            QCOMPARE(f.statements.size(), 4);
            QCOMPARE(f.statements.filter(QStringLiteral("from heartbeat")).size(), 2);
            QCOMPARE(missing(f.statements, replicaLog.Sent()), QStringList());
            QCOMPARE(common(f.statements, primaryLog.Sent()), QStringList());
        }
        // The main window took the module host over for itself.
        ModuleHost().TabControl = f.tabs;
        ModuleHost().Toast = f.toast;
    }

    // An edit made while a report route is open (a page's query still running) still goes to the
    // primary, and so does the re-read of the row.
    void editInsideAReportRoute()
    {
        const QString day = ServerDay() + QStringLiteral(" 00:00");
        const QStringList row =
            primaryAdmin
                .Value(QStringLiteral("select concat(FStockID, '|', FProdID) from %1.SalePlan_EveryGoods "
                                      "where FDate='%2' limit 1")
                           .arg(Config().DatabaseName, day))
                .split(QLatin1Char('|'));
        QCOMPARE(row.size(), 2);
        edits.keepPlan(day, row[0], row[1]);
        const QString update =
            QStringLiteral("update SalePlan_EveryGoods") +
            FormatTemplate(TSalePlan_EveryGoods::PlanUpdateSQL, {QStringLiteral("61.5"), 1, day, row[0], row[1]});
        primaryLog.Clear();
        replicaLog.Clear();
        {
            TReportRoute route(true);
            QCOMPARE(QueryString(QStringLiteral("select 1")), QStringLiteral("1"));
            QVERIFY(route.OnReplica());
            ExecEdit({update});
        }
        QVERIFY(!missing({update}, primaryLog.Sent()).size());
        QCOMPARE(common({update}, replicaLog.Sent()), QStringList());
    }

    // The replica stopped: the next report runs on the primary with the note; once it is back, the
    // report after runs there again.
    void replicaStoppedThenBack()
    {
        QVERIFY(replicaAdmin.Exec(QStringLiteral("shutdown")));
        QVERIFY(QTest::qWaitFor(
            [&] { return !QFile::exists(buildDir() + QStringLiteral("/mariadb-replica/mysqld.pid")); }, 60000));
        primaryLog.Clear();
        TShopSalesMX* p = querySales();
        QVERIFY(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(!f.statements.isEmpty());
        QVERIFY2(missing(f.statements, primaryLog.Sent()).isEmpty(),
                 qPrintable(missing(f.statements, primaryLog.Sent()).join(QLatin1Char('\n'))));
        QVERIFY(!f.toast->isHidden());
        QCOMPARE(f.toast->Text(), kReportFallbackMessage);
        QVERIFY(p->StringGrid1->RowCount() > 1);

        QString log;
        QVERIFY2(runDb({QStringLiteral("start"), QStringLiteral("--replica")}, &log), qPrintable(log));
        QVERIFY(replicaAdmin.OpenAdmin(replicaSocket()));
        QVERIFY(replicaLog.Open(replicaSocket()));
        QVERIFY(caughtUp());
        replicaLog.Clear();
        primaryLog.Clear();
        f.toast->hide();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(missing(f.statements, replicaLog.Sent()).isEmpty());
        QCOMPARE(common(f.statements, primaryLog.Sent()), QStringList());
        QVERIFY(f.toast->isHidden());
    }

    // The replica's applier stopped while the primary goes on writing: within the allowed delay
    // the page shows how far behind its figures are; beyond it the primary answers, with the note.
    void lagInjected()
    {
        QVERIFY(replicaAdmin.Exec(QStringLiteral("stop slave sql_thread")));
        // A write the replica will not have; the heartbeat goes on meanwhile.
        QVERIFY(primaryAdmin.Exec(QStringLiteral("update %1.SalePlan_EveryGoods set FModiTime=FModiTime limit 1")
                                      .arg(Config().DatabaseName)));
        QVERIFY(QTest::qWaitFor([&] { return heartbeatAge() >= 4.0; }, 30000));

        replicaLog.Clear();
        primaryLog.Clear();
        const double before = heartbeatAge();
        TShopSalesMX* p = querySales();
        const double after = heartbeatAge();
        QVERIFY(p);
        QVERIFY(missing(f.statements, replicaLog.Sent()).isEmpty());
        QVERIFY(p->LabelOffline && !p->LabelOffline->isHidden());
        // Whole seconds beyond the heartbeat's one-second beat.
        const QString shown = p->LabelOffline->text();
        QVERIFY2(shown == QStringLiteral("数据延迟 %1 秒").arg(int(before - 1)) ||
                     shown == QStringLiteral("数据延迟 %1 秒").arg(int(after - 1)),
                 qPrintable(QStringLiteral("%1 (heartbeat %2 s to %3 s)").arg(shown).arg(before).arg(after)));
        TReportFixture::shot(f.tabs, QStringLiteral("replica_delay"));

        // Allowed two seconds only: the primary takes the report.
        useReplica(2);
        replicaLog.Clear();
        primaryLog.Clear();
        f.toast->hide();
        f.query(p);
        QVERIFY2(missing(f.statements, primaryLog.Sent()).size() == 1,  // the heartbeat asked of the replica
                 qPrintable(missing(f.statements, primaryLog.Sent()).join(QLatin1Char('\n'))));
        QCOMPARE(replicaLog.Sent().filter(QStringLiteral("heartbeat")).size(), 1);
        QCOMPARE(f.toast->Text(), kReportFallbackMessage);
        QVERIFY(p->LabelOffline->isHidden());

        // Caught up again: the replica answers, without the delay.
        QVERIFY(replicaAdmin.Exec(QStringLiteral("start slave sql_thread")));
        QVERIFY(caughtUp());
        QVERIFY(QTest::qWaitFor([&] { return heartbeatAge() < 1.5; }, 10000));
        replicaLog.Clear();
        f.toast->hide();
        f.query(p);
        QVERIFY(missing(f.statements, replicaLog.Sent()).isEmpty());
        QVERIFY(p->LabelOffline->isHidden());
        QVERIFY(f.toast->isHidden());
    }

    // Sixteen clients, each with a gateway of its own, query the week's detail on the replica and
    // edit plans and limits on the primary for about half a minute: no error, and every confirmed
    // edit is on both servers, each limits edit logged exactly once.
    void sixteenClients()
    {
        const QString day = ServerDay();
        const QString weekSql = FormatTemplate(
            TShopSalesMX::LinesSQL,
            {QStringLiteral("ShopRecentSalesM"), QStringLiteral("ShopRecentSalesD"),
             QDate::fromString(day, Qt::ISODate).addDays(-7).toString(QStringLiteral("yyyy-MM-dd 00:00")),
             QDate::fromString(day, Qt::ISODate).addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59.999")),
             QString()});
        const QString db = Config().DatabaseName;
        const QStringList plans = primaryAdmin.Column(
            QStringLiteral("select concat(FStockID, '|', FProdID) from %1.SalePlan_EveryGoods where FDate='%2' "
                           "order by FStockID, FProdID limit 16")
                .arg(db, day));
        const QStringList limits = primaryAdmin.Column(
            QStringLiteral("select concat(FStockID, '|', FProdID) from %1.prodshop where FOperat=1 order by FStockID, "
                           "FProdID limit 16")
                .arg(db));
        QCOMPARE(plans.size(), 16);
        QCOMPARE(limits.size(), 16);
        std::vector<TClientRows> rows;
        for (int i = 0; i < 16; ++i) {
            const QStringList pl = plans[i].split(QLatin1Char('|')), li = limits[i].split(QLatin1Char('|'));
            rows.push_back({day + QStringLiteral(" 00:00"), pl[0], pl[1], li[0], li[1]});
            edits.keepPlan(rows.back().planDay, pl[0], pl[1]);
            edits.keepLimits(li[0], li[1]);
        }
        edits.markLog();
        const TClientLoadResult r = RunClientLoad(weekSql, rows, 30);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(QLatin1Char('\n'))));
        QVERIFY(!r.reportMs.empty());
        QCOMPARE(r.onReplica, int(r.reportMs.size()));
        QVERIFY(!r.rowsDiffer);
        QVERIFY(r.reportRows > 0);
        QVERIFY(caughtUp());
        for (int i = 0; i < 16; ++i) {
            const TClientLoadResult::Client& c = r.clients[size_t(i)];
            QVERIFY(c.limitEdits > 0);
            const QString plan =
                QStringLiteral(
                    "select FPlanNum from %1.SalePlan_EveryGoods where FDate='%2' and FStockID=%3 and FProdID=%4")
                    .arg(db, rows[size_t(i)].planDay, rows[size_t(i)].planShop, rows[size_t(i)].planProd);
            const QString lower =
                QStringLiteral("select FStockLowerNum + 0 from %1.prodshop where FStockID=%2 and FProdID=%3")
                    .arg(db, rows[size_t(i)].limitsShop, rows[size_t(i)].limitsProd);
            // Each confirmed limits edit wrote one log row with its own lower value: as many rows,
            // all different.
            const QString logged = QStringLiteral(
                                       "select concat(count(*), '|', count(distinct FStockLowerNum)) from "
                                       "%1.prodshop_LowUpRecord where FID > %2 and FStockID=%3 and FProdID=%4")
                                       .arg(db)
                                       .arg(edits.logMark())
                                       .arg(rows[size_t(i)].limitsShop, rows[size_t(i)].limitsProd);
            const QString count = QString::number(c.limitEdits);
            for (TDbSession* server : {&primaryAdmin, &replicaAdmin}) {
                QCOMPARE(server->Value(plan).toDouble(), c.lastPlan);
                QCOMPARE(server->Value(lower).toInt(), c.lastLower);
                QCOMPARE(server->Value(logged), count + QLatin1Char('|') + count);
            }
        }
        qInfo("sixteen clients: %d reports (%d rows each), p50 %.0f ms, p95 %.0f ms", int(r.reportMs.size()),
              r.reportRows, Percentile(r.reportMs, 0.5), Percentile(r.reportMs, 0.95));
    }
};

QTEST_MAIN(TestReplica)
#include "tst_replica.moc"
