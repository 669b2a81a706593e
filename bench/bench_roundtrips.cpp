// What a user action costs over a handheld's link. Statements and new sessions are counted at
// the server: its status counters (Questions, Connections) read on a side connection before and
// after each action, the reading's own statement taken off; those counts are exact. Round trips
// are timed: the client reaches the server through a relay on loopback that delays each
// direction by half of a 100 ms round trip (and a new connection by its TCP handshake), and an
// action's wall time over that round trip, rounded, is its round trips. It runs on the small demo
// chain (loaded when another scale is), where the bytes and the server's work take no time to
// speak of; what the client itself spends (a few ms an action,
// printed as the remainder) is what the rounding hides. The actions go through the product's
// pages and sign-in dialog.
#include "BenchScale.h"
#include "Config.h"
#include "DelayRelay.h"
#include "DBGateway.h"
#include "PageEditFixture.h"
#include "PubData.h"
#include "PubFunc.h"
#include "RawConnect.h"
#include "ReportFixture.h"
#include "Seams.h"
#include "TestSupport.h"
#include "UInputQuery.h"
#include "UInputQuery2.h"
#include "ULogin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace {
struct Counters {
    long long questions = 0;
    long long connections = 0;
    long long events = 0;  // runs of the heartbeat event, each on a session of its own
};

MYSQL* g_side = nullptr;
// The round trip of a handheld on 4G; LUMO_ROUND_TRIP_MS sets another.
const int kRoundTripMs = qEnvironmentVariableIntValue("LUMO_ROUND_TRIP_MS") > 0
                             ? qEnvironmentVariableIntValue("LUMO_ROUND_TRIP_MS")
                             : 100;

Counters read()
{
    Counters c;
    if (mysql_query(g_side,
                    "show global status where Variable_name in ('Questions','Connections','Executed_events')")) {
        std::fprintf(stderr, "status: %s\n", mysql_error(g_side));
        std::exit(1);
    }
    MYSQL_RES* r = mysql_store_result(g_side);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        if (!strcmp(row[0], "Questions"))
            c.questions = atoll(row[1]);
        else if (!strcmp(row[0], "Connections"))
            c.connections = atoll(row[1]);
        else
            c.events = atoll(row[1]);
    }
    mysql_free_result(r);
    return c;
}

// Counts what the action sends, less the one statement reading the counters costs.
void count(const char* name, const std::function<void()>& action)
{
    QCoreApplication::processEvents();
    const Counters before = read();
    QElapsedTimer clock;
    clock.start();
    action();
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    // What the client sent last (a closing session's goodbye) is still on its way through the
    // relay: it belongs to this action.
    QThread::msleep(kRoundTripMs);
    const Counters after = read();
    const long long trips = std::llround(double(ms) / kRoundTripMs);
    std::printf("count statements %s: %lld\n", name, after.questions - before.questions - 1);
    std::printf("count connections %s: %lld\n", name,
                after.connections - before.connections - (after.events - before.events));
    std::printf("count round_trips %s: %lld\n", name, trips);
    std::printf("# %s: %lld ms at %d ms a round trip, %+lld ms beside whole round trips\n", name, (long long)ms,
                kRoundTripMs, (long long)(ms - trips * kRoundTripMs));
    std::fflush(stdout);
}

QLineEdit* edit(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); }
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitPubData();
    if (!TestSupport::UseTestDatabase()) {
        std::fprintf(stderr, "no configuration at %s\n", qPrintable(ConfigFilePath()));
        return 1;
    }
    // Round trips are read from wall time: the bench scale's larger results would add to it.
    ensureScale("bench_roundtrips", "small", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    g_side = rawConnect(false);

    TReportFixture f;
    f.setUp();
    f.reset();
    TPageEditFixture edits;

    // From here on the client reaches its servers through the delaying relay; the counters are
    // read directly, so reading them costs the actions nothing.
    relay::DelayRelay primary, replica;
    const int serverPort = Config().DatabasePort;
    const int primaryPort = primary.start(serverPort, kRoundTripMs);
    if (primaryPort == 0) {
        std::fprintf(stderr, "the relay could not listen\n");
        return 1;
    }
    Config().DatabasePort = primaryPort;
    if (!Config().ReportServer.isEmpty()) {
        const int port = replica.start(Config().ReportPort > 0 ? Config().ReportPort : serverPort, kRoundTripMs);
        if (port == 0) {
            std::fprintf(stderr, "the replica's relay could not listen\n");
            return 1;
        }
        Config().ReportPort = port;
    }

    // Sign-in as head office, from a program start: the gateway's session is new.
    ResetGateway();
    count("sign_in", [] {
        Seams::SetDeviceIdHook([] { return QStringLiteral("bench-device-00000000000000000001"); });
        TFmLogin login;
        login.EditUser->setText(QStringLiteral("8001"));
        login.EditPass->setText(QStringLiteral("123456"));
        login.ButtonLogin->click();
        if (login.result() != 6)
            std::fprintf(stderr, "sign-in did not succeed\n");
    });
    f.reset();

    TMXTJ* first = nullptr;
    count("open_query_module1", [&] {
        first = f.open<TMXTJ>(1);
        f.query(first);
    });
    count("repeat_query_module1", [&] { f.query(first); });
    for (int module : {48, 71, 101, 179, 180}) {
        const std::string name = "open_query_module" + std::to_string(module);
        count(name.c_str(), [&] { f.query(f.open<TMXTJ>(module)); });
    }

    // The edits: the second data row of the daily plan and of the shop limits, put back after.
    f.answer = 6;
    auto editRow = [&](int module, const char* name, const std::function<void(QDialog*)>& fill) {
        TMXTJ* p = f.open<TMXTJ>(module);
        f.query(p);
        if (module == 179)
            edits.keepPlan(TReportFixture::cell(p, "FDate", 2), TextBeforeDot(TReportFixture::cell(p, "FStockID", 2)),
                           TReportFixture::cell(p, "FProdID", 2));
        else {
            edits.markLog();
            edits.keepLimits(TextBeforeDot(TReportFixture::cell(p, "FStockID", 2)),
                             TReportFixture::cell(p, "FProdID", 2));
        }
        f.onInput = [&](QDialog* d) {
            fill(d);
            return 6;
        };
        TReportFixture::selectRow(p, 2);
        count(name, [&] { p->btnModify->click(); });
        if (!f.errors.isEmpty())
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(f.errors.join(QLatin1Char('\n'))));
        edits.cleanup();
    };
    editRow(179, "edit_module179", [](QDialog* d) { edit(d, "Edit1")->setText(QStringLiteral("7")); });
    editRow(101, "edit_module101", [](QDialog* d) {
        edit(d, "Edit1")->setText(QStringLiteral("3"));
        edit(d, "Edit2")->setText(QStringLiteral("9"));
    });

    f.tearDown();
    mysql_close(g_side);
    ResetGateway();
    return 0;
}
