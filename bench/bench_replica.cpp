// Sixteen handhelds at once, each a client with a gateway of its own: the recent cashier data's
// detail over one week (module 48's statement) and the plan and limits edits, for 30 s with the
// reports on the primary and 30 s with them on the read replica (the private pair of make bench).
// Prints the reports' p50 and p95 for both. The rows edited are put back at the end.
#include "BenchScale.h"
#include "ClientLoad.h"
#include "Config.h"
#include "DBGateway.h"
#include "GbkCodec.h"
#include "RawConnect.h"
#include "ShopSalesMX.h"
#include "SqlFormat.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {
// The number of simultaneous clients, and also how many plan rows and limits rows are read, one of
// each per client.
constexpr int kClients = 16;
constexpr int kSeconds = 30;

// Exits with status 1, so any step after the failing one is not run, including the put-back at the
// end of main.
[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench_replica: %s\n", qPrintable(why));
    std::exit(1);
}

// Sends the statement GBK-encoded and returns the first column of every row, with a NULL read as
// an empty string; a statement without a result set, such as an update or delete, gives an empty
// list because mysql_store_result returns null for it.
QStringList column(MYSQL* m, const QString& sql)
{
    const QByteArray s = Gbk::Encode(sql);
    if (mysql_real_query(m, s.constData(), (unsigned long)s.size()))
        fail(QString::fromUtf8(mysql_error(m)));
    QStringList out;
    if (MYSQL_RES* r = mysql_store_result(m)) {
        while (MYSQL_ROW row = mysql_fetch_row(r))
            out << QString::fromUtf8(row[0] ? row[0] : "");
        mysql_free_result(r);
    }
    return out;
}

void exec(MYSQL* m, const QString& sql) { column(m, sql); }

// Uses LUMO_DB_REPLICA_PORT when it parses as an integer, otherwise the primary's port plus two;
// for example, 3306 gives 3308.
int replicaPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("LUMO_DB_REPLICA_PORT", &ok);
    return ok ? port : Config().DatabasePort + 2;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LoadConfig(ConfigFilePath());
    const QDate day = ensureBenchScale("bench_replica", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    const QString weekSql = FormatTemplate(
        TShopSalesMX::LinesSQL, {QStringLiteral("ShopRecentSalesM"), QStringLiteral("ShopRecentSalesD"),
                                 day.addDays(-7).toString(QStringLiteral("yyyy-MM-dd 00:00")),
                                 day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59.999")), QString()});

    // One plan row of the newest day and one limits row per client, as stored now.
    MYSQL* side = rawConnect(false);
    // The newest plan day, cut to minutes, is reused as the FDate literal when the plan rows are
    // selected and again when they are restored.
    const QString planDay = column(side, QStringLiteral("select date_format(max(FDate), '%Y-%m-%d %H:%i') from "
                                                        "SalePlan_EveryGoods"))
                                .value(0);
    // Each row is packed into one '|'-joined string. ifnull turns a NULL into the word null, and
    // FModiTime is wrapped in quotes, so every field can go straight back into the restoring
    // update as an SQL literal. The ordering picks the same rows on every run.
    const QStringList plans = column(
        side, QStringLiteral("select concat_ws('|', FStockID, FProdID, FPlanNum, ifnull(FModiMan, 'null'), "
                             "ifnull(concat('''', FModiTime, ''''), 'null')) from SalePlan_EveryGoods where FDate='%1' "
                             "order by FStockID, FProdID limit %2")
                  .arg(planDay)
                  .arg(kClients));
    const QStringList limits = column(
        side, QStringLiteral("select concat_ws('|', FStockID, FProdID, ifnull(FStockLowerNum, 'null'), "
                             "ifnull(FStockUpperNum, 'null'), ifnull(FModiMan_LowUp, 'null'), "
                             "ifnull(concat('''', FModiTime_LowUp, ''''), 'null')) from prodshop where FOperat=1 "
                             "order by FStockID, FProdID limit %1")
                  .arg(kClients));
    // Each client needs one plan row and one limits row, so a shorter list stops the run before
    // any edit.
    if (plans.size() != kClients || limits.size() != kClients)
        fail(QStringLiteral("the chain has fewer than %1 plan or limits rows").arg(kClients));
    // The highest log id before the load; the limits edits add log rows above it, and those rows
    // are deleted at the end.
    const QString logMark =
        column(side, QStringLiteral("select ifnull(max(FID), 0) from prodshop_LowUpRecord")).value(0);
    std::vector<TClientRows> rows;
    for (int i = 0; i < kClients; ++i) {
        const QStringList p = plans[i].split(QLatin1Char('|')), l = limits[i].split(QLatin1Char('|'));
        // The client's rows are identified by FStockID and FProdID: fields 0 and 1 of each packed
        // row.
        rows.push_back({planDay, p[0], p[1], l[0], l[1]});
    }

    std::printf("bench_replica: %d clients, %d s each way: the week's detail to %s with plan and limits edits\n",
                kClients, kSeconds, qPrintable(day.addDays(-1).toString(Qt::ISODate)));
    std::fflush(stdout);
    double p95[2] = {0, 0};
    const char* const names[2] = {"primary_only", "with_replica"};
    for (int withReplica = 0; withReplica < 2; ++withReplica) {
        Config().ReportServer = withReplica ? QStringLiteral("127.0.0.1") : QString();
        Config().ReportPort = replicaPort();
        const TClientLoadResult r = RunClientLoad(weekSql, rows, kSeconds);
        if (!r.errors.isEmpty())
            fail(r.errors.join(QLatin1Char('\n')));
        if (r.reportMs.empty() || r.rowsDiffer)
            fail(QStringLiteral("no report finished, or reports differed in their rows"));
        // In the replica round, every finished report must have run on the replica, or the
        // comparison would mix servers.
        if (withReplica && r.onReplica != int(r.reportMs.size()))
            fail(QStringLiteral("%1 of %2 reports ran on the primary")
                     .arg(int(r.reportMs.size()) - r.onReplica)
                     .arg(r.reportMs.size()));
        p95[withReplica] = Percentile(r.reportMs, 0.95);
        std::printf("count reports %s: %d (%d rows each)\n", names[withReplica], int(r.reportMs.size()), r.reportRows);
        std::printf("p50 report_ms %s: %.0f\n", names[withReplica], Percentile(r.reportMs, 0.5));
        std::printf("p95 report_ms %s: %.0f\n", names[withReplica], p95[withReplica]);
        std::fflush(stdout);
    }

    for (int i = 0; i < kClients; ++i) {
        const QStringList p = plans[i].split(QLatin1Char('|')), l = limits[i].split(QLatin1Char('|'));
        // Restores the values saved before the load: p[2] FPlanNum, p[3] FModiMan, p[4] FModiTime,
        // each already a literal or null.
        exec(side, QStringLiteral("update SalePlan_EveryGoods set FPlanNum=%1, FModiMan=%2, FModiTime=%3 where "
                                  "FDate='%4' and FStockID=%5 and FProdID=%6")
                       .arg(p[2], p[3], p[4], planDay, p[0], p[1]));
        // l[2] to l[5] are the lower and upper limits, FModiMan_LowUp and FModiTime_LowUp, in the
        // order they were selected.
        exec(side, QStringLiteral("update prodshop set FStockLowerNum=%1, FStockUpperNum=%2, FModiMan_LowUp=%3, "
                                  "FModiTime_LowUp=%4 where FStockID=%5 and FProdID=%6")
                       .arg(l[2], l[3], l[4], l[5], l[0], l[1]));
    }
    exec(side, QStringLiteral("delete from prodshop_LowUpRecord where FID > %1").arg(logMark));
    mysql_close(side);
    // A value below 1 means the replica lowered the reports' p95; for example, 400 ms against 800
    // ms prints 0.50.
    std::printf("ratio report_p95/replica_vs_primary: %.2f\n", p95[1] / p95[0]);
    return 0;
}
