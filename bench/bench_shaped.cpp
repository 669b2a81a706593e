// The client over a shop's link: the private server behind a shaped link made on this machine
// (ShapedLink.h), in two profiles, shop Wi-Fi (50 ms round trip, 20 Mbit/s) and 4G (100 ms,
// 5 Mbit/s). Per profile, timed through the product's own pages and dialogs:
// - sign-in from a program start (the gateway's session is new);
// - opening the product information module and running its query;
// - the recent cashier data report's detail over one week, tapped into the report grid, with the
//   gateway's compression on and off;
// and the tap-to-grid with compression on against the raw client library fetching the same
// statement over the same link, taken side by side round after round (ratio grid/raw_wan_*).
// Needs the right to make a network namespace; without it the benchmark says so and skips.
#include "Config.h"
#include "DBGateway.h"
#include "Exception.h"
#include "GbkCodec.h"
#include "Grid.h"
#include "PointerLists.h"
#include "PubData.h"
#include "RawConnect.h"
#include "BenchScale.h"
#include "ReportFixture.h"
#include "RoundRatios.h"
#include "Seams.h"
#include "ShapedLink.h"
#include "ShopSalesMX.h"
#include "SqlFormat.h"
#include "TestSupport.h"
#include "UFieldData.h"
#include "UGridBinding.h"
#include "ULogin.h"
#include "UStringPointerList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rounds per measurement; a slow measurement stops taking rounds once its time is spent.
const int kRounds = 3;
const double kBudgetMs = 40000;
// The whole program's limit: past it the link is removed and the program ends.
const int kWatchdogSeconds = 900;

struct Profile {
    const char* name;
    int roundTripMs;
    int kbit;
};
const Profile kProfiles[] = {{"wifi", 50, 20000}, {"4g", 100, 5000}};

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_shaped: %s\n", qPrintable(what));
    if (shaped::Link* l = shaped::Link::current())
        l->remove();
    std::exit(1);
}

double elapsedMs(const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    body();
    return double(t.nsecsElapsed()) / 1e6;
}

// Rows streamed by the raw client library, every value's length looked at.
int rawFetch(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()))
        fail(QStringLiteral("raw: %1").arg(QString::fromUtf8(mysql_error(m))));
    MYSQL_RES* r = mysql_use_result(m);
    if (!r)
        fail(QStringLiteral("raw use_result: %1").arg(QString::fromUtf8(mysql_error(m))));
    const unsigned n = mysql_num_fields(r);
    int rows = 0;
    size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* len = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < n; ++i)
            bytes += row[i] ? len[i] : 0;
        ++rows;
    }
    mysql_free_result(r);
    return bytes > 0 ? rows : 0;
}

// The report page's grid at the page's size: the tap runs the statement on the gateway, binds
// the rows with the module's column definitions and paints.
struct ReportGrid {
    TStringGrid grid;
    TStringPointerList defs, columns, dicts;
    std::unique_ptr<TQuery> query;
    ReportGrid()
    {
        grid.SetFooterRows(1);
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        SetGridDataRowCount(&grid, 0);
        columns.SetDuplicates(dupAccept);
        grid.resize(1270, 640);
        grid.show();
        QCoreApplication::processEvents();
    }
    ~ReportGrid() { ClearPointerList<TFieldData>(&defs); }
    void clear()
    {
        query.reset();
        SetGridDataRowCount(&grid, 0);
        grid.SetCellSource(nullptr);
        QCoreApplication::processEvents();
    }
    int tap(const QString& sql)
    {
        query.reset(CreateQuery());
        query->SQL = sql;
        OpenQuery(query.get());
        ShowDataSetInGrid(query.get(), &grid, &defs, &columns, &dicts);
        grid.View()->doItemsLayout();
        grid.View()->viewport()->update();
        grid.repaint();
        return GridLastDataRow(&grid);
    }
};

// The gateway's one connection, new, with compression on or off; its first statements done.
void openGateway(bool compress)
{
    ResetGateway();
    GetConnection()->Compress = compress;
    GetConnection()->Open();
    QueryInteger(QStringLiteral("select 1"), 0);
}

struct Result {
    std::map<std::string, std::vector<double>> times;
    std::vector<double> ratios;
};

void print(const char* profile, const Result& r)
{
    for (const auto& [name, v] : r.times)
        std::printf("time shaped_%s %s: %.1f ms (median of %zu, fastest %.1f, slowest %.1f)\n", profile, name.c_str(),
                    medianOf(v), v.size(), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
}

Result measure(TReportFixture& f, ReportGrid& report, const QString& weekSql, int weekRows)
{
    Result r;
    auto rounds = [](const std::function<double()>& one) {
        std::vector<double> v;
        double spent = 0;
        for (int i = 0; i < kRounds && (i == 0 || spent < kBudgetMs); ++i) {
            v.push_back(one());
            spent += v.back();
        }
        return v;
    };

    // A one-row statement's round trip on a raw connection: the link's delay as a client sees it.
    {
        MYSQL* m = rawConnect(true);
        const QByteArray one = "select 1";
        r.times["round_trip"] = {};
        for (int i = 0; i < 5; ++i)
            r.times["round_trip"].push_back(elapsedMs([&] {
                if (rawFetch(m, one) != 1)
                    fail(QStringLiteral("select 1 gave no row"));
            }));
        mysql_close(m);
    }

    // Sign-in from a program start, as head office.
    r.times["sign_in"] = rounds([&] {
        ResetGateway();
        f.reset();
        ResetGateway();
        TFmLogin login;
        login.EditUser->setText(QStringLiteral("8001"));
        login.EditPass->setText(QStringLiteral("123456"));
        const double ms = elapsedMs([&] { login.ButtonLogin->click(); });
        if (login.result() != 6)
            fail(QStringLiteral("sign-in did not succeed: %1").arg(f.errors.join(QLatin1Char('\n'))));
        return ms;
    });

    // The product information module opened and queried on the signed-in session.
    r.times["open_query_module1"] = rounds([&] {
        f.reset();
        TMXTJ* page = nullptr;
        const double ms = elapsedMs([&] {
            page = f.open<TMXTJ>(1);
            if (page)
                f.query(page);
        });
        if (!page || !f.errors.isEmpty() || page->StringGrid1->DataRowCount() == 0)
            fail(QStringLiteral("module 1 showed no rows: %1").arg(f.errors.join(QLatin1Char('\n'))));
        return ms;
    });
    f.reset();

    // The week's detail, compression on: the grid's tap and the raw fetch side by side.
    openGateway(true);
    MYSQL* raw = rawConnect(true);
    const QByteArray rawSql = Gbk::Encode(weekSql);
    std::vector<double> grid, rawTimes;
    double spent = 0;
    for (int i = 0; i < kRounds && (i == 0 || spent < 2 * kBudgetMs); ++i) {
        report.clear();
        double g = 0, w = 0;
        int shown = 0, fetched = 0;
        // Every other round the raw fetch goes first, so neither side always follows the other.
        if (i % 2)
            w = elapsedMs([&] { fetched = rawFetch(raw, rawSql); });
        g = elapsedMs([&] { shown = report.tap(weekSql); });
        if (i % 2 == 0)
            w = elapsedMs([&] { fetched = rawFetch(raw, rawSql); });
        if (shown != weekRows || fetched != weekRows)
            fail(QStringLiteral("the week's detail gave %1 rows in the grid, %2 raw, not %3")
                     .arg(shown)
                     .arg(fetched)
                     .arg(weekRows));
        grid.push_back(g);
        rawTimes.push_back(w);
        r.ratios.push_back(g / w);
        spent += g + w;
    }
    mysql_close(raw);
    r.times["week_detail_compress"] = grid;
    r.times["week_detail_raw_compress"] = rawTimes;

    // Compression off: the gateway's tap alone.
    report.clear();
    openGateway(false);
    r.times["week_detail_nocompress"] = rounds([&] {
        report.clear();
        int shown = 0;
        const double ms = elapsedMs([&] { shown = report.tap(weekSql); });
        if (shown != weekRows)
            fail(QStringLiteral("the week's detail without compression gave %1 rows, not %2").arg(shown).arg(weekRows));
        return ms;
    });
    report.clear();
    ResetGateway();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so every thread leaves the stop signals to the link's handler.
    shaped::Link::teardownOnSignals();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitPubData();
    if (!QFileInfo::exists(ConfigFilePath()))
        fail(QStringLiteral("no configuration at %1").arg(ConfigFilePath()));
    LoadConfig(ConfigFilePath());

    shaped::Link link;
    if (!link.make()) {
        std::printf("bench_shaped: skipped: %s\n", link.why.c_str());
        return 0;
    }
    if (!link.setRate(kProfiles[0].kbit)) {
        std::printf("bench_shaped: skipped: %s\n", link.why.c_str());
        return 0;
    }
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kWatchdogSeconds));
        std::fprintf(stderr, "bench_shaped: still running after %d s: stopped, link removed\n", kWatchdogSeconds);
        if (shaped::Link* l = shaped::Link::current())
            l->remove();
        _exit(1);
    }).detach();

    // The bench-scale chain, loaded straight (not over the link) when missing; then the week
    // before the day of loading, counted straight as well.
    const QDate day = ensureBenchScale("bench_shaped", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    const QString weekSql = FormatTemplate(
        TShopSalesMX::LinesSQL, {QStringLiteral("ShopRecentSalesM"), QStringLiteral("ShopRecentSalesD"),
                                 day.addDays(-7).toString(QStringLiteral("yyyy-MM-dd 00:00")),
                                 day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59.999")), QString()});
    int weekRows = 0;
    {
        MYSQL* direct = rawConnect(false);
        weekRows = rawFetch(direct, Gbk::Encode(weekSql));
        mysql_close(direct);
    }
    std::printf("bench_shaped: the week's detail %s to %s: %d rows; link %s <-> %s in namespace %s\n",
                qPrintable(day.addDays(-7).toString(Qt::ISODate)), qPrintable(day.addDays(-1).toString(Qt::ISODate)),
                weekRows, link.hostAddr.c_str(), link.nsAddr.c_str(), link.ns.c_str());
    std::fflush(stdout);

    shaped::Relay relay;
    const int serverPort = Config().DatabasePort;
    const int relayPort = relay.start(link, serverPort);
    if (relayPort == 0) {
        std::printf("bench_shaped: skipped: the relay could not listen\n");
        return 0;
    }

    TReportFixture f;
    f.setUp();
    Seams::SetDeviceIdHook([] { return QStringLiteral("bench-device-00000000000000000001"); });
    std::map<std::string, double> ratios;
    try {
        ReportGrid report;
        LoadModuleFields(&report.defs, 48, QStringLiteral("GrdMain"));
        if (report.defs.Count() == 0)
            fail(QStringLiteral("no column definitions for the report's grid"));
        for (const Profile& p : kProfiles) {
            if (!link.setRate(p.kbit))
                fail(QString::fromStdString(link.why));
            relay.setOneWayDelayMs(p.roundTripMs / 2);
            // Everything from here on, the raw client too, reaches the server through the relay.
            TestSupport::UseTestDatabase();
            Config().DatabasePort = relayPort;
            ResetGateway();
            std::printf("bench_shaped: profile %s: %d ms round trip, %d kbit/s each way\n", p.name, p.roundTripMs,
                        p.kbit);
            std::fflush(stdout);
            const Result r = measure(f, report, weekSql, weekRows);
            print(p.name, r);
            std::printf("rounds grid/raw_wan_%s: %s\n", p.name,
                        [&] {
                            std::string s;
                            for (double x : r.ratios)
                                s += (s.empty() ? "" : " ") + QString::number(x, 'f', 2).toStdString();
                            return s;
                        }()
                            .c_str());
            std::fflush(stdout);
            ratios[std::string("grid/raw_wan_") + p.name] = medianOf(r.ratios);
        }
    } catch (const Exception& e) {
        fail(e.Message);
    }
    f.tearDown();
    relay.stop();
    link.remove();
    for (const auto& [name, x] : ratios)
        std::printf("ratio %s: %.2f\n", name.c_str(), x);
    return 0;
}
