#include "Grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

// ---- model

TGridModel::TGridModel(TStringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->DataRowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : qMax(0, m_grid->m_colCount - m_grid->m_fixedCols);
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int col = index.column() + m_grid->m_fixedCols;
    const int row = index.row() + m_grid->m_fixedRows;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_grid->Cells(col, row);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_grid->col(col).align);
    default:
        return QVariant();
    }
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int col = index.column() + m_grid->m_fixedCols;
    const int row = index.row() + m_grid->m_fixedRows;
    m_grid->SetCells(col, row, value.toString());
    emit m_grid->CellEdited(col, row);
    return true;
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && m_grid->m_fixedRows > 0)
            return m_grid->Cells(section + m_grid->m_fixedCols, 0);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant();
    }
    if (role == Qt::DisplayRole && m_grid->m_fixedCols > 0)
        return m_grid->Cells(0, section + m_grid->m_fixedRows);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_grid->col(0).align);
    return QVariant();
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_grid->CellReadOnly(index.column() + m_grid->m_fixedCols, index.row() + m_grid->m_fixedRows))
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- delegate: per-column word wrap, row colours, the column editors

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int col = index.column() + m_grid->m_fixedCols;
        const int row = index.row() + m_grid->m_fixedRows;
        if (m_grid->col(col).wrap)
            option->features |= QStyleOptionViewItem::WrapText;
        else
            option->features &= ~QStyleOptionViewItem::WrapText;
        if (!m_grid->OnGetCellLayout)
            return;
        int state = gcsNormal;
        if (option->state & QStyle::State_Selected)
            state |= gcsSelected;
        if (option->state & QStyle::State_HasFocus)
            state |= gcsFocused;
        TGridCellLayout layout;
        m_grid->OnGetCellLayout(col, row, layout, state);
        if (layout.Fill.isValid())
            option->backgroundBrush = layout.Fill;
        if (layout.TextColor.isValid())
            option->palette.setColor(QPalette::Text, layout.TextColor);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column() + m_grid->m_fixedCols;
        const int row = index.row() + m_grid->m_fixedRows;
        switch (m_grid->ColEditor(col)) {
        case TGridColumnEditor::PickList: {
            auto* box = new QComboBox(parent);
            box->addItems(m_grid->ColChoices(col));
            box->setFrame(false);
            return box;
        }
        case TGridColumnEditor::EllipsisButton: {
            auto* w = new QWidget(parent);
            w->setAutoFillBackground(true);
            auto* lay = new QHBoxLayout(w);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            auto* edit = new QLineEdit(w);
            edit->setObjectName(QStringLiteral("edit"));
            edit->setFrame(false);
            auto* btn = new QToolButton(w);
            btn->setText(QStringLiteral(".."));
            lay->addWidget(edit, 1);
            lay->addWidget(btn);
            w->setFocusProxy(edit);
            TStringGrid* grid = m_grid;
            QObject::connect(btn, &QToolButton::clicked, grid, [grid, col, row] { emit grid->EditButtonClicked(col, row); });
            return w;
        }
        case TGridColumnEditor::Text:
            break;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int i = box->findText(text);
            box->setCurrentIndex(i);
            return;
        }
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
            edit->setText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText());
            return;
        }
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
            model->setData(index, edit->text());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TStringGrid* m_grid;
};

// ---- footer strip: the footer row, painted under the data rows and scrolled with them

class TGridFooter : public QWidget {
public:
    explicit TGridFooter(TStringGrid* grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int row = m_grid->m_rowCount - 1;
        TGridCellLayout layout;
        if (m_grid->OnGetCellLayout)
            m_grid->OnGetCellLayout(0, row, layout, gcsNormal);
        const QColor fill = layout.Fill.isValid() ? layout.Fill : palette().color(QPalette::Base);
        p.fillRect(rect(), fill);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        QTableView* v = m_grid->m_view;
        const int x0 = v->frameWidth();
        auto cell = [&](int col, QRect r) {
            p.setPen(palette().color(QPalette::Midlight));
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(layout.TextColor.isValid() ? layout.TextColor : palette().color(QPalette::Text));
            p.drawText(r.adjusted(3, 1, -3, -1), int(m_grid->col(col).align | Qt::AlignVCenter) | Qt::TextSingleLine,
                       m_grid->Cells(col, row));
        };
        int left = x0;
        if (m_grid->m_fixedCols > 0 && !v->verticalHeader()->isHidden()) {
            const int w = v->verticalHeader()->width();
            cell(0, QRect(left, 1, w, height() - 1));
            left += w;
        }
        p.setClipRect(QRect(left, 0, width() - left, height()));
        QHeaderView* h = v->horizontalHeader();
        for (int s = 0; s < h->count(); ++s) {
            const int x = h->sectionViewportPosition(s);
            const int w = h->sectionSize(s);
            if (x + w < 0 || x > v->viewport()->width())
                continue;
            cell(s + m_grid->m_fixedCols, QRect(left + x, 1, w, height() - 1));
        }
    }

private:
    TStringGrid* m_grid;
};

// ---- grid

TStringGrid::TStringGrid(QWidget* parent) : QWidget(parent)
{
    m_cols.resize(m_colCount);
    m_cells.resize(m_colCount * m_rowCount);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_model = new TGridModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TGridDelegate(this));
    m_view->setWordWrap(true);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Rows never size to their contents: scrolling must not depend on the row count.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->verticalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setMinimumSectionSize(4);
    // The footer sits under the rows and above the scroll bar, so the view's own bar is replaced.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(m_view->viewport(), QScroller::TouchGesture);

    m_footer = new TGridFooter(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    QScrollBar* inner = m_view->horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
        m_hbar->setRange(lo, hi);
        m_hbar->setPageStep(m_view->horizontalScrollBar()->pageStep());
        m_hbar->setVisible(hi > lo);
    });
    connect(inner, &QScrollBar::valueChanged, this, [this](int v) {
        m_hbar->setValue(v);
        m_footer->update();
    });
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    m_hbar->hide();

    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view, 0, 0);
    lay->addWidget(m_footer, 1, 0);
    lay->addWidget(m_hbar, 2, 0);

    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit CellClicked(i.column() + m_fixedCols, i.row() + m_fixedRows); });
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit CellDoubleClicked(i.column() + m_fixedCols, i.row() + m_fixedRows); });
    connect(m_view->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (m_fixedCols > 0)
            emit CellClicked(0, s + m_fixedRows);
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (m_fixedRows > 0)
            emit CellClicked(s + m_fixedCols, 0);
    });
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

const TStringGrid::Column& TStringGrid::col(int c) const
{
    static const Column none;
    return c >= 0 && c < m_cols.size() ? m_cols[c] : none;
}

int TStringGrid::DataRowCount() const
{
    return qMax(0, m_rowCount - m_fixedRows - (FooterShown() ? m_footerRows : 0));
}

bool TStringGrid::FooterShown() const { return m_footerRows > 0 && m_rowCount >= m_fixedRows + m_footerRows; }

bool TStringGrid::isDataRow(int row) const { return row >= m_fixedRows && row < m_fixedRows + DataRowCount(); }

void TStringGrid::refresh()
{
    applyColumns();
    updateHeaders();
    updateFooter();
}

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

void TStringGrid::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_model->beginResetModel();
}

void TStringGrid::EndUpdate()
{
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
    reshape([&] {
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
    if (n == m_rowCount)
        return;
    const int oldData = DataRowCount();
    const bool oldFooter = FooterShown();
    const int oldRows = m_rowCount;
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
    n = qBound(0, n, 1);
    if (n == m_fixedRows)
        return;
    reshape([&] { m_fixedRows = n; });
}

void TStringGrid::SetFixedCols(int n)
{
    n = qBound(0, n, 1);
    if (n == m_fixedCols)
        return;
    reshape([&] { m_fixedCols = n; });
}

void TStringGrid::SetFooterRows(int n)
{
    n = qBound(0, n, 1);
    if (n == m_footerRows)
        return;
    reshape([&] {
        if (m_source)  // bound storage keeps the footer row after the fixed rows
            m_cells.resize((m_fixedRows + n) * m_colCount);
        m_footerRows = n;
    });
}

QString TStringGrid::plainCell(int c, int r) const
{
    if (!m_source)
        return m_cells.value(r * m_colCount + c);
    if (r < m_fixedRows)
        return m_cells.value(r * m_colCount + c);
    const int f = r - (m_rowCount - m_footerRows);  // footer rows are stored after the fixed rows
    return f >= 0 ? m_cells.value((m_fixedRows + f) * m_colCount + c) : QString();
}

QString TStringGrid::Cells(int c, int r) const
{
    if (c < 0 || c >= m_colCount || r < 0 || r >= m_rowCount)
        return QString();
    if (m_source && isDataRow(r)) {
        auto it = m_overrides.constFind(key(c, r));
        if (it != m_overrides.constEnd())
            return *it;
        return m_source->CellText(c, r - m_fixedRows);
    }
    return plainCell(c, r);
}

void TStringGrid::SetCells(int c, int r, const QString& text)
{
    if (c < 0 || c >= m_colCount || r < 0 || r >= m_rowCount)
        return;
    if (m_source && isDataRow(r)) {
        m_overrides.insert(key(c, r), text);
    } else if (!m_source) {
        m_cells[r * m_colCount + c] = text;
    } else if (r < m_fixedRows) {
        m_cells[r * m_colCount + c] = text;
    } else {
        const int f = r - (m_rowCount - m_footerRows);
        if (f >= 0)
            m_cells[(m_fixedRows + f) * m_colCount + c] = text;
    }
    if (m_updateCount > 0)
        return;
    if (isDataRow(r) && c >= m_fixedCols) {
        const QModelIndex i = m_model->index(r - m_fixedRows, c - m_fixedCols);
        emit m_model->dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    } else if (r < m_fixedRows && c >= m_fixedCols) {
        emit m_model->headerDataChanged(Qt::Horizontal, c - m_fixedCols, c - m_fixedCols);
    } else if (c < m_fixedCols && isDataRow(r)) {
        emit m_model->headerDataChanged(Qt::Vertical, r - m_fixedRows, r - m_fixedRows);
    } else {
        m_footer->update();
    }
}

void TStringGrid::SetCellSource(std::shared_ptr<const TGridCellSource> source)
{
    reshape([&] {
        // Keep the fixed and footer rows' texts in the layout of the new storage.
        QVector<QString> cells;
        const int footerFirst = m_rowCount - m_footerRows;
        if (source) {
            cells.resize((m_fixedRows + m_footerRows) * m_colCount);
            for (int r = 0; r < m_fixedRows; ++r)
                for (int c = 0; c < m_colCount; ++c)
                    cells[r * m_colCount + c] = plainCell(c, r);
            for (int f = 0; f < m_footerRows && footerFirst + f >= m_fixedRows; ++f)
                for (int c = 0; c < m_colCount; ++c)
                    cells[(m_fixedRows + f) * m_colCount + c] = plainCell(c, footerFirst + f);
        } else {
            cells.resize(m_rowCount * m_colCount);
            for (int r = 0; r < m_rowCount; ++r)
                if (!isDataRow(r))
                    for (int c = 0; c < m_colCount; ++c)
                        cells[r * m_colCount + c] = plainCell(c, r);
        }
        m_cells = std::move(cells);
        m_overrides.clear();
        m_source = std::move(source);
    });
}

void TStringGrid::InsertRow(int row)
{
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

void TStringGrid::SetCellControl(int c, int r, QWidget* control)
{
    const QModelIndex i = IndexOf(c, r);
    if (!i.isValid()) {
        delete control;
        return;
    }
    m_view->setIndexWidget(i, control);
}

QWidget* TStringGrid::CellControl(int c, int r) const
{
    const QModelIndex i = IndexOf(c, r);
    return i.isValid() ? m_view->indexWidget(i) : nullptr;
}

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

void TStringGrid::SetColWidths(int c, int width)
{
    if (c < 0 || c >= m_colCount)
        return;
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

bool TStringGrid::CellReadOnly(int c, int r) const
{
    bool ro = col(c).readOnly || c < m_fixedCols || !isDataRow(r);
    if (OnGetCellReadOnly && isDataRow(r) && c >= m_fixedCols)
        OnGetCellReadOnly(c, r, ro);
    return ro;
}

int TStringGrid::DefaultRowHeight() const { return m_view->verticalHeader()->defaultSectionSize(); }

void TStringGrid::SetDefaultRowHeight(int h)
{
    m_view->verticalHeader()->setMinimumSectionSize(qMin(h, 4));
    m_view->verticalHeader()->setDefaultSectionSize(h);
    updateHeaders();
    updateFooter();
}

int TStringGrid::HeaderRowHeight() const
{
    return m_headerHeight > 0 ? m_headerHeight : m_view->verticalHeader()->defaultSectionSize();
}

void TStringGrid::SetHeaderRowHeight(int h)
{
    m_headerHeight = h;
    updateHeaders();
}

void TStringGrid::SetRowSelect(bool on)
{
    m_view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void TStringGrid::applyColumns()
{
    QHeaderView* h = m_view->horizontalHeader();
    for (int c = m_fixedCols; c < m_colCount; ++c)
        if (c - m_fixedCols < h->count())
            h->resizeSection(c - m_fixedCols, m_cols[c].width);
    if (m_fixedCols > 0)
        m_view->verticalHeader()->setFixedWidth(col(0).width);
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
    const QModelIndex tl = IndexOf(qMax(r.Left, m_fixedCols), r.Top);
    const QModelIndex br = IndexOf(qMax(r.Right, m_fixedCols), r.Bottom);
    m_view->selectionModel()->clearSelection();
    if (!tl.isValid() || !br.isValid())
        return;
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
