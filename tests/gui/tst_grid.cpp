// The grid widget: plain and bound cells, fixed rows and column, footer, editors, controls.
#include "Grid.h"
#include "UGridBinding.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// Column 0 gives the row number counted from 1; other columns give r<dataRow>c<col>, so grid row
// 100000 of a grid with one fixed row reads r99999c2 in column 2.
class TNumbers : public TGridCellSource {
public:
    QString CellText(int col, int dataRow) const override
    {
        return col == 0 ? QString::number(dataRow + 1) : QStringLiteral("r%1c%2").arg(dataRow).arg(col);
    }
};

// One data column of given texts, sorted as the given kind.
class TTexts : public TGridCellSource {
public:
    // numbered: column 0 holds the row numbers, the texts are in column 1; else in column 0.
    TTexts(QStringList texts, TGridSortKind kind, bool numbered = true)
        : m_texts(std::move(texts)), m_kind(kind), m_numbered(numbered)
    {
    }
    // value returns an empty text for a row beyond the list.
    QString CellText(int col, int dataRow) const override
    {
        return col == 0 && m_numbered ? QString::number(dataRow + 1) : m_texts.value(dataRow);
    }
    // Every column reports the same sort kind, since the column argument is ignored.
    TGridSortKind SortKind(int) const override { return m_kind; }
    bool NumbersRows() const override { return m_numbered; }

private:
    QStringList m_texts;
    TGridSortKind m_kind;
    bool m_numbered;
};

// Row 0 is the header, data rows are 1 to rows, and the footer is row rows + 1; the footer's
// column 0 holds the count and column 1 holds "total".
void reportGrid(TStringGrid& g, int rows)
{
    g.SetFixedRows(1);
    g.SetFixedCols(1);
    g.SetFooterRows(1);
    g.BeginUpdate();
    SetGridDataRowCount(&g, rows);
    g.SetColCount(4);
    g.SetCellSource(std::make_shared<TNumbers>());
    g.SetCells(1, 0, QStringLiteral("head"));
    g.SetCells(0, rows + 1, QString::number(rows));
    g.SetCells(1, rows + 1, QStringLiteral("total"));
    g.EndUpdate();
}
}  // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void plainCellsAndRowCounts()
    {
        TStringGrid g;
        // The tester checks every model change this test makes against the item-model rules and
        // fails the test on any breach.
        QAbstractItemModelTester tester(g.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        g.SetFixedCols(0);
        g.SetColCount(3);
        g.SetFooterRows(0);
        SetGridDataRowCount(&g, 2);
        // With no footer, two data rows plus the header row give 3.
        QCOMPARE(g.RowCount(), 3);
        g.SetCells(2, 2, QStringLiteral("b"));
        g.SetCells(0, 0, QStringLiteral("h"));
        // Grid row 2 is model row 1 because grid row 0 is the horizontal header, as the headerData
        // check shows.
        QCOMPARE(g.Model()->data(g.Model()->index(1, 2)).toString(), QStringLiteral("b"));
        QCOMPARE(g.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("h"));
        // Inserting above moves "b" down to row 3, and deleting that row moves it back.
        g.InsertRow(1);
        QCOMPARE(g.Cells(2, 3), QStringLiteral("b"));
        g.DeleteRow(1);
        QCOMPARE(g.Cells(2, 2), QStringLiteral("b"));
        g.SetColCount(2);
        // Shrinking to two columns drops column 2's text, so the read gives an empty text.
        QCOMPARE(g.Cells(2, 2), QString());
        g.SetCells(5, 5, QStringLiteral("out of range"));  // ignored
        QCOMPARE(g.Cells(5, 5), QString());
    }

    void setGridDataRowCount_data()
    {
        QTest::addColumn<int>("footerRows");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("lastDataRow");
        // With a footer, rows = header + n + footer, and a negative n counts as 0; with zero data
        // rows, GridLastDataRow gives -1 when there is a footer but 0 when there is none.
        QTest::newRow("footer, rows") << 1 << 3 << 5 << 3;
        QTest::newRow("footer, none") << 1 << 0 << 1 << -1;
        QTest::newRow("footer, negative") << 1 << -4 << 1 << -1;
        QTest::newRow("no footer, none") << 0 << 0 << 1 << 0;
        QTest::newRow("no footer, rows") << 0 << 2 << 3 << 2;
    }
    void setGridDataRowCount()
    {
        QFETCH(int, footerRows);
        QFETCH(int, n);
        QFETCH(int, rowCount);
        QFETCH(int, lastDataRow);
        TStringGrid g;
        g.SetFooterRows(footerRows);
        SetGridDataRowCount(&g, n);
        QCOMPARE(g.RowCount(), rowCount);
        QCOMPARE(GridLastDataRow(&g), lastDataRow);
    }

    void selectedDataRow()
    {
        TStringGrid g;
        g.SetFixedCols(0);
        g.SetColCount(2);
        SetGridDataRowCount(&g, 3);
        // No selection yields -1.
        QCOMPARE(GridSelectedDataRow(&g), -1);
        // The rectangle's fields run left, top, right, bottom, as the Top and Bottom reads show;
        // the selected data row is its top row.
        g.SetSelection({0, 2, 1, 3});
        QCOMPARE(GridSelectedDataRow(&g), 2);
        const TGridRect s = g.Selection();
        QCOMPARE(s.Top, 2);
        QCOMPARE(s.Bottom, 3);
        SetGridDataRowCount(&g, 0);
        QCOMPARE(GridSelectedDataRow(&g), -1);
    }

    void controlsStayWithTheirRows()
    {
        TStringGrid g;
        g.SetFixedCols(0);
        g.SetColCount(3);
        SetGridDataRowCount(&g, 0);
        g.show();
        QPointer<QPushButton> buttons[3];
        for (int i = 0; i < 3; ++i) {
            // Each pass adds one row and puts a button in column 2 of it, so the buttons sit in
            // rows 1 to 3.
            g.SetRowCount(g.RowCount() + 1);
            buttons[i] = new QPushButton(QStringLiteral(".."));
            g.SetCellControl(2, g.RowCount() - 1, buttons[i]);
            g.SetCells(0, g.RowCount() - 1, QString::number(i));
        }
        QCOMPARE(g.RowOfControl(buttons[2]), 3);
        g.DeleteRow(1);
        // The removed control is scheduled for deletion, so the deferred deletes must run before
        // the QPointer can be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(buttons[0].isNull());  // the control of a deleted row goes with it
        QCOMPARE(g.RowOfControl(buttons[1]), 1);
        QCOMPARE(g.RowOfControl(buttons[2]), 2);
        QCOMPARE(g.CellControl(2, 2), buttons[2].data());
        QCOMPARE(g.Cells(0, 2), QStringLiteral("2"));
    }

    void editorsAndReadOnly()
    {
        TStringGrid g;
        g.SetFixedCols(0);
        g.SetColCount(3);
        SetGridDataRowCount(&g, 1);
        // Column 0 gets a pick list of three entries, one of them empty.
        g.SetColEditor(0, TGridColumnEditor::PickList, {QString(), QStringLiteral("("), QStringLiteral("((")});
        g.SetColEditor(1, TGridColumnEditor::EllipsisButton);
        // The handler keeps any earlier read-only verdict and adds column 2.
        g.OnGetCellReadOnly = [](int col, int, bool& ro) { ro = ro || col == 2; };
        g.resize(400, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.EditCell(0, 1);
        auto* box = g.View()->findChild<QComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->count(), 3);
        box->setCurrentIndex(2);
        // Moving the current index away from the cell ends the pick-list edit and stores "((".
        g.View()->setCurrentIndex(g.IndexOf(1, 1));  // committing the pick-list edit
        QCOMPARE(g.Cells(0, 1), QStringLiteral("(("));
        g.EditCell(1, 1);
        QSignalSpy clicked(&g, &TStringGrid::EditButtonClicked);
        auto* btn = g.View()->findChild<QToolButton*>();
        QVERIFY(btn);
        btn->click();
        QCOMPARE(clicked.count(), 1);
        // The signal's second argument must be 1; the edited cell is column 1, row 1.
        QCOMPARE(clicked.at(0).at(1).toInt(), 1);
        QVERIFY(!(g.Model()->flags(g.IndexOf(2, 1)) & Qt::ItemIsEditable));
        QVERIFY(g.Model()->flags(g.IndexOf(0, 1)) & Qt::ItemIsEditable);
    }

    void headerFooterAndFrozenColumnStayWhileScrolling()
    {
        TStringGrid g;
        reportGrid(g, 100000);
        // The widths add up to 950, wider than the 500-pixel widget, so a horizontal scroll is
        // possible.
        g.SetColWidths(0, 50);
        for (int c = 1; c < 4; ++c)
            g.SetColWidths(c, 300);
        // Odd grid rows get white and even ones the pink fill, unless the cell is selected or
        // focused.
        g.OnGetCellLayout = [](int, int row, TGridCellLayout& l, int state) {
            if (!(state & (gcsSelected | gcsFocused)))
                l.Fill = QColor(row % 2 ? 0xFFFFFFFF : 0xFFFFE4E1);
        };
        g.resize(500, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QCOMPARE(g.Cells(2, 100000), QStringLiteral("r99999c2"));
        QCOMPARE(g.Cells(1, 100001), QStringLiteral("total"));
        QVERIFY(g.FooterShown());
        g.View()->scrollToBottom();
        g.View()->horizontalScrollBar()->setValue(g.View()->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(g.Footer()->isVisible());
        QVERIFY(g.View()->horizontalHeader()->isVisible());
        QVERIFY(g.View()->verticalHeader()->isVisible());
        // The footer sits under the rows, the last row stays reachable above it.
        QVERIFY(g.Footer()->geometry().top() >= g.View()->geometry().bottom());
        // The view's row 99999 is the last data row, grid row 100000: the view counts rows without
        // the header, and the footer is a separate widget below it.
        const int last = g.View()->rowAt(g.View()->viewport()->height() - 2);
        QCOMPARE(last, 99999);
        // Row colours: alternating fills on data rows.
        g.View()->scrollToTop();
        QCoreApplication::processEvents();
        const QImage img = g.View()->viewport()->grab().toImage();
        const int h = g.View()->verticalHeader()->defaultSectionSize();
        // Sampled near the right edge: the first view row (grid row 1, odd) is white and the
        // second is pink.
        QCOMPARE(img.pixelColor(img.width() - 5, h / 2).rgb(), QColor(0xFFFFFFFF).rgb());
        QCOMPARE(img.pixelColor(img.width() - 5, h + h / 2).rgb(), QColor(0xFFFFE4E1).rgb());
        // A screenshot is saved only when LUMO_SHOTS_DIR is set.
        const QString shots = qEnvironmentVariable("LUMO_SHOTS_DIR");
        if (!shots.isEmpty())
            g.grab().save(shots + QStringLiteral("/grid.png"));
    }

    void boundOverridesAndRebind()
    {
        TStringGrid g;
        reportGrid(g, 3);
        // A bound cell written with SetCells shows the written text; its neighbours still come
        // from the source.
        g.SetCells(2, 2, QStringLiteral("patched"));
        QCOMPARE(g.Cells(2, 2), QStringLiteral("patched"));
        QCOMPARE(g.Cells(2, 1), QStringLiteral("r0c2"));
        // Rebinding drops that written text, and the footer moves to row 6.
        reportGrid(g, 5);
        QCOMPARE(g.Cells(2, 2), QStringLiteral("r1c2"));
        QCOMPARE(g.Cells(1, 6), QStringLiteral("total"));
        // Without a source, bound cells read empty, while the header text set with SetCells stays.
        g.SetCellSource(nullptr);
        QCOMPARE(g.Cells(2, 2), QString());
        QCOMPARE(g.Cells(1, 0), QStringLiteral("head"));
    }

    // Both orders of each kind: empty and unreadable cells first going up, last going down;
    // equal ones in stored order.
    void sortOrders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        // "12.5%" sorts as 12.5; "" and "abc" come first going up and last going down, keeping
        // their stored order both ways rather than being reversed.
        QTest::newRow("numbers") << int(TGridSortKind::Number)
                                 << QStringList{"10", "", "9.5", "-3", "abc", "12.5%", "2"}
                                 << QStringList{"", "abc", "-3", "2", "9.5", "10", "12.5%"}
                                 << QStringList{"12.5%", "10", "9.5", "2", "-3", "", "abc"};
        // Fractions of a second compare as numbers: .123456 < .45 < .5.
        QTest::newRow("times with fractions")
            << int(TGridSortKind::Date) << QStringList{"12:30:00.5", "12:30:00.123456", "9:05", "12:30:00.45"}
            << QStringList{"9:05", "12:30:00.123456", "12:30:00.45", "12:30:00.5"}
            << QStringList{"12:30:00.5", "12:30:00.45", "12:30:00.123456", "9:05"};
        // A date alone comes before the same date with a time, and the slash form "2026/1/3" is
        // read as a date later than all the others.
        QTest::newRow("dates") << int(TGridSortKind::Date)
                               << QStringList{"2026-01-02 03:04:05.123", "2026-01-02",          "",
                                              "2025-12-31 23:59:59.5",   "2026-01-02 03:04:05", "2026/1/3"}
                               << QStringList{"",
                                              "2025-12-31 23:59:59.5",
                                              "2026-01-02",
                                              "2026-01-02 03:04:05",
                                              "2026-01-02 03:04:05.123",
                                              "2026/1/3"}
                               << QStringList{"2026/1/3",   "2026-01-02 03:04:05.123", "2026-01-02 03:04:05",
                                              "2026-01-02", "2025-12-31 23:59:59.5",   ""};
        // Chinese order puts Han (by pinyin) before Latin letters.
        QTest::newRow("texts: pinyin, digits as numbers, case ignored")
            << int(TGridSortKind::Text) << QStringList{"中山店", "b10", "", "B2", "阿城店", "b", "12.东店", "3.西店"}
            << QStringList{"", "3.西店", "12.东店", "阿城店", "中山店", "b", "B2", "b10"}
            << QStringList{"b10", "B2", "b", "中山店", "阿城店", "12.东店", "3.西店", ""};
        // Texts equal but for case keep their stored order both ways, among distinct texts and
        // among repeated (dictionary) ones.
        QTest::newRow("texts: equal ones keep their order") << int(TGridSortKind::Text) << QStringList{"B", "a", "b"}
                                                            << QStringList{"a", "B", "b"} << QStringList{"B", "b", "a"};
        QTest::newRow("texts: repeated equal ones keep their order")
            << int(TGridSortKind::Text) << QStringList{"B", "b", "B", "b", "a", "a"}
            << QStringList{"a", "a", "B", "b", "B", "b"} << QStringList{"B", "b", "B", "b", "a", "a"};
    }

    void sortOrders()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        TStringGrid g;
        QAbstractItemModelTester tester(g.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        g.SetFooterRows(1);
        g.BeginUpdate();
        SetGridDataRowCount(&g, stored.size());
        g.SetColCount(2);
        g.SetCellSource(std::make_shared<TTexts>(stored, TGridSortKind(kind)));
        g.SetCells(0, stored.size() + 1, QString::number(stored.size()));
        g.EndUpdate();
        auto shown = [&] {
            QStringList out;
            for (int r = 1; r <= g.DataRowCount(); ++r)
                out << g.Cells(1, r);
            return out;
        };
        // The second argument selects the direction: 1 is ascending, 2 descending, and 0 returns
        // to stored order.
        g.SortByColumn(1, 1);
        QCOMPARE(shown(), ascending);
        g.SortByColumn(1, 2);
        QCOMPARE(shown(), descending);
        // Column 0 is renumbered in shown order, while the footer keeps the stored count.
        QCOMPARE(g.Cells(0, 1), QStringLiteral("1"));  // numbered as shown
        QCOMPARE(g.Cells(0, g.RowCount() - 1), QString::number(stored.size()));
        g.SortByColumn(1, 0);
        QCOMPARE(shown(), stored);
    }

    // Without fixed columns the first column sorts by its kind too (as numbers here, where a
    // text order would put 1.5 before 1.25).
    void firstColumnSortsByItsKind()
    {
        TStringGrid g;
        g.SetFixedRows(1);
        g.SetFixedCols(0);
        g.BeginUpdate();
        SetGridDataRowCount(&g, 3);
        g.SetColCount(1);
        // numbered is false, so the texts sit in column 0 itself.
        g.SetCellSource(std::make_shared<TTexts>(QStringList{"1.5", "10", "1.25"}, TGridSortKind::Number, false));
        g.EndUpdate();
        g.SortByColumn(0, 1);
        QCOMPARE(QStringList({g.Cells(0, 1), g.Cells(0, 2), g.Cells(0, 3)}), QStringList({"1.25", "1.5", "10"}));
    }

    // A new shape drops the order and says so; a row inserted while sorted lands before the
    // row shown where it was inserted.
    void shapeAndInsertWhileSorted()
    {
        TStringGrid g;
        QSignalSpy changes(&g, &TStringGrid::ViewChanged);
        g.SetFixedRows(1);
        g.SetColCount(2);
        g.SetRowCount(4);
        const QStringList stored{"c", "a", "b"};
        for (int r = 0; r < stored.size(); ++r)
            g.SetCells(1, r + 1, stored[r]);
        g.SortByColumn(1, 1);  // a, b, c
        QCOMPARE(g.Cells(1, 2), QStringLiteral("b"));
        // The new row goes into stored order before "b", the row shown at row 2, and the rows then
        // show in stored order c, a, new, b.
        g.InsertRow(2);
        QCOMPARE(QStringList({g.Cells(1, 1), g.Cells(1, 2), g.Cells(1, 3), g.Cells(1, 4)}),
                 QStringList({"c", "a", "", "b"}));

        g.SortByColumn(1, 2);
        const int before = changes.count();
        // A column-count change resets the direction to 0 and emits exactly one ViewChanged.
        g.SetColCount(3);
        QCOMPARE(g.SortDirection(), 0);
        QCOMPARE(changes.count(), before + 1);
    }

    // Sorted and filtered, the grid addresses rows as shown: texts written stay with their
    // row, the selection follows it, the footer counts the kept rows; a new shape drops both.
    void shownOrderAddressing()
    {
        TStringGrid g;
        QAbstractItemModelTester tester(g.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changes(&g, &TStringGrid::ViewChanged);
        g.SetRowSelect(true);
        g.SetCellRanges(true);
        reportGrid(g, 12);  // r0 .. r11
        // Descending on column 2 with digits compared as numbers puts r11 first, and StoredRow
        // maps shown row 1 back to data row 11.
        g.SortByColumn(2, 2);
        QCOMPARE(g.Cells(2, 1), QStringLiteral("r11c2"));
        QCOMPARE(g.StoredRow(1), 11);
        g.SetCells(3, 1, QStringLiteral("patched"));
        g.SetSelection(TGridRect{1, 2, 3, 2});  // r10
        // In stored order the written text follows r11 to row 12, and the selection follows r10 to
        // row 11.
        g.SortByColumn(2, 0);
        QCOMPARE(g.Cells(3, 12), QStringLiteral("patched"));
        QCOMPARE(g.Selection().Top, 11);
        QCOMPARE(g.Cells(1, 11), QStringLiteral("r10c1"));

        // The filter text is trimmed and compared without case; only r1, r10 and r11 contain "r1",
        // so 3 data rows plus the header and footer make 5 rows.
        g.SetFilterText(QStringLiteral(" R1 "));  // r1, r10, r11
        QVERIFY(g.Filtered());
        QCOMPARE(g.DataRowCount(), 3);
        QCOMPARE(g.RowCount(), 5);
        QCOMPARE(g.Cells(2, 2), QStringLiteral("r10c2"));
        QCOMPARE(g.StoredRow(3), 11);
        // While filtered, the footer's column 0 shows the mark and the kept count, and its column
        // 1 is blank.
        QCOMPARE(g.Cells(0, 4), TStringGrid::FilterMark + QStringLiteral(" 3"));
        QCOMPARE(g.Cells(1, 4), QString());
        QCOMPARE(g.Selection().Top, 2);
        // The narrower filter keeps only r11, and its written text is still shown.
        g.SetFilterText(QStringLiteral("r11"));  // narrower
        QCOMPARE(g.DataRowCount(), 1);
        QCOMPARE(g.Cells(3, 1), QStringLiteral("patched"));
        g.SetFilterText(QString());
        QCOMPARE(g.DataRowCount(), 12);
        // Clearing the filter brings back the footer's stored texts.
        QCOMPARE(g.Cells(0, 13), QStringLiteral("12"));
        QCOMPARE(g.Cells(1, 13), QStringLiteral("total"));

        g.SortByColumn(1, 1);
        g.SetFilterText(QStringLiteral("r1"));
        const int before = changes.count();
        // Setting a new row count drops both the order and the filter, and reports the change.
        SetGridDataRowCount(&g, 5);  // new rows: stored order, no filter
        QVERIFY(changes.count() > before);
        QVERIFY(!g.Filtered());
        QCOMPARE(g.SortDirection(), 0);
        QCOMPARE(g.DataRowCount(), 5);
        QCOMPARE(g.Cells(1, 5), QStringLiteral("r4c1"));
    }

    // Painted cells are reused as images: what is shown must be exactly what painting the cells
    // anew shows, also after texts, the selection or the row colours change.
    void reusedCellImagesMatchAFreshPaint()
    {
        TStringGrid g;
        g.SetFixedRows(1);
        g.SetFixedCols(1);
        g.SetColCount(6);
        SetGridDataRowCount(&g, 12);
        g.SetColWidths(1, 90);
        g.SetColWidths(2, 60);   // too narrow: elided
        g.SetColWidths(3, 120);  // wrapped
        g.SetColAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        g.SetColWordWrap(3, true);
        for (int r = 1; r <= 12; ++r) {
            g.SetCells(0, r, QString::number(r));
            g.SetCells(1, r, QStringLiteral("青年路%1店").arg(r));
            g.SetCells(2, r, QStringLiteral("很长的商品名称不会完全显示 %1").arg(r));
            g.SetCells(3, r, QStringLiteral("规格 500 克 袋装 每箱 24 袋 第 %1 批").arg(r));
            g.SetCells(4, r, QString::number(r * 1234.5, 'f', 2));
            // Columns 2 and 3 are set up to elide and to wrap, column 4 is right-aligned, and
            // column 5 is empty on every other row.
            g.SetCells(5, r, r % 2 ? QStringLiteral("ok") : QString());
        }
        QColor fill(255, 240, 200), ink(200, 0, 0);
        // The handler reads fill and ink by reference, so changing those variables changes rows 3,
        // 6, 9 and 12 without any call to the grid.
        g.OnGetCellLayout = [&](int, int row, TGridCellLayout& layout, int) {
            if (row % 3 == 0) {
                layout.Fill = fill;
                layout.TextColor = ink;
            }
        };
        g.resize(520, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.SetSelection({1, 2, 5, 2});

        // Emptying the shared images first makes the first cached grab draw them from scratch and
        // the second draw from them.
        TStringGrid::ClearCellImages();
        // Each reference grab turns the shared cache off and back on, so the images already held
        // stay in place for the next comparison.
        const auto fresh = [&g] {
            TStringGrid::SetCellImageCache(false);
            QImage shown = g.grab().toImage();
            TStringGrid::SetCellImageCache(true);
            return shown;
        };
        QImage reference = fresh();
        QCOMPARE(g.grab().toImage(), reference);  // drawn into the images
        QCOMPARE(g.grab().toImage(), reference);  // drawn from them

        // A zoomed form draws its grid through a scaling painter: the images are made at that
        // scale, not enlarged (blurred) from the unscaled ones.
        const auto zoomed = [&g](bool images) {
            TStringGrid::SetCellImageCache(images);
            // The target image is 1.5 times the width and 1.25 times the height, matching the
            // painter's scale, so the whole grid fits.
            QImage shown(QSize(g.width() * 3 / 2, g.height() * 5 / 4), QImage::Format_RGB32);
            shown.fill(Qt::white);
            QPainter p(&shown);
            p.scale(1.5, 1.25);
            g.render(&p);
            TStringGrid::SetCellImageCache(true);
            return shown;
        };
        const QImage zoomedReference = zoomed(false);
        QCOMPARE(zoomed(true), zoomedReference);
        QCOMPARE(zoomed(true), zoomedReference);

        // Each change, once the images hold the earlier look.
        const std::vector<std::function<void()>> changes = {
            [&] { g.SetCells(1, 4, QStringLiteral("北京路9店")); },
            [&] {
                g.SetSelection({1, 5, 5, 5});
            },
            [&] { fill = QColor(200, 230, 255); },
            [&] { ink = QColor(0, 120, 0); },
            [&] { g.SetColWidths(1, 70); },
            [&] { g.SetDefaultRowHeight(40); },  // the wrapped column shows two lines
        };
        // Each change is applied to the state left by the previous ones; the viewport update
        // forces a repaint even for the fill and ink changes the grid is not told about, and the
        // change index is reported on a mismatch.
        for (size_t i = 0; i < changes.size(); ++i) {
            changes[i]();
            g.View()->viewport()->update();
            const QImage shown = g.grab().toImage();
            QVERIFY2(shown == fresh(), qPrintable(QStringLiteral("change %1").arg(i)));
        }
    }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
