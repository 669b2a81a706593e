// Fetching a large result: the gateway (stored result, every field read as text) beside the
// raw client library streaming the same statement with the same connection options.
#include "Config.h"
#include "RawConnect.h"
#include "DBGateway.h"
#include "Exception.h"
#include "PubData.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Every statement and table name in the setup uses this same table name, so a change here has to
// be made in those literals too.
const char* kTable = "bench_gateway_rows";
// The fill inserts one row per value of seq_1_to_100000; BM_Gateway compares RecordCount with this
// and marks the run as failed on any difference.
const int kRows = 100000;

QString statement() { return QStringLiteral("select * from %1").arg(QLatin1String(kTable)); }

void rawExec(MYSQL* m, const char* sql)
{
    // A failing statement prints itself with the server's error and ends the process with exit
    // code 1, so no benchmark runs on a broken connection.
    if (mysql_query(m, sql)) {
        std::fprintf(stderr, "%s: %s\n", sql, mysql_error(m));
        std::exit(1);
    }
}

// 100,000 rows x 20 columns: integers, decimals, dates and GBK Chinese text.
void prepareTable()
{
    // Setup always uses an uncompressed connection; only the measured connections vary
    // compression.
    MYSQL* m = rawConnect(false);
    rawExec(m, "drop table if exists bench_gateway_rows");
    rawExec(m,
            "create table bench_gateway_rows ("
            "c1 int, c2 int, c3 varchar(40), c4 decimal(12,2), c5 datetime, c6 varchar(60), c7 int,"
            "c8 decimal(12,4), c9 date, c10 varchar(20), c11 int, c12 decimal(10,2), c13 varchar(30),"
            "c14 datetime, c15 int, c16 decimal(12,2), c17 varchar(40), c18 int, c19 decimal(8,3), c20 varchar(10)"
            ") engine=InnoDB default charset=gbk");
    // The text columns are built from gbk literals, so the session character set is switched to
    // gbk before the insert.
    rawExec(m, "set names gbk");
    const QByteArray fill =
        "insert into bench_gateway_rows select seq, seq % 977, concat(_gbk x'C6ECBDA2B5EA', seq), seq * 1.37,"
        " '2026-01-01' + interval (seq % 86400) second, concat(_gbk x'C9CCC6B7C3FBB3C6', seq % 5000, _gbk x'B9E6B8F1'),"
        " seq * 3, seq / 7, '2026-01-01' + interval (seq % 365) day, concat('K', seq % 100), seq % 13,"
        " (seq % 1000) / 3, concat(_gbk x'B1B1BEA9', seq % 30), '2025-06-01 08:00:00' + interval seq minute,"
        " seq % 50, seq * 0.5, concat(_gbk x'D3C5D6CA', seq), seq % 2, (seq % 97) / 11, 'ok'"
        " from seq_1_to_100000";
    // The drop before the create makes every run start from the same freshly filled table.
    rawExec(m, fill.constData());
    mysql_close(m);
}

void BM_Raw(benchmark::State& state)
{
    // Arg 1 means compressed and Arg 0 plain; each benchmark is registered once with each.
    const bool compress = state.range(0) != 0;
    MYSQL* m = rawConnect(compress);
    const QByteArray sql = statement().toUtf8();
    for (auto _ : state) {
        rawExec(m, sql.constData());
        // mysql_use_result streams rows as they are fetched instead of storing them first, and it
        // must be freed before the next query on this connection.
        MYSQL_RES* r = mysql_use_result(m);
        const unsigned n = mysql_num_fields(r);
        size_t bytes = 0;
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            unsigned long* len = mysql_fetch_lengths(r);
            // NULL values add nothing to the byte count.
            for (unsigned i = 0; i < n; ++i)
                if (row[i])
                    bytes += len[i];
        }
        mysql_free_result(r);
        benchmark::DoNotOptimize(bytes);
    }
    mysql_close(m);
}

void BM_Gateway(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    // The reset makes the Compress setting take effect on a fresh Open; that one connection then
    // serves every iteration.
    ResetGateway();
    GetConnection()->Compress = compress;
    GetConnection()->Open();
    for (auto _ : state) {
        // Each iteration builds and drops its own query, so the stored result is freed inside the
        // timed loop.
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = statement();
        OpenQuery(q.get());
        const int n = q->FieldCount();
        qsizetype chars = 0;
        // Every field of every row is converted to text; chars adds up QString lengths, not bytes.
        for (; !q->Eof(); q->Next())
            for (int i = 0; i < n; ++i)
                chars += q->AsString(i).size();
        // A run skipped with an error is left out of the reporter's times.
        if (q->RecordCount() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(chars);
    }
    ResetGateway();
}

// The gateway's fetch alone, without reading the fields: where the time goes.
void BM_GatewayOpenOnly(benchmark::State& state)
{
    ResetGateway();
    GetConnection()->Compress = state.range(0) != 0;
    GetConnection()->Open();
    for (auto _ : state) {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = statement();
        OpenQuery(q.get());
        // Only the fetch into the stored result is timed; no field is read.
        benchmark::DoNotOptimize(q->RecordCount());
    }
    ResetGateway();
}

// Run names come out like BM_Raw/1/min_time:1.000, the keys main looks up.
BENCHMARK(BM_Raw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Gateway)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GatewayOpenOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Collects per-benchmark real time so the ratios come from this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InitPubData();
    // The configuration must exist before any connection is opened, including the table setup.
    if (!QFileInfo::exists(ConfigFilePath())) {
        std::fprintf(stderr, "no configuration at %s\n", qPrintable(ConfigFilePath()));
        return 1;
    }
    prepareTable();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const char* a, const char* b) {
        const double x = reporter.times[a], y = reporter.times[b];
        // A missing or failed run reads as 0, so the ratio prints 0; for example 300 ms against
        // 120 ms prints 2.50.
        return y > 0 ? x / y : 0.0;
    };
    std::printf("ratio gateway/raw_nocompress: %.2f\n",
                ratio("BM_Gateway/0/min_time:1.000", "BM_Raw/0/min_time:1.000"));
    std::printf("ratio gateway/raw: %.2f\n", ratio("BM_Gateway/1/min_time:1.000", "BM_Raw/1/min_time:1.000"));
    return 0;
}
