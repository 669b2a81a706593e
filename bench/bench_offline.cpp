// Keeping a result for offline use, against reading it once: a bound grid of 100,000 rows x 20
// columns (the report grid's own cell formatting) is taken (what the page waits for), packed,
// sealed and written to the SQLite file (behind the page), and read back into the grid; every
// cell read once is the yardstick (what painting or exporting every row costs). A result of
// 1,000,000 rows, far above the byte bound, must be passed over at the cost of its first rows.
// The sealing itself: the same result stored and loaded through the cache, against the same
// packed bytes written and read plain in a file of the same settings (and of the earlier
// version's, without secure_delete). Rounds interleaved; ratios of the medians.
#include "Grid.h"
#include "OfflineCache.h"
#include "OfflineKey.h"
#include "RoundRatios.h"
#include "UGridBinding.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Rows of the result that is captured, kept and read back.
const int kRows = 100000;
// Rows of the result expected to exceed the cache's byte bound.
const int kBigRows = 1000000;
const int kCols = 20;
// Rounds for each kind of measurement; every printed median is taken over these.
const int kRounds = 9;

// Report-like rows: codes, names, and figures with decimals.
std::unique_ptr<TMemTable> makeRows(int rows)
{
    // The first six fields are fixed codes and texts; fields F6 to F19 are floats, giving kCols
    // fields in all.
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
        // The stock codes repeat through 1001 to 1024.
        t->SetValue(0, 1001 + r % 24);
        t->SetValue(1, QStringLiteral("人民路店"));
        t->SetValue(2, 1002641 + r / 4);
        t->SetValue(3, r % 600);
        // The barcode is padded to three digits; for example, r = 7 gives "6900000000007".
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
        // Column 0 numbers the rows from 1. The other columns use makeRows' figure formula at two
        // decimals, so nothing is stored per row; for example, col 6 of row 100 gives "10.11".
        return col == 0 ? QString::number(row + 1) : QString::number((row % 97) * 1.37 + col, 'f', 2);
    }
    bool NumbersRows() const override { return true; }
};

// State shared by all the benchmarks. main replaces it at the end so its grids, cache and
// temporary directory are destroyed before QApplication.
struct Fixture {
    std::unique_ptr<TMemTable> rows;
    std::unique_ptr<TStringGrid> grid, bigGrid, shownGrid;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TOfflineCache> cache;
    std::shared_ptr<const TOfflineKey> key;
    // Captured once in main; it is the input of every store and load benchmark and the size that
    // loadFrom checks against.
    TKeptResult kept;
    qint64 packedBytes = 0;
};
Fixture fixture;

// Returns a new grid with one fixed row, one footer row and one fixed column; the caller owns it.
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
        // Touches every stored cell of all kRows rows in every column. The summed lengths are
        // handed to DoNotOptimize so the loop is kept.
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
        // The kept result is local and is dropped after each iteration; MaxBytes is the bound that
        // decides whether a result is taken at all.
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
        // Store is attempted only when the capture succeeded, and both steps fall inside the timed
        // span.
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
        // Loads the entry under "bench" that keep stores, which registration puts before show_kept
        // in each round; if the entry is missing, Load fails and the run reports an error.
        const bool shown =
            fixture.cache->Load(QStringLiteral("bench"), kept) && ShowKeptResultInGrid(kept, fixture.shownGrid.get());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Beyond loading, the shown grid must hold exactly the kRows rows that were captured.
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
        // The timed span covers the capture's work until it passes over the million-row grid;
        // taking that result counts as an error.
        const bool taken = CaptureGrid(fixture.bigGrid.get(), fixture.cache->MaxBytes, kept);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (taken)
            state.SkipWithError("a result above the bound was taken");
    }
}

// The packed result written plain, in one transaction, as the earlier version kept it.
class TPlainFile {
public:
    // The connection name comes from the flag, so the plain and earlier files each open under
    // their own connection.
    TPlainFile(const QString& file, bool secureDelete) : m_name(QStringLiteral("plain-%1").arg(secureDelete))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        // auto_vacuum is set before the table is created, because SQLite applies it only to a
        // database that has no tables yet. The results of these statements are not checked.
        q.exec(QStringLiteral("pragma auto_vacuum = full"));
        q.exec(QStringLiteral("pragma secure_delete = %1").arg(secureDelete ? "on" : "off"));
        q.exec(
            QStringLiteral("create table kept (key text primary key, seq integer not null, bytes integer not "
                           "null, data blob not null)"));
    }
    ~TPlainFile() { QSqlDatabase::removeDatabase(m_name); }
    bool Store(const QString& key, const TKeptResult& r)
    {
        QSqlDatabase db = QSqlDatabase::database(m_name);
        // Packing happens before the transaction, but still inside the timed store.
        const QByteArray packed = PackKeptResult(r);
        if (!db.transaction())
            return false;
        QSqlQuery q(db);
        // seq becomes one above the highest present, or 1 in an empty table; insert or replace
        // overwrites the row that has the same key.
        q.prepare(
            QStringLiteral("insert or replace into kept (key, seq, bytes, data) values (?, (select "
                           "coalesce(max(seq), 0) + 1 from kept), ?, ?)"));
        q.addBindValue(key);
        q.addBindValue(qint64(packed.size()));
        q.addBindValue(packed);
        const bool ok = q.exec();
        // Releases the statement before the commit.
        q.finish();
        // The commit is attempted even when the insert failed; the result is true only if both
        // succeeded.
        return db.commit() && ok;
    }
    bool Load(const QString& key, TKeptResult& r)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(QStringLiteral("select data from kept where key = ?"));
        q.addBindValue(key);
        // Returns false when no row has the key or when the stored bytes do not unpack.
        return q.exec() && q.next() && UnpackKeptResult(q.value(0).toByteArray(), r);
    }

private:
    QString m_name;
};
// plain is opened with secure_delete on and earlier with it off.
std::unique_ptr<TPlainFile> plain, earlier;

void storeIn(benchmark::State& state, const std::function<bool()>& store)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool stored = store();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!stored)
            state.SkipWithError("not stored");
    }
}

void loadFrom(benchmark::State& state, const std::function<bool(TKeptResult&)>& load)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TKeptResult back;
        const bool loaded = load(back);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // The loaded result must match the captured one in both row count and cell size.
        if (!loaded || back.RowCount != kRows || back.Cells.size() != fixture.kept.Cells.size())
            state.SkipWithError("not loaded");
    }
}

// Milliseconds of one key derivation at these costs, the median of three.
double deriveMs(quint64 ops, qint64 mem)
{
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        // Each of the three derivations uses a fresh salt; a failed derivation is recorded as -1.
        auto key = TOfflineKey::Derive(1, QByteArrayLiteral("14714714714714714"), TOfflineKey::NewSalt(), ops, mem);
        ms.push_back(key ? double(t.nsecsElapsed()) / 1e6 : -1);
    }
    return medianOf(ms);
}

}  // namespace

int main(int argc, char** argv)
{
    // Created before any grid, since the grids are widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture.rows = makeRows(kRows);
    fixture.grid.reset(reportGrid());
    DataSetToGrid(fixture.rows.get(), fixture.grid.get(), true, true);
    fixture.bigGrid.reset(reportGrid());
    // The big grid draws its texts from TMadeCells: one million rows and kCols + 1 columns, with
    // no table behind them.
    fixture.bigGrid->SetCellSource(std::make_shared<TMadeCells>());
    SetGridDataRowCount(fixture.bigGrid.get(), kBigRows);
    fixture.bigGrid->SetColCount(kCols + 1);
    fixture.shownGrid.reset(reportGrid());
    fixture.dir = std::make_unique<QTemporaryDir>();
    // Derived once at the default costs and shared by both caches.
    fixture.key = TOfflineKey::Derive(1, QByteArrayLiteral("14714714714714714"), TOfflineKey::NewSalt());
    fixture.cache = std::make_unique<TOfflineCache>(fixture.dir->filePath(QStringLiteral("kept.sqlite")), fixture.key);
    // Captured once up front, so the store and load benchmarks all write and read the same result.
    CaptureGrid(fixture.grid.get(), fixture.cache->MaxBytes, fixture.kept);
    plain = std::make_unique<TPlainFile>(fixture.dir->filePath(QStringLiteral("plain.sqlite")), true);
    earlier = std::make_unique<TPlainFile>(fixture.dir->filePath(QStringLiteral("earlier.sqlite")), false);
    // Uses a file of its own, so store_sealed and load_sealed share no entry with keep and
    // show_kept.
    auto sealedCache =
        std::make_unique<TOfflineCache>(fixture.dir->filePath(QStringLiteral("sealed.sqlite")), fixture.key);
    const QString benchKey = QStringLiteral("bench");

    // Each round registers every kind in turn, so changes in machine load fall on all of them
    // alike.
    for (int round = 0; round < kRounds; ++round) {
        addRound("read_every_cell", round, readEveryCell);
        addRound("capture", round, capture);
        addRound("keep", round, keep);
        addRound("show_kept", round, show);
        addRound("skip_1m", round, skipBig);
        addRound("store_plain", round,
                 [&](benchmark::State& s) { storeIn(s, [&] { return plain->Store(benchKey, fixture.kept); }); });
        addRound("store_sealed", round,
                 [&](benchmark::State& s) { storeIn(s, [&] { return sealedCache->Store(benchKey, fixture.kept); }); });
        addRound("store_earlier", round,
                 [&](benchmark::State& s) { storeIn(s, [&] { return earlier->Store(benchKey, fixture.kept); }); });
        addRound("load_plain", round,
                 [&](benchmark::State& s) { loadFrom(s, [&](TKeptResult& r) { return plain->Load(benchKey, r); }); });
        addRound("load_sealed", round, [&](benchmark::State& s) {
            loadFrom(s, [&](TKeptResult& r) { return sealedCache->Load(benchKey, r); });
        });
        addRound("load_earlier", round,
                 [&](benchmark::State& s) { loadFrom(s, [&](TKeptResult& r) { return earlier->Load(benchKey, r); }); });
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    TKeptResult kept;
    // A fresh capture, made only to print the sizes.
    if (CaptureGrid(fixture.grid.get(), fixture.cache->MaxBytes, kept))
        std::printf("kept result: %lld bytes of texts, %lld packed, file %lld bytes\n", qint64(kept.Cells.size()),
                    qint64(PackKeptResult(kept).size()), qint64(QFile(fixture.cache->FileName()).size()));
    std::printf(
        "# key derivation at sign-in (Argon2id, behind the dialog): %.0f ms at 2 passes x 32 MiB (ours), "
        "%.0f ms at 2 x 64 MiB (libsodium's interactive), %.0f ms at 1 x 8 MiB\n",
        deriveMs(TOfflineKey::DefaultOps, TOfflineKey::DefaultMem), deriveMs(2, 64LL << 20), deriveMs(1, 8LL << 20));
    for (const char* name : {"read_every_cell", "capture", "keep", "show_kept", "skip_1m", "store_plain",
                             "store_sealed", "store_earlier", "load_plain", "load_sealed", "load_earlier"})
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
    // Store and load together, per round, sealed against plain.
    auto storeAndLoad = [&](const char* ours, const char* theirs) {
        std::vector<double> v;
        const auto& t = reporter.times;
        // reporter.times maps each kind to its rounds and their milliseconds. at requires every
        // round of all four kinds to be present.
        for (const auto& [round, ms] : t.at(std::string("store_") + ours)) {
            const double a = ms + t.at(std::string("load_") + ours).at(round);
            const double b =
                t.at(std::string("store_") + theirs).at(round) + t.at(std::string("load_") + theirs).at(round);
            // Each round gives the ratio of the summed store and load times, and the median of
            // these ratios is returned.
            v.push_back(a / b);
        }
        return medianOf(v);
    };
    std::printf("ratio offline_store_encrypted/plain: %.2f\n",
                medianOf(reporter.ratios("store_sealed", "store_plain")));
    std::printf("ratio offline_load_encrypted/plain: %.2f\n", medianOf(reporter.ratios("load_sealed", "load_plain")));
    std::printf("ratio offline_encrypted/earlier_plain: %.2f\n", storeAndLoad("sealed", "earlier"));
    std::printf("ratio offline_encrypted/plain: %.2f\n", storeAndLoad("sealed", "plain"));
    std::fflush(stdout);
    // The grids and files go before the application.
    sealedCache.reset();
    plain.reset();
    earlier.reset();
    fixture = Fixture();
    return 0;
}
