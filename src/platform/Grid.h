#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QScrollBar;
class QTableView;
class TStringGrid;

// A rectangle of grid cells, inclusive; an empty selection has Top = Bottom = -1.
struct TGridRect {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
};

enum class TGridColumnEditor { Text, PickList, EllipsisButton };

// What a cell-layout handler may change; an invalid colour keeps the grid's own.
struct TGridCellLayout {
    QColor Fill;
    QColor TextColor;
};
enum TGridCellState { gcsNormal = 0, gcsSelected = 1, gcsFocused = 2, gcsFixed = 4 };

// How a column's rows are ordered when its header is tapped.
enum class TGridSortKind { Text, Number, Date };

// The texts of a bound grid's data rows, produced when they are read: a result of 100,000
// rows keeps its fetched bytes instead of a string per cell.
class TGridCellSource {
public:
    virtual ~TGridCellSource() = default;
    // col: grid column; dataRow: 0 for the first row after the fixed rows, in stored order.
    virtual QString CellText(int col, int dataRow) const = 0;
    // Sorting: the kind of a column, and the value a Number column sorts a row by (NaN when
    // empty); the default reads the number from the cell's text.
    virtual TGridSortKind SortKind(int) const { return TGridSortKind::Text; }
    virtual double SortNumber(int col, int dataRow) const;
    // Column 0 numbers the rows; a sorted or filtered grid numbers them as shown.
    virtual bool NumbersRows() const { return false; }
    // Footer texts (by grid column) for some of the data rows; empty when the source has none.
    virtual QStringList FooterTexts(const QVector<int>&) const { return {}; }
};

// The item model behind the grid: data rows only (fixed rows and columns go to the headers,
// the footer row to the footer strip), cells addressed through the grid.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridModel(TStringGrid* grid);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class TStringGrid;
    TStringGrid* m_grid;
};

// The report and editor grid: cells addressed (col, row) over the whole grid. Row 0 (when
// FixedRows is 1) is the header, the last row (when FooterRows is 1 and it exists) the footer,
// column 0 (when FixedCols is 1) a frozen column; all three stay visible while scrolling.
// A sorted or filtered grid addresses its rows as shown: row counts, cells, selection and
// controls all follow the shown order; texts written into a row stay with that row.
class TStringGrid : public QWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    // Painted cells are kept as images (a few megabytes, shared by all grids) and reused while
    // their text, size, state and colours stay the same: laying out and shaping the text is
    // most of a paint. Off: every cell is painted anew (the images are kept).
    static void SetCellImageCache(bool on);
    static void ClearCellImages();

    int ColCount() const { return m_colCount; }
    void SetColCount(int n);
    int RowCount() const;
    void SetRowCount(int n);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int n);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int n);
    int FooterRows() const { return m_footerRows; }
    void SetFooterRows(int n);
    // Rows between the fixed rows and the footer row.
    int DataRowCount() const;
    bool FooterShown() const;

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    int ColWidths(int col) const;
    // Where the footer shows a column's total, in the footer strip's coordinates: under the
    // column as the view shows it (empty when the column or the footer is not shown).
    QRect FooterCellRect(int col) const;
    void SetColWidths(int col, int width);
    Qt::Alignment ColAlignment(int col) const;
    void SetColAlignment(int col, Qt::Alignment a);
    bool ColWordWrap(int col) const;
    void SetColWordWrap(int col, bool on);
    bool ColReadOnly(int col) const;
    void SetColReadOnly(int col, bool on);
    void SetColEditor(int col, TGridColumnEditor kind, const QStringList& choices = {});
    TGridColumnEditor ColEditor(int col) const;
    QStringList ColChoices(int col) const;
    // Column read-only state after the read-only handler had its say.
    bool CellReadOnly(int col, int row) const;

    // Heights and widths are given at the designed size and shown times the text scale; the
    // getters of heights give what is shown, ColWidths what was given.
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int h);
    int HeaderRowHeight() const;
    void SetHeaderRowHeight(int h);
    // Enlarges text, row heights and column widths together (1 = as designed).
    void SetTextScale(double scale);
    double TextScale() const { return m_textScale; }
    void SetRowSelect(bool on);

    // Batch updates: the view is told once, when the outermost bracket ends.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    TGridRect Selection() const;
    void SetSelection(const TGridRect& r);
    // Selects a cell and, when it is editable, opens its editor.
    void EditCell(int col, int row);

    // Binds the data rows to a source (nullptr: plain texts again, data rows emptied).
    // Texts written later into data rows win over the source's.
    void SetCellSource(std::shared_ptr<const TGridCellSource> source);
    const TGridCellSource* CellSource() const { return m_source.get(); }

    // Rows of a plain grid; controls in cells move with their rows.
    void InsertRow(int row);
    void DeleteRow(int row);

    // A control shown in a data cell (the grid owns it); it moves with its row and is
    // destroyed with it.
    void SetCellControl(int col, int row, QWidget* control);
    QWidget* CellControl(int col, int row) const;
    // The row a control stands in now; -1 when its row is gone.
    int RowOfControl(const QWidget* control) const;

    std::function<void(int col, int row, bool& readOnly)> OnGetCellReadOnly;
    std::function<void(int col, int row, TGridCellLayout& layout, int state)> OnGetCellLayout;

    QTableView* View() const { return m_view; }
    TGridModel* Model() const { return m_model; }
    QWidget* Footer() const { return m_footer; }
    // Grid coordinates of a view index and back.
    QModelIndex IndexOf(int col, int row) const;

    // Header taps sort the data rows: ascending, descending, then the stored order again.
    void SetSortable(bool on) { m_sortable = on; }
    bool Sortable() const { return m_sortable; }
    // Direction 1 ascending, 2 descending, 0 the stored order. Ties keep their stored order.
    void SortByColumn(int col, int direction);
    int SortColumn() const { return m_sortCol; }
    int SortDirection() const { return m_sortDir; }
    // Keeps only the data rows with a shown data cell containing the text (letter case
    // ignored; blanks at both ends do not count); empty shows every row again. While rows are
    // kept the footer shows their count, marked FilterMark, and their totals (from the source).
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_filter; }
    bool Filtered() const { return !m_filter.isEmpty(); }
    static const QString FilterMark;
    // Data rows as stored, whatever is shown.
    int StoredDataRowCount() const;
    // A stored data row's text (0 for the first data row) and the footer row's own texts,
    // whatever order or find is shown.
    QString StoredCells(int col, int storedDataRow) const;
    QString StoredFooter(int col) const;
    // The stored data row (0 for the first) of a shown row; -1 when it is not a data row.
    int StoredRow(int row) const;
    // The shown grid row of a stored data row; -1 when it is not shown (filtered out or gone).
    int ShownRow(int storedDataRow) const;
    // The source's texts of some rows changed (a row read again after an edit): the kept rows'
    // footer is summed again and every cell is painted anew. Order and filter stay.
    void SourceRowsChanged();

    // What the grid shows, kept whole and put back later without its source being read again:
    // shape, texts, bound rows, order, find, picked cells and scroll position.
    struct TSavedState;
    std::shared_ptr<const TSavedState> SaveState() const;
    // Put back after the grid has its final size, so the scroll position means the same rows.
    void RestoreState(const TSavedState& State);

    // A tap still picks a whole row of a row-select grid, a drag, Shift or Ctrl pick cells.
    void SetCellRanges(bool on);
    // The selected data cells (x col, y row), row by row.
    QVector<QPoint> SelectedCells() const;
    // The selected cells as tab-separated lines (the rows and columns that hold any of them);
    // a cell with a tab, a line break or a quote is quoted.
    QString SelectedText() const;
    void CopySelection();
    // The cell menu (long press, right click): "复制", then what OnCellMenu adds for the row.
    void ShowCellMenu(const QPoint& globalPos);
    // row: the grid row of the current cell; -1 when there is none.
    std::function<void(QMenu* menu, int row)> OnCellMenu;

signals:
    void CellClicked(int col, int row);
    void CellDoubleClicked(int col, int row);
    void EditButtonClicked(int col, int row);
    void CellEdited(int col, int row);
    // Sorted, filtered or back to the stored order (also when a new shape drops the order).
    void ViewChanged();
    void SelectionChanged();

private:
    friend class TGridModel;
    friend class TGridFooter;
    friend class TGridDelegate;
    struct Column {
        int width = 64;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        bool wrap = false;
        bool readOnly = false;
        TGridColumnEditor editor = TGridColumnEditor::Text;
        QStringList choices;
    };
    const Column& col(int c) const;
    bool isDataRow(int row) const;              // shown rows
    QString plainCell(int col, int row) const;  // stored rows
    int storedGridRow(int row) const;
    QString storedCell(int col, int storedDataRow) const;
    int storedDataCount() const;
    // Drops the order and the filter (new rows or a new shape) and says so, when there are any.
    void clearView();
    bool hasView() const;
    // A change of shape: drops the order and the filter first, and says so.
    void reshapeDroppingView(const std::function<void()>& change);
    void clearViewState();
    void applyView();
    QVector<int> sortRows(QVector<int> rows) const;
    QVector<int> filterRows(const QString& needle, const QVector<int>* within) const;
    // The footer of the kept rows: their count, marked, and the source's totals of them.
    QStringList filterFooter() const;
    // A change of the grid's shape: one model reset, or part of the running batch update.
    void reshape(const std::function<void()>& change);
    void refresh();
    void applyColumns();
    int footerTextWidth(int col) const;
    void updateHeaders();
    void updateFooter();
    static quint64 key(int col, int row) { return (quint64(quint32(row)) << 32) | quint32(col); }

    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_footerRows = 0;
    int m_updateCount = 0;
    QVector<Column> m_cols;
    // Plain grids: every cell, row-major. Bound grids: only the fixed and footer rows here,
    // the data rows come from the source and the override map.
    QVector<QString> m_cells;
    std::shared_ptr<const TGridCellSource> m_source;
    QHash<quint64, QString> m_overrides;
    // Shown order of the data rows while sorted or filtered (stored data rows).
    bool m_viewActive = false;
    QVector<int> m_shown;
    QVector<int> m_kept;  // rows the filter keeps, in stored order
    QStringList m_filterFooter;
    QString m_filter;
    bool m_sortable = false;
    int m_sortCol = -1;
    int m_sortDir = 0;
    QTableView* m_view;
    TGridModel* m_model;
    QWidget* m_footer;
    QScrollBar* m_hbar;
    int m_headerHeight = 0;  // designed; 0: as the rows
    int m_rowHeight = 24;    // designed
    double m_textScale = 1.0;
    int m_basePixelSize = 0;  // the text's designed size, taken at the first scaling
    int scaled(int designed) const;
};
