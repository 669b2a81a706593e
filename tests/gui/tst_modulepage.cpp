// The module page base and the launcher, against the demo database, offscreen.
#include "DBGateway.h"
#include "Exception.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UMXTJ.h"
#include "UMain.h"
#include "UQuery.h"
#include "UStringPointerList.h"

#include <QDateEdit>
#include <QDialog>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <stdexcept>

namespace {
// Employee id the tests act as; rights() rewrites its power row, and cleanupTestCase deletes it.
constexpr int kUser = 99901;
// Module id the tests insert into module and ModuleField, and delete again in cleanupTestCase.
constexpr int kModule = 99002;

// A page with two variants, its statement chosen by the test.
class TTestPage : public TMXTJ {
public:
    using TMXTJ::TMXTJ;
    // Produces the SQL for a variant (the current table index) and sets the grid name whose
    // ModuleField rows define the columns; tests swap it to make a query fail or throw.
    std::function<QString(int variant, QString& grid)> statement;
    // Counts SelectTable calls; one successful query makes one call.
    int selectTableCalls = 0;
    // The actions the page carries out, besides the query (set before Init).
    QList<int> actions{1, 2, 3};
    // Right 0 is always carried out; the others only when listed in actions.
    bool HasAction(int Right) const override { return Right == 0 || actions.contains(Right); }
    // Sets two child tables and one condition field before calling the base Init. It then creates
    // radio buttons for both variants and checks the first, so GetCurrTableIndex starts at 0.
    void Init(int ModuleID) override
    {
        CurChildTableCount = 2;
        FQueryFieldsNames = QStringLiteral("t.FID");
        FQueryFieldsCaption = QStringLiteral("编号");
        FQueryFieldsValueType = QStringLiteral(" ");
        FQueryFieldsSQLList = QStringLiteral(" ");
        TMXTJ::Init(ModuleID);
        for (int i = 0; i < 2; ++i) {
            RadioButtons[i] = new QRadioButton(QStringLiteral("v%1").arg(i), PanelTitle);
            RadioButtons[i]->move(700 + 60 * i, 8);
        }
        RadioButtons[0]->setChecked(true);
    }
    // Calls the base version, then returns statement's SQL for the checked variant and lets it set
    // the grid name.
    QString InitSQLList(QString& GridName) override
    {
        TMXTJ::InitSQLList(GridName);
        return statement(GetCurrTableIndex(), GridName);
    }
    // Overridden only to count calls.
    void SelectTable(TStringPointerList*) override { ++selectTableCalls; }
};

// Replaces the test user's rights row for kModule with the four flags, stored as 0 or 1; deleting
// first means repeated calls never leave two rows.
void rights(bool query, bool add, bool del, bool modify)
{
    ExecSQL(QStringLiteral("delete from backgrounduserpower where FEmplID = %1").arg(kUser));
    ExecSQL(QStringLiteral("insert into backgrounduserpower (FEmplID, FModuleID, FQueryRit, FAddRit, FDelRit, "
                           "FModifyRit) values (%1, %2, %3, %4, %5, %6)")
                .arg(kUser)
                .arg(kModule)
                .arg(int(query))
                .arg(int(add))
                .arg(int(del))
                .arg(int(modify)));
}
}  // namespace

// Holds a tab widget and a toast installed as the ModuleHost for opened pages, counts the modal
// dialogs the hook answered, and collects error messages instead of showing them.
class TestModulePage : public QObject {
    Q_OBJECT
    QTemporaryDir m_docs;
    QTabWidget* m_tabs = nullptr;
    TToast* m_toast = nullptr;
    // Modal dialogs seen by the hook since init; each one is answered with 2.
    int m_editorOpened = 0;
    QStringList m_errors;

    // Opens a TTestPage on a new 1000x600 tab whose Tag property is kModule. It sets the actions
    // before Init, as HasAction needs them, then runs the deferred queue once so the editor's
    // first opening happens inside this call.
    TTestPage* openTestPage(const QList<int>& actions = {1, 2, 3})
    {
        auto* tab = new QWidget;
        tab->resize(1000, 600);
        tab->setProperty("Tag", kModule);
        m_tabs->addTab(tab, QStringLiteral("test"));
        auto* p = new TTestPage(tab);
        p->actions = actions;
        // Variant 0 reads modules 1, 2 and 5 into GrdMain; variant 1 reads module 1 alone into
        // GrdMain_Other.
        p->statement = [](int v, QString& grid) {
            grid = v == 0 ? QStringLiteral("GrdMain") : QStringLiteral("GrdMain_Other");
            return v == 0 ? QStringLiteral("select FID, FName from module where FID in (1, 2, 5) order by FID")
                          : QStringLiteral("select FID from module where FID = 1");
        };
        p->Init(kModule);
        ProcessDeferredQueue();  // the first opening of the editor
        return p;
    }

private slots:
    void initTestCase()
    {
        InitPubData();
        TestSupport::UseTemporaryDocuments(m_docs);
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        // Creates a module row, one defined field per grid, and rights for query and delete only.
        UserID = kUser;
        ExecSQL(QStringLiteral("delete from module where FID = %1").arg(kModule));
        ExecSQL(
            QStringLiteral("insert into module (FID, FName, FSign) values (%1, '测试模块', 'FmTest')").arg(kModule));
        ExecSQL(QStringLiteral("delete from ModuleField where FModID = %1").arg(kModule));
        ExecSQL(QStringLiteral("insert into ModuleField (FModID, FGridName, FFieldName, FFieldComment, FDisplayIndex) "
                               "values (%1, 'GrdMain', 'FName', '名称', 1), (%1, 'GrdMain_Other', 'FID', '号', 1)")
                    .arg(kModule));
        // Query and delete only, so buttonsFollowRights expects the add and modify buttons to be
        // hidden.
        rights(true, false, true, false);
        m_tabs = new QTabWidget;
        m_tabs->resize(1100, 700);
        m_toast = new TToast(m_tabs);
        // Pages opened by OpenModule go into these tabs and report through this toast.
        ModuleHost().TabControl = m_tabs;
        ModuleHost().Toast = m_toast;
        // Every modal dialog is counted and answered with 2.
        Seams::SetModalHook([this](QDialog*) {
            ++m_editorOpened;
            return 2;  // cancelled
        });
        // Errors are collected rather than shown, so tests can compare them.
        Seams::SetErrorHook([this](const QString& m) { m_errors << m; });
    }
    void cleanupTestCase()
    {
        ExecSQL(QStringLiteral("delete from module where FID = %1").arg(kModule));
        ExecSQL(QStringLiteral("delete from ModuleField where FModID = %1").arg(kModule));
        ExecSQL(QStringLiteral("delete from backgrounduserpower where FEmplID = %1").arg(kUser));
        // Deleting the tab widget also deletes the pages and the toast it parents.
        delete m_tabs;
        Seams::ResetAll();
        ResetGateway();
    }
    void init()
    {
        m_editorOpened = 0;
        m_errors.clear();
        // Each test starts with no tabs; deleting a page widget removes its tab.
        while (m_tabs->count())
            delete m_tabs->widget(0);
    }

    void launcherOpensOncePerModule()
    {
        // The first opening returns true and adds one tab titled from the module row.
        QVERIFY(OpenModule(kModule));
        QCOMPARE(m_tabs->count(), 1);
        QCOMPARE(m_tabs->tabText(0), QStringLiteral("测试模块"));
        QVERIFY(m_tabs->widget(0)->findChild<TMXTJ*>());
        // The editor opens only after the click, through the deferred queue; this page has no fields.
        QCOMPARE(DeferredQueueLength(), 1);
        ProcessDeferredQueue();
        QCOMPARE(m_editorOpened, 0);
        auto* other = new QWidget;
        m_tabs->addTab(other, QStringLiteral("other"));
        m_tabs->setCurrentWidget(other);
        // A second request for the same module returns false and switches back to its tab instead
        // of adding another.
        QVERIFY(!OpenModule(kModule));
        QCOMPARE(m_tabs->count(), 2);
        QCOMPARE(m_tabs->currentIndex(), 0);
        // A module without a Module row opens with an empty caption.
        QVERIFY(OpenModule(99077));
        QCOMPARE(m_tabs->tabText(2), QString());
        // Runs what the second opening queued.
        ProcessDeferredQueue();
    }

    // Tabs of one group of reports differ where the bar cuts them; the whole caption stays the
    // tab's tip and the name the page gives its exports.
    void tabCaptions_data()
    {
        // A caption split at a dash, with or without blanks around it, becomes the part after the
        // dash, a middle dot, then the part before it. A dash at either end, or no dash, leaves
        // the caption unchanged.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tab");
        QTest::newRow("group-part") << "各店销售计划-每日各商品"
                                    << "每日各商品·各店销售计划";
        QTest::newRow("spaced dash") << "各店销售计划 - 统计"
                                     << "统计·各店销售计划";
        QTest::newRow("no dash") << "商品出库(销售)汇总"
                                 << "商品出库(销售)汇总";
        QTest::newRow("leading dash") << "-统计"
                                      << "-统计";
        QTest::newRow("trailing dash") << "统计 -"
                                       << "统计 -";
        QTest::newRow("empty") << ""
                               << "";
    }
    void tabCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, tab);
        QCOMPARE(TabCaption(caption), tab);
    }

    void pageOnAShownTabControlShowsItsControls()
    {
        // A welcome tab is added first, so the module page joins a tab control that is already
        // shown.
        m_tabs->addTab(new QWidget, QStringLiteral("欢迎"));
        m_tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tabs));
        QVERIFY(OpenModule(kModule));
        auto* page = m_tabs->currentWidget()->findChild<TMXTJ*>();
        QVERIFY(page);
        for (QWidget* w : {static_cast<QWidget*>(page->StringGrid1), page->PanelTitle,
                           static_cast<QWidget*>(page->dtpMXStartDate), static_cast<QWidget*>(page->lblClose),
                           static_cast<QWidget*>(page->LabelQueryCondition), static_cast<QWidget*>(page->btnMXQuery)})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        // The grid spans the tab page's width.
        QCOMPARE(page->StringGrid1->width(), page->TabPage()->width());
        ProcessDeferredQueue();
        m_tabs->hide();
    }

    void buttonsFollowRights()
    {
        // With query and delete rights, only the query and delete buttons show.
        TTestPage* p = openTestPage();
        QCOMPARE(m_editorOpened, 1);  // the page has condition fields
        QVERIFY(!p->btnMXQuery->isHidden());
        QVERIFY(p->btnAdd->isHidden());
        QVERIFY(p->btnModify->isHidden());
        QVERIFY(!p->btnDel->isHidden());
        // Visible buttons start at x 471 and follow one another with 10 px gaps, so Del sits right
        // after Query.
        QCOMPARE(p->btnMXQuery->x(), 471);
        QCOMPARE(p->btnDel->x(), 471 + p->btnMXQuery->width() + 10);
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        // FFunArry holds the rights in the order query, add, delete, modify, as granted by
        // rights(true, false, true, false).
        QVERIFY(p->FFunArry[0] && p->FFunArry[2] && !p->FFunArry[1] && !p->FFunArry[3]);
        QCOMPARE(p->lblClose->text(), QStringLiteral("X"));
        QCOMPARE(p->LabelQueryCondition->text(), QStringLiteral(" 条件 "));

        // A right the page has no action for shows no button that would do nothing.
        TTestPage* q = openTestPage({1, 3});
        QVERIFY(q->FFunArry[2]);
        QVERIFY(q->btnDel->isHidden());
    }

    // With the clock at 2020-03-27 and a limit of 3 months, the earliest start is 2019-12-01: an
    // earlier date is raised to it, a date on the limit stays, and 0 months means no limit.
    void startDateClamp_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("text");
        QTest::newRow("clamped") << QDate(2019, 11, 1) << 3 << "2019-12-01 00:00";
        QTest::newRow("at the limit") << QDate(2019, 12, 1) << 3 << "2019-12-01 00:00";
        QTest::newRow("no limit") << QDate(2019, 11, 1) << 0 << "2019-11-01 00:00";
    }
    void startDateClamp()
    {
        QFETCH(QDate, start);
        QFETCH(int, months);
        QFETCH(QString, text);
        Seams::SetNowHook([] { return QDateTime(QDate(2020, 3, 27), QTime(10, 0)); });
        TTestPage* p = openTestPage();
        MaxQueryMonths = months;
        p->dtpMXStartDate->setDate(start);
        QCOMPARE(p->GetStartDateText(), text);
        QCOMPARE(p->dtpMXStartDate->date().toString(Qt::ISODate), text.left(10));
        p->dtpMXEndDate->setDate(QDate(2020, 3, 27));
        // The end date text covers the whole day, up to 23:59:59.999.
        QCOMPARE(p->GetEndDateText(), QStringLiteral("2020-03-27 23:59:59.999"));
        // Restores the global limit and the clock, which would otherwise outlive the test.
        MaxQueryMonths = 0;
        Seams::SetNowHook(nullptr);
    }

    void queryFillsGridAndKeepsDefinitions()
    {
        TTestPage* p = openTestPage();
        // Column 1 shows the defined FName under its comment, and FID, undefined in GrdMain,
        // follows at index 2. The footer row after the three data rows holds the record count in
        // column 0.
        p->btnMXQuery->click();
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("名称"));
        QCOMPARE(p->StringGrid1->Cells(1, 1), QStringLiteral("商品信息查询"));
        QCOMPARE(p->StringGrid1->Cells(2, 1), QStringLiteral("1"));  // FID, undefined, after the defined ones
        QCOMPARE(p->StringGrid1->Cells(0, 4), QStringLiteral("3"));  // footer: record count
        QCOMPARE(p->ListFieldFinally[0]->IndexOf(QStringLiteral("FID")), 2);
        QCOMPARE(p->selectTableCalls, 1);
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        QVERIFY(p->btnMXQuery->isEnabled());
        QVERIFY(m_errors.isEmpty());
        // Definitions are read once per variant and page.
        ExecSQL(QStringLiteral("update ModuleField set FFieldComment = '改了' where FModID = %1").arg(kModule));
        // The header keeps the cached caption although the table was changed.
        p->btnMXQuery->click();
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("名称"));
        // Puts both comments back for the other tests.
        ExecSQL(
            QStringLiteral("update ModuleField set FFieldComment = '名称' where FModID = %1 and FFieldName = 'FName'")
                .arg(kModule));
        ExecSQL(QStringLiteral("update ModuleField set FFieldComment = '号' where FModID = %1 and FFieldName = 'FID'")
                    .arg(kModule));
        // Another variant: nothing changes until the next query.
        p->RadioButtons[1]->setChecked(true);
        QCOMPARE(p->StringGrid1->Cells(1, 1), QStringLiteral("商品信息查询"));
        p->btnMXQuery->click();
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("号"));
        QCOMPARE(p->StringGrid1->Cells(1, 1), QStringLiteral("1"));
        // Variant 1 yields two columns: column 0 and its single FID.
        QCOMPARE(p->StringGrid1->ColCount(), 2);
    }

    void failedQueryKeepsTheGrid()
    {
        TTestPage* p = openTestPage();
        p->btnMXQuery->click();
        QCOMPARE(p->StringGrid1->Cells(1, 2), QStringLiteral("供应商信息"));
        // An invalid statement is reported once with the access prefix, and the previous rows
        // stay.
        p->statement = [](int, QString&) { return QStringLiteral("select nonsense from nowhere"); };
        p->btnMXQuery->click();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors[0].startsWith(kAccessErrorPrefix));
        QCOMPARE(p->StringGrid1->Cells(1, 2), QStringLiteral("供应商信息"));
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        QVERIFY(p->btnMXQuery->isEnabled());
        // No toast is left shown after the failure.
        QVERIFY(m_toast->isHidden());
    }

    // Errors that are not the program's own (a huge result, a library's range check) bring the
    // button back too, with a message, and the grid stays.
    void foreignErrorsRestoreTheButton_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("out of memory") << 0 << "结果太大，内存不足。请缩小日期范围或条件后重试。";
        QTest::newRow("out of range") << 1 << "查询出错：index 7";
    }
    void foreignErrorsRestoreTheButton()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TTestPage* p = openTestPage();
        p->btnMXQuery->click();
        const QString shown = p->StringGrid1->Cells(1, 2);
        // Throws while the statement is built: bad_alloc for kind 0 and out_of_range otherwise.
        // The expected messages are those in the data rows, the second carrying what() after its
        // prefix.
        p->statement = [kind](int, QString&) -> QString {
            if (kind == 0)
                throw std::bad_alloc();
            throw std::out_of_range("index 7");
        };
        p->btnMXQuery->click();
        QCOMPARE(m_errors, QStringList{message});
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        QVERIFY(p->btnMXQuery->isEnabled());
        QVERIFY(m_toast->isHidden());
        QCOMPARE(p->StringGrid1->Cells(1, 2), shown);
    }

    void emptyMessageReopensTheEditor()
    {
        TTestPage* p = openTestPage();
        m_editorOpened = 0;
        // An Exception with an empty message reports nothing and posts the condition editor
        // instead, which opens only when the deferred queue runs.
        p->statement = [](int, QString&) -> QString { throw Exception(QString()); };
        p->btnMXQuery->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_editorOpened, 0);  // not inside the click
        QCOMPARE(p->btnMXQuery->text(), QStringLiteral("查询"));
        ProcessDeferredQueue();
        QCOMPARE(m_editorOpened, 1);
    }

    void confirmedConditionsAreSavedAndToasted()
    {
        TTestPage* p = openTestPage();
        // One condition, FID = 5, joined by and.
        p->FQueryFieldMsgList.append(new TQueryFieldMsg(QStringLiteral("编号"), QString(), QStringLiteral("t.FID"),
                                                        QString(), QString(), QStringLiteral("="), QString(),
                                                        QStringLiteral("and"), QStringLiteral("5")));
        // Confirming saves the conditions under Query<module> in lumo_cy, beginning with the
        // caption followed by a backslash and a t, and shows the toast.
        p->AfterQueryCondition(nullptr, 0, 0, 0);
        QVERIFY(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query%1").arg(kModule))
                    .startsWith(QStringLiteral("编号\\t")));
        QCOMPARE(m_toast->Text(), QStringLiteral(" 请点击“查询”等 "));
    }

    void closeMarkRemovesTheTabAfterTheClick()
    {
        QVERIFY(OpenModule(kModule));
        ProcessDeferredQueue();
        auto* other = new QWidget;
        m_tabs->addTab(other, QStringLiteral("other"));
        QPointer<TMXTJ> page = m_tabs->widget(0)->findChild<TMXTJ*>();
        // The close mark posts the removal; the tab goes, with its page, only when the queue runs.
        QTest::mouseClick(page->lblClose, Qt::LeftButton);
        QCOMPARE(m_tabs->count(), 2);  // not inside the click
        ProcessDeferredQueue();
        QCOMPARE(m_tabs->count(), 1);
        QVERIFY(page.isNull());
        QCOMPARE(m_tabs->widget(0), other);
    }

    void mainWindowButtonOpensItsPage()
    {
        TFmMain main;  // not shown: no sign-in is posted
        main.bLogined = true;
        // Gives the product button the test module, so a click opens the test page through the
        // launcher.
        main.btnProduct->Tag = kModule;
        main.btnProduct->setEnabled(true);
        main.btnProduct->click();
        // The welcome tab plus the module's tab.
        QCOMPARE(main.TabControl1->count(), 2);
        QCOMPARE(main.TabControl1->tabText(1), QStringLiteral("测试模块"));
        QVERIFY(main.TabControl1->widget(1)->findChild<TMXTJ*>());
        // The click also makes the main window's toast the host's toast.
        QCOMPARE(ModuleHost().Toast.data(), main.Toast1);
        // A second click adds no tab.
        main.btnProduct->click();
        QCOMPARE(main.TabControl1->count(), 2);
        ProcessDeferredQueue();
        // Restores the host the other tests use.
        ModuleHost().TabControl = m_tabs;
        ModuleHost().Toast = m_toast;
        ModuleHost().Images = nullptr;
    }

    void labelsAnswerTapsInsideTheZoomView()
    {
        // The main window shows its tabs scaled in a graphics view, as here.
        QGraphicsScene scene;
        QGraphicsView view(&scene);
        auto* tabs = new QTabWidget;
        tabs->resize(1000, 600);
        scene.addWidget(tabs);
        view.resize(1040, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ModuleHost().TabControl = tabs;
        QVERIFY(OpenModule(kModule));
        ProcessDeferredQueue();
        TMXTJ* plain = tabs->currentWidget()->findChild<TMXTJ*>();
        QPointer<QWidget> tab = tabs->currentWidget();
        // Maps the close mark's centre through the tab widget into view coordinates; the proxy for
        // the tabs sits at the scene origin.
        const QPoint at = view.mapFromScene(plain->lblClose->mapTo(tabs, plain->lblClose->rect().center()));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        ProcessDeferredQueue();
        // The tab is gone, so the click reached the label through the proxy.
        QVERIFY(tab.isNull());
        QCOMPARE(tabs->count(), 0);
        ModuleHost().TabControl = m_tabs;
    }

    // Data row 1 is white and row 2 takes the band colour, while selected cells and the header get
    // no fill and keep the grid's colour.
    void rowColours()
    {
        TTestPage* p = openTestPage();
        p->btnMXQuery->click();
        TGridCellLayout l;
        p->StringGrid1_GetCellLayout(1, 1, l, gcsNormal);
        QCOMPARE(l.Fill.rgba(), 0xFFFFFFFFu);
        p->StringGrid1_GetCellLayout(1, 2, l, gcsNormal);
        QCOMPARE(l.Fill.rgba(), 0xFFFFE4E1u);
        TGridCellLayout selected, header;
        p->StringGrid1_GetCellLayout(1, 2, selected, gcsSelected);
        p->StringGrid1_GetCellLayout(1, 0, header, gcsNormal);
        QVERIFY(!selected.Fill.isValid() && !header.Fill.isValid());
        // The footer is not a band: at either parity of the row count it keeps the grid's colour.
        for (int rows : {3, 4}) {
            // Three or four data rows put the footer at an odd or an even row index.
            SetGridDataRowCount(p->StringGrid1, rows);
            TGridCellLayout footer;
            p->StringGrid1_GetCellLayout(1, p->StringGrid1->RowCount() - 1, footer, gcsNormal);
            QVERIFY2(!footer.Fill.isValid(), qPrintable(QString::number(rows)));
        }
        // A screenshot is saved only when LUMO_SHOTS_DIR is set.
        const QString shots = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (!shots.isEmpty()) {
            m_tabs->show();
            m_tabs->setCurrentWidget(p->TabPage());
            QTest::qWait(50);
            m_tabs->grab().save(shots + QStringLiteral("/modulepage.png"));
        }
    }
};

// Creates the application and runs each private slot of TestModulePage as a test.
QTEST_MAIN(TestModulePage)
#include "tst_modulepage.moc"
