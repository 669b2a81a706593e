// The two lists beside the standard containers a reader would reach for, 100,000 items:
// sorted insertion and lookup of TStringPointerList against std::map with a
// case-insensitive comparator, and TIntList lookup against std::lower_bound.
#include "UStringPointerList.h"
#include "U_IntList.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Item count used by every list and container here; IntValues can yield fewer once duplicates are
// removed, which is why the integer benchmarks count values.size().
constexpr int kItems = 100000;

// Orders the std::map by case-insensitive comparison, so the upper-cased lookups can find keys
// stored in mixed case.
struct CaseInsensitiveLess {
    bool operator()(const QString& A, const QString& B) const { return A.compare(B, Qt::CaseInsensitive) < 0; }
};

// Field-name-like keys, unique ignoring case, in random order.
const std::vector<QString>& Keys()
{
    // Built on the first call and then shared by every benchmark; the fixed seed gives the same
    // keys on each run.
    static const std::vector<QString> keys = [] {
        std::mt19937 rng(12345);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        std::vector<QString> result;
        result.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            QString k = QStringLiteral("F");
            // The random part is 4 to 11 letters long and follows the leading "F".
            const int len = 4 + int(rng() % 8);
            for (int c = 0; c < len; ++c)
                k += letters[int(rng() % letters.size())];
            // Each key ends with its index in base 36; for example, i = 100 appends "2s".
            k += QString::number(i, 36);
            result.push_back(k);
        }
        return result;
    }();
    return keys;
}

// The same keys in other letter case and another order, as lookups arrive.
const std::vector<QString>& Lookups()
{
    static const std::vector<QString> lookups = [] {
        std::vector<QString> result;
        for (const QString& k : Keys())
            result.push_back(k.toUpper());
        std::shuffle(result.begin(), result.end(), std::mt19937(777));
        return result;
    }();
    return lookups;
}

const std::vector<QString>& AscendingKeys()
{
    // Holds the keys in the order a sorted TStringPointerList keeps them. Inserting them in
    // sequence therefore gives the ascending case (Arg 1), where each key follows all earlier
    // ones.
    static const std::vector<QString> keys = [] {
        TStringPointerList list;
        list.SetSorted(true);
        list.SetCapacity(kItems);
        for (const QString& k : Keys())
            list.Add(k);
        std::vector<QString> result;
        for (const QString& k : list)
            result.push_back(k);
        return result;
    }();
    return keys;
}

// Adding 1 keeps every tag non-null while still telling the items apart.
void* Tag(int i) { return reinterpret_cast<void*>(std::intptr_t(i + 1)); }

void BM_StringListSortedInsert(benchmark::State& state)
{
    // Arg 0 inserts the keys in random order; Arg 1 inserts them in the list's own sorted order.
    const auto& keys = state.range(0) ? AscendingKeys() : Keys();
    for (auto _ : state) {
        // A fresh list is built in each iteration, so every pass inserts all kItems keys into an
        // empty list.
        TStringPointerList list;
        list.SetSorted(true);
        for (int i = 0; i < kItems; ++i)
            list.AddObject(keys[size_t(i)], Tag(i));
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_MapSortedInsert(benchmark::State& state)
{
    const auto& keys = state.range(0) ? AscendingKeys() : Keys();
    for (auto _ : state) {
        // Like the list, the map is rebuilt in each iteration, so the insert cost is measured from
        // empty every time.
        std::map<QString, void*, CaseInsensitiveLess> map;
        for (int i = 0; i < kItems; ++i)
            map.emplace(keys[size_t(i)], Tag(i));
        benchmark::DoNotOptimize(map.size());
    }
}

void BM_StringListIndexOf(benchmark::State& state)
{
    // The list is built outside the timed loop, so only the lookups are measured.
    TStringPointerList list;
    list.SetSorted(true);
    for (int i = 0; i < kItems; ++i)
        list.AddObject(Keys()[size_t(i)], Tag(i));
    const auto& lookups = Lookups();
    for (auto _ : state) {
        long sum = 0;
        for (const QString& k : lookups)
            sum += list.IndexOf(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_MapFind(benchmark::State& state)
{
    std::map<QString, void*, CaseInsensitiveLess> map;
    for (int i = 0; i < kItems; ++i)
        map.emplace(Keys()[size_t(i)], Tag(i));
    const auto& lookups = Lookups();
    for (auto _ : state) {
        std::intptr_t sum = 0;
        for (const QString& k : lookups)
            sum += reinterpret_cast<std::intptr_t>(map.find(k)->second);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

std::vector<qint32> IntValues()
{
    std::mt19937 rng(4242);
    std::vector<qint32> values;
    values.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        values.push_back(qint32(rng() >> 1));
    std::sort(values.begin(), values.end());
    // Duplicates are dropped after sorting; the shuffle then sets the order in which the values
    // are looked up.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::shuffle(values.begin(), values.end(), rng);
    return values;
}

void BM_IntListIndexOf(benchmark::State& state)
{
    const std::vector<qint32> values = IntValues();
    TIntList list;
    for (qint32 v : values)
        list.Add(v);
    // Sorting is switched on only after all values have been added; every lookup below comes after
    // it.
    list.SetSorted(true);
    for (auto _ : state) {
        long sum = 0;
        for (qint32 v : values)
            sum += list.IndexOf(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void BM_VectorLowerBound(benchmark::State& state)
{
    const std::vector<qint32> values = IntValues();
    // A sorted copy serves lower_bound, while the lookups follow the same shuffled order used for
    // TIntList.
    std::vector<qint32> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (auto _ : state) {
        long sum = 0;
        for (qint32 v : values)
            sum += long(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

// Repetitions: the fastest one of each is taken, the one least disturbed by other work
// on the machine.
BENCHMARK(BM_StringListSortedInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_MapSortedInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3);
// Lookups repeat five times and the inserts three, each keeping its fastest repetition.
BENCHMARK(BM_StringListIndexOf)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_MapFind)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_IntListIndexOf)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_VectorLowerBound)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each benchmark's best time per iteration so the ratios come from this run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Aggregate rows, which repetitions add, and runs that reported an error are skipped. Only
    // single runs compete for the minimum.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // Builds names in the same form as the ratio table, for example
            // "BM_MapSortedInsert/1".
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // CPU time: other work on a shared machine inflates wall time unevenly.
            const double t = run.GetAdjustedCPUTime();
            auto it = times.find(name);
            // Keeps the lowest time seen under each name across the repetitions.
            if (it == times.end() || t < it->second)
                times[name] = t;
        }
        // The console output itself is left unchanged.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Prints the locale name ahead of the results, so it appears beside the figures of this run.
    std::cout << "collation locale: " << QLocale().name().toStdString() << std::endl;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const struct {
        const char* name;
        const char* ours;
        const char* theirs;
    } ratios[] = {
        {"StringSortedInsertRandom", "BM_StringListSortedInsert/0", "BM_MapSortedInsert/0"},
        {"StringSortedInsertAscending", "BM_StringListSortedInsert/1", "BM_MapSortedInsert/1"},
        {"StringIndexOf", "BM_StringListIndexOf", "BM_MapFind"},
        {"IntIndexOf", "BM_IntListIndexOf", "BM_VectorLowerBound"},
    };
    // Each ratio divides our best time by the counterpart's, so a value above 1 means the
    // project's list was slower.
    for (const auto& r : ratios) {
        const auto a = reporter.times.find(r.ours);
        const auto b = reporter.times.find(r.theirs);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            continue;  // filtered out of this run
        std::cout << "ratio " << r.name << ": " << std::fixed << std::setprecision(2) << a->second / b->second
                  << std::endl;
    }
    return 0;
}
