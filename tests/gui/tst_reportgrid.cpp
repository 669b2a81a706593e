// The report grid's own tools on real pages over the demo database, offscreen: header taps
// sort (numbers, dates, texts, dictionary names; three taps back to the query's order), edits
// after a sort land on their row, the find bar keeps rows and totals them, copying, and the
// totals of picked cells.
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "Product.h"
#include "SalePlan_EveryGoods.h"
#include "ShopSalesMX.h"
#include "StockLowerUpperNum.h"
#include "UText.h"
#include "USelectBySql.h"

#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QGesture>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>

namespace {
enum Kind { Number, Date, Text };

// Whether a sorts before or with b, as a person reading the column expects; empty cells first.
bool inOrder(Kind kind, const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty();
    switch (kind) {
    case Number:
        return a.toDouble() <= b.toDouble();
    case Date: {
        const QDateTime x = QDateTime::fromString(a, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QDateTime y = QDateTime::fromString(b, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return x.isValid() && y.isValid() && x <= y;
    }
    case Text:
        break;
    }
    static const QCollator pinyin = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return pinyin.compare(a, b) <= 0;
}

QStringList columnTexts(TStringGrid* g, int col)
{
    QStringList out;
    for (int r = 1; r <= g->DataRowCount(); ++r)
        out << g->Cells(col, r);
    return out;
}

// Every data row's texts (row number left out), one string per row.
QStringList rowsOf(TStringGrid* g)
{
    QStringList out;
    for (int r = 1; r <= g->DataRowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < g->ColCount(); ++c)
            cells << g->Cells(c, r);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList footerOf(TStringGrid* g)
{
    QStringList out;
    for (int c = 0; c < g->ColCount(); ++c)
        out << g->Cells(c, g->RowCount() - 1);
    return out;
}

// A tap on the header of a grid column, where a finger would land.
void tapHeader(TStringGrid* g, int col)
{
    QHeaderView* h = g->View()->horizontalHeader();
    const int s = col - g->FixedCols();
    g->View()->scrollTo(g->IndexOf(col, 1));
    const QPoint at(h->sectionViewportPosition(s) + h->sectionSize(s) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Each footer cell stands under its column (the frozen one too) as the view shows it, and its
// text fits inside; problems are returned, one line each.
QStringList footerMisfits(TStringGrid* g)
{
    QCoreApplication::processEvents();
    QStringList out;
    QTableView* v = g->View();
    QWidget* footer = g->Footer();
    const int row = g->RowCount() - 1;
    auto fits = [&](int c, const QRect& r) {
        const int need = footer->fontMetrics().horizontalAdvance(g->Cells(c, row)) + 6;
        if (need > r.width())
            out << QStringLiteral("column %1: \"%2\" needs %3 px, has %4")
                       .arg(c)
                       .arg(g->Cells(c, row))
                       .arg(need)
                       .arg(r.width());
    };
    QHeaderView* vh = v->verticalHeader();
    if (vh->isHidden() || vh->width() <= 0)
        out << QStringLiteral("no frozen column");
    const QRect frozen(vh->mapTo(g, QPoint(0, 0)).x() - footer->x(), 0, vh->width(), 0);
    const QRect r0 = g->FooterCellRect(0);
    if (r0.left() != frozen.left() || r0.width() != frozen.width())
        out << QStringLiteral("column 0 at %1+%2, footer at %3+%4")
                   .arg(frozen.left())
                   .arg(frozen.width())
                   .arg(r0.left())
                   .arg(r0.width());
    fits(0, r0);
    // The first row's last number fits in the frozen column.
    const int last = vh->fontMetrics().horizontalAdvance(QString::number(g->DataRowCount()));
    if (last > vh->width())
        out << QStringLiteral("row number %1 wider than the frozen column").arg(g->DataRowCount());
    for (int c = g->FixedCols(); c < g->ColCount(); ++c) {
        const QRect cell = v->visualRect(g->IndexOf(c, g->FixedRows()));
        if (cell.right() < 0 || cell.left() > v->viewport()->width())
            continue;  // scrolled out of sight
        // A cell's rectangle leaves out the grid line on its right, which the footer cell draws.
        const QRect shown(v->viewport()->mapTo(g, cell.topLeft()) - QPoint(footer->x(), 0),
                          QSize(cell.width() + (v->showGrid() ? 1 : 0), cell.height()));
        const QRect r = g->FooterCellRect(c);
        if (r.left() != shown.left() || r.width() != shown.width())
            out << QStringLiteral("column %1 at %2+%3, footer at %4+%5")
                       .arg(c)
                       .arg(shown.left())
                       .arg(shown.width())
                       .arg(r.left())
                       .arg(r.width());
        fits(c, r);
    }
    return out;
}

#define FOOTER_FITS(g)                                                            \
    do {                                                                          \
        const QStringList misfits = footerMisfits(g);                             \
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char('\n')))); \
    } while (false)

QPoint cellCentre(TStringGrid* g, int col, int row)
{
    const QModelIndex i = g->IndexOf(col, row);
    g->View()->scrollTo(i);
    return g->View()->visualRect(i).center();
}
}  // namespace

class TestReportGrid : public QObject {
    Q_OBJECT
    TReportFixture f;
    TPageEditFixture edits;
    QString m_today;

    // Every limit of the chain (4,500 rows of 24 shops), or of one shop.
    TStockLowerUpperNum* openLimits(const QString& shop = QString())
    {
        auto* p = f.open<TStockLowerUpperNum>(101);
        if (p && !shop.isEmpty())
            p->FQueryFieldMsgList.append(TReportFixture::shopCondition(shop));
        if (p)
            f.query(p);
        return p;
    }

    // The sales lines of the three days before today.
    TShopSalesMX* openSales()
    {
        auto* p = f.open<TShopSalesMX>(48);
        if (!p)
            return nullptr;
        const QDate today = QDate::fromString(m_today, Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(-3));
        p->dtpMXEndDate->setDate(today.addDays(-1));
        p->RadioButtons[0]->setChecked(true);
        f.query(p);
        return p;
    }

    // Every product.
    TProduct* openProducts()
    {
        auto* p = f.open<TProduct>(1);
        if (p)
            f.query(p);
        return p;
    }

    TMXTJ* openModule(int module)
    {
        if (module == 1)
            return openProducts();
        return module == 48 ? static_cast<TMXTJ*>(openSales()) : static_cast<TMXTJ*>(openLimits());
    }

    // A shown row whose place differs from its place in the query's order.
    static int movedRow(TStringGrid* g)
    {
        for (int r = 2; r <= g->DataRowCount(); ++r)
            if (g->StoredRow(r) != r - 1)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        m_today = ServerDay();
        QVERIFY(!m_today.isEmpty());
    }
    void cleanupTestCase() { f.tearDown(); }
    void init() { f.reset(); }
    void cleanup() { edits.cleanup(); }

    // Footers keep every digit under their own columns: shown, found, sorted, scrolled.
    void footersFitUnderTheirColumns()
    {
        auto* p = f.open<TShopSalesMX>(48);
        QVERIFY(p);
        const QDate today = QDate::fromString(m_today, Qt::ISODate);
        p->dtpMXStartDate->setDate(today.addDays(-14));
        p->dtpMXEndDate->setDate(today);
        p->RadioButtons[0]->setChecked(true);
        f.query(p);
        TStringGrid* g = p->StringGrid1;
        QVERIFY2(g->DataRowCount() >= 1000, "row counts of four digits and more");
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        FOOTER_FITS(g);
        QCOMPARE(g->Cells(0, g->RowCount() - 1), QString::number(g->DataRowCount()));

        p->btnFind->click();
        p->EditFind->setText(QStringLiteral("店"));
        emit p->EditFind->returnPressed();
        QVERIFY(g->Filtered() && g->DataRowCount() >= 1000);
        FOOTER_FITS(g);
        tapHeader(g, TReportFixture::column(p, "FOutMoney"));
        QVERIFY(g->SortDirection() != 0);
        FOOTER_FITS(g);
        g->View()->horizontalScrollBar()->setValue(g->View()->horizontalScrollBar()->maximum() / 2);
        FOOTER_FITS(g);
        p->CloseFind();
        FOOTER_FITS(g);
        TReportFixture::shot(f.tabs, QStringLiteral("footers_48"));

        // The whole margin column picked: its average is the margin of the totals, the footer's.
        const int margin = TReportFixture::column(p, "FProfitPercent");
        QItemSelection all;
        all.select(g->IndexOf(margin, 1), g->IndexOf(margin, g->DataRowCount()));
        g->View()->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
        const QString footer = g->Cells(margin, g->RowCount() - 1);
        QVERIFY(footer.endsWith(QLatin1Char('%')));
        QTRY_COMPARE(p->LabelSelection->text(),
                     QStringLiteral("选中 %1 格　平均 %2").arg(g->DataRowCount()).arg(footer));
    }

    // Three taps on a header: ascending, descending, the query's order again. Row numbers
    // count the rows as shown; the rows themselves and the footer stay what they were.
    void headerTapsSort_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::newRow("number: current stock") << 101 << "FNum" << int(Number);
        QTest::newRow("number: sales amount") << 48 << "FOutMoney" << int(Number);
        QTest::newRow("date: time changed, many empty") << 101 << "FModiTime_LowUp" << int(Date);
        QTest::newRow("date: time of sale") << 48 << "FCreateTime" << int(Date);
        QTest::newRow("text: product name") << 101 << "FName" << int(Text);
        QTest::newRow("text: shop name") << 48 << "FStockName" << int(Text);
        QTest::newRow("dictionary: shop") << 101 << "FStockID" << int(Text);
        QTest::newRow("dictionary: product group") << 1 << "FBigTypeID" << int(Text);
        QTest::newRow("dictionary: unit, names only") << 1 << "FUnit" << int(Text);
    }

    void headerTapsSort()
    {
        QFETCH(int, module);
        QFETCH(QString, field);
        QFETCH(int, kind);
        TMXTJ* p = openModule(module);
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        const int n = g->DataRowCount();
        QVERIFY2(n > 100, "the demo data leaves the grid nearly empty");
        const int col = TReportFixture::column(p, field.toLatin1().constData());
        QVERIFY(col > 0);
        const QStringList query = rowsOf(g);
        const QStringList footer = footerOf(g);
        const QStringList values = columnTexts(g, col);
        QVERIFY2(QSet<QString>(values.begin(), values.end()).size() > 2, "nothing to sort");

        for (int tap = 1; tap <= 3; ++tap) {
            tapHeader(g, col);
            QCOMPARE(g->DataRowCount(), n);
            QCOMPARE(footerOf(g), footer);
            QCOMPARE(g->Cells(0, 1), QStringLiteral("1"));
            QCOMPARE(g->Cells(0, n), QString::number(n));
            QCOMPARE(g->View()->model()->headerData(n / 2, Qt::Vertical).toString(), QString::number(n / 2 + 1));
            const QStringList shown = columnTexts(g, col);
            // A header tap sorts; it picks no column.
            QVERIFY(g->SelectedCells().size() < n);
            if (tap == 3) {
                QCOMPARE(g->SortDirection(), 0);
                QCOMPARE(g->View()->model()->headerData(col - 1, Qt::Horizontal).toString(), g->Cells(col, 0));
                QCOMPARE(rowsOf(g), query);
                break;
            }
            QCOMPARE(g->SortDirection(), tap);
            // ▲ ascending, ▼ descending, on the tapped column only.
            QCOMPARE(g->View()->model()->headerData(col - 1, Qt::Horizontal).toString(),
                     g->Cells(col, 0) + (tap == 1 ? QStringLiteral(" ▲") : QStringLiteral(" ▼")));
            const int other = col + 1 < g->ColCount() ? col + 1 : col - 1;
            QCOMPARE(g->View()->model()->headerData(other - 1, Qt::Horizontal).toString(), g->Cells(other, 0));
            for (int i = 1; i < shown.size(); ++i) {
                const bool ok = tap == 1 ? inOrder(Kind(kind), shown[i - 1], shown[i])
                                         : inOrder(Kind(kind), shown[i], shown[i - 1]);
                QVERIFY2(ok, qPrintable(QStringLiteral("rows %1 and %2: '%3' then '%4'")
                                            .arg(i)
                                            .arg(i + 1)
                                            .arg(shown[i - 1], shown[i])));
            }
            QStringList a = rowsOf(g), b = query;
            a.sort();
            b.sort();
            QVERIFY2(a == b, "the rows changed, not just their order");
        }
    }

    // The plan of a product, changed after sorting the plans: the statement names the product
    // of the row picked, and that row shows the new plan, in any order.
    void planEditAfterSort()
    {
        auto* p = f.open<TSalePlan_EveryGoods>(179);
        QVERIFY(p);
        p->dtpMXStartDate->setDate(QDate::fromString(m_today, Qt::ISODate));
        p->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1001")));
        f.query(p);
        TStringGrid* g = p->StringGrid1;
        QVERIFY(g->DataRowCount() > 3);
        const int colPlan = TReportFixture::column(p, "FPlanNum");
        tapHeader(g, colPlan);
        tapHeader(g, colPlan);  // largest plans first
        const int row = movedRow(g);
        QVERIFY(row > 0);
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        QVERIFY(!prod.isEmpty() && !shop.isEmpty());
        const QString where = QStringLiteral("FDate='%1' and FStockID=%2 and FProdID=%3").arg(m_today, shop, prod);
        edits.keepPlan(m_today, shop, prod);
        if (QTest::currentTestFailed())
            return;
        QStringList others = rowsOf(g);
        others.removeAt(row - 1);

        f.confirmInput({QStringLiteral("987.5")});
        TReportFixture::selectRow(p, row);
        p->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(QueryString(QStringLiteral("select FPlanNum from SalePlan_EveryGoods where ") + where),
                 QStringLiteral("987.5"));
        QCOMPARE(TReportFixture::cell(p, "FProdID", row), prod);
        QCOMPARE(TReportFixture::cell(p, "FPlanNum", row), QStringLiteral("987.5"));
        QStringList after = rowsOf(g);
        after.removeAt(row - 1);
        QCOMPARE(after, others);

        // Back in the query's order the new plan is still on its product's row; a new sort
        // places the row by the plan it shows now.
        tapHeader(g, colPlan);
        QCOMPARE(g->SortDirection(), 0);
        int found = -1;
        for (int r = 1; r <= g->DataRowCount(); ++r)
            if (TReportFixture::cell(p, "FProdID", r) == prod)
                found = r;
        QVERIFY(found > 0);
        QCOMPARE(TReportFixture::cell(p, "FPlanNum", found), QStringLiteral("987.5"));
        tapHeader(g, colPlan);
        tapHeader(g, colPlan);
        QCOMPARE(TReportFixture::cell(p, "FProdID", 1), prod);
    }

    // The limits of a product, changed after a sort and inside a find: each time the picked
    // row is the one written and patched.
    void limitsEditAfterSortAndFind()
    {
        TStockLowerUpperNum* p = openLimits(QStringLiteral("1002"));
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        QVERIFY(g->DataRowCount() > 20);
        tapHeader(g, TReportFixture::column(p, "FName"));
        tapHeader(g, TReportFixture::column(p, "FName"));
        int row = movedRow(g);
        QVERIFY(row > 0);
        edits.markLog();

        auto editRow = [&](int r, const QString& lower, const QString& upper) {
            const QString prod = TReportFixture::cell(p, "FProdID", r);
            const QString where = QStringLiteral("FStockID=1002 and FProdID=%1").arg(prod);
            edits.keepLimits(QStringLiteral("1002"), prod);
            if (QTest::currentTestFailed())
                return;
            QStringList others = rowsOf(g);
            others.removeAt(r - 1);
            f.confirmInput({lower, upper});
            TReportFixture::selectRow(p, r);
            p->btnModify->click();
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QCOMPARE(
                QueryString(QStringLiteral("select concat(FStockLowerNum, '/', FStockUpperNum) from prodshop where ") +
                            where),
                lower + QLatin1Char('/') + upper);
            QCOMPARE(TReportFixture::cell(p, "FProdID", r), prod);
            QCOMPARE(TReportFixture::cell(p, "FStockLowerNum", r), lower);
            QCOMPARE(TReportFixture::cell(p, "FStockUpperNum", r), upper);
            QStringList after = rowsOf(g);
            after.removeAt(r - 1);
            QCOMPARE(after, others);
        };
        editRow(row, QStringLiteral("31"), QStringLiteral("131"));
        if (QTest::currentTestFailed())
            return;

        // Inside a find: the kept rows of one product-name character.
        const QString name = TReportFixture::cell(p, "FName", row);
        p->btnFind->click();
        p->EditFind->setText(name.left(1));
        QTRY_VERIFY(g->Filtered());
        QVERIFY(g->DataRowCount() < g->StoredDataRowCount());
        row = movedRow(g);
        QVERIFY(row > 0);
        editRow(row, QStringLiteral("32"), QStringLiteral("132"));
    }

    // The shops of a product are those of the row picked, after a sort and inside a find.
    void productShopsAfterSortAndFind()
    {
        TProduct* p = openProducts();
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        QString caption;
        Seams::SetModalHook([&](QDialog* d) {
            if (qobject_cast<TFmText*>(d))
                caption = d->windowTitle();
            return 2;
        });
        const int name = TReportFixture::column(p, "FName");
        tapHeader(g, name);
        tapHeader(g, name);
        const int moved = movedRow(g);
        QVERIFY(moved > 0);
        TReportFixture::selectRow(p, moved);
        p->btnArea->click();
        QCOMPARE(caption, g->Cells(name, moved) + QStringLiteral(" 区域性"));

        p->btnFind->click();
        p->EditFind->insert(g->Cells(name, moved).left(1));
        QTRY_VERIFY(g->Filtered());
        const int last = g->DataRowCount();
        QVERIFY(last > 1 && g->StoredRow(last) != last - 1);
        TReportFixture::selectRow(p, last);
        caption.clear();
        p->btnArea->click();
        QCOMPARE(caption, g->Cells(name, last) + QStringLiteral(" 区域性"));
        // The fixture's answers again.
        f.answerDialogs();
    }

    // The find bar: only rows with the text in a shown cell, their count and totals in the
    // footer marked as found, the full totals back when it closes; Ctrl+F and Esc; a new
    // query keeps finding.
    void newQueryOpensAtTheFirstRow()
    {
        TStockLowerUpperNum* p = openLimits();
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        QScrollBar* bar = g->View()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);  // more rows than fit
        bar->setValue(bar->maximum());
        f.query(p);
        QVERIFY(g->DataRowCount() > 0);
        QCOMPARE(bar->value(), 0);
    }

    void viewSwitchMarksTheGridStale()
    {
        TShopSalesMX* p = openSales();
        QVERIFY(p);
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        const int shown = p->GetCurrTableIndex();
        const int other = shown == 0 ? 1 : 0;
        QVERIFY(!p->LabelViewStale || p->LabelViewStale->isHidden());
        const QStringList rows = rowsOf(p->StringGrid1);
        QVERIFY(!rows.isEmpty());

        // The rows stay until the next query; the mark says why they do not match the view.
        p->RadioButtons[other]->setChecked(true);
        QVERIFY(p->LabelViewStale && p->LabelViewStale->isVisible());
        QCOMPARE(p->LabelViewStale->text(), QStringLiteral("视图已切换，请点“查询”"));
        QVERIFY(p->StringGrid1->rect().contains(p->LabelViewStale->geometry()));
        QCOMPARE(rowsOf(p->StringGrid1), rows);
        TReportFixture::shot(p->TabPage(), QStringLiteral("grid-48-view-switched"));

        p->RadioButtons[shown]->setChecked(true);
        QVERIFY(p->LabelViewStale->isHidden());
        p->RadioButtons[other]->setChecked(true);
        QVERIFY(p->LabelViewStale->isVisible());
        f.query(p);
        QVERIFY(p->LabelViewStale->isHidden());
        QVERIFY(rowsOf(p->StringGrid1) != rows);
    }

    void conditionLineShowsWhatTheFiguresWereQueriedWith_data()
    {
        QTest::addColumn<int>("module");
        for (int module : {48, 71, 101, 179, 180})
            QTest::newRow(qPrintable(QString::number(module))) << module;
    }
    void conditionLineShowsWhatTheFiguresWereQueriedWith()
    {
        QFETCH(int, module);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        QLabel* line = p->LabelConditionLine;
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->geometry(), QRect(0, p->PanelTitle->geometry().bottom() + 1, p->TabPage()->width(), 40));
        // A page's own strip (180's note on what it counts) may stand between.
        const QWidget* above = p->PanelNote && p->PanelNote->isVisible() ? p->PanelNote : line;
        QCOMPARE(p->StringGrid1->geometry().top(), above->geometry().bottom() + 1);
        if (above != line)
            QCOMPARE(above->geometry().top(), line->geometry().bottom() + 1);
        QStringList dates;
        for (QDateEdit* d : {p->dtpMXStartDate, p->dtpMXEndDate})
            if (!d->isHidden())
                dates << d->date().toString(Qt::ISODate);
        const QString scope = dates.isEmpty() ? QString() : dates.join(QStringLiteral(" 至 ")) + QStringLiteral(" · ");
        QCOMPARE(line->text(), QStringLiteral("条件：") + scope + QStringLiteral("无条件"));

        // A shop picked from its list shows with its name, as the chain's shop file has it.
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        auto shopField = std::find_if(fields.begin(), fields.end(), [](const TQueryFieldDeclared& d) {
            return d.Define.DictName == QLatin1String("StockListSQL");
        });
        QVERIFY(shopField != fields.end());
        int picked = 0;
        PickFromDictionary(shopField->Define.DictName, [&](int code) { picked = code; });  // the list, then cancelled
        const QString shop = QStringLiteral("1003");
        const QString name =
            TReportFixture::directRow(QStringLiteral("select FName from bicstock where FID=1003")).value(0);
        QVERIFY(!name.isEmpty());
        p->FQueryFieldMsgList.append(new TQueryFieldMsg(shopField->Caption, shopField->Define, QString(),
                                                        QStringLiteral("="), QString(), QStringLiteral("and"), shop));
        f.query(p);
        const QString queried = QStringLiteral("条件：") + scope + shopField->Caption + QStringLiteral(" = ") + shop +
                                QLatin1Char('.') + name;
        QCOMPARE(line->text(), queried);
        QCOMPARE(picked, 0);

        // Dates moved after the query: the figures on screen still come from the queried ones.
        for (QDateEdit* d : {p->dtpMXStartDate, p->dtpMXEndDate})
            d->setDate(d->date().addDays(-40));
        QCOMPARE(line->text(), queried);

        // Too long for one line: elided; a tap shows it whole, the next opens the editor.
        auto nameField = std::find_if(fields.begin(), fields.end(), [](const TQueryFieldDeclared& d) {
            return d.Caption == QStringLiteral("商品名称");
        });
        QVERIFY(nameField != fields.end());
        p->FQueryFieldMsgList.append(new TQueryFieldMsg(nameField->Caption, nameField->Define, QString(),
                                                        QStringLiteral("like"), QString(), QStringLiteral("and"),
                                                        QString(120, QChar(u'面'))));
        f.query(p);
        const QString whole = line->property("fullText").toString();
        QVERIFY(whole.endsWith(QString(120, QChar(u'面'))));
        QVERIFY(line->text().endsWith(QChar(0x2026)));
        QCOMPARE(line->height(), 40);
        const int opened = f.editorOpened;
        QTest::mouseClick(line, Qt::LeftButton);
        QCOMPARE(line->text(), whole);
        QVERIFY(line->height() > 40);
        QCOMPARE(above->geometry().top(), line == above ? line->geometry().top() : line->geometry().bottom() + 1);
        QCOMPARE(p->StringGrid1->geometry().top(), above->geometry().bottom() + 1);
        QCOMPARE(f.editorOpened, opened);
        TReportFixture::shot(p->TabPage(), QStringLiteral("condition-line-%1").arg(module));
        QTest::mouseClick(line, Qt::LeftButton);
        ProcessDeferredQueue();
        QCOMPARE(f.editorOpened, opened + 1);
        QCOMPARE(line->height(), 40);
    }

    void emptyResultSaysSo_data()
    {
        QTest::addColumn<int>("module");
        for (int module : {1, 48, 71, 101, 179, 180})
            QTest::newRow(qPrintable(QString::number(module))) << module;
    }
    void emptyResultSaysSo()
    {
        QFETCH(int, module);
        TMXTJ* p = f.open<TMXTJ>(module);
        QVERIFY(p);
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        TQueryFieldDeclaredList fields;
        QVERIFY(p->Declaration().BuildFieldDefines(fields));
        const QString caption = QStringLiteral("商品名称");
        auto name = std::find_if(fields.begin(), fields.end(),
                                 [&](const TQueryFieldDeclared& d) { return d.Caption == caption; });
        QVERIFY(name != fields.end());
        const QString none = QStringLiteral("无此商品zz");
        p->FQueryFieldMsgList.append(new TQueryFieldMsg(caption, name->Define, QString(), QStringLiteral("like"),
                                                        QString(), QStringLiteral("and"), none));
        f.query(p);
        QCOMPARE(p->StringGrid1->StoredDataRowCount(), 0);
        QVERIFY(p->LabelEmpty && p->LabelEmpty->isVisible());
        // The dates the page shows, then the condition as the editor shows it.
        QStringList dates;
        for (QDateEdit* d : {p->dtpMXStartDate, p->dtpMXEndDate})
            if (!d->isHidden())
                dates << d->date().toString(Qt::ISODate);
        const QString scope = dates.isEmpty() ? QString() : dates.join(QStringLiteral(" 至 ")) + QStringLiteral(" · ");
        QCOMPARE(p->LabelEmpty->text(), QStringLiteral("无数据\n") + scope + caption + QStringLiteral(" 类似 ") + none);
        QVERIFY(p->StringGrid1->rect().contains(p->LabelEmpty->geometry()));
        TReportFixture::shot(p->TabPage(), QStringLiteral("empty-%1").arg(module));
        // A narrower page (a turned handheld): the note stays in the middle of the grid.
        const QSize size = p->TabPage()->size();
        p->TabPage()->resize(700, size.height());
        QVERIFY(p->StringGrid1->rect().contains(p->LabelEmpty->geometry()));
        QVERIFY(qAbs(p->LabelEmpty->geometry().center().x() - p->StringGrid1->rect().center().x()) <= 1);
        p->TabPage()->resize(size);

        // Rows again: the note goes.
        p->FQueryFieldMsgList.first()->Value = QStringLiteral("酒");
        f.query(p);
        QVERIFY(p->StringGrid1->StoredDataRowCount() > 0);
        QVERIFY(p->LabelEmpty->isHidden());
    }

    void findKeepsRowsAndTotalsThem()
    {
        TStockLowerUpperNum* p = openLimits();
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        const QStringList query = rowsOf(g);
        const QStringList footer = footerOf(g);
        const QRect gridBefore = g->geometry();
        QVERIFY(p->PanelFind->isHidden());
        QCOMPARE(p->btnFind->geometry(), QRect(1180, 1, 90, 42));
        QCOMPARE(p->btnFind->text(), QStringLiteral("查找"));

        p->btnFind->click();
        QVERIFY(!p->PanelFind->isHidden());
        QCOMPARE(p->PanelFind->geometry().top(), p->LabelConditionLine->geometry().bottom() + 1);
        QCOMPARE(g->geometry().top(), p->PanelFind->geometry().bottom() + 1);
        QCOMPARE(g->geometry().bottom(), gridBefore.bottom());

        // A shop as the dictionary shows it: its rows are kept, no other.
        const QString needle = TReportFixture::cell(p, "FStockID", g->DataRowCount());
        const QString shop = TextBeforeDot(needle);
        QVERIFY(!shop.isEmpty() && needle.size() > shop.size() + 1);
        p->EditFind->insert(needle);  // typed through the input method
        QTRY_VERIFY(g->Filtered());
        QStringList expected;
        for (const QString& r : query)
            if (r.contains(needle, Qt::CaseInsensitive))
                expected << r;
        QVERIFY(!expected.isEmpty() && expected.size() < query.size());
        QCOMPARE(rowsOf(g), expected);
        QCOMPARE(g->Cells(0, g->DataRowCount()), QString::number(expected.size()));
        const QStringList found = footerOf(g);
        QCOMPARE(found[0], TStringGrid::FilterMark + QLatin1Char(' ') + QString::number(expected.size()));
        const QStringList direct = TReportFixture::directRow(
            QStringLiteral("select count(*), round(sum(d.FNum)) from prodshop a join product c on c.FID=a.FProdID "
                           "left join Stock d on d.FProdID=a.FProdID and d.FStockID=a.FStockID where "
                           "a.FOperat=1 and a.FStockID=%1")
                .arg(shop));
        QCOMPARE(direct.size(), 2);
        QCOMPARE(QString::number(expected.size()), direct[0]);
        QCOMPARE(found[TReportFixture::column(p, "FNum")], direct[1]);
        for (const char* field : {"FStockLowerNum", "FStockUpperNum"}) {
            const int c = TReportFixture::column(p, field);
            double sum = 0;
            for (const QString& v : columnTexts(g, c))
                sum += v.toDouble();
            QCOMPARE(found[c], QString::number(sum, 'f', 0));
            QVERIFY(found[c] != footer[c]);
        }
        QCOMPARE(found[TReportFixture::column(p, "FName")], QString());
        QVERIFY(p->LabelFindInfo->text().startsWith(QString::number(expected.size()) + QStringLiteral(" / ")));
        // The marked count fits the frozen column.
        QVERIFY(g->View()->verticalHeader()->width() >= g->Footer()->fontMetrics().horizontalAdvance(found[0]));

        // A new query finds in the new rows.
        f.query(p);
        QVERIFY(g->Filtered());
        QCOMPARE(rowsOf(g), expected);

        // Esc closes the bar: every row and the full totals again.
        QTest::keyClick(p->EditFind, Qt::Key_Escape);
        QVERIFY(p->PanelFind->isHidden());
        QVERIFY(!g->Filtered());
        QCOMPARE(rowsOf(g), query);
        QCOMPARE(footerOf(g), footer);
        QCOMPARE(g->geometry(), gridBefore);

        // Ctrl+F from the grid opens it again with the text box ready; clearing shows all.
        g->View()->setFocus();
        QTest::keyClick(g->View(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!p->PanelFind->isHidden());
        QVERIFY(p->EditFind->hasFocus());
        QTest::keyClicks(p->EditFind, QStringLiteral("no such text anywhere"));
        QTRY_VERIFY(g->Filtered());
        QCOMPARE(g->DataRowCount(), 0);
        QCOMPARE(footerOf(g)[0], TStringGrid::FilterMark + QStringLiteral(" 0"));
        // Queried while the find hides every row: 导出 follows the rows shown, back with them.
        f.query(p);
        QCOMPARE(g->DataRowCount(), 0);
        QVERIFY(p->btnExport->isHidden());
        p->EditFind->clear();
        QTRY_VERIFY(!g->Filtered());
        QCOMPARE(footerOf(g), footer);
        QVERIFY(!p->btnExport->isHidden());
        p->btnFindClose->click();
        QVERIFY(p->PanelFind->isHidden());
        QCOMPARE(g->geometry(), gridBefore);
    }

    // Copying: the cells picked as tab-separated lines, from Ctrl+C and from the cell menu;
    // a tap picks the row, a drag picks cells.
    void copiesPickedCells()
    {
        TStockLowerUpperNum* p = openLimits(QStringLiteral("1002"));
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        const int name = TReportFixture::column(p, "FName");
        const int stock = TReportFixture::column(p, "FNum");
        QVERIFY(stock == name + 1);
        QClipboard* clip = QGuiApplication::clipboard();

        // A drag from (name, 2) to (stock, 4): six cells, not rows.
        QWidget* vp = g->View()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, cellCentre(g, name, 2));
        QTest::mouseMove(vp, cellCentre(g, stock, 3));
        QTest::mouseMove(vp, cellCentre(g, stock, 4));
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, cellCentre(g, stock, 4));
        QCOMPARE(g->SelectedCells().size(), 6);
        QString expected;
        for (int r = 2; r <= 4; ++r)
            expected += g->Cells(name, r) + QLatin1Char('\t') + g->Cells(stock, r) + QLatin1Char('\n');
        clip->clear();
        QTest::keyClick(g->View(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clip->text(), expected);

        // A tap picks the whole row; the cell menu copies it.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cellCentre(g, name, 5));
        QCOMPARE(GridSelectedDataRow(g), 5);
        QCOMPARE(g->SelectedCells().size(), g->ColCount() - 1);
        QStringList row;
        for (int c = 1; c < g->ColCount(); ++c)
            row << g->Cells(c, 5);
        clip->clear();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cellCentre(g, name, 5),
                                    vp->mapToGlobal(cellCentre(g, name, 5)));
        QApplication::sendEvent(vp, &menuEvent);
        auto* menu = g->findChild<QMenu*>(QStringLiteral("GridMenu"));
        QVERIFY(menu);
        QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QStringLiteral("复制"));
        actions[0]->trigger();
        menu->close();
        QTRY_VERIFY(!g->findChild<QMenu*>(QStringLiteral("GridMenu")));
        QCOMPARE(clip->text(), row.join(QLatin1Char('\t')) + QLatin1Char('\n'));

        // A long press of a finger opens the same menu.
        {
            static QPointingDevice* finger = QTest::createTouchDevice();
            const QPoint at = cellCentre(g, name, 3);
            QTest::touchEvent(vp, finger).press(0, at, vp);
            QTest::qWait(QTapAndHoldGesture::timeout() + 300);
            QTest::touchEvent(vp, finger).release(0, at, vp);
            QTRY_VERIFY(g->findChild<QMenu*>(QStringLiteral("GridMenu")));
            QMenu* touchMenu = g->findChild<QMenu*>(QStringLiteral("GridMenu"));
            QCOMPARE(touchMenu->actions().value(0)->text(), QStringLiteral("复制"));
            touchMenu->close();
            QTRY_VERIFY(!g->findChild<QMenu*>(QStringLiteral("GridMenu")));
        }

        // Cells holding tabs, breaks or quotes are quoted; unpicked cells inside the block stay empty.
        g->SetCells(name, 6, QStringLiteral("a\t\"b\"\r\nc"));
        g->SetSelection(TGridRect{name, 6, name, 6});
        g->View()->selectionModel()->select(g->IndexOf(stock, 7), QItemSelectionModel::Select);
        QTest::keyClick(g->View(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clip->text(), QStringLiteral("\"a\t\"\"b\"\"\r\nc\"\t\n\t") + g->Cells(stock, 7) + QLatin1Char('\n'));
    }

    // Picked cells: count, sum and average of the numbers under the grid; a tapped row or a
    // single cell shows nothing.
    void totalsOfPickedCells()
    {
        TStockLowerUpperNum* p = openLimits(QStringLiteral("1002"));
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        const QRect gridBefore = g->geometry();
        QVERIFY(p->LabelSelection->isHidden());
        const int name = TReportFixture::column(p, "FName");
        const int stock = TReportFixture::column(p, "FNum");
        const int avg = TReportFixture::column(p, "LowAvg");

        struct Case {
            QList<QPoint> cells;  // col, row
        };
        const QList<Case> cases = {
            {{QPoint(stock, 1), QPoint(stock, 2), QPoint(stock, 3)}},
            {{QPoint(name, 1), QPoint(stock, 1), QPoint(name, 2), QPoint(stock, 2)}},
            {{QPoint(avg, 4), QPoint(avg, 5), QPoint(stock, 4)}},
        };
        for (const Case& c : cases) {
            QItemSelection sel;
            for (const QPoint& at : c.cells)
                sel.select(g->IndexOf(at.x(), at.y()), g->IndexOf(at.x(), at.y()));
            g->View()->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
            QTRY_VERIFY(!p->LabelSelection->isHidden());
            int numbers = 0, decimals = 0;
            double sum = 0;
            for (const QPoint& at : c.cells) {
                bool ok = false;
                const QString t = g->Cells(at.x(), at.y());
                const double v = t.toDouble(&ok);
                if (!ok)
                    continue;
                ++numbers;
                sum += v;
                if (t.contains(QLatin1Char('.')))
                    decimals = qMax(decimals, int(t.size() - t.indexOf(QLatin1Char('.')) - 1));
            }
            QString text = QStringLiteral("选中 %1 格").arg(c.cells.size());
            if (numbers)
                text += QStringLiteral("　数值 %1 个　合计 %2　平均 %3")
                            .arg(numbers)
                            .arg(QString::number(sum, 'f', decimals),
                                 QString::number(sum / numbers, 'f', qMax(2, decimals)));
            QTRY_COMPARE(p->LabelSelection->text(), text);
            QCOMPARE(g->geometry().bottom() + 1, p->LabelSelection->geometry().top());
            QCOMPARE(p->LabelSelection->geometry().bottom(), gridBefore.bottom());
        }
        // New rows drop the picked cells and their totals.
        f.query(p);
        QTRY_VERIFY(p->LabelSelection->isHidden());
        QCOMPARE(g->geometry(), gridBefore);
        g->SetSelection(TGridRect{stock, 1, stock, 2});
        QTRY_VERIFY(!p->LabelSelection->isHidden());
        TReportFixture::selectRow(p, 3);
        QTRY_VERIFY(p->LabelSelection->isHidden());
        QCOMPARE(g->geometry(), gridBefore);
        g->SetSelection(TGridRect{stock, 2, stock, 2});
        QTest::qWait(20);
        QVERIFY(p->LabelSelection->isHidden());
    }

    // Pictures for a person: module 48's detail lines sorted by amount and found by a shop's
    // name, with picked cells totalled; the view buttons, the chart button's place and the
    // find button stand apart.
    void pictures()
    {
        TShopSalesMX* p = openSales();
        QVERIFY(p);
        TStringGrid* g = p->StringGrid1;
        QWidget* page = p->TabPage();
        page->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(page->window()));
        int right = 0;
        for (int i = 0; i < p->CurChildTableCount; ++i)
            right = qMax(right, p->RadioButtons[i]->geometry().right());
        QVERIFY2(right < 980, qPrintable(QString::number(right)));
        QVERIFY(!p->btnFind->geometry().intersects(QRect(980, 1, 190, 42)));
        QVERIFY(p->btnFind->geometry().right() < page->width());

        const int money = TReportFixture::column(p, "FOutMoney");
        tapHeader(g, money);
        tapHeader(g, money);
        const QString shop = TReportFixture::cell(p, "FStockName", 1);
        p->btnFind->click();
        p->EditFind->insert(shop.left(2));
        QTRY_VERIFY(g->Filtered());
        g->SetSelection(TGridRect{money, 1, money, qMin(4, g->DataRowCount())});
        QTRY_VERIFY(!p->LabelSelection->isHidden() || g->DataRowCount() < 2);
        TReportFixture::shot(page, QStringLiteral("grid-48-sorted-found"));

        // The shop view has a chart: its button, the export button's place and the find
        // button side by side, the find bar below them.
        p->RadioButtons[3]->setChecked(true);
        f.query(p);
        QVERIFY(g->Filtered());
        QVERIFY(p->btnChart && !p->btnChart->isHidden());
        QVERIFY(p->btnChart->geometry().right() < 1080 && p->btnFind->geometry().left() >= 1180);
        QVERIFY(p->PanelFind->geometry().top() > p->btnChart->geometry().bottom());
        tapHeader(g, TReportFixture::column(p, "FOutMoney"));
        TReportFixture::shot(page, QStringLiteral("grid-48-shops-chart"));

        TStockLowerUpperNum* l = openLimits();
        QVERIFY(l);
        tapHeader(l->StringGrid1, TReportFixture::column(l, "FStockID"));
        l->btnFind->click();
        l->EditFind->insert(QStringLiteral("面"));
        QTRY_VERIFY(l->StringGrid1->Filtered());
        TReportFixture::shot(l->TabPage(), QStringLiteral("grid-101-sorted-found"));
    }
};

QTEST_MAIN(TestReportGrid)
#include "tst_reportgrid.moc"
