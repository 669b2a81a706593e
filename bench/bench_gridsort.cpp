// Sorting and finding in a filled report grid against filling it: 100,000 rows x 20 columns
// of mixed types are bound to the grid as a query tap does it (statement, rows, definitions,
// footer, first paint); then a header tap sorts by a number, a date, a text and a dictionary
// column (sort plus the repaint of the view), and the find keeps the rows holding a text.
// Fill and sorts run side by side in rounds; each ratio is the median over the rounds.
#include "Config.h"
#include "DBGateway.h"
#include "Exception.h"
#include "Grid.h"
#include "PointerLists.h"
#include "PubData.h"
#include "RawConnect.h"
#include "RoundRatios.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRows = 100000;
const int kRounds = 9;
const QSize kGridSize(1270, 640);
const char* kTableSql = "select * from bench_sort_rows";

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_gridsort: %s\n", qPrintable(what));
    std::exit(1);
}

void rawExec(MYSQL* m, const char* sql)
{
    if (mysql_query(m, sql))
        fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql).left(60), QString::fromUtf8(mysql_error(m))));
}

// The mix of the grid benchmark's table: numbers, decimals, dates, Chinese texts with many
// distinct values, shop numbers in c2 for a dictionary.
void prepareTable()
{
    MYSQL* m = rawConnect(false);
    rawExec(m, "drop table if exists bench_sort_rows");
    rawExec(m,
            "create table bench_sort_rows ("
            "c1 int, c2 int, c3 varchar(40), c4 decimal(12,2), c5 datetime, c6 varchar(60), c7 int,"
            "c8 decimal(12,4), c9 date, c10 varchar(20), c11 int, c12 decimal(10,2), c13 varchar(30),"
            "c14 datetime, c15 int, c16 decimal(12,2), c17 varchar(40), c18 int, c19 decimal(8,3), c20 varchar(10)"
            ") engine=InnoDB default charset=gbk");
    rawExec(m, "set names gbk");
    // Values spread over the rows in no order (a multiplicative scramble of the sequence).
    rawExec(m,
            "insert into bench_sort_rows select seq, 1001 + (seq * 7919) % 400,"
            " concat(_gbk x'C6ECBDA2B5EA', (seq * 104729) % 100003), ((seq * 7919) % 100003) * 1.37,"
            " '2026-01-01' + interval ((seq * 15485863) % 8640000) second,"
            " concat(_gbk x'C9CCC6B7C3FBB3C6', seq % 5000, _gbk x'B9E6B8F1'),"
            " seq * 3, seq / 7, '2026-01-01' + interval (seq % 365) day, concat('K', seq % 100), seq % 13,"
            " (seq % 1000) / 3, concat(_gbk x'B1B1BEA9', seq % 30), '2025-06-01 08:00:00' + interval seq minute,"
            " seq % 50, seq * 0.5, concat(_gbk x'D3C5D6CA', seq), seq % 2, (seq % 97) / 11, 'ok'"
            " from seq_1_to_100000");
    mysql_close(m);
}

PFieldData definition(const char* caption, int width, int align, int decLen, int footer)
{
    auto* d = new TFieldData;
    d->SetCaption(QString::fromUtf8(caption));
    d->Width = width;
    d->Alignment = align;
    d->DecLen = decLen;
    d->Footer = footer;
    return d;
}

void defineColumns(TStringPointerList* defs)
{
    const struct {
        const char* name;
        const char* caption;
        int width, align, decLen, footer;
    } cols[] = {
        {"c1", "序号", 70, 4, 0, 1},    {"c2", "门店", 120, 0, 0, 0},      {"c3", "商品名称", 140, 0, 0, 0},
        {"c4", "金额", 90, 4, 2, 1},    {"c5", "销售时间", 150, 2, 0, 0},  {"c6", "规格", 160, 0, 0, 0},
        {"c7", "数量", 70, 4, 0, 1},    {"c8", "单价", 90, 4, 4, 2},       {"c9", "日期", 90, 2, 0, 0},
        {"c10", "类别", 60, 0, 0, 0},   {"c11", "批次", 50, 4, 0, 2},      {"c12", "折扣", 70, 4, 2, 1},
        {"c13", "产地", 90, 0, 0, 0},   {"c14", "上传时间", 150, 2, 0, 0}, {"c15", "箱数", 50, 4, 0, 1},
        {"c16", "成本", 90, 4, 2, 1},   {"c17", "供应商", 140, 0, 0, 0},   {"c18", "赠品", 50, 4, 0, 1},
        {"c19", "毛利率", 70, 4, 4, 2}, {"c20", "状态", 50, 0, 0, 0},
    };
    for (const auto& c : cols)
        defs->AddObject(QLatin1String(c.name), definition(c.caption, c.width, c.align, c.decLen, c.footer));
}

// The module page's grid: header, footer, row numbers, sortable, shown at the page's size.
struct Page {
    TStringGrid grid;
    TStringPointerList defs, columns, dicts;
    std::unique_ptr<TQuery> query;
    Page()
    {
        grid.SetRowSelect(true);
        grid.SetFooterRows(1);
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        grid.SetSortable(true);
        grid.SetCellRanges(true);
        SetGridDataRowCount(&grid, 0);
        columns.SetDuplicates(dupAccept);
        grid.resize(kGridSize);
        grid.show();
        QCoreApplication::processEvents();
    }
    ~Page() { ClearPointerList<TFieldData>(&defs); }
    void paint()
    {
        grid.View()->doItemsLayout();
        grid.View()->viewport()->update();
        grid.repaint();
    }
    void clear()
    {
        query.reset();
        SetGridDataRowCount(&grid, 0);
        grid.SetCellSource(nullptr);
        QCoreApplication::processEvents();
    }
    void fill()
    {
        query.reset(CreateQuery());
        query->SQL = QString::fromLatin1(kTableSql);
        OpenQuery(query.get());
        ShowDataSetInGrid(query.get(), &grid, &defs, &columns, &dicts);
        paint();
    }
    // A tap on the header of the column showing the field.
    void tapHeader(const char* field)
    {
        const int c = columns.IndexOf(QLatin1String(field));
        if (c < 1)
            fail(QStringLiteral("no column %1").arg(QLatin1String(field)));
        emit grid.View()->horizontalHeader()->sectionClicked(c - grid.FixedCols());
        paint();
    }
};
Page* P = nullptr;

template <class Body>
void timed(benchmark::State& state, Body body)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        body();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_Fill(benchmark::State& state)
{
    P->clear();
    timed(state, [] { P->fill(); });
    if (P->grid.DataRowCount() != kRows)
        state.SkipWithError("rows not shown");
}

void BM_Sort(benchmark::State& state, const char* field)
{
    if (P->grid.DataRowCount() != kRows)
        P->fill();
    timed(state, [&] { P->tapHeader(field); });
    if (P->grid.SortDirection() != 1)
        state.SkipWithError("not sorted");
    // Back to the query's order for the next measurement (two more taps, not measured).
    P->tapHeader(field);
    P->tapHeader(field);
}

void BM_Find(benchmark::State& state)
{
    if (P->grid.DataRowCount() != kRows)
        P->fill();
    timed(state, [&] {
        P->grid.SetFilterText(QStringLiteral("商品名称42"));
        P->paint();
    });
    if (!P->grid.Filtered() || P->grid.DataRowCount() == 0)
        state.SkipWithError("nothing kept");
    P->grid.SetFilterText(QString());
}

const struct {
    const char* name;
    const char* field;
} kSorts[] = {{"sort_number", "c4"}, {"sort_date", "c5"}, {"sort_text", "c3"}, {"sort_dictionary", "c2"}};

void registerRounds()
{
    for (int r = 0; r < kRounds; ++r) {
        addRound("fill", r, BM_Fill);
        for (const auto& s : kSorts) {
            const char* field = s.field;
            addRound(s.name, r, [field](benchmark::State& st) { BM_Sort(st, field); });
        }
        addRound("find", r, BM_Find);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitPubData();
    if (!QFileInfo::exists(ConfigFilePath()))
        fail(QStringLiteral("no configuration at %1").arg(ConfigFilePath()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    prepareTable();
    try {
        Page page;
        P = &page;
        defineColumns(&page.defs);
        LoadDictionary(&page.dicts, QStringLiteral("c2"), QStringLiteral("StockListSQL"), true);
        // The session's first statements before any measurement.
        QueryInteger(QStringLiteral("select 1"), 0);

        RatioReporter reporter;
        registerRounds();
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        std::printf("median fill: %.2f ms\n", reporter.median("fill"));
        double worst = 0;
        for (const auto& s : kSorts) {
            const double r = medianOf(reporter.ratios(s.name, "fill"));
            worst = std::max(worst, r);
            std::printf("median %s: %.2f ms (ratio to fill %.2f)\n", s.name, reporter.median(s.name), r);
        }
        const double find = medianOf(reporter.ratios("find", "fill"));
        std::printf("median find: %.2f ms\n", reporter.median("find"));
        // The slowest kind of column is the figure.
        std::printf("ratio grid_sort/grid_fill: %.2f\n", worst);
        std::printf("ratio grid_find/grid_fill: %.2f\n", find);
        page.clear();
        P = nullptr;
    } catch (const Exception& e) {
        fail(e.Message);
    }
    ResetGateway();
    return 0;
}
