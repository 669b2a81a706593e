// Drill-down on the summary views of modules 48, 71 and 180, offscreen against the demo
// database: the detail statement that reaches the server against the one the condition editor
// gives for the same key added by hand, the detail rows against a direct query, the way back to
// the summary as it was left, and the saved conditions untouched.
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoodsTJ.h"
#include "ShopProdOutTJ.h"
#include "ShopSalesMX.h"
#include "UExport.h"
#include "UQuery.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>

namespace {

// Each drill-down test opens a report page through the fixture, sets its conditions and dates, and
// queries one summary view. The drill tests then leave the grid sorted, filtered, scrolled and
// with a row picked, drill into that row and check the one detail statement, its row count and its
// footer total against a direct query built from the key. Going back must restore that grid state
// without sending a statement, and adding the same key in the condition editor must yield the same
// statement text. Two further tests check that querying while drilled returns to the summary, and
// that sampled summary rows equal the sums of their detail rows. init clears the saved conditions
// of all three modules before every test row, so no row inherits conditions from another.
struct TUserCondition {
    QString Caption;
    QString Operator;
    QString Value;
    QString Logic;
};
using TUserConditions = QList<TUserCondition>;

// The ISO day text the direct queries compare against; callers append the time of day themselves.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Cell texts are rounded for display, so a difference just over half a cent is allowed: 0.005 off
// passes, 0.015 off fails.
bool near(const QString& cell, double value) { return qAbs(cell.toDouble() - value) < 0.006; }

}  // namespace

// Registered so a data row can carry a whole condition list as one column for QFETCH.
Q_DECLARE_METATYPE(TUserConditions)

class TestDrillDown : public QObject {
    Q_OBJECT
    TReportFixture f;
    // Set once in initTestCase from the server's day; every date range in the tests is counted
    // from it so it matches what the server holds.
    QDate m_today;

    // Conditions on the page's declared fields, as the editor keeps them, saved as its
    // confirmation saves them.
    static void setConditions(TMXTJ* p, const TUserConditions& conditions)
    {
        // The declared fields supply each condition's definition; a condition is only usable if
        // its caption matches one of them.
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        for (const TUserCondition& c : conditions) {
            auto d = std::find_if(fields.begin(), fields.end(),
                                  [&](const TQueryFieldDeclared& x) { return x.Caption == c.Caption; });
            // A QVERIFY here returns only from this helper, which is why the caller checks
            // QTest::currentTestFailed() afterwards.
            QVERIFY(d != fields.end());
            p->FQueryFieldMsgList.append(
                new TQueryFieldMsg(c.Caption, d->Define, QString(), c.Operator, QString(), c.Logic, c.Value));
        }
        // Written once after all conditions are appended, so the saved setting holds the whole
        // list; an empty list is written too.
        TQueryConditions::WriteQuerySetting(p->FModuleID, p->FQueryFieldMsgList);
    }

    static QString saved(int module)
    {
        // Reads a module's saved conditions back, so a test can prove drilling and going back
        // never change them.
        return ReadIniString(QStringLiteral("lumo_cy"), TQueryConditions::QuerySettingKey(module));
    }

    // The key condition added by hand in the editor: the field tapped on the left, its value
    // typed, joined with "而且"; conditions joined by "或者" put in brackets first.
    void addKeyInEditor(TMXTJ* p, const QString& caption, const QString& key)
    {
        // The editor's clock is replaced so each call returns a second later than the one before:
        // 1000, 2000, and so on.
        qint64 clock = 0;
        bool added = false;
        // Runs for each dialog the label click opens; anything without a TFmQuery inside is
        // answered with 2, as is a tap that did not add exactly one row.
        Seams::SetModalHook([&](QDialog* d) {
            auto* q = d->findChild<TFmQuery*>();
            if (!q)
                return 2;
            q->Clock = [&clock] { return clock += 1000; };
            TStringGrid* g = q->GrdCondition;
            // Row 0 is the header; rows 1 to last hold conditions. Only rows before the last are
            // checked for "或者", because the last row's logic column joins it to nothing yet.
            const int last = GridLastDataRow(g);
            bool anyOr = false;
            for (int r = 1; r < last; ++r)
                anyOr = anyOr || g->Cells(6, r) == QStringLiteral("或者");
            // Example: rows 1 and 2 joined by "或者" get "(" at the front of row 1's column 0 and
            // ")" at the end of row 2's column 5, so the new key applies to the whole group.
            if (anyOr) {
                g->SetCells(0, 1, QStringLiteral("(") + g->Cells(0, 1));
                g->SetCells(5, last, g->Cells(5, last) + QStringLiteral(")"));
            }
            // With no condition yet (last is 0) there is nothing to join, so no logic is set.
            if (last >= 1)
                g->SetCells(6, last, QStringLiteral("而且"));
            // Tapping the caption on the left appends a row; finding it twice or not at all leaves
            // a count other than last + 1.
            for (int r = 1; r <= GridLastDataRow(q->GridLeft); ++r)
                if (q->GridLeft->Cells(0, r) == caption)
                    q->GridLeftCellClick(0, r);
            if (GridLastDataRow(g) != last + 1)
                return 2;
            // The key is typed into the value column of the new row; the hook returns 6 only after
            // that.
            g->SetCells(3, last + 1, key);
            added = true;
            return 6;
        });
        // The click opens the editor modally; answerDialogs lets the hook fill it, and the
        // deferred queue is drained so the confirmation's effects are in place before the caller
        // compares.
        p->LabelQueryCondition_Click(nullptr);
        f.answerDialogs();
        QVERIFY(added);
        ProcessDeferredQueue();
    }

    void drill(TMXTJ* p, int row, bool byMenu)
    {
        TStringGrid* g = p->StringGrid1;
        // Column 1 of the chosen grid row is the cell tapped or given the menu.
        const QModelIndex i = g->IndexOf(1, row);
        QVERIFY(i.isValid());
        if (!byMenu) {
            // A double tap as the window system sends it: press, release, double click, release.
            const QPoint at = g->View()->visualRect(i).center();
            QTest::mouseClick(g->View()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(g->View()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(g->View()->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        // Made current first so the menu's action applies to this row.
        g->View()->setCurrentIndex(i);
        g->ShowCellMenu(g->View()->viewport()->mapToGlobal(g->View()->visualRect(i).center()));
        auto* menu = g->findChild<QMenu*>(QStringLiteral("GridMenu"));
        QVERIFY(menu);
        auto* action = menu->findChild<QAction*>(QStringLiteral("actDrill"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("查看明细"));
        // Closed before triggering, as choosing an item would close it.
        menu->close();
        action->trigger();
        // The drill runs once the menu's own event is over.
        QTRY_VERIFY(p->Drilled() || !f.errors.isEmpty());
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // ServerDay gives an ISO date; an unparsable one stops every test here.
        m_today = QDate::fromString(ServerDay(), Qt::ISODate);
        QVERIFY(m_today.isValid());
    }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.reset();
        // Saved conditions of all three modules are emptied, so the page opens without a previous
        // row's conditions.
        for (int module : {48, 71, 180})
            WriteIniString(QStringLiteral("lumo_cy"), TQueryConditions::QuerySettingKey(module), QString());
        f.tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.tabs));
    }

    void drillAndBack_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("view");          // the summary view
        QTest::addColumn<QString>("keyField");  // the summary's column of the key
        QTest::addColumn<QString>("caption");   // the condition field it becomes
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<TUserConditions>("conditions");
        QTest::addColumn<QString>("marker");       // in the detail statement
        QTest::addColumn<QString>("figure");       // a summary figure the detail rows add up to
        QTest::addColumn<QString>("direct");       // count and the figure's sum: %1 start, %2 end, %3 where
        QTest::addColumn<QString>("directWhere");  // %1 the key

        // Detail lines of module 48: sales receipts joined to their lines and products, special
        // products and manufacturers left out.
        const QString lines = QStringLiteral(
            "select count(*), sum(t2.FDReceivable) from ShopRecentSalesM t1 join ShopRecentSalesD t2 on t2.FID = t1.FID "
            "join Product t3 on t3.FID = t2.FProdID left join Manufacturer t6 on t6.FID = t3.FManuID "
            "where t1.FCreateTime >= '%1' and t1.FCreateTime <= '%2' and t3.FSpecial = 0 and ifnull(t6.FSpecial, 0) = 0 "
            "and %3");
        // Outgoing stock of module 71, only out type 6.
        const QString outLines = QStringLiteral(
            "select count(*), sum(t1.FOutMoney) from StockProdKindOut t1 join Product t3 on t3.FID = t1.FProdID "
            "where t1.FDate >= '%1' and t1.FDate <= '%2' and t1.FOutTypeID = 6 and %3");
        // A group's products: those planned and those sold without a plan.
        const QString plans = QStringLiteral(
            "select (select count(*) from (select a.FProdID from SalePlan_EveryGoods a join product c on "
            "c.FID = a.FProdID where a.FDate >= '%1' and a.FDate <= '%2' and %3 union select a.FProdID from "
            "stockprodkindout a join product c on c.FID = a.FProdID where a.FDate >= '%1' and a.FDate <= '%2' and "
            "a.FOutTypeID = 6 and %3) k), (select sum(a.FPlanNum) from SalePlan_EveryGoods a join product c "
            "on c.FID = a.FProdID where a.FDate >= '%1' and a.FDate <= '%2' and %3)");
        const TUserConditions none;
        auto S = [](const char* text) { return QString::fromUtf8(text); };
        const TUserConditions twoShops48{
            {QStringLiteral("销售门店"), QStringLiteral("="), QStringLiteral("1001"), QStringLiteral("or")},
            {QStringLiteral("销售门店"), QStringLiteral("="), QStringLiteral("1002"), QStringLiteral("or")}};
        const TUserConditions milk{
            {QStringLiteral("商品名称"), QStringLiteral("like"), QStringLiteral("奶"), QStringLiteral("and")}};
        const TUserConditions twoBigTypes71{
            {QStringLiteral("商品大类"), QStringLiteral("="), QStringLiteral("1"), QStringLiteral("or")},
            {QStringLiteral("商品大类"), QStringLiteral("="), QStringLiteral("2"), QStringLiteral("and")}};
        const TUserConditions twoShops180{
            {QStringLiteral("门店"), QStringLiteral("="), QStringLiteral("1001"), QStringLiteral("or")},
            {QStringLiteral("门店"), QStringLiteral("="), QStringLiteral("1002"), QStringLiteral("and")}};

        // Each row: module, summary view, key column, condition caption, menu or double tap,
        // conditions, marker, figure, direct query, its where part.
        QTest::newRow("48 receipt") << 48 << 1 << S("FID") << S("销售单号") << false << none << S("ShopRecentSalesM t1")
                                    << S("FOutMoney") << lines << S("t1.FID = %1");
        QTest::newRow("48 big type, two shops")
            << 48 << 2 << S("FRootKindID") << S("商品大类") << true << twoShops48 << S("ShopRecentSalesM t1")
            << S("FOutMoney") << lines << S("t3.FBigTypeID = %1 and t1.FStockID in (1001, 1002)");
        QTest::newRow("48 shop, a name") << 48 << 3 << S("FStockID") << S("销售门店") << false << milk
                                         << S("ShopRecentSalesM t1") << S("FOutMoney") << lines
                                         << S("t1.FStockID = %1 and t3.FName like '%奶%'");
        QTest::newRow("71 product, two big types")
            << 71 << 0 << S("FProdID") << S("商品编码") << true << twoBigTypes71 << S("from StockProdKindOut t1")
            << S("FOutMoney") << outLines << S("t1.FProdID = %1 and t3.FBigTypeID in (1, 2)");
        QTest::newRow("180 small type") << 180 << 0 << S("FID") << S("商品小类") << false << none
                                        << S("SalePlan_EveryGoods a") << S("FPlanNum") << plans << S("c.FTypeID = %1");
        QTest::newRow("180 big type, two shops")
            << 180 << 1 << S("FID") << S("商品大类") << true << twoShops180 << S("SalePlan_EveryGoods a")
            << S("FPlanNum") << plans << S("c.FBigTypeID = %1 and a.FStockID in (1001, 1002)");
        QTest::newRow("180 shop") << 180 << 2 << S("FID") << S("门店") << false << none << S("SalePlan_EveryGoods a")
                                  << S("FPlanNum") << plans << S("a.FStockID = %1");
    }

    void drillAndBack()
    {
        QFETCH(int, module);
        QFETCH(int, view);
        QFETCH(QString, keyField);
        QFETCH(QString, caption);
        QFETCH(bool, byMenu);
        QFETCH(TUserConditions, conditions);
        QFETCH(QString, marker);
        QFETCH(QString, figure);
        QFETCH(QString, direct);
        QFETCH(QString, directWhere);

        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        setConditions(p, conditions);
        if (QTest::currentTestFailed())
            return;
        const QString savedBefore = saved(module);
        QCOMPARE(savedBefore.isEmpty(), conditions.isEmpty());
        const QString conditionsBefore = ConditionsText(p->FQueryFieldMsgList);
        // Module 48 covers yesterday only; the others cover the last seven days ending today, e.g.
        // today the 10th gives the 4th to the 10th.
        const QDate from = module == 48 ? m_today.addDays(-1) : m_today.addDays(-6);
        const QDate to = module == 48 ? m_today.addDays(-1) : m_today;
        p->dtpMXStartDate->setDate(from);
        p->dtpMXEndDate->setDate(to);
        // A view with no radio button is left as the page shows it.
        if (p->RadioButtons[view])
            p->RadioButtons[view]->setChecked(true);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY2(g->DataRowCount() > 0, "the demo data leaves this summary empty");

        // The summary as a user leaves it: sorted by the figure going down, found, scrolled, a row picked.
        const int figureCol = TReportFixture::column(p, qPrintable(figure));
        const int keyCol = TReportFixture::column(p, qPrintable(keyField));
        // Column 0 is not a data column, so only a positive index means the field was found.
        QVERIFY(figureCol > 0 && keyCol > 0);
        // Direction 2 is what the way back must restore.
        g->SortByColumn(figureCol, 2);
        p->btnFind->click();
        // The first character of the top row's key keeps at least that row in the filtered grid.
        p->EditFind->setText(g->Cells(keyCol, 1).left(1));
        emit p->EditFind->returnPressed();
        QVERIFY(g->Filtered() && g->DataRowCount() > 0);
        QScrollBar* bar = g->View()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        // rowAt counts view rows from 0 while grid rows start at 1, so 7 becomes row 8; with no
        // row under the middle (-1) the last row is used.
        const int middle = g->View()->rowAt(g->View()->viewport()->height() / 2);
        const int row = middle >= 0 ? middle + 1 : g->DataRowCount();
        TReportFixture::selectRow(p, row);
        const QStringList summaryTexts = TReportFixture::gridTexts(g);
        const int scrolled = bar->value();
        const QString findText = p->EditFind->text();
        const QString keyCell = g->Cells(keyCol, row);
        // The key is the cell text before its first dot; a cell without a dot is kept whole.
        const QString key = keyCell.section(QLatin1Char('.'), 0, 0);
        const QString summaryFigure = g->Cells(figureCol, row);

        // Cleared so only the statements the drill sends are counted; exactly one may contain the
        // marker.
        f.statements.clear();
        drill(p, row, byMenu);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QVERIFY(p->Drilled());
        QStringList sent;
        for (const QString& s : f.statements)
            if (s.contains(marker))
                sent << s;
        QCOMPARE(sent.size(), 1);

        // The rows: those of a direct query with the key and the page's conditions and dates.
        const QString start = day(from) + QStringLiteral(" 00:00"), end = day(to) + QStringLiteral(" 23:59:59.999");
        // The where part gets the key first, e.g. key 57 in "48 receipt" gives "t1.FID = 57", then
        // the dates and that where fill the direct query.
        const QStringList counts = TReportFixture::directRow(direct.arg(start, end, directWhere.arg(key)));
        QVERIFY(counts[0].toInt() > 0);
        QCOMPARE(g->DataRowCount(), counts[0].toInt());
        // The summary's find filter must not carry over into the detail.
        QVERIFY(!g->Filtered());
        const int detailFigure = TReportFixture::column(p, qPrintable(figure));
        QVERIFY(detailFigure > 0);
        const QString total = TReportFixture::footer(p, detailFigure);
        QVERIFY2(near(total, counts[1].toDouble()), qPrintable(total + QStringLiteral(" vs ") + counts[1]));
        // Which rows made the summary's figure: these.
        QVERIFY2(near(total, summaryFigure.toDouble()), qPrintable(total + QStringLiteral(" vs ") + summaryFigure));

        // The page says what it shows: the key on the title strip, in the conditions of the
        // export's header and of the empty-result note; "返回汇总" a finger can hit.
        const QString keyText = caption + QStringLiteral(" = ") + key;
        QVERIFY(!p->btnDrillBack->isHidden() && !p->LabelDrill->isHidden());
        QVERIFY2(p->LabelDrill->toolTip().contains(caption + QStringLiteral(" = ") + keyCell),
                 qPrintable(p->LabelDrill->toolTip()));
        // The back button sits on the title panel, at least 40 by 40, fully inside it, and the
        // grid starts below the panel.
        QCOMPARE(p->btnDrillBack->parentWidget(), p->PanelTitle);
        QVERIFY(p->btnDrillBack->height() >= 40 && p->btnDrillBack->width() >= 40);
        QVERIFY(p->PanelTitle->rect().contains(p->btnDrillBack->geometry()));
        QVERIFY(g->geometry().top() >= p->PanelTitle->geometry().bottom());
        QVERIFY2(p->LabelConditionLine->property("fullText").toString().contains(keyText),
                 qPrintable(p->LabelConditionLine->property("fullText").toString()));
        TDrillSpec spec;
        QVERIFY(p->DrillOfView(view, spec));
        // The shown query names the detail view the drill spec declares for this summary view.
        QCOMPARE(p->ShownQuery().View, spec.DetailCaption);
        // Every column of the detail has its definition (ModuleField rows of its grid name).
        QString detailGrid;
        p->StatementOfView(spec.DetailTable, detailGrid);
        TReportFixture::checkColumnsDefined(p, module, detailGrid);
        // A key from a dictionary is named as its cell shows it.
        const QString scope = QueryScopeText(p->ShownQuery());
        // A dictionary key may be shown with its name as the cell has it rather than the bare key,
        // so either ending is accepted.
        QVERIFY2(scope.endsWith(keyText) || scope.endsWith(caption + QStringLiteral(" = ") + keyCell),
                 qPrintable(scope));
        // Every summary view's radio button is hidden or absent while the detail shows.
        for (int i = 0; i < p->CurChildTableCount; ++i)
            QVERIFY(!p->RadioButtons[i] || p->RadioButtons[i]->isHidden());
        // Not a word of it in the page's own conditions or the saved ones.
        QCOMPARE(ConditionsText(p->FQueryFieldMsgList), conditionsBefore);
        QCOMPARE(saved(module), savedBefore);
        if (byMenu)  // one picture per module
            TReportFixture::shot(p->TabPage(), QStringLiteral("drilldown-%1-view%2").arg(module).arg(view));

        // Back: the summary as it was left, without a query.
        f.statements.clear();
        p->btnDrillBack->click();
        // Going back sends no statement; the grid, sort, filter, scroll and selection are compared
        // with what was recorded before the drill.
        QVERIFY(f.statements.isEmpty());
        QVERIFY(!p->Drilled());
        QVERIFY(p->btnDrillBack->isHidden());
        // The title panel returns to its summary height of 44.
        QCOMPARE(p->PanelTitle->height(), 44);
        QCOMPARE(TReportFixture::gridTexts(g), summaryTexts);
        QCOMPARE(g->SortColumn(), figureCol);
        QCOMPARE(g->SortDirection(), 2);
        QVERIFY(!p->PanelFind->isHidden());
        QCOMPARE(p->EditFind->text(), findText);
        QCOMPARE(g->FilterText(), findText.trimmed());
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(g->Selection().Top, row);
        QCOMPARE(saved(module), savedBefore);

        // The editor's way to the same rows: the key added by hand, the detail view queried.
        addKeyInEditor(p, caption, key);
        // Expected text: the key alone with no conditions; with several conditions whose first is
        // joined by "or", the old ones bracketed before "而且"; otherwise simply joined.
        QCOMPARE(ConditionsText(p->FQueryFieldMsgList),
                 conditions.isEmpty() ? keyText
                                      : (conditions.size() > 1 && conditions[0].Logic == QLatin1String("or")
                                             ? QStringLiteral("(%1) 而且 %2")
                                             : QStringLiteral("%1 而且 %2"))
                                            .arg(conditionsBefore, keyText));
        QString byHand;
        // When the detail table has its own radio button it is queried and the last statement with
        // the marker is kept; otherwise its statement is only built, not run.
        if (spec.DetailTable < p->CurChildTableCount && p->RadioButtons[spec.DetailTable]) {
            p->RadioButtons[spec.DetailTable]->setChecked(true);
            f.query(p);
            for (const QString& s : f.statements)
                if (s.contains(marker))
                    byHand = s;
        } else {
            QString grid;
            byHand = p->StatementOfView(spec.DetailTable, grid);
        }
        // Drilling and the editor must produce the identical statement text.
        QCOMPARE(sent[0], byHand);
    }

    // "查询" while a drill-down shows runs the checked summary view and leaves the drill-down,
    // the statement blocking or not.
    void queryLeavesTheDrillDown_data()
    {
        QTest::addColumn<bool>("responsive");
        QTest::newRow("blocking") << false;
        QTest::newRow("responsive") << true;
    }
    void queryLeavesTheDrillDown()
    {
        QFETCH(bool, responsive);
        auto* p = f.open<TShopSalesMX>(48);
        QVERIFY(p);
        // The same drill and query run with the page's responsive query mode on or off.
        p->FResponsiveQuery = responsive;
        p->dtpMXStartDate->setDate(m_today.addDays(-1));
        p->dtpMXEndDate->setDate(m_today.addDays(-1));
        f.query(p);
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        QVERIFY(p->CanDrillDown(1));
        // The shop key is the first row's FStockID cell up to its first dot.
        const QString shop = TReportFixture::cell(p, "FStockID", 1).section(QLatin1Char('.'), 0, 0);
        f.statements.clear();
        p->DrillDown(1);
        QVERIFY(p->Drilled());
        QCOMPARE(p->GetCurrTableIndex(), 0);
        // Exactly one detail statement, carrying the shop condition with the spacing the page
        // generates.
        QCOMPARE(f.sent(QStringLiteral("select t1.FStockID, t4.FName")).size(), 1);
        QVERIFY(f.sent(QStringLiteral("select t1.FStockID, t4.FName"))[0].contains(
            QStringLiteral(" and ( t1.FStockID =  %1 ) ").arg(shop)));
        QVERIFY(!p->CanDrillDown(1));  // the detail has no detail
        f.query(p);
        QVERIFY(!p->Drilled());
        // Querying again shows the summary view 3 and sends its statement once, with the back
        // button hidden and view 3's radio button shown.
        QCOMPARE(p->GetCurrTableIndex(), 3);
        QCOMPARE(f.sent(QStringLiteral(" select t1.FStockID")).size(), 1);
        QVERIFY(p->btnDrillBack->isHidden() && !p->RadioButtons[3]->isHidden());
        QCOMPARE(p->PanelTitle->height(), 44);
    }

    // The rows a drill-down shows add up to the row it was opened from, for every row of a
    // week's summary (the receipts of 48 sampled): the detail's rows against the row's values.
    void drillRowsAddUpToTheirRow_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("view");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<bool>("plannedOnly");
        const QStringList money{QStringLiteral("FOutMoney")};
        // Module 180 rows are checked on quantity, money and planned quantity together.
        const QStringList plans{QStringLiteral("FNum"), QStringLiteral("FOutMoney"), QStringLiteral("FPlanNum")};
        QTest::newRow("48 receipts") << 48 << 1 << money << false;
        QTest::newRow("48 big types") << 48 << 2 << money << false;
        QTest::newRow("48 shops") << 48 << 3 << money << false;
        QTest::newRow("71 products") << 71 << 0 << money << false;
        // Module 180 gets six rows: its three views, each with and without the planned-only box
        // checked.
        for (bool plannedOnly : {false, true})
            for (int view = 0; view < 3; ++view)
                QTest::addRow("180 view %d%s", view, plannedOnly ? ", planned only" : "")
                    << 180 << view << plans << plannedOnly;
    }
    void drillRowsAddUpToTheirRow()
    {
        QFETCH(int, module);
        QFETCH(int, view);
        QFETCH(QStringList, figures);
        QFETCH(bool, plannedOnly);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->dtpMXStartDate->setDate(m_today.addDays(-6));
        p->dtpMXEndDate->setDate(m_today);
        if (p->RadioButtons[view])
            p->RadioButtons[view]->setChecked(true);
        if (plannedOnly)
            p->TabPage()->findChild<QCheckBox*>(QStringLiteral("chkPlannedOnly"))->setChecked(true);
        f.query(p);
        TStringGrid* g = p->StringGrid1;
        const int rows = g->DataRowCount();
        QVERIFY(rows > 0);
        TDrillSpec spec;
        QVERIFY(p->DrillOfView(view, spec));
        // The figures as the results hold them: the texts are rounded each on its own.
        auto sum = [](TDataSet* ds, const QString& field, int only) {
            const int at = ds->FindField(field);
            double total = 0;
            for (int r = only < 0 ? 0 : only; r < (only < 0 ? ds->RecordCount() : only + 1); ++r) {
                ds->MoveTo(r);
                total += ds->IsNull(at) ? 0 : ds->AsFloat(at);
            }
            return total;
        };
        // Samples rows: 100 rows give a step of 2 and 50 drills, 30 rows give a step of 1 and
        // every row.
        const int step = qMax(1, rows / 40);
        int checked = 0;
        for (int row = 1; row <= rows; row += step) {
            QList<double> parent;
            for (const QString& name : figures)
                parent << sum(p->DataSets[view], name, g->StoredRow(row));
            p->DrillDown(row);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
            if (!p->Drilled())
                continue;  // a row without a key: the toast says so
            for (int i = 0; i < figures.size(); ++i) {
                const double total = sum(p->DataSets[spec.DetailTable], figures[i], -1);
                // A tighter tolerance than near, because both sides are unrounded values.
                QVERIFY2(qAbs(total - parent[i]) < 0.0005,
                         qPrintable(
                             QStringLiteral("row %1 %2: %3 vs %4").arg(row).arg(figures[i]).arg(total).arg(parent[i])));
            }
            ++checked;
            // Back through the click handler before the next row, so each DrillDown starts from
            // the summary.
            p->btnDrillBack_Click(nullptr);
            QVERIFY(!p->Drilled());
        }
        // At least one sampled row must have had a key to drill into.
        QVERIFY(checked > 0);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestDrillDown)
#include "tst_drilldown.moc"
