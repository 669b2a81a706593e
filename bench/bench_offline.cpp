// Keeping a result for offline use, against reading it once: a bound grid of 100,000 rows x 20
// columns (the report grid's own cell formatting) is taken (what the page waits for), packed and
// written to the SQLite file (behind the page), and read back into the grid; every cell read once is the yardstick (what painting or
// exporting every row costs). A result of 1,000,000 rows, far above the byte bound, must be
// passed over at the cost of its first rows. Rounds interleaved; ratios of the medians.
#include "Grid.h"
#include "OfflineCache.h"
#include "RoundRatios.h"
#include "UGridBinding.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const int kRows = 100000;
const int kBigRows = 1000000;
const int kCols = 20;
const int kRounds = 9;

// Report-like rows: codes, names, and figures with decimals.
std::unique_ptr<TMemTable> makeRows(int rows)
{
    auto t = std::make_unique<TMemTable>();
    t->AddFieldDef(QStringLiteral("FStockID"), TFieldType::ftInteger);
    t->AddFieldDef(QStringLiteral("FStockName"), TFieldType::ftString, 40);
    t->AddFieldDef(QStringLiteral("FID"), TFieldType::ftInteger);
    t->AddFieldDef(QStringLiteral("FProdID"), TFieldType::ftInteger);
    t->AddFieldDef(QStringLiteral("FBarCode"), TFieldType::ftString, 20);
    t->AddFieldDef(QStringLiteral("FName"), TFieldType::ftString, 60);
    for (int c = 6; c < kCols; ++c)
        t->AddFieldDef(QStringLiteral("F%1").arg(c), TFieldType::ftFloat);
    static const QString names[] = {QStringLiteral("澄源乳酸菌饮品100ml*5"), QStringLiteral("云溪山泉水380ml"),
                                    QStringLiteral("禾丰早餐奶250ml"), QStringLiteral("西红柿散装")};
    for (int r = 0; r < rows; ++r) {
        t->Append();
        t->SetValue(0, 1001 + r % 24);
        t->SetValue(1, QStringLiteral("人民路店"));
        t->SetValue(2, 1002641 + r / 4);
        t->SetValue(3, r % 600);
        t->SetValue(4, QStringLiteral("6900000000%1").arg(r % 600, 3, 10, QLatin1Char('0')));
        t->SetValue(5, names[r % 4]);
        for (int c = 6; c < kCols; ++c)
            t->SetValue(c, (r % 97) * 1.37 + c);
    }
    return t;
}

// The texts of a result too large to hold as a table: made when read, as the grid's cells are.
class TMadeCells : public TGridCellSource {
public:
    QString CellText(int col, int row) const override
    {
        return col == 0 ? QString::number(row + 1) : QString::number((row % 97) * 1.37 + col, 'f', 2);
    }
    bool NumbersRows() const override { return true; }
};

struct Fixture {
    std::unique_ptr<TMemTable> rows;
    std::unique_ptr<TStringGrid> grid, bigGrid, shownGrid;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TOfflineCache> cache;
    TKeptResult kept;
    qint64 packedBytes = 0;
};
Fixture fixture;

TStringGrid* reportGrid()
{
    auto* g = new TStringGrid;
    g->SetFixedRows(1);
    g->SetFooterRows(1);
    g->SetFixedCols(1);
    return g;
}

void readEveryCell(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qsizetype chars = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < fixture.grid->ColCount(); ++c)
                chars += fixture.grid->StoredCells(c, r).size();
        benchmark::DoNotOptimize(chars);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

// What the page itself waits for: the texts taken from the grid (packing and writing go on
// behind it).
void capture(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TKeptResult kept;
        const bool taken = CaptureGrid(fixture.grid.get(), fixture.cache->MaxBytes, kept);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!taken)
            state.SkipWithError("not taken");
    }
}

void keep(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TKeptResult kept;
        const bool taken = CaptureGrid(fixture.grid.get(), fixture.cache->MaxBytes, kept);
        const bool stored = taken && fixture.cache->Store(QStringLiteral("bench"), kept);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!stored)
            state.SkipWithError("not kept");
    }
}

void show(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TKeptResult kept;
        const bool shown =
            fixture.cache->Load(QStringLiteral("bench"), kept) && ShowKeptResultInGrid(kept, fixture.shownGrid.get());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!shown || fixture.shownGrid->StoredDataRowCount() != kRows)
            state.SkipWithError("not shown");
    }
}

void skipBig(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TKeptResult kept;
        const bool taken = CaptureGrid(fixture.bigGrid.get(), fixture.cache->MaxBytes, kept);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (taken)
            state.SkipWithError("a result above the bound was taken");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture.rows = makeRows(kRows);
    fixture.grid.reset(reportGrid());
    DataSetToGrid(fixture.rows.get(), fixture.grid.get(), true, true);
    fixture.bigGrid.reset(reportGrid());
    fixture.bigGrid->SetCellSource(std::make_shared<TMadeCells>());
    SetGridDataRowCount(fixture.bigGrid.get(), kBigRows);
    fixture.bigGrid->SetColCount(kCols + 1);
    fixture.shownGrid.reset(reportGrid());
    fixture.dir = std::make_unique<QTemporaryDir>();
    fixture.cache = std::make_unique<TOfflineCache>(fixture.dir->filePath(QStringLiteral("kept.sqlite")));

    for (int round = 0; round < kRounds; ++round) {
        addRound("read_every_cell", round, readEveryCell);
        addRound("capture", round, capture);
        addRound("keep", round, keep);
        addRound("show_kept", round, show);
        addRound("skip_1m", round, skipBig);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    TKeptResult kept;
    if (CaptureGrid(fixture.grid.get(), fixture.cache->MaxBytes, kept))
        std::printf("kept result: %lld bytes of texts, %lld packed, file %lld bytes\n", qint64(kept.Cells.size()),
                    qint64(PackKeptResult(kept).size()), qint64(QFile(fixture.cache->FileName()).size()));
    for (const char* name : {"read_every_cell", "capture", "keep", "show_kept", "skip_1m"})
        std::printf("median %s: %.2f ms\n", name, reporter.median(name));
    const struct {
        const char* name;
        const char* ours;
        const char* theirs;
    } ratios[] = {
        {"offline_page_wait/read_every_cell", "capture", "read_every_cell"},
        {"offline_keep/read_every_cell", "keep", "read_every_cell"},
        {"offline_show/read_every_cell", "show_kept", "read_every_cell"},
        {"offline_skip_1m/read_every_cell", "skip_1m", "read_every_cell"},
    };
    for (const auto& r : ratios)
        std::printf("ratio %s: %.2f\n", r.name, medianOf(reporter.ratios(r.ours, r.theirs)));
    std::fflush(stdout);
    // The grids go before the application.
    fixture = Fixture();
    return 0;
}
