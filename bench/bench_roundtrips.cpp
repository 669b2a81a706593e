// Statements a user action costs, counted at the server: its status counters (Questions,
// Connections) read on a side connection before and after each action, the reading's own
// statement taken off. The actions go through the product's pages and sign-in dialog, on the
// small demo chain; the counts are exact, not timed.
#include "Config.h"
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
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
struct Counters {
    long long questions = 0;
    long long connections = 0;
    long long events = 0;  // runs of the heartbeat event, each on a session of its own
};

MYSQL* g_side = nullptr;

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
    action();
    QCoreApplication::processEvents();
    const Counters after = read();
    std::printf("count statements %s: %lld\n", name, after.questions - before.questions - 1);
    std::printf("count connections %s: %lld\n", name,
                after.connections - before.connections - (after.events - before.events));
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
    g_side = rawConnect(false);

    TReportFixture f;
    f.setUp();
    f.reset();
    TPageEditFixture edits;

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
