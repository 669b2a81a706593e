// "取消" at random moments: every kind of report view over the bench-scale chain (summaries copied
// into memory, the procedure, a view whose dictionaries register at its first query, a
// drill-down), 20 queries each through the page as "查询" runs them, each stopped by a tap on
// "取消" at a random moment between the tap on "查询" and the end of an uncancelled run.
// cancel_late: statements still in the server's process list 1 s after the tap on "取消";
// note_late: queries whose progress note and "取消" were not on a live window within 250 ms.
// Both should be 0. The median times follow.
#include "BenchScale.h"

#include "Config.h"
#include "DBGateway.h"
#include "Exception.h"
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
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const int kQueries = 20;
const int kNoteMs = 250;
const int kGoneMs = 1000;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_cancel: %s\n", qPrintable(what));
    std::exit(1);
}

struct TKind {
    const char* name;
    int module;
    int view;
    bool drill;
};
const TKind kKinds[] = {
    {"shops_summary", 48, 3, false}, {"types_summary", 48, 2, false}, {"drill_down", 48, 2, true},
    {"procedure", 71, 0, false},     {"product", 1, 0, false},        {"plan_statistics", 180, 0, false},
};

QTabWidget* g_tabs = nullptr;
QDate g_day;
MYSQL* g_watch = nullptr;  // reads the process list

TMXTJ* openPage(const TKind& k)
{
    while (g_tabs->count())
        delete g_tabs->widget(0);
    ProcessDeferredQueue();
    OpenModule(k.module);
    ProcessDeferredQueue();
    auto* p = g_tabs->currentWidget()->findChild<TMXTJ*>();
    if (!p)
        fail(QStringLiteral("no page for module %1").arg(k.module));
    p->TabPage()->resize(g_tabs->size());
    p->dtpMXStartDate->setDate(g_day.addMonths(-1));
    p->dtpMXEndDate->setDate(g_day.addDays(-1));
    if (p->RadioButtons[k.view])
        p->RadioButtons[k.view]->setChecked(true);
    p->FResponsiveQuery = true;
    return p;
}

// The statement the session runs; empty when it is idle or gone.
QByteArray runningOn(unsigned long session)
{
    const QByteArray sql =
        "select info from information_schema.processlist where id = " + QByteArray::number(qulonglong(session));
    QByteArray out;
    if (mysql_real_query(g_watch, sql.constData(), (unsigned long)sql.size()) != 0)
        fail(QString::fromUtf8(mysql_error(g_watch)));
    if (MYSQL_RES* r = mysql_store_result(g_watch)) {
        if (MYSQL_ROW row = mysql_fetch_row(r))
            out = row[0] ? QByteArray(row[0]) : QByteArray();
        mysql_free_result(r);
    }
    return out;
}

qint64 median(std::vector<qint64> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TTap {
    qint64 noteAt = -1;     // the first turn of the window with the note and "取消" on it
    qint64 cancelAt = -1;   // the tap on "取消"
    qint64 endAt = -1;      // the page's query returned
    qint64 goneAfter = -1;  // the statement left the server, after the tap on "取消"
    bool cancelled = false;
};

TTap tapAndCancel(TMXTJ* p, const TKind& k, int delayMs)
{
    TTap tap;
    QElapsedTimer clock;
    unsigned long session = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        TResponsiveRun* run = p->QueryRun();
        if (!run)
            return;
        if (run->ThreadId())
            session = run->ThreadId();
        if (tap.noteAt < 0 && p->LabelProgress && p->LabelProgress->isVisible() && p->btnQueryCancel->isVisible() &&
            p->btnQueryCancel->isEnabled())
            tap.noteAt = clock.elapsed();
        if (tap.cancelAt < 0 && clock.elapsed() >= delayMs) {
            tap.cancelAt = clock.elapsed();
            p->btnQueryCancel->click();
        }
    });
    poll.start(2);
    ModuleHost().Toast->hide();
    clock.start();
    if (k.drill)
        p->DrillDown(p->StringGrid1->FixedRows());
    else
        p->btnMXQuery->click();
    tap.endAt = clock.elapsed();
    poll.stop();
    tap.cancelled = ModuleHost().Toast->isVisible() && ModuleHost().Toast->Text() == QStringLiteral("已取消查询");
    if (!tap.cancelled || session == 0)
        return tap;
    for (;;) {
        const qint64 after = clock.elapsed() - tap.cancelAt;
        if (runningOn(session).isEmpty()) {
            tap.goneAfter = after;
            break;
        }
        if (after > 10000)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return tap;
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
    benchmark::Initialize(&argc, argv);  // takes the options make bench passes every program
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    g_day = ensureBenchScale("bench_cancel", LUMO_SOURCE_DIR, LUMO_BINARY_DIR);
    UserID = 1;
    UserScope = 0;
    DeptID = 0;
    MaxQueryMonths = 0;
    Seams::SetModalHook([](QDialog*) { return 2; });  // the condition editor a page opens with
    QStringList errors;
    Seams::SetErrorHook([&errors](const QString& m) { errors << m; });
    RegisterReportPages();
    QTabWidget tabs;
    tabs.resize(1280, 742);
    TToast toast(&tabs);
    ModuleHost().TabControl = &tabs;
    ModuleHost().Toast = &toast;
    tabs.show();
    g_tabs = &tabs;
    g_watch = rawConnect(false);

    std::mt19937 random(20261218u);
    int cancelLate = 0, noteLate = 0, messages = 0, cancelled = 0, taps = 0, skipped = 0;
    std::vector<qint64> allNotes, allGone;
    try {
        for (const TKind& k : kKinds) {
            TMXTJ* p = openPage(k);
            // One run to the end: the page's rows (and a summary row to drill from) and its time.
            QElapsedTimer whole;
            whole.start();
            p->btnMXQuery->click();
            qint64 full = whole.elapsed();
            if (k.drill) {
                whole.start();
                p->DrillDown(p->StringGrid1->FixedRows());
                full = whole.elapsed();
                p->btnDrillBack_Click(nullptr);
            }
            if (!errors.isEmpty()) {
                // Past the command time-out on this machine, say: named, and the others go on.
                std::printf(
                    "# %s: skipped, its full run failed after %lld ms: %s\n", k.name, full,
                    qPrintable(errors.join(QLatin1Char(' ')).replace(QLatin1String("\r\n"), QLatin1String(" "))));
                errors.clear();
                ++skipped;
                continue;
            }
            std::vector<qint64> notes, gone;
            int late = 0, noteSlow = 0, stopped = 0;
            for (int i = 0; i < kQueries; ++i) {
                const int delay = int(random() % unsigned(full + 1));
                const TTap tap = tapAndCancel(p, k, delay);
                ++taps;
                messages += int(errors.size());
                errors.clear();
                // A query that ended before its note could show needed none.
                const bool noteDue = tap.endAt >= kNoteMs;
                if (noteDue && (tap.noteAt < 0 || tap.noteAt > kNoteMs))
                    ++noteSlow;
                if (tap.noteAt >= 0)
                    notes.push_back(tap.noteAt);
                if (tap.cancelled) {
                    ++stopped;
                    if (tap.goneAfter < 0 || tap.goneAfter > kGoneMs)
                        ++late;
                    gone.push_back(tap.goneAfter);
                }
                if (!tap.cancelled && k.drill && p->Drilled())
                    p->btnDrillBack_Click(nullptr);
            }
            std::printf(
                "# %s: full run %lld ms; %d of %d stopped; note after %lld ms, statement gone %lld ms after "
                "取消 (medians); %d late, %d note late\n",
                k.name, full, stopped, kQueries, median(notes), median(gone), late, noteSlow);
            std::fflush(stdout);
            cancelLate += late;
            noteLate += noteSlow;
            cancelled += stopped;
            allNotes.insert(allNotes.end(), notes.begin(), notes.end());
            allGone.insert(allGone.end(), gone.begin(), gone.end());
        }
    } catch (const Exception& e) {
        fail(e.Message);
    }
    std::printf(
        "bench_cancel: %d taps on 取消 over %zu kinds of view (bench scale, one month to %s), %d stopped "
        "before their end, %d messages other than the cancel's own\n",
        taps, std::size(kKinds), qPrintable(g_day.addDays(-1).toString(Qt::ISODate)), cancelled, messages);
    std::printf("median note_shown_ms: %lld\n", median(allNotes));
    std::printf("median statement_gone_ms: %lld\n", median(allGone));
    std::printf("count messages: %d\n", messages);
    std::printf("count kinds_skipped: %d\n", skipped);
    std::printf("count cancel_late: %d\n", cancelLate);
    std::printf("count note_late: %d\n", noteLate);
    while (tabs.count())
        delete tabs.widget(0);
    ProcessDeferredQueue();
    mysql_close(g_watch);
    ResetGateway();
    return 0;
}
