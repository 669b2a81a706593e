// Tap-to-grid: a statement's rows shown in the report grid (statement sent, every row received,
// column definitions applied, footer totals computed, dictionary names resolvable, the view
// painted), beside the raw client library streaming the same statement over a connection with
// the same options, and beside QSqlQueryModel on a shown QTableView. As a page does by default,
// the grid shows its first screen of rows as soon as they have arrived, while the rest stream
// in; no cell has been painted before a tap (the grid's images of painted cells are dropped).
// Also the heap the filled grid holds against the row data and against the peer's, and painting
// the last screen of rows against the first. The measurements run interleaved, round after
// round, each a single tap; the ratios are of the medians.
//
// Memory, on the recent cashier data report's detail statement:
// - data: the sum of the values' lengths as the server sends them (NULL counts 0), read by the
//   raw client over the same statement;
// - a side's memory: the heap in use (glibc mallinfo2: allocated chunks plus mmapped blocks)
//   after its tap less the heap in use before it, with the side's previous result dropped
//   first. For the grid that is after the page has dropped its query, so it is what the grid's
//   storage holds (rows, column dictionaries, sums, the bound columns); for the peer it is what
//   QSqlQueryModel holds with every row fetched. The images of painted cells are the screen's,
//   bounded whatever the rows: they are printed on their own and not counted.
#include "Product.h"
#include "ShopSalesMX.h"
#include "Config.h"
#include "BenchScale.h"
#include "RawConnect.h"
#include "RoundRatios.h"
#include "DBGateway.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "Grid.h"
#include "PointerLists.h"
#include "PubData.h"
#include "SqlFormat.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRows = 100000;
const int kRounds = 15;
const int kPaintRounds = 15;
// The page's grid on the 1280 x 742 design surface, below the title panel.
const QSize kGridSize(1270, 640);

const char* kTableSql = "select * from bench_grid_rows";

// The detail statement of the recent cashier data report (one row per sales line), as the
// report page sends it: %0:s/%1:s the receipt tables, %2:s/%3:s the date range, %4:s the
// conditions' WHERE fragment.
const QString& kReportStatement = TShopSalesMX::LinesSQL;
// The product information statement (every product that is not special, all its columns):
// few rows, many columns. %0:s the product table, %1:s the conditions' fragment.
const QString& kProductStatement = TProduct::ProductSQL;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_grid: %s\n", qPrintable(what));
    std::exit(1);
}

void rawExec(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()))
        fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql.left(60)), QString::fromUtf8(mysql_error(m))));
}

struct RawResult {
    int rows = 0;
    size_t bytes = 0;  // the values' bytes as received
};

// R: stream the result and look at every value's length, nothing more.
RawResult rawFetch(MYSQL* m, const QByteArray& sql)
{
    rawExec(m, sql);
    MYSQL_RES* r = mysql_use_result(m);
    if (!r)
        fail(QStringLiteral("use_result: %1").arg(QString::fromUtf8(mysql_error(m))));
    const unsigned n = mysql_num_fields(r);
    RawResult out;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i)
            if (row[i])
                out.bytes += len[i];
        ++out.rows;
    }
    mysql_free_result(r);
    return out;
}

// 100,000 rows x 20 columns of mixed types (the gateway benchmark's table), column 2 holding
// shop numbers so a dictionary names them.
void prepareTable()
{
    MYSQL* m = rawConnect(false);
    rawExec(m, "drop table if exists bench_grid_rows");
    rawExec(m,
            "create table bench_grid_rows ("
            "c1 int, c2 int, c3 varchar(40), c4 decimal(12,2), c5 datetime, c6 varchar(60), c7 int,"
            "c8 decimal(12,4), c9 date, c10 varchar(20), c11 int, c12 decimal(10,2), c13 varchar(30),"
            "c14 datetime, c15 int, c16 decimal(12,2), c17 varchar(40), c18 int, c19 decimal(8,3), c20 varchar(10)"
            ") engine=InnoDB default charset=gbk");
    rawExec(m, "set names gbk");
    rawExec(
        m,
        "insert into bench_grid_rows select seq, 1001 + seq % 400, concat(_gbk x'C6ECBDA2B5EA', seq), seq * 1.37,"
        " '2026-01-01' + interval (seq % 86400) second, concat(_gbk x'C9CCC6B7C3FBB3C6', seq % 5000, _gbk x'B9E6B8F1'),"
        " seq * 3, seq / 7, '2026-01-01' + interval (seq % 365) day, concat('K', seq % 100), seq % 13,"
        " (seq % 1000) / 3, concat(_gbk x'B1B1BEA9', seq % 30), '2025-06-01 08:00:00' + interval seq minute,"
        " seq % 50, seq * 0.5, concat(_gbk x'D3C5D6CA', seq), seq % 2, (seq % 97) / 11, 'ok'"
        " from seq_1_to_100000");
    mysql_close(m);
}

PFieldData definition(const QString& caption, int width, int align, int decLen = 0, int footer = 0,
                      bool percent = false)
{
    auto* d = new TFieldData;
    d->SetCaption(caption);
    d->Width = width;
    d->Alignment = align;
    d->DecLen = decLen;
    d->Footer = footer;
    d->ShowPercent = percent;
    return d;
}

// Definitions of the table's columns as a page's ModuleField rows would give them: sums and
// averages under the numeric columns, decimals and one percentage.
void defineTableColumns(TStringPointerList* defs)
{
    const int left = 0, centre = 2, right = 4;
    const struct {
        const char* name;
        const char* caption;
        int width, align, decLen, footer;
        bool percent;
    } cols[] = {
        {"c1", "序号", 70, right, 0, 1, false},       {"c2", "门店", 120, left, 0, 0, false},
        {"c3", "商品名称", 140, left, 0, 0, false},   {"c4", "金额", 90, right, 2, 1, false},
        {"c5", "销售时间", 150, centre, 0, 0, false}, {"c6", "规格", 160, left, 0, 0, false},
        {"c7", "数量", 70, right, 0, 1, false},       {"c8", "单价", 90, right, 4, 2, false},
        {"c9", "日期", 90, centre, 0, 0, false},      {"c10", "类别", 60, left, 0, 0, false},
        {"c11", "批次", 50, right, 0, 2, false},      {"c12", "折扣", 70, right, 2, 1, false},
        {"c13", "产地", 90, left, 0, 0, false},       {"c14", "上传时间", 150, centre, 0, 0, false},
        {"c15", "箱数", 50, right, 0, 1, false},      {"c16", "成本", 90, right, 2, 1, false},
        {"c17", "供应商", 140, left, 0, 0, false},    {"c18", "赠品", 50, right, 0, 1, false},
        {"c19", "毛利率", 70, right, 4, 2, true},     {"c20", "状态", 50, left, 0, 0, false},
    };
    for (const auto& c : cols)
        defs->AddObject(QLatin1String(c.name),
                        definition(QString::fromUtf8(c.caption), c.width, c.align, c.decLen, c.footer, c.percent));
}

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Counts the paints of a widget, so a measurement can tell that its paint really happened.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A report page's grid: one fixed header row, a footer row and the frozen row-number column,
// shown at the page's size.
struct Page {
    PaintCounter counter;
    TStringGrid grid;
    TStringPointerList defs;
    TStringPointerList columns;
    TStringPointerList dicts;
    std::unique_ptr<TQuery> query;
    std::shared_ptr<TDataSet> arriving;  // what the first screen reads while rows arrive
    Page()
    {
        grid.SetFooterRows(1);
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        SetGridDataRowCount(&grid, 0);
        columns.SetDuplicates(dupAccept);
        grid.resize(kGridSize);
        grid.show();
        grid.View()->viewport()->installEventFilter(&counter);
        QCoreApplication::processEvents();
    }
    ~Page() { ClearPointerList<TFieldData>(&defs); }
    // Back to an empty grid and no query, as before the first tap.
    void clear()
    {
        query.reset();
        arriving.reset();
        // Rows first: unbinding a grid that still has its rows would give them plain cells.
        SetGridDataRowCount(&grid, 0);
        grid.SetCellSource(nullptr);
        QCoreApplication::processEvents();
    }
    // The view lays its rows out and paints now, as the event loop would.
    void paint()
    {
        grid.View()->doItemsLayout();
        grid.View()->viewport()->update();
        grid.repaint();
    }
    // The tap: run the statement, show the first screen when it is in, bind every row, paint.
    void tap(const QString& sql)
    {
        TStringGrid::ClearCellImages();
        arriving.reset();
        query.reset(CreateQuery());
        query->SQL = sql;
        const int screen = grid.View()->viewport()->height() / qMax(1, grid.DefaultRowHeight()) + 1;
        query->OnRowsArrived = [this, screen] {
            if (arriving || query->RowsReceived() < screen)
                return;
            arriving = query->CloneReader();
            ShowArrivingRowsInGrid(arriving.get(), &grid, &defs, &dicts);
            grid.View()->scrollToTop();
            paint();
        };
        OpenQuery(query.get());
        query->OnRowsArrived = nullptr;
        ShowDataSetInGrid(query.get(), &grid, &defs, &columns, &dicts);
        paint();
    }
};

// The peer: QSqlQueryModel on a shown QTableView, every row fetched.
struct Peer {
    PaintCounter counter;
    QString name;
    QSqlDatabase db;
    QSqlQueryModel model;
    QTableView view;
    explicit Peer(bool compress) : name(compress ? QStringLiteral("peer") : QStringLiteral("peer_plain"))
    {
        const TConfig& c = Config();
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(c.PrimaryServer);
        db.setPort(c.DatabasePort);
        db.setUserName(c.DatabaseUser);
        db.setPassword(c.DatabasePassword);
        db.setDatabaseName(c.DatabaseName);
        // Encrypted as the gateway's link is, when the configuration asks for it.
        QStringList options;
        if (compress)
            options << QStringLiteral("CLIENT_COMPRESS");
        if (c.DatabaseTls != QLatin1String("off") && !c.DatabaseTlsCa.isEmpty())
            options << QStringLiteral("SSL_CA=") + c.DatabaseTlsCa;
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open())
            fail(QStringLiteral("peer connect: %1").arg(db.lastError().text()));
        view.setModel(&model);
        view.resize(kGridSize);
        view.show();
        view.viewport()->installEventFilter(&counter);
        QCoreApplication::processEvents();
    }
    void clear()
    {
        model.clear();
        QCoreApplication::processEvents();
    }
    void tap(const QString& sql)
    {
        model.setQuery(sql, db);
        if (model.lastError().isValid())
            fail(QStringLiteral("peer: %1").arg(model.lastError().text()));
        while (model.canFetchMore())
            model.fetchMore();
        view.doItemsLayout();
        view.viewport()->update();
        view.repaint();
    }
};

struct Fixture {
    MYSQL* rawCompressed = nullptr;
    MYSQL* rawPlain = nullptr;
    std::unique_ptr<Page> page;         // the bench table's grid
    std::unique_ptr<Page> reportPage;   // the report's grid
    std::unique_ptr<Page> productPage;  // the product page's grid
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Peer> peerPlain;
    bool gatewayCompress = true;
    bool gatewayTls = true;
    QString reportSql, productSql;
    RawResult table, report, product;
};
Fixture* F = nullptr;

// The statements measured.
enum class Statement { Table, Report, Product };

QString statementText(Statement s)
{
    switch (s) {
    case Statement::Report:
        return F->reportSql;
    case Statement::Product:
        return F->productSql;
    case Statement::Table:
        break;
    }
    return QString::fromLatin1(kTableSql);
}

int statementRows(Statement s)
{
    switch (s) {
    case Statement::Report:
        return F->report.rows;
    case Statement::Product:
        return F->product.rows;
    case Statement::Table:
        break;
    }
    return kRows;
}

Page& pageFor(Statement s)
{
    switch (s) {
    case Statement::Report:
        return *F->reportPage;
    case Statement::Product:
        return *F->productPage;
    case Statement::Table:
        break;
    }
    return *F->page;
}

// The gateway's one connection with compression on (as shipped) or off, encrypted as
// configured or, for the price of TLS, in the clear.
void useGateway(bool compress, bool tls = true)
{
    if (F->gatewayCompress == compress && F->gatewayTls == tls && GetConnection()->Connected())
        return;
    ResetGateway();
    GetConnection()->Compress = compress;
    if (!tls)
        GetConnection()->Tls = QStringLiteral("off");
    GetConnection()->Open();
    F->gatewayCompress = compress;
    F->gatewayTls = tls;
    // The session's first statements (character set, a first result) before any measurement.
    QueryInteger(QStringLiteral("select 1"), 0);
}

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

void BM_Raw(benchmark::State& state, bool compress, Statement s)
{
    MYSQL* m = compress ? F->rawCompressed : F->rawPlain;
    const QByteArray sql = Gbk::Encode(statementText(s));
    RawResult got;
    timed(state, [&] { got = rawFetch(m, sql); });
    if (got.rows != statementRows(s))
        state.SkipWithError("wrong row count");
}

void BM_Grid(benchmark::State& state, bool compress, Statement s, bool tls = true)
{
    Page& p = pageFor(s);
    p.clear();
    useGateway(compress, tls);
    const int paints = p.counter.paints;
    const QString sql = statementText(s);
    timed(state, [&] { p.tap(sql); });
    if (GridLastDataRow(&p.grid) != statementRows(s) || p.counter.paints == paints)
        state.SkipWithError("rows not shown or not painted");
}

void BM_QSqlQueryModel(benchmark::State& state, bool compress, Statement s)
{
    Peer& peer = compress ? *F->peer : *F->peerPlain;
    peer.clear();
    const int paints = peer.counter.paints;
    const QString sql = statementText(s);
    timed(state, [&] { peer.tap(sql); });
    if (peer.model.rowCount() != statementRows(s) || peer.counter.paints == paints)
        state.SkipWithError("rows not shown or not painted");
}

// Jump to the top or the end of the filled grid and paint the view (rows, header, row numbers).
void BM_Paint(benchmark::State& state, bool end)
{
    QTableView* v = F->page->grid.View();
    const int paints = F->page->counter.paints;
    timed(state, [&] {
        if (end)
            v->scrollToBottom();
        else
            v->scrollToTop();
        // Every row and row number on the screen, also where the jump did not move the view.
        v->viewport()->update();
        v->verticalHeader()->viewport()->update();
        v->repaint();
    });
    if (F->page->counter.paints == paints)
        state.SkipWithError("not painted");
}

// The heap the filled report grid holds once the page has dropped its query (see the top).
double gridMemory(double* images)
{
    Page& p = *F->reportPage;
    p.clear();
    useGateway(true);
    TStringGrid::ClearCellImages();
    const size_t before = heapInUse();
    p.tap(F->reportSql);
    p.query.reset();
    p.arriving.reset();
    QCoreApplication::processEvents();
    const size_t withImages = heapInUse();
    TStringGrid::ClearCellImages();
    const size_t after = heapInUse();
    *images = double(withImages) - double(after);
    return double(after) - double(before);
}

// The heap QSqlQueryModel holds with the same rows fetched and shown.
double peerMemory()
{
    F->peer->clear();
    const size_t before = heapInUse();
    F->peer->tap(F->reportSql);
    QCoreApplication::processEvents();
    const size_t after = heapInUse();
    F->peer->clear();
    return double(after) - double(before);
}

void registerRounds()
{
    using Measure = std::pair<std::string, std::function<void(benchmark::State&)>>;
    // The gateway keeps one connection, as the program does: the rounds with compression on
    // come first, then those with it off, so no measured statement is a new session's first.
    const std::vector<Measure> compressed = {
        {"raw/compress", [](benchmark::State& s) { BM_Raw(s, true, Statement::Table); }},
        {"grid/compress", [](benchmark::State& s) { BM_Grid(s, true, Statement::Table); }},
        {"qsqlquerymodel/compress", [](benchmark::State& s) { BM_QSqlQueryModel(s, true, Statement::Table); }},
        {"report_raw/compress", [](benchmark::State& s) { BM_Raw(s, true, Statement::Report); }},
        {"report_grid/compress", [](benchmark::State& s) { BM_Grid(s, true, Statement::Report); }},
        {"report_grid/compress_notls", [](benchmark::State& s) { BM_Grid(s, true, Statement::Report, false); }},
    };
    // Without compression nobody waits on the server's compressor: the product statement's
    // many columns show what each side spends per row and column.
    const std::vector<Measure> plain = {
        {"raw/nocompress", [](benchmark::State& s) { BM_Raw(s, false, Statement::Table); }},
        {"grid/nocompress", [](benchmark::State& s) { BM_Grid(s, false, Statement::Table); }},
        {"product_raw/nocompress", [](benchmark::State& s) { BM_Raw(s, false, Statement::Product); }},
        {"product_grid/nocompress", [](benchmark::State& s) { BM_Grid(s, false, Statement::Product); }},
        {"product_qsqlquerymodel/nocompress",
         [](benchmark::State& s) { BM_QSqlQueryModel(s, false, Statement::Product); }},
    };
    // Every other round runs in reverse order, so neither side of a pair always goes first.
    for (const auto* phase : {&compressed, &plain})
        for (int r = 0; r < kRounds; ++r)
            for (size_t i = 0; i < phase->size(); ++i) {
                const Measure& m = (*phase)[r % 2 ? phase->size() - 1 - i : i];
                addRound(m.first, r, m.second);
            }
    // The table's grid stays filled for the paints; each follows a jump from the other end.
    for (int r = 0; r < kPaintRounds; ++r) {
        addRound("paint_top", r, [](benchmark::State& s) { BM_Paint(s, false); });
        addRound("paint_end", r, [](benchmark::State& s) { BM_Paint(s, true); });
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

    const QDate day = ensureBenchScale("bench_grid", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    prepareTable();

    Fixture fixture;
    F = &fixture;
    fixture.rawCompressed = rawConnect(true);
    fixture.rawPlain = rawConnect(false);
    // The two days before the day of loading: about 100,000 sales lines of 400 shops; no
    // conditions, a head-office user (no shop restriction).
    fixture.reportSql = FormatTemplate(
        kReportStatement, {QStringLiteral("ShopRecentSalesM"), QStringLiteral("ShopRecentSalesD"),
                           day.addDays(-2).toString(QStringLiteral("yyyy-MM-dd 00:00")),
                           day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59.999")), QString()});
    // Every product that is not special, no conditions.
    fixture.productSql = FormatTemplate(kProductStatement, {QStringLiteral("Product"), QString()});
    fixture.table = rawFetch(fixture.rawCompressed, kTableSql);
    fixture.report = rawFetch(fixture.rawCompressed, Gbk::Encode(fixture.reportSql));
    fixture.product = rawFetch(fixture.rawCompressed, Gbk::Encode(fixture.productSql));
    std::printf(
        "bench_grid: table %d rows, %zu value bytes; report %d rows, %zu value bytes; product %d rows, %zu "
        "value bytes (bench scale of %s)\n",
        fixture.table.rows, fixture.table.bytes, fixture.report.rows, fixture.report.bytes, fixture.product.rows,
        fixture.product.bytes, qPrintable(day.toString(Qt::ISODate)));

    try {
        useGateway(true);
        fixture.page = std::make_unique<Page>();
        defineTableColumns(&fixture.page->defs);
        LoadDictionary(&fixture.page->dicts, QStringLiteral("c2"), QStringLiteral("StockListSQL"), true);
        fixture.reportPage = std::make_unique<Page>();
        LoadModuleFields(&fixture.reportPage->defs, 48, QStringLiteral("GrdMain"));
        if (fixture.reportPage->defs.Count() == 0)
            fail(QStringLiteral("no column definitions for the report's grid"));
        fixture.productPage = std::make_unique<Page>();
        LoadModuleFields(&fixture.productPage->defs, 1, QStringLiteral("GrdMain"));
        if (fixture.productPage->defs.Count() == 0)
            fail(QStringLiteral("no column definitions for the product grid"));
        TProduct::LoadProductDictionaries(&fixture.productPage->dicts);
        fixture.peer = std::make_unique<Peer>(true);
        fixture.peerPlain = std::make_unique<Peer>(false);

        RatioReporter reporter;
        registerRounds();
        benchmark::RunSpecifiedBenchmarks(&reporter);
        double images = 0;
        const double memory = gridMemory(&images);
        const double peerBytes = peerMemory();
        benchmark::Shutdown();

        for (const char* name :
             {"raw/compress", "grid/compress", "qsqlquerymodel/compress", "raw/nocompress", "grid/nocompress",
              "report_raw/compress", "report_grid/compress", "report_grid/compress_notls", "product_raw/nocompress",
              "product_grid/nocompress", "product_qsqlquerymodel/nocompress", "paint_top", "paint_end"}) {
            const std::vector<double> v = reporter.all(name);
            std::printf("median %s: %.2f ms (fastest %.2f, slowest %.2f)\n", name, medianOf(v),
                        v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()),
                        v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
        }
        const double data = double(F->report.bytes);
        std::printf("memory of the report's rows: data %.1f MB, grid %.1f MB, qsqlquerymodel %.1f MB\n", data / 1e6,
                    memory / 1e6, peerBytes / 1e6);
        std::printf("memory qsqlquerymodel/data: %.2f\n", peerBytes / data);
        std::printf("memory of the painted cells' images, not counted above: %.1f MB\n", images / 1e6);
        const struct {
            const char* name;
            const char* ours;
            const char* theirs;
        } ratios[] = {
            {"grid/raw", "grid/compress", "raw/compress"},
            {"grid/raw_nocompress", "grid/nocompress", "raw/nocompress"},
            {"grid/qsqlquerymodel", "grid/compress", "qsqlquerymodel/compress"},
            {"qsqlquerymodel/raw", "qsqlquerymodel/compress", "raw/compress"},
            {"grid_report/raw", "report_grid/compress", "report_raw/compress"},
            {"grid_report_tls/notls", "report_grid/compress", "report_grid/compress_notls"},
            {"grid/qsqlquerymodel_nocompress", "product_grid/nocompress", "product_qsqlquerymodel/nocompress"},
            {"grid_product/raw_nocompress", "product_grid/nocompress", "product_raw/nocompress"},
            {"qsqlquerymodel_product/raw_nocompress", "product_qsqlquerymodel/nocompress", "product_raw/nocompress"},
            {"grid_paint_end/paint_top", "paint_end", "paint_top"},
        };
        std::map<std::string, double> result;
        for (const auto& r : ratios) {
            const std::vector<double> v = reporter.ratios(r.ours, r.theirs);
            result[r.name] = medianOf(v);
            std::printf("rounds %s: median %.2f, lowest %.2f, highest %.2f of %zu\n", r.name, medianOf(v),
                        v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()),
                        v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()), v.size());
        }
        result["grid_memory/data"] = memory / data;
        result["grid_memory/qsqlquerymodel_memory"] = memory / peerBytes;
        for (const char* name : {"grid/raw", "grid/raw_nocompress", "grid/qsqlquerymodel", "grid_report/raw",
                                 "grid_report_tls/notls", "grid/qsqlquerymodel_nocompress", "grid_memory/data",
                                 "grid_memory/qsqlquerymodel_memory", "grid_paint_end/paint_top"})
            std::printf("ratio %s: %.2f\n", name, result[name]);
    } catch (const Exception& e) {
        fail(e.Message);
    }
    fixture.page.reset();
    fixture.reportPage.reset();
    fixture.productPage.reset();
    fixture.peer.reset();
    fixture.peerPlain.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    QSqlDatabase::removeDatabase(QStringLiteral("peer_plain"));
    mysql_close(fixture.rawCompressed);
    mysql_close(fixture.rawPlain);
    ResetGateway();
    return 0;
}
