/*
 * Implements the grid widget as a QTableView carrying the data cells, with custom headers, scroll
 * bars and a delegate, plus a footer strip and an outer horizontal bar, stacked in a grid layout.
 * Grid coordinates (col, row) span the whole grid; a view index is a data cell, found by
 * subtracting the fixed column and row, while the fixed row and column are drawn by the headers
 * and the footer row by the strip. Plain grids keep every text in m_cells; bound grids keep only
 * the fixed and footer rows there and read data rows from the source, with written texts held in
 * m_overrides. While sorted or filtered, m_shown maps shown data rows to stored ones, and
 * storedGridRow translates every shown row before storage is touched. Shape changes go through
 * reshape, which resets the model unless a BeginUpdate bracket is open, and then refresh
 * re-applies widths, headers and footer.
 */
#include "Grid.h"
#include "GridParts.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QScroller>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// The mark the footer's row count carries while a filter keeps rows.
const QString TStringGrid::FilterMark = QStringLiteral("筛选");

TStringGrid::TStringGrid(QWidget* parent) : QWidget(parent)
{
    // Storage starts at the default 5 x 5 shape: 5 column settings and 25 texts, row-major.
    m_cols.resize(m_colCount);
    m_cells.resize(m_colCount * m_rowCount);
    m_view = new TGridView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setHorizontalHeader(new TGridHeader(Qt::Horizontal, m_view));
    m_view->setVerticalHeader(new TGridHeader(Qt::Vertical, m_view));
    m_view->setVerticalScrollBar(new TGridScrollBar(Qt::Vertical, m_view));
    m_model = new TGridModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TGridDelegate(this));
    m_view->setWordWrap(true);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // CurrentChanged opens the editor as soon as a cell becomes current; EditCell depends on this.
    m_view->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Rows never size to their contents: scrolling must not depend on the row count.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Matches the designed row height of 24 held in m_rowHeight.
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->verticalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setMinimumSectionSize(4);
    // The footer sits under the rows and above the scroll bar, so the view's own bar is replaced.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Touch dragging scrolls the viewport instead of starting a selection.
    QScroller::grabGesture(m_view->viewport(), QScroller::TouchGesture);

    m_footer = new TGridFooter(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    // The outer bar mirrors the view's hidden one: same range and page step, shown only when there
    // is anything to scroll.
    m_hbar = new TGridScrollBar(Qt::Horizontal, this);
    QScrollBar* inner = m_view->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
        m_hbar->setRange(lo, hi);
        m_hbar->setPageStep(m_view->horizontalScrollBar()->pageStep());
        m_hbar->setVisible(hi > lo);
    });
    // The footer places its cells from the header's positions, so it repaints on every horizontal
    // scroll and section resize.
    connect(inner, &QScrollBar::valueChanged, this, [this](int v) {
        m_hbar->setValue(v);
        m_footer->update();
    });
    // The loop ends because a scroll bar emits valueChanged only when its value actually changes.
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    m_hbar->hide();

    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view, 0, 0);
    lay->addWidget(m_footer, 1, 0);
    lay->addWidget(m_hbar, 2, 0);

    // The model's indices cover data cells only; the fixed offsets are added back to report grid
    // coordinates.
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit CellClicked(i.column() + m_fixedCols, i.row() + m_fixedRows); });
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit CellDoubleClicked(i.column() + m_fixedCols, i.row() + m_fixedRows); });
    // A tap on the vertical header is reported as a tap on the frozen column 0.
    connect(m_view->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (m_fixedCols > 0)
            emit CellClicked(0, s + m_fixedRows);
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (m_fixedRows > 0)
            emit CellClicked(s + m_fixedCols, 0);
        if (m_sortable) {
            const int c = s + m_fixedCols;
            // A new column starts ascending (1); tapping the same column again cycles 1 → 2 → 0 →
            // 1.
            SortByColumn(c, c == m_sortCol ? (m_sortDir + 1) % 3 : 1);
        }
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TStringGrid::SelectionChanged);
    // A reset drops the selection without a word from the selection model.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TStringGrid::SelectionChanged);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowCellMenu(m_view->viewport()->mapToGlobal(p)); });
    // Focus given to the grid is passed on to the view, so keys reach the cells.
    setFocusProxy(m_view);
    applyColumns();
    updateHeaders();
    updateFooter();
}

TStringGrid::~TStringGrid()
{
    // The view asks for texts while it is torn down; let it go while the cells still exist.
    delete m_footer;
    delete m_view;
}

// Out-of-range columns get a shared default Column (width 64, left aligned, editable), so the
// getters never fail.
const TStringGrid::Column& TStringGrid::col(int c) const
{
    static const Column none;
    return c >= 0 && c < m_cols.size() ? m_cols[c] : none;
}

// Example: 12 rows with one fixed row and a shown footer leave 10 data rows; clamped at 0 for tiny
// grids.
int TStringGrid::storedDataCount() const
{
    return qMax(0, m_rowCount - m_fixedRows - (FooterShown() ? m_footerRows : 0));
}

int TStringGrid::DataRowCount() const { return m_viewActive ? int(m_shown.size()) : storedDataCount(); }

int TStringGrid::StoredDataRowCount() const { return storedDataCount(); }

// The fixed and footer rows plus the shown data rows: 12 stored rows with 3 kept by a filter give
// 5.
int TStringGrid::RowCount() const { return m_rowCount - storedDataCount() + DataRowCount(); }

// Shown rows past the data are the footer, shifted back by what the filter hides: with one fixed
// row, 10 stored and 3 shown, row 4 maps to 4 - 3 + 10 = 11, the last stored row.
int TStringGrid::storedGridRow(int r) const
{
    if (!m_viewActive || r < m_fixedRows)
        return r;
    const int d = r - m_fixedRows;
    if (d < m_shown.size())
        return m_fixedRows + m_shown[d];
    return r - int(m_shown.size()) + storedDataCount();  // the footer
}

int TStringGrid::StoredRow(int r) const { return isDataRow(r) ? storedGridRow(r) - m_fixedRows : -1; }

// A linear search in the shown order; -1 for a row the filter hides.
int TStringGrid::ShownRow(int d) const
{
    if (d < 0 || d >= storedDataCount())
        return -1;
    if (!m_viewActive)
        return m_fixedRows + d;
    const int i = int(m_shown.indexOf(d));
    return i >= 0 ? m_fixedRows + i : -1;
}

// The footer needs a row of its own: a one-row grid with a fixed row has no footer even when
// FooterRows is 1.
bool TStringGrid::FooterShown() const { return m_footerRows > 0 && m_rowCount >= m_fixedRows + m_footerRows; }

bool TStringGrid::isDataRow(int row) const { return row >= m_fixedRows && row < m_fixedRows + DataRowCount(); }

void TStringGrid::refresh()
{
    applyColumns();
    updateHeaders();
    updateFooter();
}

// The caller's change must leave the shape consistent, because refresh reads it straight after the
// reset.
void TStringGrid::reshape(const std::function<void()>& change)
{
    // Inside a batch update the view hears of it once, when the batch ends.
    if (m_updateCount > 0) {
        change();
        return;
    }
    m_model->beginResetModel();
    change();
    m_model->endResetModel();
    refresh();
}

// Only the outermost bracket opens a model reset; nested ones just count.
void TStringGrid::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_model->beginResetModel();
}

void TStringGrid::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, keeping the count from going
    // negative.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0) {
        m_model->endResetModel();
        refresh();
    }
}

void TStringGrid::SetColCount(int n)
{
    n = qMax(0, n);
    if (n == m_colCount)
        return;
    // Texts are copied into the new stride; columns past the new count are lost, new ones are
    // empty and get default settings. Bound grids copy only their fixed and footer rows.
    reshapeDroppingView([&] {
        const int rows = m_source ? m_fixedRows + m_footerRows : m_rowCount;
        QVector<QString> cells(n * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < qMin(n, m_colCount); ++c)
                cells[r * n + c] = m_cells.value(r * m_colCount + c);
        m_cells = std::move(cells);
        m_colCount = n;
        m_cols.resize(n);
    });
}

void TStringGrid::SetRowCount(int n)
{
    n = qMax(0, n);
    // Any order or filter is dropped before the comparison, so even an unchanged count ends them.
    clearView();
    if (n == m_rowCount)
        return;
    const int oldData = DataRowCount();
    const bool oldFooter = FooterShown();
    const int oldRows = m_rowCount;
    // Plain storage grows or shrinks at its end; bound storage holds no data rows and is left
    // alone. Overrides whose row (the key's upper 32 bits) falls past the new count are erased.
    auto apply = [&] {
        m_rowCount = n;
        if (!m_source)
            m_cells.resize(n * m_colCount);
        for (auto it = m_overrides.begin(); it != m_overrides.end();)
            it = int(it.key() >> 32) >= n ? m_overrides.erase(it) : std::next(it);
    };
    if (m_updateCount > 0) {
        apply();
        return;
    }
    // Rows added or removed at the end keep the controls of the rows that stay.
    m_rowCount = n;
    const int newData = DataRowCount();
    const bool newFooter = FooterShown();
    m_rowCount = oldRows;
    // Example: 3 data rows becoming 5 with the footer unchanged inserts model rows 3 and 4. When
    // the footer appears or goes, the last row changes role and only a full reset is right.
    if (oldFooter == newFooter && newData > oldData) {
        m_model->beginInsertRows(QModelIndex(), oldData, newData - 1);
        apply();
        m_model->endInsertRows();
    } else if (oldFooter == newFooter && newData < oldData) {
        m_model->beginRemoveRows(QModelIndex(), newData, oldData - 1);
        apply();
        m_model->endRemoveRows();
    } else {
        reshape(apply);
        return;
    }
    updateHeaders();
    updateFooter();
}

void TStringGrid::SetFixedRows(int n)
{
    // Only 0 or 1 fixed rows are supported; larger values are clamped to 1.
    n = qBound(0, n, 1);
    if (n == m_fixedRows)
        return;
    reshapeDroppingView([&] { m_fixedRows = n; });
}

void TStringGrid::SetFixedCols(int n)
{
    n = qBound(0, n, 1);
    if (n == m_fixedCols)
        return;
    reshapeDroppingView([&] { m_fixedCols = n; });
}

void TStringGrid::SetFooterRows(int n)
{
    n = qBound(0, n, 1);
    if (n == m_footerRows)
        return;
    reshapeDroppingView([&] {
        // A removed footer row's text is lost; an added one starts empty.
        if (m_source)  // bound storage keeps the footer row after the fixed rows
            m_cells.resize((m_fixedRows + n) * m_colCount);
        m_footerRows = n;
    });
}

// Reads a stored non-data row. Bound storage: fixed rows first, then footer row f at index
// m_fixedRows + f; e.g. one fixed row, one footer row and 101 rows put row 100 at storage row 1.
// Data rows of bound grids read as empty here.
QString TStringGrid::plainCell(int c, int r) const
{
    if (!m_source)
        return m_cells.value(r * m_colCount + c);
    if (r < m_fixedRows)
        return m_cells.value(r * m_colCount + c);
    const int f = r - (m_rowCount - m_footerRows);  // footer rows are stored after the fixed rows
    return f >= 0 ? m_cells.value((m_fixedRows + f) * m_colCount + c) : QString();
}

QString TStringGrid::storedCell(int c, int d) const
{
    const int r = m_fixedRows + d;
    if (!m_source)
        return m_cells.value(r * m_colCount + c);
    // The hash lookup is skipped entirely when nothing was written into the data rows.
    if (!m_overrides.isEmpty()) {
        auto it = m_overrides.constFind(key(c, r));
        if (it != m_overrides.constEnd())
            return *it;
    }
    return m_source->CellText(c, d);
}

QString TStringGrid::StoredCells(int c, int d) const
{
    if (c < 0 || c >= m_colCount || d < 0 || d >= storedDataCount())
        return QString();
    return storedCell(c, d);
}

QString TStringGrid::StoredFooter(int c) const
{
    if (c < 0 || c >= m_colCount || !FooterShown())
        return QString();
    return plainCell(c, m_rowCount - 1);
}

// Data rows go through the shown order; non-data rows below the fixed rows are the footer, which a
// filter replaces with its own count and totals.
QString TStringGrid::Cells(int c, int r) const
{
    if (c < 0 || c >= m_colCount || r < 0 || r >= RowCount())
        return QString();
    if (isDataRow(r)) {
        // A numbering source would give stored positions, so a sorted or filtered view numbers
        // rows 1, 2, 3 in shown order instead.
        if (m_viewActive && c == 0 && m_source && m_source->NumbersRows())
            return QString::number(r - m_fixedRows + 1);
        return storedCell(c, storedGridRow(r) - m_fixedRows);
    }
    if (Filtered() && r >= m_fixedRows)
        return m_filterFooter.value(c);
    return plainCell(c, storedGridRow(r));
}

void TStringGrid::SetCells(int c, int r, const QString& text)
{
    if (c < 0 || c >= m_colCount || r < 0 || r >= RowCount())
        return;
    // Texts follow the row they were written into, whatever order it is shown in.
    const int s = storedGridRow(r);
    if (m_source && isDataRow(r)) {
        m_overrides.insert(key(c, s), text);
    } else if (!m_source) {
        m_cells[s * m_colCount + c] = text;
    } else if (s < m_fixedRows) {
        m_cells[s * m_colCount + c] = text;
    } else {
        const int f = s - (m_rowCount - m_footerRows);
        if (f >= 0)
            m_cells[(m_fixedRows + f) * m_colCount + c] = text;
    }
    // Inside a batch no signals are sent: the reset at EndUpdate repaints everything.
    if (m_updateCount > 0)
        return;
    // Data cells update the view, fixed-row cells the horizontal header, frozen-column cells the
    // vertical header; the rest (footer and corner) widen the column if needed and repaint the
    // strip.
    if (isDataRow(r) && c >= m_fixedCols) {
        const QModelIndex i = m_model->index(r - m_fixedRows, c - m_fixedCols);
        emit m_model->dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    } else if (r < m_fixedRows && c >= m_fixedCols) {
        emit m_model->headerDataChanged(Qt::Horizontal, c - m_fixedCols, c - m_fixedCols);
    } else if (c < m_fixedCols && isDataRow(r)) {
        emit m_model->headerDataChanged(Qt::Vertical, r - m_fixedRows, r - m_fixedRows);
    } else {
        applyColumns();  // the footer's text may want a wider column
        m_footer->update();
    }
}

void TStringGrid::SetCellSource(std::shared_ptr<const TGridCellSource> source)
{
    // Taken before the reshape, because clearViewState inside it drops the order and filter that
    // ViewChanged announces.
    const bool hadView = hasView();
    reshape([&] {
        // Storage is rebuilt from the stored rows.
        m_viewActive = false;
        // Keep the fixed and footer rows' texts in the layout of the new storage.
        QVector<QString> cells;
        const int footerFirst = m_rowCount - m_footerRows;
        if (source) {
            cells.resize((m_fixedRows + m_footerRows) * m_colCount);
            for (int r = 0; r < m_fixedRows; ++r)
                for (int c = 0; c < m_colCount; ++c)
                    cells[r * m_colCount + c] = plainCell(c, r);
            // The footer is copied only when it is not also a fixed row, as happens in grids with
            // too few rows.
            for (int f = 0; f < m_footerRows && footerFirst + f >= m_fixedRows; ++f)
                for (int c = 0; c < m_colCount; ++c)
                    cells[(m_fixedRows + f) * m_colCount + c] = plainCell(c, footerFirst + f);
        } else {
            // Unbinding leaves the data rows empty: only fixed and footer texts are copied into
            // the full layout.
            cells.resize(m_rowCount * m_colCount);
            for (int r = 0; r < m_rowCount; ++r)
                if (!isDataRow(r))
                    for (int c = 0; c < m_colCount; ++c)
                        cells[r * m_colCount + c] = plainCell(c, r);
        }
        m_cells = std::move(cells);
        // Texts written over the previous source's rows are dropped with it.
        m_overrides.clear();
        m_source = std::move(source);
        clearViewState();
    });
    if (hadView)
        emit ViewChanged();
}

// Bound grids only gain a count; the new row's text comes from the source at that stored position.
void TStringGrid::InsertRow(int row)
{
    // Where the shown row stands among the stored ones; past the shown rows is past them all.
    if (m_viewActive)
        row = isDataRow(row) ? storedGridRow(row) : row < m_fixedRows ? row : std::numeric_limits<int>::max();
    clearView();
    // After clearView, DataRowCount is the stored count, so the row lands between the first data
    // row and just past the last.
    row = qBound(m_fixedRows, row, m_fixedRows + DataRowCount());
    const int dataRow = row - m_fixedRows;
    if (m_updateCount == 0)
        m_model->beginInsertRows(QModelIndex(), dataRow, dataRow);
    if (!m_source)
        m_cells.insert(row * m_colCount, m_colCount, QString());
    ++m_rowCount;
    if (m_updateCount == 0) {
        m_model->endInsertRows();
        updateHeaders();
        updateFooter();
    }
}

void TStringGrid::DeleteRow(int row)
{
    if (!isDataRow(row))
        return;
    // The shown row is translated before clearView drops the mapping it depends on.
    if (m_viewActive) {
        row = storedGridRow(row);
        clearView();
    }
    const int dataRow = row - m_fixedRows;
    if (m_updateCount == 0)
        m_model->beginRemoveRows(QModelIndex(), dataRow, dataRow);
    if (!m_source)
        m_cells.remove(row * m_colCount, m_colCount);
    --m_rowCount;
    if (m_updateCount == 0) {
        m_model->endRemoveRows();
        updateHeaders();
        updateFooter();
    }
}

QModelIndex TStringGrid::IndexOf(int c, int r) const
{
    if (!isDataRow(r) || c < m_fixedCols || c >= m_colCount)
        return QModelIndex();
    return m_model->index(r - m_fixedRows, c - m_fixedCols);
}

// The grid takes the control in every case: for a non-data cell it is deleted at once, and the
// caller's pointer must not be used afterwards.
void TStringGrid::SetCellControl(int c, int r, QWidget* control)
{
    const QModelIndex i = IndexOf(c, r);
    if (!i.isValid()) {
        delete control;
        return;
    }
    // The view takes ownership and places the control over the index, moving it as rows are
    // inserted or removed.
    m_view->setIndexWidget(i, control);
}

QWidget* TStringGrid::CellControl(int c, int r) const
{
    const QModelIndex i = IndexOf(c, r);
    return i.isValid() ? m_view->indexWidget(i) : nullptr;
}

// Scans every data cell, so the cost grows with rows × columns.
int TStringGrid::RowOfControl(const QWidget* control) const
{
    if (!control)
        return -1;
    // Index widgets follow their rows; a control whose row was removed is no longer found.
    for (int r = 0; r < DataRowCount(); ++r)
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_view->indexWidget(m_model->index(r, c)) == control)
                return r + m_fixedRows;
    return -1;
}

int TStringGrid::ColWidths(int c) const { return col(c).width; }

// Rectangles start at y = 1 with height one less than the strip, leaving its top line; x comes
// from the header's or viewport's position mapped into the grid, then made relative to the strip.
QRect TStringGrid::FooterCellRect(int c) const
{
    if (!FooterShown() || c < 0 || c >= m_colCount)
        return QRect();
    const int h = m_footer->height() - 1;
    // From where the view shows its columns now, so the footer stands under them in every state.
    if (c < m_fixedCols) {
        QHeaderView* vh = m_view->verticalHeader();
        if (vh->isHidden())
            return QRect();
        return QRect(vh->mapTo(this, QPoint(0, 0)).x() - m_footer->x(), 1, vh->width(), h);
    }
    QHeaderView* hh = m_view->horizontalHeader();
    const int s = c - m_fixedCols;
    if (s >= hh->count() || hh->isSectionHidden(s))
        return QRect();
    const int left = m_view->viewport()->mapTo(this, QPoint(0, 0)).x() - m_footer->x();
    return QRect(left + hh->sectionViewportPosition(s), 1, hh->sectionSize(s), h);
}

int TStringGrid::footerTextWidth(int c) const
{
    if (!FooterShown())
        return 0;
    // Uses Cells so a filtered grid sizes by the kept rows' footer.
    const QString text = Cells(c, RowCount() - 1);
    // The cell's padding on both sides and its grid line.
    return text.isEmpty() ? 0 : m_footer->fontMetrics().horizontalAdvance(text) + 8;
}

void TStringGrid::SetColWidths(int c, int width)
{
    if (c < 0 || c >= m_colCount)
        return;
    // Stores the designed width; the view gets the scaled one. Inside a batch, the refresh at
    // EndUpdate applies it.
    m_cols[c].width = width;
    if (m_updateCount == 0)
        applyColumns();
}

Qt::Alignment TStringGrid::ColAlignment(int c) const { return col(c).align; }

void TStringGrid::SetColAlignment(int c, Qt::Alignment a)
{
    if (c >= 0 && c < m_colCount)
        m_cols[c].align = a;
}

bool TStringGrid::ColWordWrap(int c) const { return col(c).wrap; }

void TStringGrid::SetColWordWrap(int c, bool on)
{
    if (c >= 0 && c < m_colCount)
        m_cols[c].wrap = on;
}

bool TStringGrid::ColReadOnly(int c) const { return col(c).readOnly; }

void TStringGrid::SetColReadOnly(int c, bool on)
{
    if (c >= 0 && c < m_colCount)
        m_cols[c].readOnly = on;
}

void TStringGrid::SetColEditor(int c, TGridColumnEditor kind, const QStringList& choices)
{
    if (c < 0 || c >= m_colCount)
        return;
    m_cols[c].editor = kind;
    m_cols[c].choices = choices;
}

TGridColumnEditor TStringGrid::ColEditor(int c) const { return col(c).editor; }

QStringList TStringGrid::ColChoices(int c) const { return col(c).choices; }

// Fixed cells and non-data rows are always read-only; the handler is asked only about data cells,
// gets the column's setting and may change it either way.
bool TStringGrid::CellReadOnly(int c, int r) const
{
    bool ro = col(c).readOnly || c < m_fixedCols || !isDataRow(r);
    if (OnGetCellReadOnly && isDataRow(r) && c >= m_fixedCols)
        OnGetCellReadOnly(c, r, ro);
    return ro;
}

// Rounded to the nearest pixel: 64 at scale 1.25 gives 80.
int TStringGrid::scaled(int designed) const { return int(std::lround(designed * m_textScale)); }

int TStringGrid::DefaultRowHeight() const { return m_view->verticalHeader()->defaultSectionSize(); }

void TStringGrid::SetDefaultRowHeight(int h)
{
    m_rowHeight = h;
    // The minimum never exceeds 4, so even very low rows are not forced taller.
    m_view->verticalHeader()->setMinimumSectionSize(qMin(scaled(h), 4));
    m_view->verticalHeader()->setDefaultSectionSize(scaled(h));
    updateHeaders();
    updateFooter();
}

int TStringGrid::HeaderRowHeight() const
{
    return m_headerHeight > 0 ? scaled(m_headerHeight) : m_view->verticalHeader()->defaultSectionSize();
}

// Non-positive and practically equal scales are ignored, so repeated calls neither reset nor
// compound anything.
void TStringGrid::SetTextScale(double scale)
{
    if (scale <= 0 || qFuzzyCompare(scale, m_textScale))
        return;
    // The designed pixel size is taken once, so every later scale multiplies it: 12 at 1.5 gives
    // 18, not a product of earlier scalings.
    if (m_basePixelSize <= 0)
        m_basePixelSize = QFontInfo(m_view->font()).pixelSize();
    m_textScale = scale;
    QFont f = m_view->font();
    f.setPixelSize(qMax(1, scaled(m_basePixelSize)));
    // Each part by name: under an application style sheet a parent's font does not reach them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{this, m_view, m_view->horizontalHeader(), m_view->verticalHeader(), m_footer})
        w->setFont(f);
    // Row heights and column widths are re-applied from their designed values under the new scale.
    SetDefaultRowHeight(m_rowHeight);
    applyColumns();
}

void TStringGrid::SetHeaderRowHeight(int h)
{
    m_headerHeight = h;
    updateHeaders();
}

void TStringGrid::SetRowSelect(bool on)
{
    // Row select allows one row at a time; otherwise cells can be picked in ranges.
    m_view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void TStringGrid::applyColumns()
{
    // A column is at least as wide as its footer's text: a total never loses digits.
    QHeaderView* h = m_view->horizontalHeader();
    for (int c = m_fixedCols; c < m_colCount; ++c)
        if (c - m_fixedCols < h->count()) {
            const int w = scaled(m_cols[c].width);
            // Widths of 0 or less are passed on unchanged. Example: designed 40, footer text
            // needing 70 gives 70.
            h->resizeSection(c - m_fixedCols, w > 0 ? qMax(w, footerTextWidth(c)) : w);
        }
    if (m_fixedCols > 0) {
        // The frozen column holds the row numbers and the footer's count (marked while finding).
        QHeaderView* vh = m_view->verticalHeader();
        int w = qMax(scaled(col(0).width), footerTextWidth(0));
        if (m_source && m_source->NumbersRows())
            w = qMax(w, vh->fontMetrics().horizontalAdvance(QString::number(DataRowCount())) + 10);
        vh->setFixedWidth(w);
    }
}

void TStringGrid::updateHeaders()
{
    m_view->horizontalHeader()->setVisible(m_fixedRows > 0);
    m_view->horizontalHeader()->setFixedHeight(HeaderRowHeight());
    m_view->verticalHeader()->setVisible(m_fixedCols > 0);
}

void TStringGrid::updateFooter()
{
    const bool shown = FooterShown();
    m_footer->setVisible(shown);
    if (shown)
        m_footer->setFixedHeight(DefaultRowHeight());
    m_footer->update();
}

TGridRect TStringGrid::Selection() const
{
    TGridRect r;
    const QModelIndexList sel = m_view->selectionModel()->selectedIndexes();
    // With nothing selected the current cell stands as a one-cell selection; with no current cell
    // all four edges stay -1.
    if (sel.isEmpty()) {
        const QModelIndex cur = m_view->currentIndex();
        if (!cur.isValid())
            return r;
        r.Left = r.Right = cur.column() + m_fixedCols;
        r.Top = r.Bottom = cur.row() + m_fixedRows;
        return r;
    }
    r.Left = r.Top = INT_MAX;
    r.Right = r.Bottom = -1;
    // The bounding box of the picked cells, so a scattered pick returns its enclosing rectangle.
    for (const QModelIndex& i : sel) {
        r.Left = qMin(r.Left, i.column() + m_fixedCols);
        r.Right = qMax(r.Right, i.column() + m_fixedCols);
        r.Top = qMin(r.Top, i.row() + m_fixedRows);
        r.Bottom = qMax(r.Bottom, i.row() + m_fixedRows);
    }
    return r;
}

void TStringGrid::SetSelection(const TGridRect& r)
{
    // Left and right are pulled in to the first data column; rows outside the data leave the
    // selection cleared and nothing picked.
    const QModelIndex tl = IndexOf(qMax(r.Left, m_fixedCols), r.Top);
    const QModelIndex br = IndexOf(qMax(r.Right, m_fixedCols), r.Bottom);
    m_view->selectionModel()->clearSelection();
    if (!tl.isValid() || !br.isValid())
        return;
    // NoUpdate moves the current cell to the top left without touching the selection set just
    // after.
    m_view->selectionModel()->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::Select);
}

void TStringGrid::EditCell(int c, int r)
{
    const QModelIndex i = IndexOf(c, r);
    if (!i.isValid())
        return;
    // Becoming current opens the editor of an editable cell; a cell already current is opened here.
    const bool wasCurrent = m_view->currentIndex() == i;
    m_view->setCurrentIndex(i);
    m_view->scrollTo(i);
    if (wasCurrent && !CellReadOnly(c, r))
        m_view->edit(i);
}
