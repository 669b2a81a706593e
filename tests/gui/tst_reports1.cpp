// The recent cashier data, product sales-out summary and product information pages, driven
// offscreen against the demo database: what reaches the server, against the page's statement
// filled by hand; the rows, against direct counts; the grids as a shop manager reads them.
#include "DBGateway.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PointerLists.h"
#include "PostQueue.h"
#include "Product.h"
#include "PubData.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "ReportPages.h"
#include "Seams.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "SqlFormat.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UGridBinding.h"
#include "UFieldData.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "UStringPointerList.h"
#include "UText.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// Every case starts signed in as this user with scope 1 and department 11, because init calls
// signIn with these values; a case that needs another user signs in again before it opens its
// page.
constexpr int kAreaUser = 2;  // employee 8002, manager of large area 11: query only, not restricted
// Used in the cashier cases' shop-user fragment, the shop find and the shop-column check; the
// sales-out data rows spell 1001 out as literals, so changing this value alone leaves those rows
// unchanged.
constexpr int kShop = 1001;
// productQuery signs in with this user at scope 3 and department 1002, and still expects the
// unfiltered product count, unlike the cashier and sales-out cases, which use kShopUser.
constexpr int kOtherShopUser = 7;  // employee 8007 of shop 1002: may query product information

// The name the demo gives one crisps product: a quote and a backslash.
const QString kQuotedName = QStringLiteral("Lay's原味薯片\\经典装");

// One condition as a user would enter it; setConditions looks the caption up among the page's
// declared fields to get the field definition, so the caption must match a declared one exactly.
struct TCondition {
    QString Caption;
    QString Operator;
    QString Value;
};
using TConditions = QList<TCondition>;

// Footer and cells as numbers; a footer of a column without decimals is rounded to a whole number.
bool near(const QString& cell, double value) { return qAbs(cell.toDouble() - value) <= 0.5; }

// Dates go to SQL and to the expected statements in this form, e.g. 2024-03-05; condition values
// take the same date with the dashes removed.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

// Each case reaches the pages through the fixture's tabs, sets conditions and dates, taps the
// query button, and checks both the statements the observer recorded and what the grid shows.
class TestReports1 : public QObject {
    Q_OBJECT
    TReportFixture m_fixture;  // the pages and their tab control; the hooks are this test's own
    // Filled by the statement observer installed in initTestCase; query() clears it before each
    // tap, so it only holds what that tap sent.
    QStringList m_sent;
    // Messages the pages report through the error hook; most cases require it to be empty after a
    // query.
    QStringList m_errors;
    // How many text dialogs the modal hook has intercepted; init resets it, and the area-button
    // cases count on it rising by exactly one per answered click.
    int m_texts = 0;
    // The window title of the last text dialog intercepted.
    QString m_textCaption;
    // The text dialog's lines with empty ones dropped, so an empty text gives an empty list.
    QStringList m_textLines;
    // Read once in initTestCase; the cashier and sales-out cases take their date ranges from it,
    // while salesOutPage compares the default dates with Seams::Now instead.
    QDate m_today;  // the database server's day
    // What the user does in the condition editor when it opens; none: it is cancelled.
    std::function<bool(TFmQuery*)> m_editor;
    // The code the user taps in the pick dialog.
    QString m_pick;

    // Opens a module as a new tab and returns its report page as T, or null when the module does
    // not open or the page is of another type.
    template <class T>
    T* open(int module)
    {
        // On failure, no deferred work is drained and the caller's QVERIFY on the result fails.
        if (!OpenModule(module))
            return nullptr;
        // the first opening of the condition editor, and what follows a confirmation
        while (DeferredQueueLength() > 0)
            ProcessDeferredQueue();
        // The page is found under whichever tab is current after opening, so this relies on the
        // new tab being current.
        return qobject_cast<T*>(m_fixture.tabs->currentWidget()->findChild<TMXTJ*>());
    }

    // Sets the globals UserID, UserScope and DeptID; the cases call this before open, so the page
    // opens as this user.
    static void signIn(int user, int scope, int dept)
    {
        UserID = user;
        UserScope = scope;
        DeptID = dept;
    }

    // Conditions on the page's declared fields, joined with "and".
    static bool setConditions(TMXTJ* p, const TConditions& conditions)
    {
        // Rebuilt on each call from the page's declaration; BuildFieldDefines failing makes the
        // whole call fail before any condition is added.
        TQueryFieldDeclaredList fields;
        if (!p->Declaration().BuildFieldDefines(fields))
            return false;
        // Appends to FQueryFieldMsgList without clearing it, so conditions the page already holds
        // stay in front of these.
        for (const TCondition& c : conditions) {
            auto f = std::find_if(fields.begin(), fields.end(),
                                  [&](const TQueryFieldDeclared& d) { return d.Caption == c.Caption; });
            // A caption not among the declared fields makes the call return false, with the
            // earlier conditions of this call already appended.
            if (f == fields.end())
                return false;
            // The connective is always "and"; the other empty strings stay empty here, and the
            // caption and operator are taken as given.
            p->FQueryFieldMsgList.append(new TQueryFieldMsg(c.Caption, f->Define, QString(), c.Operator, QString(),
                                                            QStringLiteral("and"), c.Value));
        }
        return true;
    }

    // Taps "查询" and returns the one report statement sent (the one containing marker).
    QString query(TMXTJ* p, const QString& marker)
    {
        // Both lists are cleared first so the filter below sees only this tap's statements and the
        // caller's error checks see only this tap's errors.
        m_sent.clear();
        m_errors.clear();
        // Everything the click triggers must be sent before click() returns, as the statements are
        // read right after it.
        p->btnMXQuery->click();
        // Other statements, such as dictionary lookups, are dropped by the marker filter.
        QStringList reports;
        for (const QString& s : m_sent)
            if (s.contains(marker))
                reports << s;
        // With zero or several matches the result is e.g. "<2 report statements>", which no
        // expected statement equals, so the caller's comparison fails and shows the count.
        return reports.size() == 1 ? reports[0] : QStringLiteral("<%1 report statements>").arg(reports.size());
    }

    // Every grid column comes from a column definition with a caption, and every definition
    // names a column of the result: no raw column shows, no definition is left without data.
    static void checkColumnsDefined(TMXTJ* p, int view)
    {
        // Both lists are indexed by view; a null entry for the view fails the first check.
        TStringPointerList* cols = p->ListFieldFinally[view];
        TStringPointerList* defs = p->ListFieldDefine[view];
        QVERIFY(cols && defs && defs->Count() > 0);
        // The final column list must map one to one onto the grid's columns.
        QCOMPARE(cols->Count(), p->StringGrid1->ColCount());
        // Starts at 1, so column 0 is checked neither against the definitions nor for a caption.
        for (int c = 1; c < cols->Count(); ++c) {
            QVERIFY2(defs->IndexOf(cols->Get(c)) >= 0, qPrintable(QStringLiteral("no definition: ") + cols->Get(c)));
            QVERIFY(!p->StringGrid1->Cells(c, 0).isEmpty());
        }
        // The reverse direction: every defined field must exist in the view's data set.
        for (int i = 0; i < defs->Count(); ++i)
            QVERIFY2(p->DataSets[view]->FindField(defs->Get(i)) >= 0,
                     qPrintable(QStringLiteral("not in the result: ") + defs->Get(i)));
    }

    // Every dictionary a condition field offers names a statement that runs.
    static void checkConditionDictionaries(TMXTJ* p)
    {
        // A declaration that fails to build fails the case here, before any dictionary is tried.
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        for (const TQueryFieldDeclared& f : fields) {
            // Fields without a dictionary have nothing to check.
            if (f.Define.DictName.isEmpty())
                continue;
            // The dictionary name must resolve to a statement, and that statement must run and
            // return at least one row; an empty result counts as a failure.
            const QString sql = DictionarySQL(f.Define.DictName);
            QVERIFY2(!sql.isEmpty(), qPrintable(f.Define.DictName));
            std::unique_ptr<TQuery> q(CreateQuery());
            q->SQL = sql;
            OpenQuery(q.get());
            QVERIFY2(!q->Eof(), qPrintable(f.Define.DictName));
        }
    }

    // Looks a field up in the view's final column list; the cases treat a result above 0 as found.
    static int column(TMXTJ* p, int view, const char* field)
    {
        return p->ListFieldFinally[view]->IndexOf(QLatin1String(field));
    }

private slots:
    void initTestCase()
    {
        // A failure while setting up the pages ends initialization here, before any hook is
        // installed.
        m_fixture.setUpPages();
        if (QTest::currentTestFailed())
            return;
        // Every modal dialog the pages open goes through this hook, and its return value stands in
        // for the dialog's result.
        Seams::SetModalHook([this](QDialog* d) {
            if (auto* t = qobject_cast<TFmText*>(d)) {
                // A text dialog is recorded for the area-button cases and answered with 6.
                ++m_texts;
                m_textCaption = t->windowTitle();
                m_textLines = t->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return 6;
            }
            // the editor and the pick dialog are forms inside their modal window
            if (auto* s = d->findChild<TFSelectBySql*>()) {
                // The pick dialog answers with 6 when a row's code in column 0 equals m_pick,
                // selecting that row first; with no match it answers 2.
                for (int r = 1; r <= GridLastDataRow(s->GrdSelect); ++r)
                    if (s->GrdSelect->Cells(0, r) == m_pick) {
                        s->GrdSelect->SetSelection({0, r, 1, r});
                        return 6;
                    }
                return 2;
            }
            // The condition editor is answered with 6 only when m_editor is set and returns true;
            // otherwise it gets 2, as with any other dialog.
            if (auto* q = d->findChild<TFmQuery*>())
                return m_editor && m_editor(q) ? 6 : 2;
            return 2;
        });
        // Page errors are collected instead of being shown.
        Seams::SetErrorHook([this](const QString& m) { m_errors << m; });
        // Every statement the pages send is appended to m_sent.
        SetStatementObserver(TestSupport::OnUiThread([this](const QString& s) { m_sent << s; }));
        // A server day that does not parse as ISO fails the initialization.
        m_today = QDate::fromString(ServerDay(), Qt::ISODate);
        QVERIFY(m_today.isValid());
    }

    // The fixture releases the pages and their tab control.
    void cleanupTestCase() { m_fixture.tearDown(); }

    // Runs before every case so each one starts from a fresh page, the area user and no saved
    // conditions.
    void init()
    {
        // Deleting the page widgets removes their tabs, leaving no page from an earlier case.
        while (m_fixture.tabs->count())
            delete m_fixture.tabs->widget(0);
        m_fixture.tabs->hide();  // shown for screenshots only
        // Undoes any signIn an earlier case made.
        signIn(kAreaUser, 1, 11);
        m_errors.clear();
        m_texts = 0;
        // Without an editor callback, each condition editor the pages open is cancelled.
        m_editor = nullptr;
        // The three modules this file opens; their saved condition strings are blanked so an
        // earlier case's conditions do not reappear.
        for (int module : {1, 48, 71})  // no saved conditions from an earlier case
            WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query%1").arg(module), QString());
    }

    // --- recent cashier data ---------------------------------------------------------------

    void cashierPage()
    {
        // Module 48 opens the cashier page; the shop view is selected when it opens.
        auto* p = open<TShopSalesMX>(48);
        QVERIFY(p);
        QCOMPARE(m_fixture.tabs->tabText(m_fixture.tabs->currentIndex()), QStringLiteral("近期收银数据查询"));
        // Four views, one per radio button, in the order of the captions checked below.
        QCOMPARE(p->CurChildTableCount, 4);
        const char* texts[] = {"明细", "按单号汇总", "按大类汇总", "按门店汇总"};
        // Each radio button sits at one of these x positions and y 1 on the title panel.
        const int lefts[] = {600, 660, 760, 860};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(p->RadioButtons[i]);
            QCOMPARE(p->RadioButtons[i]->parentWidget(), p->PanelTitle);
            QCOMPARE(p->RadioButtons[i]->text(), QString::fromUtf8(texts[i]));
            QCOMPARE(p->RadioButtons[i]->pos(), QPoint(lefts[i], 1));
        }
        QVERIFY(p->RadioButtons[3]->isChecked());
        // The current table index follows the checked radio button.
        QCOMPARE(p->GetCurrTableIndex(), 3);

        // The 27 fields line up across the lists; the caption word is filled in.
        TQueryFieldDeclaredList f;
        // Field indices checked below are positions in the declared list, so inserting a field
        // shifts them.
        QVERIFY(p->Declaration().BuildFieldDefines(f));
        QCOMPARE(f.size(), 27);
        QCOMPARE(f[2].Caption, QStringLiteral("供应商编号"));
        QCOMPARE(f[2].Define.DictName, QStringLiteral("ManuListSQL"));
        QCOMPARE(f[5].Define.ValueType, QStringLiteral("S"));
        QCOMPARE(f[13].Caption, QStringLiteral("大区"));
        QCOMPARE(f[13].Define.DictName, QStringLiteral("ShopBigAreaListSQL"));
        // Value type "D": the date cases expect a condition on this field to become a whole-day
        // range.
        QCOMPARE(f[24].Define.FieldName, QStringLiteral("t1.FUpLoadTime"));
        QCOMPARE(f[24].Define.ValueType, QStringLiteral("D"));
        // A condition field can be an expression over two columns, not only a single column.
        QCOMPARE(f[26].Define.FieldName, QStringLiteral("IfNull(t2.FMaxNum, 0) - IfNull(t2.FNum, 0)"));
        // The page has no query type set.
        QVERIFY(p->FQueryType.isEmpty());
        checkConditionDictionaries(p);
    }

    // As a user does it: conditions set in the editor, an area picked from its dictionary,
    // remembered for the next opening of the page.
    void cashierConditionsThroughTheEditor()
    {
        // The editor's clock is replaced with one that advances a thousand units per read, so
        // successive reads always differ.
        qint64 clock = 0;
        m_pick = QStringLiteral("101");
        // Captures the local clock by reference, which is why it is cleared right after open,
        // before this function returns.
        m_editor = [&](TFmQuery* q) {
            q->Clock = [&clock] { return clock += 1000; };
            // Clicks the row with this caption in the field list and returns the last row of the
            // condition grid, taken to be the condition just added, or -1 when the caption is not
            // listed.
            auto tap = [q](const QString& caption) {
                for (int r = 1; r <= GridLastDataRow(q->GridLeft); ++r)
                    if (q->GridLeft->Cells(0, r) == caption) {
                        q->GridLeftCellClick(0, r);
                        return GridLastDataRow(q->GrdCondition);
                    }
                return -1;
            };
            const int area = tap(QStringLiteral("小区"));
            if (area < 1)
                return false;
            // The button in column 4 of the area row opens the pick dialog, which the modal hook
            // answers by selecting code m_pick, here 101.
            q->GrdCondition_BtnOnClick(q->GrdCondition->CellControl(4, area));
            const int name = tap(QStringLiteral("商品名称"));
            if (name < 1)
                return false;
            // The name condition's value goes in column 3.
            q->GrdCondition->SetCells(3, name, QStringLiteral("牛奶"));
            return true;
        };
        auto* p = open<TShopSalesMX>(48);
        QVERIFY(p);
        m_editor = nullptr;
        // Opening the page ran the editor, so its two conditions, the area first, are already on
        // the page.
        QCOMPARE(p->FQueryFieldMsgList.size(), 2);
        QCOMPARE(p->FQueryFieldMsgList[0]->Value, QStringLiteral("101"));
        // Confirming the editor saved the conditions under Query48, which init blanked.
        QVERIFY(!ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("Query48")).isEmpty());

        // The area condition is expected as one "or" per shop whose parent is 101, in FID order;
        // with shops 1001 and 1002 it reads "t1.FStockID=1001 or t1.FStockID=1002".
        const QString shops = QueryString(QStringLiteral(
            "select group_concat(concat('t1.FStockID=', FID) order by FID separator ' or ') from bicstock where FParentID=101"));
        // The area group and the name condition sit in one outer parenthesis joined by "and".
        const QString where = QStringLiteral(" and ((%1) and  t3.FName like  '%牛奶%' ) ").arg(shops);
        const QString sent = query(p, QStringLiteral("ShopRecentSalesM t1"));
        QVERIFY(sent.contains(where));
        QVERIFY(m_errors.isEmpty());

        // The next page of the module starts from the saved conditions.
        delete m_fixture.tabs->widget(0);
        // m_editor is null now, so the editor opened here is cancelled, yet the page still starts
        // from the two saved conditions.
        p = open<TShopSalesMX>(48);
        QCOMPARE(p->FQueryFieldMsgList.size(), 2);
        QVERIFY(query(p, QStringLiteral("ShopRecentSalesM t1")).contains(where));
    }

    // Each view, with no condition, one condition of each value type, an area and a shop user:
    // the statement sent is the view's, filled with the tables, dates and conditions, and the
    // grid holds the rows (and the sales total) a direct count gives.
    void cashierViews_data()
    {
        // Each of the four views is run with every case below, giving 28 rows.
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        // The spacing and parentheses are exact, as the statement is compared as a whole.
        QTest::addColumn<QString>("where");   // what the page must pass as %4:s
        QTest::addColumn<QString>("direct");  // the same rows, tested directly
        // Condition values are relative to the server day, so the demo data must have sales on the
        // days they name.
        const QString yesterday = day(m_today.addDays(-1));
        // Same expansion as in cashierConditionsThroughTheEditor: the shops under area 101 in FID
        // order.
        const QString areaShops = QueryString(QStringLiteral(
            "select group_concat(concat('t1.FStockID=', FID) order by FID separator ' or ') from bicstock where FParentID=101"));
        const struct {
            const char* name;
            int scope;
            // scope 3 signs in as the shop user; caption empty means no condition is set.
            QString caption, op, value, where, direct;
        } cases[] = {
            {"no condition", 0, {}, {}, {}, {}, QStringLiteral("1=1")},
            {"number", 0, QStringLiteral("商品大类"), QStringLiteral("="), QStringLiteral("2"),
             QStringLiteral(" and ( t3.FBigTypeID =  2 ) "), QStringLiteral("t3.FBigTypeID = 2")},
            {"text", 0, QStringLiteral("商品名称"), QStringLiteral("like"), QStringLiteral("牛奶"),
             QStringLiteral(" and ( t3.FName like  '%牛奶%' ) "), QStringLiteral("t3.FName like '%牛奶%'")},
            {"date", 0, QStringLiteral("上传时间"), QStringLiteral("="), QString(yesterday).remove(QLatin1Char('-')),
             QStringLiteral(" and (  (t1.FUpLoadTime >= '%1' and t1.FUpLoadTime <= '%1 23:59:59.999')  ) ")
                 .arg(yesterday),
             QStringLiteral("date(t1.FUpLoadTime) = '%1'").arg(yesterday)},
            {"small area", 0, QStringLiteral("小区"), QStringLiteral("="), QStringLiteral("101"),
             QStringLiteral(" and ((%1)) ").arg(areaShops),
             QStringLiteral("t1.FStockID in (select FID from bicstock where FParentID = 101)")},
            {"quote and backslash", 0, QStringLiteral("商品名称"), QStringLiteral("="), kQuotedName,
             QStringLiteral(" and ( t3.FName =  'Lay\\'s原味薯片\\\\经典装' ) "),
             QStringLiteral("t3.FName like 'Lay_s%'")},
            {"shop user",
             3,
             {},
             {},
             {},
             QStringLiteral(" and t1.FStockID=%1").arg(kShop),
             QStringLiteral("t1.FStockID = %1").arg(kShop)},
        };
        // Row names such as "view 2, date" combine the view index with the case name.
        for (int v = 0; v < 4; ++v)
            for (const auto& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("view %1, %2").arg(v).arg(QLatin1String(c.name))))
                    << v << c.scope << c.caption << c.op << c.value << c.where << c.direct;
    }

    void cashierViews()
    {
        QFETCH(int, view);
        QFETCH(int, scope);
        QFETCH(QString, caption);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, where);
        QFETCH(QString, direct);
        // Only scope 3 changes the user; scope 0 keeps the area user from init.
        if (scope == 3)
            signIn(kShopUser.id, kShopUser.scope, kShopUser.dept);
        auto* p = open<TShopSalesMX>(48);
        QVERIFY(p);
        if (!caption.isEmpty())
            QVERIFY(setConditions(p, {{caption, op, value}}));
        // Three days ending yesterday, by the server's day; the statement is expected to use from
        // at 00:00 and to at 23:59:59.999.
        const QDate from = m_today.addDays(-3), to = m_today.addDays(-1);
        p->dtpMXStartDate->setDate(from);
        p->dtpMXEndDate->setDate(to);
        // Checking the radio button only selects the view; the statement is sent by the tap inside
        // query().
        p->RadioButtons[view]->setChecked(true);

        const QString sent = query(p, QStringLiteral("ShopRecentSalesM t1"));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        const QString start = day(from) + QStringLiteral(" 00:00"), end = day(to) + QStringLiteral(" 23:59:59.999");
        // The expected statement is the view's own template filled with the two recent-sales
        // tables, the start, the end and the where fragment, in that order.
        QCOMPARE(sent, FormatTemplate(*TShopSalesMX::Views[view].Statement,
                                      {QStringLiteral("ShopRecentSalesM"), QStringLiteral("ShopRecentSalesD"), start,
                                       end, where}));

        // Columns 0 to 3 count rows, receipts, big types and shops, matching views 0 to 3; column
        // 4 is the sales total and column 5 the overall margin rate.
        const QStringList counts = TReportFixture::directRow(
            QStringLiteral(
                "select count(*), count(distinct t1.FID), count(distinct t3.FBigTypeID), count(distinct t1.FStockID), "
                "sum(t2.FDReceivable), sum(t2.FDReceivable - ifnull(t2.FInPrice, 0) * t2.FNum) / sum(t2.FDReceivable) "
                "from ShopRecentSalesM t1 join ShopRecentSalesD t2 on t2.FID = t1.FID "
                "join Product t3 on t3.FID = t2.FProdID left join Manufacturer t6 on t6.FID = t3.FManuID "
                "where t1.FCreateTime >= '%1' and t1.FCreateTime <= '%2' and t3.FSpecial = 0 and ifnull(t6.FSpecial, 0) = 0 "
                "and %3")
                .arg(start, end, direct));
        // Picks the count that matches the view: view 1 counts distinct receipts, view 3 distinct
        // shops.
        const int rows = counts[view].toInt();
        QVERIFY2(rows > 0, "the demo data leaves this view empty");
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        // Footer 0 shows the row count.
        QCOMPARE(TReportFixture::footer(p, 0), QString::number(rows));
        QVERIFY2(
            near(TReportFixture::footer(p, column(p, view, "FOutMoney")), counts[4].toDouble()),
            qPrintable(TReportFixture::footer(p, column(p, view, "FOutMoney")) + QStringLiteral(" vs ") + counts[4]));
        // The margin's footer is the margin of all these sales, whatever the view.
        QCOMPARE(TReportFixture::footer(p, column(p, view, "FProfitPercent")),
                 TReportFixture::percent(counts[5].toDouble()));
        checkColumnsDefined(p, view);
        // Only the unconditioned area-user runs do the find; view 2 is left out because the shop
        // query below has no big-type count, and its third value is the margin.
        if (caption.isEmpty() && scope == 0 && view != 2) {
            // The rows a find keeps (one shop's, by its name) total alike.
            p->btnFind->click();
            // The find is typed as a shop name and confirmed with Return, as a user would do it.
            p->EditFind->setText(QStringLiteral("人民路店"));
            emit p->EditFind->returnPressed();
            const QStringList shop = TReportFixture::directRow(
                QStringLiteral(
                    "select count(*), count(distinct t1.FID), sum(t2.FDReceivable - ifnull(t2.FInPrice, 0) * t2.FNum) "
                    "/ sum(t2.FDReceivable) from ShopRecentSalesM t1 join ShopRecentSalesD t2 on t2.FID = t1.FID "
                    "join Product t3 on t3.FID = t2.FProdID left join Manufacturer t6 on t6.FID = t3.FManuID "
                    "where t1.FCreateTime >= '%1' and t1.FCreateTime <= '%2' and t3.FSpecial = 0 and "
                    "ifnull(t6.FSpecial, 0) = 0 and t1.FStockID = %3")
                    .arg(start, end)
                    .arg(kShop));
            // In the shop view the found shop is a single row; in views 0 and 1, the detail rows
            // or receipts of that shop.
            QCOMPARE(p->StringGrid1->DataRowCount(), view == 3 ? 1 : shop[view].toInt());
            // The margin footer follows the rows the find keeps, not the whole result.
            QCOMPARE(TReportFixture::footer(p, column(p, view, "FProfitPercent")),
                     TReportFixture::percent(shop[2].toDouble()));
            p->CloseFind();
        }
        // The big-type view is skipped, as this check reads the FStockID column.
        if (scope == 3 && view != 2) {
            const int shop = column(p, view, "FStockID");
            // Shop cells start with the shop's number, as in "1001.name", so a prefix check is
            // enough.
            for (int r = 1; r <= rows; ++r)
                QVERIFY(p->StringGrid1->Cells(shop, r).startsWith(QString::number(kShop)));
        }
        // Screenshots are taken only for the unconditioned area-user run of each view.
        if (caption.isEmpty() && scope == 0)
            TReportFixture::shot(m_fixture.tabs, QStringLiteral("report48_view%1").arg(view));
    }

    // The shop view: per shop, the sales and receipts of a direct group by, the shop's name
    // from the dictionary, and the totals in the footer.
    void cashierShopViewMatchesGroupBy()
    {
        // No radio button is set: the view checked when the page opens is the shop view.
        auto* p = open<TShopSalesMX>(48);
        const QDate d = m_today.addDays(-1);
        p->dtpMXStartDate->setDate(d);
        p->dtpMXEndDate->setDate(d);
        // The statement is not checked here, only that the query ran without errors.
        query(p, QStringLiteral("ShopRecentSalesM t1"));
        QVERIFY(m_errors.isEmpty());
        std::unique_ptr<TQuery> q(CreateQuery());
        // Groups the same sales by shop in shop order, with the shop cell formed as number, dot
        // and name, so grid rows and result rows line up one to one.
        q->SQL =
            QStringLiteral(
                "select t1.FStockID, concat(t1.FStockID, '.', b.FName), sum(t2.FDReceivable), count(distinct t1.FID), "
                "sum(t2.FNum) from ShopRecentSalesM t1 join ShopRecentSalesD t2 on t2.FID = t1.FID "
                "join Product t3 on t3.FID = t2.FProdID join bicstock b on b.FID = t1.FStockID "
                "left join Manufacturer t6 on t6.FID = t3.FManuID "
                "where date(t1.FCreateTime) = '%1' and t3.FSpecial = 0 and ifnull(t6.FSpecial, 0) = 0 "
                "group by t1.FStockID order by t1.FStockID")
                .arg(day(d));
        OpenQuery(q.get());
        const int shop = column(p, 3, "FStockID"), money = column(p, 3, "FOutMoney"),
                  receipts = column(p, 3, "FOutRecNum");
        // Column 0 is the row number, so every looked-up column must be above it.
        QVERIFY(shop > 0 && money > 0 && receipts > 0);
        double total = 0;
        int r = 1, allReceipts = 0;
        for (; !q->Eof(); q->Next(), ++r) {
            QCOMPARE(p->StringGrid1->Cells(shop, r), q->AsString(1));
            QVERIFY(near(p->StringGrid1->Cells(money, r), q->AsFloat(2)));
            // The cell must hold the exact total and not only one within 0.5.
            QCOMPARE(p->StringGrid1->Cells(money, r).toDouble(), q->AsFloat(2));
            QCOMPARE(p->StringGrid1->Cells(receipts, r), q->AsString(3));
            total += q->AsFloat(2);
            allReceipts += int(q->AsLargeInt(3));
        }
        // r ends one past the last compared row, so r - 1 is the number of shops the group by
        // returned.
        QCOMPARE(p->StringGrid1->DataRowCount(), r - 1);
        // Footers are rounded by column, hence a near match for money and an exact one for
        // receipts.
        QVERIFY(near(TReportFixture::footer(p, money), total));
        QCOMPARE(TReportFixture::footer(p, receipts), QString::number(allReceipts));
    }

    // A view's dictionary is registered at its first query only; choosing another view
    // changes nothing until the next query.
    void cashierViewsKeepTheirDictionaries()
    {
        auto* p = open<TShopSalesMX>(48);
        const QDate d = m_today.addDays(-1);
        p->dtpMXStartDate->setDate(d);
        p->dtpMXEndDate->setDate(d);
        // The second round repeats every view, so a registration made again at each query would
        // show as a second entry below.
        for (int round = 0; round < 2; ++round)
            for (int v : {3, 2, 0, 1}) {
                p->RadioButtons[v]->setChecked(true);
                query(p, QStringLiteral("ShopRecentSalesM t1"));
                QVERIFY(m_errors.isEmpty());
            }
        // The detail and receipt views register no dictionary.
        QCOMPARE(p->ListDict[0]->Count(), 0);
        QCOMPARE(p->ListDict[1]->Count(), 0);
        QCOMPARE(p->ListDict[2]->Count(), 1);
        QCOMPARE(p->ListDict[2]->Get(0), QStringLiteral("FRootKindID"));
        QCOMPARE(p->ListDict[3]->Count(), 1);
        QCOMPARE(p->ListDict[3]->Get(0), QStringLiteral("FStockID"));

        // The header cell is taken before switching, to show that switching alone does not rebuild
        // the grid.
        const QString shown = p->StringGrid1->Cells(1, 0);
        m_sent.clear();
        p->RadioButtons[2]->setChecked(true);
        QCOMPARE(p->StringGrid1->Cells(1, 0), shown);
        // Choosing a view sends nothing; its data comes with the next query.
        QVERIFY(m_sent.isEmpty());
        query(p, QStringLiteral("ShopRecentSalesM t1"));
        // Big types by name, with their number first.
        TDataSet* rows = p->DataSets[2];
        // The first data set row matches grid row 1, and its field 0 is read as the big-type
        // number.
        rows->First();
        // The cell shows the number, a dot and the name, as the kind table gives them.
        QCOMPARE(p->StringGrid1->Cells(column(p, 2, "FRootKindID"), 1),
                 QueryString(QStringLiteral("select concat(FID, '.', FName) from ProdKind where FID = %1")
                                 .arg(rows->Fields(0).AsInteger())));
    }

    // --- product sales-out summary ----------------------------------------------------------

    void salesOutPage()
    {
        // Module 71 opens the product sales-out summary.
        auto* p = open<TShopProdOutTJ>(71);
        QVERIFY(p);
        // The default range is yesterday by Seams::Now, not by the server's day.
        const QDate yesterday = Seams::Now().date().addDays(-1);
        QCOMPARE(p->dtpMXStartDate->date(), yesterday);
        QCOMPARE(p->dtpMXEndDate->date(), yesterday);
        // One view only.
        QCOMPARE(p->CurChildTableCount, 1);
        TQueryFieldDeclaredList f;
        QVERIFY(p->Declaration().BuildFieldDefines(f));
        QCOMPARE(f.size(), 20);
        QCOMPARE(f[2].Caption, QStringLiteral("供应商编号"));
        QCOMPARE(f[8].Caption, QStringLiteral("商品建立日期"));
        QCOMPARE(f[8].Define.ValueType, QStringLiteral("D"));
        // The TypeIDs checked from here on decide which call argument a condition on that field
        // lands in.
        QCOMPARE(f[16].Define.TypeID, QStringLiteral("Sum"));
        QCOMPARE(f[17].Define.TypeID, QStringLiteral("TypeFilter_ScheduleNumber"));
        QCOMPARE(f[17].Define.DictName, QStringLiteral("ScheduleNumberListSQL"));
        QCOMPARE(f[18].Define.TypeID, QStringLiteral("SumStock"));
        QCOMPARE(f[19].Define.FieldName, QStringLiteral("t4.FNum"));
        QCOMPARE(f[19].Define.TypeID, QStringLiteral("SumStock"));
        // A field without a TypeID goes to the product arguments, as the data rows show.
        QVERIFY(f[0].Define.TypeID.isEmpty());
        checkConditionDictionaries(p);
    }

    // Each condition reaches the arguments its type and field name it for; every argument is
    // escaped once more for the call; the rows are those a direct count gives.
    void salesOutArguments_data()
    {
        QTest::addColumn<int>("scope");
        // Each entry is "caption|operator|value", split on '|' in salesOutArguments.
        QTest::addColumn<QStringList>("conditions");  // caption|operator|value
        QTest::addColumn<QStringList>("expected");    // arguments %4:s, %5:s, %6:s, %8:s, %9:s
        // The "%1" kept by sold.arg below is replaced with the day in salesOutArguments, and the
        // second argument becomes the condition.
        QTest::addColumn<QString>("direct");          // the products listed, counted directly; empty: not counted
        // Sales-out rows of type 6 for one whole day; %2 takes the case's condition.
        const QString sold = QStringLiteral(
            "select count(distinct t1.FProdID) from StockProdKindOut t1 join Product t3 on t3.FID = t1.FProdID "
            "where t1.FOutTypeID = 6 and t1.FDate >= '%1 00:00' and t1.FDate <= '%1 23:59:59.999' and %2");
        // The same fragment appears in several arguments, as the name condition reaches more than
        // one.
        const QString name = QStringLiteral(" and ( t3.FName like  '%牛奶%' ) ");
        const QString shop = QStringLiteral(" and ( t1.FStockID =  1001 ) ");
        const QString yesterday = day(m_today.addDays(-1));
        // a schedule and a product with sales yesterday, and a creation day that splits the products
        const QString schedule = QueryString(
            QStringLiteral(
                "select m.FScheduleNumber from adjustpricem m join adjustpriced d on d.FID = m.FID "
                "join StockProdKindOut o on o.FProdID = d.FProdID and o.FOutTypeID = 6 and date(o.FDate) = '%1' "
                "where m.FScheduleNumber > 0 and m.FCreatetime > now() - interval 1 year group by m.FScheduleNumber "
                "order by count(*) desc limit 1")
                .arg(yesterday));
        // The smallest product number sold yesterday, so the product-number case has at least one
        // row.
        const QString product = QueryString(
            QStringLiteral("select min(FProdID) from StockProdKindOut where FOutTypeID = 6 and date(FDate) = '%1'")
                .arg(yesterday));
        // A creation day 400 days back, meant to split the products.
        const QDate created = m_today.addDays(-400);
        // The five expected strings are call arguments 4, 5, 6, 8 and 9; argument 7 is always
        // empty.
        QTest::newRow("no condition") << 0 << QStringList() << QStringList{"", "", "", "", ""}
                                      << sold.arg(QStringLiteral("%1"), QStringLiteral("1=1"));
        // The shop user's restriction goes only into argument 4, without parentheses.
        QTest::newRow("shop user") << 3 << QStringList() << QStringList{" and t1.FStockID=1001", "", "", "", ""}
                                   << sold.arg(QStringLiteral("%1"), QStringLiteral("t1.FStockID = 1001"));
        QTest::newRow("product name") << 0 << QStringList{"商品名称|like|牛奶"} << QStringList{name, "", name, "", ""}
                                      << sold.arg(QStringLiteral("%1"), QStringLiteral("t3.FName like '%牛奶%'"));
        const QString byNumber = QStringLiteral(" and ( t1.FProdID =  %1 ) ").arg(product);
        QTest::newRow("product number") << 0 << QStringList{QStringLiteral("商品编码|=|") + product}
                                        << QStringList{byNumber, "", byNumber, "", ""}
                                        << sold.arg(QStringLiteral("%1"), QStringLiteral("t1.FProdID = ") + product);
        const QString byDate =
            QStringLiteral(" and (  t3.FCreateTime >= '%1'  ) ").arg(created.toString(QStringLiteral("yyyyMMdd")));
        QTest::newRow("product date")
            << 0 << QStringList{QStringLiteral("商品建立日期|>=|") + created.toString(QStringLiteral("yyyyMMdd"))}
            << QStringList{byDate, "", byDate, "", ""}
            << sold.arg(QStringLiteral("%1"), QStringLiteral("t3.FCreateTime >= '%1'").arg(day(created)));
        // A shop condition goes to arguments 4 and 8 but not 6.
        QTest::newRow("shop") << 0 << QStringList{"销售门店|=|1001"} << QStringList{shop, "", "", shop, ""}
                              << sold.arg(QStringLiteral("%1"), QStringLiteral("t1.FStockID = 1001"));
        // the first condition of a fragment that is not the list's first starts with two blanks
        QTest::newRow("product and shop")
            << 0 << QStringList{"商品大类|=|2", "销售门店|=|1001"}
            << QStringList{" and ( t3.FBigTypeID =  2  and  t1.FStockID =  1001 ) ", "", " and ( t3.FBigTypeID =  2 ) ",
                           " and (   t1.FStockID =  1001 ) ", ""}
            << sold.arg(QStringLiteral("%1"), QStringLiteral("t3.FBigTypeID = 2 and t1.FStockID = 1001"));
        // A schedule number reaches only argument 9, with no leading "and".
        QTest::newRow("schedule number")
            << 0 << QStringList{QStringLiteral("档期编号|=|%1").arg(schedule)}
            << QStringList{"", "", "", "", QStringLiteral("( FScheduleNumber =  %1 )").arg(schedule)}
            << sold.arg(QStringLiteral("%1"),
                        QStringLiteral(
                            "t1.FProdID in (select d.FProdID from adjustpriced d join adjustpricem m on m.FID = d.FID "
                            "where m.FScheduleNumber = %1 and m.FCreatetime > now() - interval 1 year)")
                            .arg(schedule));
        // A margin condition reaches only argument 5; the direct count applies it after grouping
        // sales by product.
        QTest::newRow("margin")
            << 0 << QStringList{"利润额|>|20"} << QStringList{"", " and ( FMargin >  20 ) ", "", "", ""}
            << QStringLiteral(
                   "select count(*) from (select FProdID from StockProdKindOut where FOutTypeID = 6 "
                   "and FDate >= '%1 00:00' and FDate <= '%1 23:59:59.999' group by FProdID "
                   "having sum(FOutMoney) - sum(FInMoney) > 20) x");
        // Stock conditions join the name in argument 6 only, with no prefix, which is why argument
        // 4 holds the name alone.
        QTest::newRow("stock after products")
            << 0 << QStringList{"商品名称|like|牛奶", "门店库存|>=|0", "仓库库存|>=|0"}
            << QStringList{name, "", name + QStringLiteral(" and (   FShopNum >=  0  and  t4.FNum >=  0 ) "), "", ""}
            << sold.arg(QStringLiteral("%1"), QStringLiteral("t3.FName like '%牛奶%'"));
        // Quote and backslash are escaped in the fragment; the direct count matches the name with
        // a like pattern where "_" stands for the quote.
        QTest::newRow("quote and backslash")
            << 0 << QStringList{QStringLiteral("商品名称|=|") + kQuotedName}
            << QStringList{" and ( t3.FName =  'Lay\\'s原味薯片\\\\经典装' ) ", "",
                           " and ( t3.FName =  'Lay\\'s原味薯片\\\\经典装' ) ", "", ""}
            << sold.arg(QStringLiteral("%1"), QStringLiteral("t3.FName like 'Lay_s%'"));
    }

    void salesOutArguments()
    {
        QFETCH(int, scope);
        QFETCH(QStringList, conditions);
        QFETCH(QStringList, expected);
        QFETCH(QString, direct);
        // Scope 3 signs in as the shop user before opening, as in cashierViews.
        if (scope == 3)
            signIn(kShopUser.id, kShopUser.scope, kShopUser.dept);
        auto* p = open<TShopProdOutTJ>(71);
        QVERIFY(p);
        TConditions list;
        for (const QString& c : conditions) {
            const QStringList f = c.split(QLatin1Char('|'));
            // Split entries always have three parts in these rows, so f[2] exists.
            list.append({f[0], f[1], f[2]});
        }
        QVERIFY(setConditions(p, list));
        const QDate d = m_today.addDays(-1);
        p->dtpMXStartDate->setDate(d);
        p->dtpMXEndDate->setDate(d);

        // The call arguments in order: table, start, end, the type filter, the five expected
        // strings at positions 4, 5, 6, 8 and 9, and an empty position 7.
        const QStringList args{QStringLiteral("StockProdKindOut"),
                               day(d) + QStringLiteral(" 00:00"),
                               day(d) + QStringLiteral(" 23:59:59.999"),
                               QStringLiteral(" and FOutTypeID=6 "),
                               expected[0],
                               expected[1],
                               expected[2],
                               QString(),
                               expected[3],
                               expected[4]};
        // CallArguments is compared before the tap, so it reflects the conditions and dates set
        // above.
        QCOMPARE(p->CallArguments(), args);
        QVariantList escaped;
        // Each argument is escaped again before being put into the call, as it travels as a string
        // literal.
        for (const QString& a : args)
            escaped << EscapeSQLString(a);
        const QString sent = query(p, QStringLiteral("call ShopProdOutTJ("));
        QCOMPARE(sent, FormatTemplate(TShopProdOutTJ::CallSQL, escaped));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        // After the second escape, each quote and backslash of the name carries twice the
        // backslashes of the fragment.
        if (conditions.join(QString()).contains(kQuotedName))
            QVERIFY(sent.contains(QStringLiteral("\\'Lay\\\\\\'s原味薯片\\\\\\\\经典装\\'")));

        const int rows = p->StringGrid1->DataRowCount();
        // -1 when the direct count returns nothing, which fails the check below.
        const int n = QueryInteger(direct.arg(day(d)), -1);
        QVERIFY2(n > 0, "the demo data leaves this case empty");
        QCOMPARE(rows, n);
        checkColumnsDefined(p, 0);
        // The first column counts the rows, whatever the procedure put there.
        const int no = column(p, 0, "FRowNo");
        QCOMPARE(no, 1);
        for (int r = 1; r <= rows; ++r)
            QCOMPARE(p->StringGrid1->Cells(no, r), QString::number(r));
        QCOMPARE(TReportFixture::footer(p, 0), QString::number(rows));
        // Only checked without conditions, where the direct rate takes the same rows as the page:
        // all sales of the day, or the shop user's shop.
        if (conditions.isEmpty()) {
            // The margin's footer: all margin over all sales of the listed products (the rows'
            // margins are rounded to cents, hence the last digit's leeway).
            const double rate =
                QueryString(QStringLiteral("select sum(t1.FOutMoney - t1.FInMoney) / sum(t1.FOutMoney) from "
                                           "StockProdKindOut t1 where t1.FOutTypeID = 6 and t1.FDate >= '%1 00:00' "
                                           "and t1.FDate <= '%1 23:59:59.999' %2")
                                .arg(day(d), scope == 3 ? QStringLiteral("and t1.FStockID = 1001") : QString()))
                    .toDouble();
            const QString shown = TReportFixture::footer(p, column(p, 0, "FMarginRate"));
            // The footer is a percentage; 0.011 points of leeway absorbs rounding the rows to
            // cents.
            QVERIFY2(shown.endsWith(QLatin1Char('%')) && qAbs(shown.chopped(1).toDouble() - rate * 100) < 0.011,
                     qPrintable(shown + QStringLiteral(" vs ") + TReportFixture::percent(rate)));
        }
        // One screenshot, for the unconditioned area-user run.
        if (conditions.isEmpty() && scope == 0)
            TReportFixture::shot(m_fixture.tabs, QStringLiteral("report71"));
    }

    // The numbered copy is made anew at every query, from the rows of that query.
    void salesOutCopyFollowsTheQuery()
    {
        // The first query is unconditioned and gives the full row count.
        auto* p = open<TShopProdOutTJ>(71);
        query(p, QStringLiteral("call ShopProdOutTJ("));
        const int all = p->StringGrid1->DataRowCount();
        TMemTable* copy = p->FDMemTables[0];
        // The page's data set for view 0 is this memory table.
        QVERIFY(copy && p->DataSets[0] == copy);
        QVERIFY(setConditions(p, {{QStringLiteral("销售门店"), QStringLiteral("="), QString::number(kShop)}}));
        query(p, QStringLiteral("call ShopProdOutTJ("));
        // The same table object is reused by the second query, not replaced.
        QCOMPARE(p->FDMemTables[0], copy);
        QCOMPARE(copy->RecordCount(), p->StringGrid1->DataRowCount());
        // The shop condition must narrow the rows, or this case proves nothing.
        QVERIFY(copy->RecordCount() < all);
        // The numbered copy's last row carries the count as its number: rows are numbered 1 to n.
        QCOMPARE(copy->ValueAt(copy->RecordCount() - 1, 0).toInt(), copy->RecordCount());
    }

    // --- product information --------------------------------------------------------------

    void productPage()
    {
        // kHeadOffice is signed in here, while productQuery uses kOtherShopUser.
        signIn(kHeadOffice.id, kHeadOffice.scope, kHeadOffice.dept);
        auto* p = open<TProduct>(1);
        QVERIFY(p);
        // The head office may add, modify and delete products elsewhere; never on this page,
        // which shows no button that would do nothing.
        QVERIFY(!p->btnMXQuery->isHidden());
        QVERIFY(p->btnDel->isHidden());
        QVERIFY(p->btnAdd->isHidden());
        QVERIFY(p->btnModify->isHidden());
        // Entries 1 and 3 of FFunArry are off and entry 0 is on.
        QVERIFY(!p->FFunArry[1] && !p->FFunArry[3] && p->FFunArry[0]);
        // The page has no date range, so its date labels and edits stay hidden.
        for (QWidget* w : {static_cast<QWidget*>(p->lblMXStartDate), static_cast<QWidget*>(p->lblMXEndDate),
                           static_cast<QWidget*>(p->dtpMXStartDate), static_cast<QWidget*>(p->dtpMXEndDate)})
            QVERIFY(w->isHidden());
        QVERIFY(p->btnArea && !p->btnArea->isHidden());
        QCOMPARE(p->btnArea->text(), QStringLiteral("查区域性"));
        // The area button sits at x 50, y 1 on the title panel, two pixels shorter than the panel.
        QCOMPARE(p->btnArea->geometry().topLeft(), QPoint(50, 1));
        QCOMPARE(p->btnArea->height(), p->PanelTitle->height() - 2);

        TQueryFieldDeclaredList f;
        QVERIFY(p->Declaration().BuildFieldDefines(f));
        // 29 fields; the indices below shift if one is inserted.
        QCOMPARE(f.size(), 29);
        QCOMPARE(f[3].Caption, QStringLiteral("商品规格"));
        QCOMPARE(f[6].Caption, QStringLiteral("主供应商编号"));
        QCOMPARE(f[7].Caption, QStringLiteral("生产厂商编号"));
        QCOMPARE(f[13].Caption, QStringLiteral("支付条件"));
        QCOMPARE(f[27].Caption, QStringLiteral("公共促销信息"));
        QCOMPARE(f[28].Caption, QStringLiteral("系列名称"));
        QCOMPARE(f[28].Define.ValueType, QStringLiteral("S"));
        // Any field starting with "ps." fails, since the product statement has no such alias.
        for (const TQueryFieldDeclared& d : f)
            QVERIFY2(!d.Define.FieldName.startsWith(QLatin1String("ps.")), "a field on an alias the statement lacks");
        checkConditionDictionaries(p);
    }

    void productQuery_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("direct");
        // The creation day of product 7 gives the date case a day with at least one product.
        const QString created =
            QueryString(QStringLiteral("select date_format(FCreateTime, '%Y-%m-%d') from Product where FID = 7"));
        // Each row gives scope, caption, operator, value, the expected where fragment and a direct
        // condition.
        QTest::newRow("no condition") << 0 << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "1=1";
        QTest::newRow("number") << 0 << "商品大类"
                                << "="
                                << "2"
                                << " and ( t1.FBigTypeID =  2 ) "
                                << "FBigTypeID = 2";
        QTest::newRow("text") << 0 << "商品名称"
                              << "like"
                              << "面"
                              << " and ( t1.FName like  '%面%' ) "
                              << "FName like '%面%'";
        QTest::newRow("date") << 0 << "建档时间"
                              << "=" << QString(created).remove(QLatin1Char('-'))
                              << QStringLiteral(
                                     " and (  (t1.FCreateTime >= '%1' and t1.FCreateTime <= '%1 23:59:59.999')  ) ")
                                     .arg(created)
                              << QStringLiteral("date(FCreateTime) = '%1'").arg(created);
        QTest::newRow("quote and backslash")
            << 0 << "商品名称"
            << "=" << kQuotedName << " and ( t1.FName =  'Lay\\'s原味薯片\\\\经典装' ) "
            << "FName like 'Lay_s%'";
        // Shop user 8007 still gets the unfiltered statement and every product.
        QTest::newRow("shop user sees every product") << 3 << ""
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "1=1";
    }

    void productQuery()
    {
        QFETCH(int, scope);
        QFETCH(QString, caption);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, where);
        QFETCH(QString, direct);
        // Scope 3 signs in as the user of shop 1002 with scope 3 and department 1002.
        if (scope == 3)
            signIn(kOtherShopUser, 3, 1002);
        auto* p = open<TProduct>(1);
        QVERIFY(p);
        if (!caption.isEmpty())
            QVERIFY(setConditions(p, {{caption, op, value}}));
        const QString sent = query(p, QStringLiteral("FROM Product t1"));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        // The product statement takes two arguments: the table name and the where fragment.
        QCOMPARE(sent, FormatTemplate(TProduct::ProductSQL, {QStringLiteral("Product"), where}));
        const int rows =
            QueryInteger(QStringLiteral("select count(*) from Product where FSpecial = 0 and %1").arg(direct), -1);
        QVERIFY(rows > 0);
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        QCOMPARE(TReportFixture::footer(p, 0), QString::number(rows));
        checkColumnsDefined(p, 0);
        // The screenshot is taken for the big-type run only.
        if (caption == QStringLiteral("商品大类"))
            TReportFixture::shot(m_fixture.tabs, QStringLiteral("report1"));
    }

    // The column dictionaries are registered once; codes show with or without their number.
    void productDictionaries()
    {
        auto* p = open<TProduct>(1);
        // The condition on product 7 makes the result one row.
        QVERIFY(setConditions(p, {{QStringLiteral("商品编号"), QStringLiteral("="), QStringLiteral("7")}}));
        query(p, QStringLiteral("FROM Product t1"));
        // 17 dictionaries are registered at the first query and none are added by the second.
        QCOMPARE(p->ListDict[0]->Count(), 17);
        query(p, QStringLiteral("FROM Product t1"));
        QCOMPARE(p->ListDict[0]->Count(), 17);
        QCOMPARE(p->StringGrid1->DataRowCount(), 1);
        const QString manu = QueryString(QStringLiteral(
            "select concat(m.FID, '.', m.FName) from Product p join Manufacturer m on m.FID = p.FManuID where p.FID = 7"));
        const QString unit = QueryString(QStringLiteral(
            "select s.FValue from Product p join systype s on s.FTypeName = 'ProdUnit' and s.FItemID = p.FUnit where p.FID = 7"));
        QVERIFY(!manu.isEmpty() && !unit.isEmpty());
        QCOMPARE(p->StringGrid1->Cells(column(p, 0, "FManuID"), 1), manu);
        QCOMPARE(p->StringGrid1->Cells(column(p, 0, "FUnit"), 1), unit);
    }

    // "查区域性" answers for the product of the selected row: its shops in shop order, whether
    // each carries it, the product's name in the caption.
    void productShopsOfTheSelectedRow()
    {
        auto* p = open<TProduct>(1);
        // Before any query the button does nothing: no text dialog.
        p->btnArea->click();  // before any query
        QCOMPARE(m_texts, 0);
        QVERIFY(setConditions(p, {{QStringLiteral("商品大类"), QStringLiteral("="), QStringLiteral("2")}}));
        query(p, QStringLiteral("FROM Product t1"));
        QVERIFY(p->StringGrid1->DataRowCount() > 2);
        m_sent.clear();
        // With several rows and none selected, the page asks for a selection through the toast and
        // sends nothing.
        p->btnArea->click();  // nothing selected yet: asked for, nothing sent
        QCOMPARE(m_texts, 0);
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(m_fixture.toast->Text(), QStringLiteral("请先选择一个商品。"));
        QVERIFY(!m_fixture.toast->isHidden());

        // Row 2 is not the last row, which the check on the ids below makes sure, so a page using
        // the last row instead would fail.
        const int row = 2;
        p->StringGrid1->SetSelection({1, row, 1, row});
        QCOMPARE(GridSelectedDataRow(p->StringGrid1), row);
        const QString id = p->StringGrid1->Cells(column(p, 0, "FID"), row);
        const QString name = p->StringGrid1->Cells(column(p, 0, "FName"), row);
        QVERIFY(id != p->StringGrid1->Cells(column(p, 0, "FID"), p->StringGrid1->DataRowCount()));
        p->btnArea->click();
        QCOMPARE(m_texts, 1);
        QCOMPARE(m_textCaption, name + QStringLiteral(" 区域性"));
        // Exactly one shops statement is sent, filled with the selected product's number.
        QCOMPARE(m_sent.filter(QStringLiteral("from prodshop a")),
                 QStringList{FormatTemplate(TProduct::ShopsSQL, {id.toInt()})});
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral(
                     "select a.FStockID, b.FName, a.FOperat from prodshop a join bicstock b on b.FID = a.FStockID "
                     "where a.FProdID = %1 order by a.FStockID")
                     .arg(id);
        OpenQuery(q.get());
        QStringList expected;
        // Each line is "number.name" and then 是 when FOperat is 1 and 否 otherwise, in shop order.
        for (; !q->Eof(); q->Next())
            expected << QStringLiteral("%1.%2 %3")
                            .arg(q->AsString(0), q->AsString(1),
                                 q->AsLargeInt(2) == 1 ? QStringLiteral("是") : QStringLiteral("否"));
        // At least two shops are needed for the order to be checked.
        QVERIFY(expected.size() > 1);
        QCOMPARE(m_textLines, expected);
        TReportFixture::shot(m_fixture.tabs, QStringLiteral("report1_selected"));

        // A result of one product answers for it without a selection.
        p->FQueryFieldMsgList.append(
            TReportFixture::condition(QStringLiteral("商品编号"), QStringLiteral("t1.FID"), QStringLiteral("="), id));
        query(p, QStringLiteral("FROM Product t1"));
        QCOMPARE(p->StringGrid1->DataRowCount(), 1);
        // The selection is cleared so the button has to answer from the single row.
        p->StringGrid1->View()->selectionModel()->clear();
        QCOMPARE(GridSelectedDataRow(p->StringGrid1), -1);
        p->btnArea->click();
        QCOMPARE(m_texts, 2);
        QCOMPARE(m_textCaption, name + QStringLiteral(" 区域性"));
    }

    // A product no shop has (yet) gives an empty text; a shop missing from the shop table shows
    // its number and an empty name. Rolled back afterwards.
    void productShopsWithoutShops()
    {
        // Everything changed below is undone when the transaction leaves scope at the end of the
        // case.
        const TRolledBackTransaction transaction;
        // Products 7 and 8 lose all their shops; product 8 then gets shop 99999, which has no row
        // in the shop table.
        ExecSQL(QStringLiteral("delete from prodshop where FProdID in (7, 8)"));
        ExecSQL(QStringLiteral("insert into prodshop (FStockID, FProdID, FOperat) values (99999, 8, 0)"));
        auto* p = open<TProduct>(1);
        // Two conditions on the same field, joined with "and", give products 7 and 8.
        QVERIFY(setConditions(p, {{QStringLiteral("商品编号"), QStringLiteral("<"), QStringLiteral("9")},
                                  {QStringLiteral("商品编号"), QStringLiteral(">"), QStringLiteral("6")}}));
        query(p, QStringLiteral("FROM Product t1"));
        QCOMPARE(p->StringGrid1->DataRowCount(), 2);
        const QString name7 = QueryString(QStringLiteral("select FName from Product where FID = 7"));
        // Row 1 is taken to be product 7, as the caption check below shows.
        p->StringGrid1->SetSelection({1, 1, 1, 1});
        p->btnArea->click();
        QCOMPARE(m_texts, 1);
        QCOMPARE(m_textCaption, name7 + QStringLiteral(" 区域性"));
        // No shops gives a text dialog with no lines, not a toast.
        QVERIFY(m_textLines.isEmpty());
        p->StringGrid1->SetSelection({1, 2, 1, 2});
        p->btnArea->click();
        QCOMPARE(m_texts, 2);
        // The missing shop keeps its number, with an empty name after the dot.
        QCOMPARE(m_textLines, QStringList{QStringLiteral("99999. 否")});
    }
};

// Creates the application and runs every private slot in order, with init before each case.
QTEST_MAIN(TestReports1)
#include "tst_reports1.moc"
