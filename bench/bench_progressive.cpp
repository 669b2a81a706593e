// Rows on screen while the rest arrive: the recent cashier data report's sales lines of one month
// over the bench-scale chain (over a million rows), queried through its page as "查询" runs it on
// the responsive path. first_rows: from the tap to the first screen of rows painted; full_fetch:
// from the tap to the last row in and the whole result bound and painted. Beside it the raw client
// library streaming the same statement with the same options, so the whole tap with progressive
// painting on can be held to the grid's bound (progressive_report/raw), and the same tap on the
// blocking path. Rounds interleave; the ratios are the medians of the rounds' own ratios.
#include "BenchScale.h"
#include "RoundRatios.h"

#include "Config.h"
#include "DBGateway.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "ReportPages.h"
#include "Seams.h"
#include "Toast.h"
#include "UMXTJ.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

const int kRounds = 3;
const int kModule = 48;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_progressive: %s\n", qPrintable(what));
    std::exit(1);
}

struct Fixture {
    QTabWidget* tabs = nullptr;
    QDate day;
    MYSQL* raw = nullptr;
    QString statement;  // the page's, for the raw fetch
    int rows = 0;       // of the last tap
    std::map<int, double> firstMs, fullMs;
};
Fixture* F = nullptr;

// A new page of the module, as the main window's button opens it, dated one month back.
TMXTJ* openPage()
{
    while (F->tabs->count())
        delete F->tabs->widget(0);
    ProcessDeferredQueue();
    OpenModule(kModule);
    ProcessDeferredQueue();
    auto* p = F->tabs->currentWidget()->findChild<TMXTJ*>();
    if (!p)
        fail(QStringLiteral("no page for module %1").arg(kModule));
    p->TabPage()->resize(F->tabs->size());
    p->dtpMXStartDate->setDate(F->day.addMonths(-1));
    p->dtpMXEndDate->setDate(F->day.addDays(-1));
    p->RadioButtons[0]->setChecked(true);
    p->FResponsiveQuery = true;
    return p;
}

// The same tap on the blocking path (ResponsiveQueries=0): what progressive painting adds.
void BM_BlockingTap(benchmark::State& state)
{
    TMXTJ* p = openPage();
    p->FResponsiveQuery = false;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p->btnMXQuery->click();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    if (p->StringGrid1->DataRowCount() != F->rows)
        state.SkipWithError("the blocking tap showed other rows");
}

void BM_Tap(benchmark::State& state, int round)
{
    TMXTJ* p = openPage();
    QElapsedTimer t;
    double first = -1;
    QObject::connect(p, &TMXTJ::ArrivingRowsShown, p, [&](int) {
        if (first < 0)
            first = double(t.nsecsElapsed()) / 1e6;
    });
    for (auto _ : state) {
        t.start();
        p->btnMXQuery->click();
        const double full = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(full / 1e3);
        F->fullMs[round] = full;
    }
    F->firstMs[round] = first;
    F->rows = p->StringGrid1->DataRowCount();
    if (first < 0 || F->rows == 0)
        state.SkipWithError("no rows shown while they arrived");
}

void BM_Raw(benchmark::State& state)
{
    const QByteArray sql = Gbk::Encode(F->statement);
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (mysql_real_query(F->raw, sql.constData(), (unsigned long)sql.size()))
            fail(QString::fromUtf8(mysql_error(F->raw)));
        MYSQL_RES* r = mysql_use_result(F->raw);
        const unsigned n = mysql_num_fields(r);
        size_t bytes = 0;
        rows = 0;
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            const unsigned long* len = mysql_fetch_lengths(r);
            for (unsigned i = 0; i < n; ++i)
                if (row[i])
                    bytes += len[i];
            ++rows;
        }
        mysql_free_result(r);
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    if (F->rows && rows != F->rows)
        state.SkipWithError("the raw fetch read other rows than the page showed");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of its own: no conditions saved by someone else narrow the report.
    QTemporaryDir documents;
    qputenv("LUMO_DOCUMENTS_DIR", documents.path().toUtf8());
    QApplication app(argc, argv);
    InitPubData();
    if (!QFileInfo::exists(ConfigFilePath()))
        fail(QStringLiteral("no configuration at %1").arg(ConfigFilePath()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Fixture fixture;
    F = &fixture;
    fixture.day = ensureBenchScale("bench_progressive", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    // A head-office user: every shop, no limit on the dates.
    UserID = 1;
    UserScope = 0;
    DeptID = 0;
    MaxQueryMonths = 0;
    Seams::SetModalHook([](QDialog*) { return 2; });  // the condition editor a page opens with
    Seams::SetErrorHook([](const QString& m) { fail(m); });
    RegisterReportPages();
    QTabWidget tabs;
    tabs.resize(1280, 742);
    TToast toast(&tabs);
    ModuleHost().TabControl = &tabs;
    ModuleHost().Toast = &toast;
    tabs.show();
    fixture.tabs = &tabs;

    try {
        QString gridName;
        fixture.statement = openPage()->StatementOfView(0, gridName);
        fixture.raw = rawConnect(true);

        for (int r = 0; r < kRounds; ++r) {
            // Every other round the other way round, so neither side always goes first.
            if (r % 2) {
                addRound("blocking_tap", r, [](benchmark::State& s) { BM_BlockingTap(s); });
                addRound("raw/compress", r, [](benchmark::State& s) { BM_Raw(s); });
            }
            addRound("progressive_tap", r, [r](benchmark::State& s) { BM_Tap(s, r); });
            if (!(r % 2)) {
                addRound("raw/compress", r, [](benchmark::State& s) { BM_Raw(s); });
                addRound("blocking_tap", r, [](benchmark::State& s) { BM_BlockingTap(s); });
            }
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        std::vector<double> firstOverFull;
        for (const auto& [round, full] : fixture.fullMs)
            if (fixture.firstMs[round] >= 0 && full > 0)
                firstOverFull.push_back(fixture.firstMs[round] / full);
        std::printf("bench_progressive: %d rows, one month to %s (bench scale)\n", fixture.rows,
                    qPrintable(fixture.day.addDays(-1).toString(Qt::ISODate)));
        for (const auto& [round, full] : fixture.fullMs)
            std::printf("round %d: first rows %.1f ms, full fetch %.1f ms\n", round, fixture.firstMs[round], full);
        const std::vector<double> overRaw = reporter.ratios("progressive_tap", "raw/compress");
        std::printf("rounds first_rows/full_fetch: median %.4f, highest %.4f of %zu\n", medianOf(firstOverFull),
                    firstOverFull.empty() ? 0.0 : *std::max_element(firstOverFull.begin(), firstOverFull.end()),
                    firstOverFull.size());
        std::printf("ratio first_rows/full_fetch: %.2f\n", medianOf(firstOverFull));
        std::printf("ratio progressive_report/raw: %.2f\n", medianOf(overRaw));
        std::printf("ratio progressive_report/blocking_report: %.2f\n",
                    medianOf(reporter.ratios("progressive_tap", "blocking_tap")));
    } catch (const Exception& e) {
        fail(e.Message);
    }
    while (tabs.count())
        delete tabs.widget(0);
    ProcessDeferredQueue();
    if (fixture.raw)
        mysql_close(fixture.raw);
    ResetGateway();
    return 0;
}
