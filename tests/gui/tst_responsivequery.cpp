// Responsive report queries, offscreen against the demo database: the same grids as the blocking
// query, a window that keeps turning while the statement runs, "取消" that stops the statement on
// the server and leaves the grid as it was, and a lost session reported and re-opened.
#include "ReportFixture.h"
#include "UFieldData.h"

#include "Config.h"
#include "Exception.h"
#include "ShopSalesMX.h"
#include "Memo.h"
#include "Product.h"
#include "TextSize.h"
#include "UMain.h"

#include <mysql.h>

#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Every text the grid shows (header and footer included), its shape and its column layout.
QStringList gridTexts(TMXTJ* p)
{
    TStringGrid* g = p->StringGrid1;
    QStringList out{QStringLiteral("%1x%2").arg(g->RowCount()).arg(g->ColCount())};
    QStringList layout;
    for (int c = 0; c < g->ColCount(); ++c)
        layout << QStringLiteral("%1/%2").arg(g->ColWidths(c)).arg(int(g->ColAlignment(c)));
    out << layout.join(QLatin1Char(' '));
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cells(c, r);
        out << row.join(QLatin1Char('\t'));
    }
    return out;
}

// What else a person sees of the grid: the selected rows and where it is scrolled to.
QString gridView(TMXTJ* p)
{
    const TGridRect s = p->StringGrid1->Selection();
    QTableView* v = p->StringGrid1->View();
    return QStringLiteral("%1,%2-%3,%4 scroll %5")
        .arg(s.Left)
        .arg(s.Top)
        .arg(s.Right)
        .arg(s.Bottom)
        .arg(v->verticalScrollBar()->value());
}

// The recent cashier data page, whose statement a test may swap for one that sleeps on the server.
class TSleepyShopSales : public TShopSalesMX {
    Q_OBJECT
public:
    using TShopSalesMX::TShopSalesMX;
    int SleepSeconds = 0;
    QString InitSQLList(QString& GridName) override
    {
        const QString sql = TShopSalesMX::InitSQLList(GridName);
        return SleepSeconds > 0 ? QStringLiteral("select sleep(%1) as FStockID").arg(SleepSeconds) : sql;
    }
};

// From a session of its own on another thread: ends the connection of the first session of the
// account seen waiting for a table lock (the main thread may be blocked in that very statement).
std::thread killLockWaiter()
{
    const TConfig c = Config();
    return std::thread([c] {
        MYSQL* m = mysql_init(nullptr);
        if (!mysql_real_connect(m, c.PrimaryServer.toUtf8().constData(), c.DatabaseUser.toUtf8().constData(),
                                c.DatabasePassword.toUtf8().constData(), nullptr, unsigned(c.DatabasePort), nullptr,
                                0)) {
            mysql_close(m);
            return;
        }
        for (int i = 0; i < 500; ++i) {
            QByteArray id;
            if (mysql_query(m,
                            "select id from information_schema.processlist where state like '%lock%' "
                            "and info is not null and id <> connection_id()") == 0) {
                if (MYSQL_RES* r = mysql_store_result(m)) {
                    if (MYSQL_ROW row = mysql_fetch_row(r))
                        id = row[0];
                    mysql_free_result(r);
                }
            }
            if (!id.isEmpty()) {
                mysql_query(m, ("kill connection " + id).constData());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mysql_close(m);
    });
}

// A write lock on tables, held by a session of its own on a thread of its own until released (or
// for 30 s at most, so a test that goes wrong waits no longer): the client's statements that read
// them wait on the server before their first row.
class TTablesLocked {
public:
    explicit TTablesLocked(const QStringList& tables)
    {
        QStringList parts;
        for (const QString& t : tables)
            parts << t + QStringLiteral(" write");
        const QString sql = QStringLiteral("lock tables ") + parts.join(QStringLiteral(", "));
        m_thread = std::thread([this, sql] {
            const TConfig& c = Config();
            TConnection own;
            own.Server = c.PrimaryServer;
            own.Port = c.DatabasePort;
            own.Database = c.DatabaseName;
            own.User = c.DatabaseUser;
            own.Password = c.DatabasePassword;
            bool held = false;
            try {
                own.Open();
                TQuery q(&own);
                q.SQL = sql;
                q.ExecSQL();
                held = true;
            } catch (const Exception& e) {
                qWarning("lock: %s", qPrintable(e.Message));
            }
            std::unique_lock<std::mutex> g(m_lock);
            m_held = held;
            m_ready = true;
            m_wake.notify_all();
            m_wake.wait_for(g, std::chrono::seconds(30), [this] { return m_released; });
            g.unlock();
            own.Close();  // the locks go with the session
        });
        std::unique_lock<std::mutex> g(m_lock);
        m_wake.wait(g, [this] { return m_ready; });
    }
    ~TTablesLocked()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_released = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Held() const { return m_held; }

private:
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ready = false, m_held = false, m_released = false;
};

qint64 median(QList<qint64> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A process-list row of the server: id, command, state and statement.
struct TProcess {
    qulonglong id;
    QString command;
    QString state;
    QString info;
};

}  // namespace

class TestResponsiveQuery : public QObject {
    Q_OBJECT
    TReportFixture f;
    // The test's own session, beside the client's: locks tables and reads the process list.
    std::unique_ptr<TConnection> m_own;

    void ownSql(const QString& sql)
    {
        TQuery q(m_own.get());
        q.SQL = sql;
        q.ExecSQL();
    }

    QList<TProcess> processes()
    {
        TQuery q(m_own.get());
        q.SQL = QStringLiteral("show full processlist");
        q.Open();
        QList<TProcess> out;
        const int id = q.FindField(QStringLiteral("Id")), cmd = q.FindField(QStringLiteral("Command")),
                  state = q.FindField(QStringLiteral("State")), info = q.FindField(QStringLiteral("Info"));
        for (; !q.Eof(); q.Next())
            out << TProcess{qulonglong(q.AsLargeInt(id)), q.AsString(cmd), q.AsString(state), q.AsString(info)};
        return out;
    }

    // The statement the session runs, empty when it is idle (or gone).
    QString runningOn(qulonglong session)
    {
        for (const TProcess& p : processes())
            if (p.id == session)
                return p.info;
        return QString();
    }

    // Waits (the event loop turning) until the server reports the session running a statement
    // that waits for the test's table lock.
    bool waitForLockWait(qulonglong session)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            for (const TProcess& p : processes())
                if (p.id == session && !p.info.isEmpty() && p.state.contains(QStringLiteral("lock")))
                    return true;
            QTest::qWait(20);
        }
        return false;
    }

    // Acts once the page's responsive statement is on its way (the event loop turns inside the
    // query, so the test acts from a timer).
    std::unique_ptr<QTimer> m_poll;
    void whenRunning(TMXTJ* p, std::function<void(TResponsiveRun*)> act)
    {
        m_poll = std::make_unique<QTimer>();
        QTimer* poll = m_poll.get();
        connect(poll, &QTimer::timeout, this, [p, poll, act] {
            TResponsiveRun* run = p->QueryRun();
            if (!run || run->ThreadId() == 0)
                return;
            poll->stop();
            act(run);
        });
        poll->start(5);
    }

    // The recent cashier data page summed per shop over the last days, queried once.
    TSleepyShopSales* openShopsSummary()
    {
        auto* p = f.open<TSleepyShopSales>(48);
        if (!p)
            return nullptr;
        // The tab's own size, so the footer row shows in the picture.
        p->TabPage()->setGeometry(p->TabPage()->parentWidget()->rect());
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(-6));
        p->dtpMXEndDate->setDate(today);
        p->RadioButtons[3]->setChecked(true);
        p->FResponsiveQuery = true;
        f.query(p);
        return p;
    }

    // The lines of the recent cashier data over every day the demo holds: thousands of rows,
    // many screens.
    TSleepyShopSales* openAllLines()
    {
        auto* p = f.open<TSleepyShopSales>(48);
        if (!p)
            return nullptr;
        p->TabPage()->setGeometry(p->TabPage()->parentWidget()->rect());
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(-30));
        p->dtpMXEndDate->setDate(today);
        p->RadioButtons[0]->setChecked(true);
        return p;
    }

    // What the page offers while rows arrive: the actions that need every row, held.
    struct TArrivingSeen {
        int shows = 0;
        int firstRows = -1;      // data rows in the grid at the first paint
        int firstReceived = -1;  // rows the query had read by then
        QString note;
        bool noteOnGrid = false, footerEmpty = false, held = false, findRefused = false, sortRefused = false;
        bool running = false;
        QStringList firstCells;  // the data cells of the first screen
        bool slowLink = false;   // later batches wait until the grid grows again
        QList<int> grown;        // data rows at each later paint
        QStringList grownNotes;
    };

    // Records the page at the first paint of arriving rows; act runs after that.
    QMetaObject::Connection watchArriving(TMXTJ* p, TArrivingSeen& seen, std::function<void()> act = {})
    {
        return connect(p, &TMXTJ::ArrivingRowsShown, this, [this, p, &seen, act](int rows) {
            TStringGrid* g = p->StringGrid1;
            if (seen.shows++ > 0) {
                seen.grown << rows;
                seen.grownNotes << (p->LabelProgress ? p->LabelProgress->text() : QString());
                // A slow link: the next rows come after the grid's next growth is due.
                if (rows < 1100 && seen.slowLink)
                    QTest::qWait(110);
                return;
            }
            seen.running = p->QueryRun() && p->QueryRun()->Running();
            seen.firstRows = rows;
            seen.firstReceived = p->QueryRun() ? g->StoredDataRowCount() : -1;
            seen.firstCells.clear();
            for (int r = g->FixedRows(); r < g->FixedRows() + rows; ++r) {
                QStringList row;
                for (int c = 0; c < g->ColCount(); ++c)
                    row << g->Cells(c, r);
                seen.firstCells << row.join(QLatin1Char('\t'));
            }
            QCoreApplication::processEvents();  // the note is laid out
            seen.note = p->LabelProgress ? p->LabelProgress->text() : QString();
            seen.noteOnGrid =
                p->LabelProgress && p->LabelProgress->isVisible() && g->rect().contains(p->LabelProgress->geometry());
            seen.footerEmpty = g->FooterShown();
            for (int c = 0; c < g->ColCount(); ++c)
                seen.footerEmpty = seen.footerEmpty && g->Cells(c, g->RowCount() - 1).isEmpty();
            seen.held = !p->btnFind->isEnabled() && !p->btnExport->isEnabled() &&
                        (!p->btnChart || !p->btnChart->isEnabled()) && !g->Sortable() && g->isEnabled();
            // Ctrl+F and a tap on a caption do nothing while the rows are not all there.
            p->btnFind_Click(nullptr);
            seen.findRefused = p->PanelFind->isHidden();
            QHeaderView* header = g->View()->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
            seen.sortRefused = g->SortDirection() == 0;
            TReportFixture::shot(f.tabs, QStringLiteral("rows-arriving"));
            if (act)
                act();
        });
    }

    // The base tables a statement reads, with those of the procedures it calls.
    QStringList tablesOf(const QString& statement)
    {
        QString text = statement;
        const QRegularExpression call(QStringLiteral("^\\s*call\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
        if (const auto m = call.match(statement); m.hasMatch()) {
            TQuery q(m_own.get());
            q.SQL = QStringLiteral(
                        "select routine_definition from information_schema.routines where "
                        "routine_schema = database() and routine_name = '%1'")
                        .arg(m.captured(1));
            q.Open();
            if (!q.Eof())
                text += QLatin1Char(' ') + q.AsString(0);
        }
        TQuery q(m_own.get());
        q.SQL = QStringLiteral(
            "select table_name from information_schema.tables where table_schema = database() "
            "and table_type = 'BASE TABLE'");
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            const QString name = q.AsString(0);
            if (text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name),
                                                 QRegularExpression::CaseInsensitiveOption)))
                out << name;
        }
        return out;
    }

    // From the moment "查询" (or a drill-down) is tapped: when the window first turned with the
    // progress note and "取消" on screen, when "取消" was tapped, and whether the statement then
    // left the server in time.
    struct TCancelSeen {
        qint64 noteAt = -1;
        qint64 cancelAt = -1;
        qint64 goneAfter = -1;  // after the tap on "取消"
        bool cancelled = false;
    };

    // Runs start (a query or a drill-down) and taps "取消" as moment says: "early" as soon as the
    // note shows, "waiting" once the server reports the statement waiting for a lock, or after
    // delayMs ("random"). Then waits for the statement to leave the server.
    TCancelSeen runAndCancel(TMXTJ* p, const QString& moment, int delayMs, std::function<void()> start)
    {
        TCancelSeen seen;
        QElapsedTimer clock;
        qulonglong session = 0;
        QTimer poll;
        QElapsedTimer sinceCheck;
        connect(&poll, &QTimer::timeout, this, [&] {
            TResponsiveRun* run = p->QueryRun();
            if (seen.noteAt < 0 && run && p->LabelProgress && p->LabelProgress->isVisible() &&
                p->btnQueryCancel->isVisible() && p->btnQueryCancel->isEnabled())
                seen.noteAt = clock.elapsed();
            if (seen.cancelAt >= 0 || !run || seen.noteAt < 0)
                return;
            if (run->ThreadId() != 0)
                session = run->ThreadId();
            bool now = false;
            if (moment == QLatin1String("early")) {
                now = true;
            } else if (moment == QLatin1String("waiting")) {
                if (session != 0 && (!sinceCheck.isValid() || sinceCheck.elapsed() >= 30)) {
                    sinceCheck.start();
                    for (const TProcess& pr : processes())
                        now = now ||
                              (pr.id == session && !pr.info.isEmpty() && pr.state.contains(QStringLiteral("lock")));
                }
            } else {
                now = clock.elapsed() >= delayMs;
            }
            if (!now)
                return;
            seen.cancelAt = clock.elapsed();
            p->btnQueryCancel->click();
        });
        poll.start(2);
        clock.start();
        f.statements.clear();
        start();
        poll.stop();
        seen.cancelled = f.toast->isVisible() && f.toast->Text() == QStringLiteral("已取消查询");
        // A tap after the end finds no query to stop: the result stands.
        if (seen.cancelAt < 0 && moment == QLatin1String("random")) {
            QTest::qWait(int(qMax<qint64>(0, delayMs - clock.elapsed())));
            seen.cancelAt = clock.elapsed();
            p->btnQueryCancel->click();
        }
        if (session == 0)
            session = QueryString(QStringLiteral("select connection_id()")).toULongLong();
        for (;;) {
            const qint64 after = clock.elapsed() - seen.cancelAt;
            if (runningOn(session).isEmpty()) {
                seen.goneAfter = after;
                break;
            }
            if (after > 5000)
                break;
            QTest::qWait(10);
        }
        return seen;
    }

    void hideToastNow()
    {
        if (f.toast)
            f.toast->hide();
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // The launcher makes the page whose statement the cancel test can slow down.
        RegisterModulePage(48, [](QWidget* owner) -> TMXTJ* { return new TSleepyShopSales(owner); });
        const TConfig& c = Config();
        m_own = std::make_unique<TConnection>();
        m_own->Server = c.PrimaryServer;
        m_own->Port = c.DatabasePort;
        m_own->Database = c.DatabaseName;
        m_own->User = c.DatabaseUser;
        m_own->Password = c.DatabasePassword;
        m_own->Open();
        f.tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.tabs));
    }
    void cleanupTestCase()
    {
        m_own.reset();
        f.tearDown();
    }
    void init()
    {
        m_poll.reset();
        f.reset();
        f.tabs->addTab(new QWidget, QStringLiteral("欢迎"));  // stands for the main window's first tab
        ownSql(QStringLiteral("unlock tables"));
    }

    // Each report page and view: the responsive query fills the grid exactly as the blocking one.
    void sameGridAsBlocking_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("view");
        QTest::newRow("recent cashier data, lines") << 48 << 0;
        QTest::newRow("recent cashier data, receipts") << 48 << 1;
        QTest::newRow("recent cashier data, big types") << 48 << 2;
        QTest::newRow("recent cashier data, shops") << 48 << 3;
        QTest::newRow("sales-out summary (procedure, in-memory copy)") << 71 << 0;
        QTest::newRow("product information") << 1 << 0;
        QTest::newRow("stock limits") << 101 << 0;
        QTest::newRow("daily sales plan (procedure)") << 179 << 0;
        QTest::newRow("plan statistics, types") << 180 << 0;
        QTest::newRow("plan statistics, shops") << 180 << 2;
    }
    void sameGridAsBlocking()
    {
        QFETCH(int, module);
        QFETCH(int, view);
        auto* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        // Reads the page began as it opened (module 1's dictionaries) are over and recorded
        // before the statements of the two queries are compared.
        PrefetchDictionaries({});
        QCoreApplication::processEvents();
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        p->dtpMXStartDate->setDate(module == 179 ? today : today.addDays(-6));
        p->dtpMXEndDate->setDate(today);
        if (p->RadioButtons[view])
            p->RadioButtons[view]->setChecked(true);

        p->FResponsiveQuery = false;
        f.query(p);
        const QStringList blockingSent = f.statements;
        const QStringList blocking = gridTexts(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY2(p->StringGrid1->DataRowCount() > 0, "the comparison needs rows");
        const int records = p->DataSets[view]->RecordCount();

        // The grid is emptied first, so the rows below come from the responsive run.
        SetGridDataRowCount(p->StringGrid1, 0);
        p->FResponsiveQuery = true;
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(f.statements.first(), blockingSent.first());
        QCOMPARE(gridTexts(p), blocking);
        QCOMPARE(p->DataSets[view]->RecordCount(), records);
        QVERIFY(!p->btnMXQuery->isHidden() && p->btnMXQuery->isEnabled());
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        QVERIFY(p->btnQueryCancel->isHidden());
        QVERIFY(!p->QueryRun());
    }

    // While the statement waits on the server the window turns: timers fire, the grid repaints,
    // "取消" stands where "查询" stood, and nothing else can reach the database.
    void windowTurnsWhileTheStatementRuns()
    {
        TSleepyShopSales* p = openShopsSummary();
        QVERIFY(p);
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        ownSql(QStringLiteral("lock tables ShopRecentSalesM write"));

        struct Seen {
            bool running = false, lockWait = false, cancelShown = false, queryHidden = false;
            bool samePlace = false, othersHeld = false, tabsHeld = false, refused = false, secondIgnored = false;
            int ticks = 0, paints = 0;
            QString busyMessage;
        } seen;
        // Counts the grid's paints.
        struct PaintCounter : QObject {
            int* n;
            explicit PaintCounter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } counter(&seen.paints);
        p->StringGrid1->View()->viewport()->installEventFilter(&counter);

        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++seen.ticks;
            p->StringGrid1->View()->viewport()->update();
        });
        ticker.start(20);
        whenRunning(p, [&](TResponsiveRun* run) {
            seen.running = run->Running();
            seen.lockWait = waitForLockWait(run->ThreadId());
            seen.cancelShown = p->btnQueryCancel->isVisible() && p->btnQueryCancel->isEnabled() &&
                               p->btnQueryCancel->text() == QStringLiteral("取消");
            seen.queryHidden = p->btnMXQuery->isHidden();
            seen.samePlace = p->btnQueryCancel->geometry() == p->btnMXQuery->geometry();
            seen.othersHeld = !p->LabelQueryCondition->isEnabled() && !p->lblClose->isEnabled() &&
                              !p->dtpMXStartDate->isEnabled() && !p->RadioButtons[0]->isEnabled() &&
                              !p->btnModify->isEnabled() && p->StringGrid1->isEnabled();
            seen.tabsHeld = !f.tabs->isTabEnabled(0) && f.tabs->isTabEnabled(1);
            try {
                QueryString(QStringLiteral("select 1"));
            } catch (const Exception& e) {
                seen.refused = true;
                seen.busyMessage = e.Message;
            }
            const int sent = f.statements.size();
            p->btnMXQuery_Click(nullptr);  // a second query would have to wait: it is not started
            seen.secondIgnored = f.statements.size() == sent && p->QueryRun() == run;
            TReportFixture::shot(f.tabs, QStringLiteral("cancel-running"));
            const int ticks = seen.ticks, paints = seen.paints;
            QTest::qWait(200);
            seen.ticks -= ticks;
            seen.paints -= paints;
            p->btnQueryCancel->click();
        });
        f.query(p);
        ticker.stop();

        QVERIFY(seen.running);
        QVERIFY(seen.lockWait);
        QVERIFY(seen.cancelShown);
        QVERIFY(seen.queryHidden);
        QVERIFY(seen.samePlace);
        QVERIFY(seen.othersHeld);
        QVERIFY(seen.tabsHeld);
        QVERIFY(seen.refused);
        QCOMPARE(seen.busyMessage, kDatabaseBusyMessage);
        QVERIFY(seen.secondIgnored);
        QVERIFY2(seen.ticks >= 5, qPrintable(QString::number(seen.ticks)));
        QVERIFY2(seen.paints >= 3, qPrintable(QString::number(seen.paints)));
        // Everything is given back.
        QVERIFY(f.tabs->isTabEnabled(0));
        QVERIFY(p->LabelQueryCondition->isEnabled() && p->dtpMXStartDate->isEnabled() && p->btnModify->isEnabled());
        QVERIFY(p->btnQueryCancel->isHidden() && !p->btnMXQuery->isHidden());
        p->StringGrid1->View()->viewport()->removeEventFilter(&counter);
    }

    // Until the rows are in, a note over the grid counts the seconds (and the rows once they
    // arrive) and points at "取消"; it goes when the query ends.
    void progressTicksWhileTheStatementRuns()
    {
        TSleepyShopSales* p = openShopsSummary();
        QVERIFY(p);
        QVERIFY(!p->LabelProgress || p->LabelProgress->isHidden());
        p->SleepSeconds = 60;
        QStringList texts;
        bool shown = false, onGrid = false;
        whenRunning(p, [&](TResponsiveRun*) {
            shown = p->LabelProgress && p->LabelProgress->isVisible();
            if (!shown)
                return p->btnQueryCancel->click();
            onGrid = p->StringGrid1->rect().contains(p->LabelProgress->geometry());
            for (int i = 0; i < 3; ++i) {
                texts << p->LabelProgress->text();
                QTest::qWait(1100);
            }
            TReportFixture::shot(f.tabs, QStringLiteral("progress-running"));
            p->btnQueryCancel->click();
        });
        f.query(p);
        p->SleepSeconds = 0;
        QVERIFY(shown);
        QVERIFY(onGrid);
        QCOMPARE(texts.size(), 3);
        for (int i = 0; i < texts.size(); ++i) {
            QVERIFY2(texts[i].startsWith(QStringLiteral("查询中… ")), qPrintable(texts[i]));
            QVERIFY2(texts[i].endsWith(QStringLiteral("\n点“取消”可停止")), qPrintable(texts[i]));
            if (i > 0)
                QVERIFY2(texts[i] != texts[i - 1], qPrintable(texts[i]));
        }
        QVERIFY(p->LabelProgress->isHidden());
    }

    // "取消" stops the statement on the server, the grid and the view's data stay exactly as
    // they were, no error box; the next query runs on the same session.
    void cancelStopsTheStatementAndKeepsTheGrid_data()
    {
        QTest::addColumn<bool>("sleep");
        QTest::newRow("the page's statement waits for a table lock") << false;
        QTest::newRow("a report statement that sleeps") << true;
    }
    void cancelStopsTheStatementAndKeepsTheGrid()
    {
        QFETCH(bool, sleep);
        TSleepyShopSales* p = openShopsSummary();
        QVERIFY(p);
        TReportFixture::selectRow(p, 2);
        const QStringList before = gridTexts(p);
        const QString view = gridView(p);
        TDataSet* data = p->DataSets[3];
        const int records = data->RecordCount();
        QVERIFY(records > 1);
        if (sleep)
            p->SleepSeconds = 60;
        else
            ownSql(QStringLiteral("lock tables ShopRecentSalesM write"));

        qulonglong session = 0;
        QString statement;
        qint64 cancelledAfter = -1;
        QElapsedTimer clock;
        whenRunning(p, [&](TResponsiveRun* run) {
            session = run->ThreadId();
            if (sleep) {
                QElapsedTimer t;
                t.start();
                while (runningOn(session).isEmpty() && t.elapsed() < 10000)
                    QTest::qWait(20);
            } else if (!waitForLockWait(session)) {
                return;
            }
            statement = runningOn(session);
            clock.start();
            p->btnQueryCancel->click();
            cancelledAfter = clock.elapsed();
        });
        f.query(p);
        const qint64 ended = clock.elapsed();

        QVERIFY(session != 0);
        QVERIFY2(!statement.isEmpty(), "the statement was running on the server");
        QVERIFY(cancelledAfter >= 0);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(f.toast->Text(), QStringLiteral("已取消查询"));
        QVERIFY(f.toast->isVisible());
        QCOMPARE(gridTexts(p), before);
        QCOMPARE(gridView(p), view);
        QCOMPARE(p->DataSets[3], data);
        QCOMPARE(data->RecordCount(), records);
        QVERIFY(p->btnQueryCancel->isHidden() && !p->btnMXQuery->isHidden() && p->btnMXQuery->isEnabled());

        // The server has stopped it: the session is idle and still there.
        QElapsedTimer t;
        t.start();
        QString left = runningOn(session);
        while (!left.isEmpty() && t.elapsed() < 2000) {
            QTest::qWait(20);
            left = runningOn(session);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left));
        bool present = false;
        for (const TProcess& pr : processes())
            present = present || pr.id == session;
        QVERIFY(present);
        qInfo("cancel: click handled in %lld ms, query returned %lld ms after the click, statement gone after %lld ms",
              cancelledAfter, ended, ended + t.elapsed());

        ownSql(QStringLiteral("unlock tables"));
        p->SleepSeconds = 0;
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(gridTexts(p), before);
        QVERIFY(p->DataSets[3] != data);
        QCOMPARE(QueryString(QStringLiteral("select connection_id()")).toULongLong(), session);
    }

    // The first screen shows while the rest is still read, with the count of rows received;
    // footer, sort, find, export and chart wait for the end; the grid then is the blocking one's.
    void rowsShowWhileTheyArrive()
    {
        TSleepyShopSales* p = openAllLines();
        QVERIFY(p);
        p->FResponsiveQuery = false;
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        const QStringList blocking = gridTexts(p);
        const int total = p->StringGrid1->DataRowCount();
        QString gridName;
        const QString statement = p->StatementOfView(0, gridName);
        QCOMPARE(total, QueryInteger(QStringLiteral("select count(*) from (%1) x").arg(statement), -1));
        const int screen = p->StringGrid1->View()->viewport()->height() / p->StringGrid1->DefaultRowHeight();
        QVERIFY2(total > 10 * screen, qPrintable(QString::number(total)));
        // The view of shops first: a view with a chart on screen, and rows the new ones replace.
        p->RadioButtons[3]->setChecked(true);
        p->FResponsiveQuery = true;
        f.query(p);
        QVERIFY(p->btnChart && p->btnChart->isVisible() && p->btnChart->isEnabled());
        p->RadioButtons[0]->setChecked(true);

        TArrivingSeen seen;
        seen.slowLink = true;
        int scrolledTo = -1;
        const auto watch = watchArriving(p, seen, [&] {
            // The rows on screen scroll while the rest arrive, and stay there at the end.
            QScrollBar* bar = p->StringGrid1->View()->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            scrolledTo = bar->value();
            QTest::qWait(110);
        });
        f.query(p);
        disconnect(watch);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));

        QVERIFY(seen.running);
        QVERIFY2(seen.firstRows >= screen && seen.firstRows < total,
                 qPrintable(QStringLiteral("%1 of %2").arg(seen.firstRows).arg(total)));
        QCOMPARE(seen.firstCells, blocking.mid(3, seen.firstRows));  // shape, layout, header first
        const QString count = QLocale(QLocale::Chinese).toString(seen.firstReceived);
        QVERIFY2(seen.note.startsWith(QStringLiteral("已接收 %1 行").arg(count)), qPrintable(seen.note));
        QVERIFY(seen.noteOnGrid);
        // The grid grows as more come in, the count with it.
        QVERIFY2(seen.grown.size() >= 2, qPrintable(QString::number(seen.grown.size())));
        int last = seen.firstRows;
        for (int i = 0; i < seen.grown.size(); ++i) {
            QVERIFY2(seen.grown[i] > last && seen.grown[i] <= total, qPrintable(QString::number(seen.grown[i])));
            last = seen.grown[i];
            const QString n = QLocale(QLocale::Chinese).toString(seen.grown[i]);
            QVERIFY2(seen.grownNotes[i].startsWith(QStringLiteral("已接收 %1 行").arg(n)),
                     qPrintable(seen.grownNotes[i]));
        }
        QVERIFY2(seen.grown.last() >= 1100 && seen.grownNotes.last().contains(QLatin1Char(',')),
                 qPrintable(seen.grownNotes.last()));
        QVERIFY(seen.footerEmpty);
        QVERIFY(seen.held);
        QVERIFY(seen.findRefused);
        QVERIFY(seen.sortRefused);
        QVERIFY(scrolledTo > 0);

        // Complete: the blocking path's grid, cell for cell, and every action back.
        QCOMPARE(gridTexts(p), blocking);
        QCOMPARE(p->StringGrid1->View()->verticalScrollBar()->value(), scrolledTo);
        QVERIFY(p->LabelProgress->isHidden());
        QVERIFY(p->StringGrid1->Sortable());
        QVERIFY(p->btnFind->isEnabled() && p->btnExport->isEnabled() && p->btnChart->isEnabled());
        QVERIFY(p->btnQueryCancel->isHidden() && !p->btnMXQuery->isHidden() && p->btnMXQuery->isEnabled());
        p->btnFind_Click(nullptr);
        QVERIFY(!p->PanelFind->isHidden());
        p->CloseFind();
        p->StringGrid1->SortByColumn(2, 1);
        QCOMPARE(p->StringGrid1->SortDirection(), 1);
    }

    // "取消" after rows showed: the page as it was before the query, cell for cell, scrolled and
    // picked as it was, sorting back.
    void cancelAfterRowsShowedRestoresThePage()
    {
        TSleepyShopSales* p = openShopsSummary();
        QVERIFY(p);
        TReportFixture::selectRow(p, 2);
        const QStringList before = gridTexts(p);
        const QString view = gridView(p);
        TDataSet* data = p->DataSets[3];
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(-30));
        p->RadioButtons[0]->setChecked(true);

        TArrivingSeen seen;
        bool replaced = false;
        const auto watch = watchArriving(p, seen, [&] {
            replaced = gridTexts(p) != before;
            p->btnQueryCancel->click();
        });
        f.query(p);
        disconnect(watch);

        QVERIFY(seen.running && seen.shows >= 1);
        QVERIFY(replaced);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(f.toast->Text(), QStringLiteral("已取消查询"));
        QCOMPARE(gridTexts(p), before);
        QCOMPARE(gridView(p), view);
        QCOMPARE(p->DataSets[3], data);
        QVERIFY(p->StringGrid1->Sortable());
        QVERIFY(p->LabelProgress->isHidden());
        QVERIFY(p->btnQueryCancel->isHidden() && !p->btnMXQuery->isHidden() && p->btnMXQuery->isEnabled());
        QVERIFY(p->btnFind->isEnabled() && p->btnChart->isEnabled());
    }

    // Every kind of view: a statement that waits on the server before its first row, or one
    // stopped at any moment. The progress note and "取消" show at once, "取消" stops the
    // statement on the server within a second, every time, the page shows what it showed before
    // with no message but the cancel's own, and the same session serves the next query.
    void cancelStopsEveryKindOfView_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("drill");
        QTest::addColumn<QString>("moment");
        const struct {
            const char* name;
            int module, view;
            bool drill;
            const char* moments[3];
        } kinds[] = {
            {"recent cashier data, shops (in-memory copy)", 48, 3, false, {"early", "waiting", "random"}},
            {"recent cashier data, big types", 48, 2, false, {"waiting", "random", nullptr}},
            {"recent cashier data, lines (rows arriving)", 48, 0, false, {"random", nullptr, nullptr}},
            {"drill-down from a big type", 48, 2, true, {"early", "waiting", "random"}},
            {"sales-out summary (procedure)", 71, 0, false, {"early", "waiting", "random"}},
            {"product information (dictionaries)", 1, 0, false, {"waiting", "random", nullptr}},
            {"plan statistics, types", 180, 0, false, {"waiting", "random", nullptr}},
        };
        for (const auto& k : kinds)
            for (const char* m : k.moments)
                if (m)
                    QTest::addRow("%s, %s", k.name, m) << k.module << k.view << k.drill << QString::fromLatin1(m);
    }
    void cancelStopsEveryKindOfView()
    {
        QFETCH(int, module);
        QFETCH(int, view);
        QFETCH(bool, drill);
        QFETCH(QString, moment);
        auto* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->TabPage()->setGeometry(p->TabPage()->parentWidget()->rect());
        PrefetchDictionaries({});
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(view == 0 && module == 48 ? -30 : -6));
        p->dtpMXEndDate->setDate(today);
        if (p->RadioButtons[view])
            p->RadioButtons[view]->setChecked(true);
        p->FResponsiveQuery = true;
        const int row = p->StringGrid1->FixedRows() + 1;
        // What the cancelled query runs, run through once: its statement and its time.
        auto start = [&] {
            if (drill)
                p->DrillDown(row);
            else
                p->btnMXQuery->click();
        };
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->StringGrid1->DataRowCount() > 1);
        QElapsedTimer whole;
        whole.start();
        f.statements.clear();
        start();
        const qint64 took = whole.elapsed();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The page's own statement (a drill-down's: the longest it sent).
        QString statement, gridName;
        for (const QString& st : f.statements)
            if (st.size() > statement.size())
                statement = st;
        if (!drill)
            statement = p->StatementOfView(view, gridName);
        if (drill) {
            QVERIFY(p->Drilled());
            p->btnDrillBack_Click(nullptr);
        } else {
            f.query(p);
        }
        const QStringList before = gridTexts(p);
        const qulonglong session = QueryString(QStringLiteral("select connection_id()")).toULongLong();
        const QStringList tables = tablesOf(statement);
        QVERIFY2(!tables.isEmpty(), qPrintable(statement));

        std::mt19937 random(20261218u + unsigned(module * 10 + view));
        QList<qint64> notes, gone;
        int cancelled = 0;
        for (int i = 0; i < 10; ++i) {
            // A blocking statement on the same session before each query, as a ping or a
            // dictionary read would be; the session is the same every time.
            QCOMPARE(QueryString(QStringLiteral("select connection_id()")).toULongLong(), session);
            std::unique_ptr<TTablesLocked> lock;
            if (moment != QLatin1String("random")) {
                lock = std::make_unique<TTablesLocked>(tables);
                QVERIFY(lock->Held());
            }
            const int delay = int(random() % unsigned(qMax<qint64>(1, took + 20)));
            f.errors.clear();
            hideToastNow();
            const TCancelSeen seen = runAndCancel(p, moment, delay, start);
            lock.reset();
            const QString at = QStringLiteral("try %1, 取消 at %2 ms").arg(i).arg(seen.cancelAt);
            QVERIFY2(f.errors.isEmpty(), qPrintable(at + QLatin1Char(' ') + f.errors.join(QLatin1Char('\n'))));
            QVERIFY2((seen.noteAt >= 0 && seen.noteAt < 250) || (moment == QLatin1String("random") && !seen.cancelled),
                     qPrintable(at + QStringLiteral(", note at %1 ms").arg(seen.noteAt)));
            QVERIFY2(seen.goneAfter >= 0 && seen.goneAfter < 1000,
                     qPrintable(at + QStringLiteral(", statement gone after %1 ms").arg(seen.goneAfter)));
            if (moment != QLatin1String("random"))
                QVERIFY2(seen.cancelled, qPrintable(at));
            if (seen.cancelled) {
                ++cancelled;
                QCOMPARE(gridTexts(p), before);
                QVERIFY(!p->Drilled());
            } else if (drill) {
                QVERIFY(p->Drilled());  // the tap came after the rows were in
                p->btnDrillBack_Click(nullptr);
            }
            QVERIFY(p->btnQueryCancel->isHidden() && !p->btnMXQuery->isHidden() && p->btnMXQuery->isEnabled());
            QVERIFY(!p->LabelProgress || p->LabelProgress->isHidden());
            if (seen.noteAt >= 0)
                notes << seen.noteAt;
            gone << seen.goneAfter;
        }
        // The same session answers the next query, with the rows as before.
        f.errors.clear();
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(gridTexts(p), before);
        QCOMPARE(QueryString(QStringLiteral("select connection_id()")).toULongLong(), session);
        qInfo(
            "%d of 10 cancelled; note shown after %lld ms, statement gone %lld ms after 取消 (medians); "
            "uncancelled run %lld ms",
            cancelled, median(notes), median(gone), took);
    }

    // The reads outside the pages' own query: the yesterday figures of the main window and a
    // product's shops. Waiting on the server, they show their note and "取消" at once; "取消"
    // stops the statement within a second, every time, and what was shown stays.
    void cancelStopsTheOtherReads_data()
    {
        QTest::addColumn<bool>("yesterday");
        QTest::newRow("the yesterday figures") << true;
        QTest::newRow("a product's shops (查区域性)") << false;
    }
    void cancelStopsTheOtherReads()
    {
        QFETCH(bool, yesterday);
        std::unique_ptr<TFmMain> w;
        QWidget* window = nullptr;
        QAbstractButton* button = nullptr;
        TToast* toast = f.toast;
        std::function<QString()> shown;
        if (yesterday) {
            w = std::make_unique<TFmMain>();
            w->bLogined = true;  // shown without the sign-in
            w->show();
            w->btnYesterday->setEnabled(true);
            window = w.get();
            button = w->btnYesterday;
            toast = w->Toast1;
            shown = [&] { return w->LabelYesterday->text() + QLatin1Char('\n') + w->MemoYesterday->toPlainText(); };
        } else {
            auto* p = f.open<TProduct>(1);
            QVERIFY(p);
            f.query(p);
            TReportFixture::selectRow(p, 1);
            window = p->TabPage();
            button = p->btnArea;
            shown = [p] { return gridTexts(p).join(QLatin1Char('\n')); };
        }
        f.statements.clear();
        button->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QString statement;
        for (const QString& st : f.statements)
            if (st.size() > statement.size())
                statement = st;
        const QStringList tables = tablesOf(statement);
        QVERIFY2(!tables.isEmpty(), qPrintable(statement));
        const QString before = shown();
        const qulonglong session = QueryString(QStringLiteral("select connection_id()")).toULongLong();
        QList<qint64> notes, gone;
        // The second try at the largest text size.
        const auto standard = qScopeGuard([] { SetTextSize(TTextSize::Standard); });
        for (int i = 0; i < 10; ++i) {
            SetTextSize(i == 1 ? TTextSize::ExtraLarge : TTextSize::Standard);
            QCOMPARE(QueryString(QStringLiteral("select connection_id()")).toULongLong(), session);
            TTablesLocked lock(tables);
            QVERIFY(lock.Held());
            toast->hide();
            qint64 noteAt = -1, cancelAt = -1;
            QElapsedTimer clock, sinceCheck;
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* cancel = window->findChild<QPushButton*>(QStringLiteral("btnCancelRead"));
                auto* note = window->findChild<QLabel*>(QStringLiteral("LabelReadProgress"));
                if (noteAt < 0 && cancel && cancel->isVisible() && cancel->isEnabled() &&
                    (!yesterday || (note && note->isVisible())))
                    noteAt = clock.elapsed();
                if (noteAt < 0 || cancelAt >= 0 || (sinceCheck.isValid() && sinceCheck.elapsed() < 30))
                    return;
                sinceCheck.start();
                bool waiting = false;
                for (const TProcess& pr : processes())
                    waiting = waiting || (pr.id == session && pr.state.contains(QStringLiteral("lock")));
                // Every other time as soon as it shows, before the server has begun to wait.
                if (waiting || i % 2 == 0) {
                    if (i < 2)
                        TReportFixture::shot(window->window(), QStringLiteral("read-cancel-%1-%2")
                                                                   .arg(yesterday ? "yesterday" : "area")
                                                                   .arg(i ? "extralarge" : "standard"));
                    cancelAt = clock.elapsed();
                    cancel->click();
                }
            });
            poll.start(2);
            clock.start();
            button->click();
            poll.stop();
            const QString at = QStringLiteral("try %1, 取消 at %2 ms, note at %3 ms").arg(i).arg(cancelAt).arg(noteAt);
            QVERIFY2(f.errors.isEmpty(), qPrintable(at + QLatin1Char(' ') + f.errors.join(QLatin1Char('\n'))));
            QVERIFY2(noteAt >= 0 && noteAt < 250 && cancelAt >= 0, qPrintable(at));
            QCOMPARE(toast->Text(), QStringLiteral("已取消查询"));
            qint64 left = -1;
            while (clock.elapsed() - cancelAt < 5000) {
                if (runningOn(session).isEmpty()) {
                    left = clock.elapsed() - cancelAt;
                    break;
                }
                QTest::qWait(10);
            }
            QVERIFY2(left >= 0 && left < 1000, qPrintable(at + QStringLiteral(", gone after %1 ms").arg(left)));
            QCOMPARE(shown(), before);
            QVERIFY(button->isEnabled() && !window->findChild<QPushButton*>(QStringLiteral("btnCancelRead")));
            notes << noteAt;
            gone << left;
        }
        f.statements.clear();
        button->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(QueryString(QStringLiteral("select connection_id()")).toULongLong(), session);
        qInfo("note shown after %lld ms, statement gone %lld ms after 取消 (medians)", median(notes), median(gone));
    }

    // A session lost while the statement runs: the same message as the blocking query, the grid
    // as it was; the next query opens a new session.
    void lostSessionIsReportedAndReopened()
    {
        TSleepyShopSales* p = openShopsSummary();
        QVERIFY(p);
        const QStringList before = gridTexts(p);
        QStringList messages;
        for (bool responsive : {false, true}) {
            p->FResponsiveQuery = responsive;
            const qulonglong session = QueryString(QStringLiteral("select connection_id()")).toULongLong();
            ownSql(QStringLiteral("lock tables ShopRecentSalesM write"));
            std::thread killer = killLockWaiter();
            f.query(p);
            killer.join();
            ownSql(QStringLiteral("unlock tables"));
            QCOMPARE(f.errors.size(), 1);
            QVERIFY2(f.errors[0].startsWith(kAccessErrorPrefix) && f.errors[0].size() > kAccessErrorPrefix.size(),
                     qPrintable(f.errors[0]));
            messages << f.errors[0];
            QVERIFY(p->btnMXQuery->isEnabled() && p->btnQueryCancel->isHidden());
            if (responsive)
                QCOMPARE(gridTexts(p), before);
            f.errors.clear();
            f.query(p);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QCOMPARE(gridTexts(p), before);
            QVERIFY(QueryString(QStringLiteral("select connection_id()")).toULongLong() != session);
        }
        QCOMPARE(messages[1], messages[0]);
    }
};

QTEST_MAIN(TestResponsiveQuery)
#include "tst_responsivequery.moc"
