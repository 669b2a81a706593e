#include "Grid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QSet>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

const QString TStringGrid::FilterMark = QStringLiteral("筛选");

namespace {
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

// A number as a cell shows it: blanks around, an optional trailing "%".
double NumberOfText(QString s)
{
    s = s.trimmed();
    if (s.endsWith(QLatin1Char('%')))
        s.chop(1);
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(v) ? v : kNoValue;
}

// A date or time as the server writes it ("yyyy-MM-dd hh:mm:ss.zzz", shorter forms, "/" or
// "T" too) as a number in the same order; NaN for anything else.
double DateOfText(const QString& text)
{
    qint64 part[7] = {0, 0, 0, 0, 0, 0, 0};
    int n = 0, digits = 0, fracDigits = 0;
    for (const QChar ch : text.trimmed()) {
        if (ch.isDigit() && ch.unicode() < 128) {
            if (n == 6) {  // fraction: milliseconds
                if (fracDigits < 3)
                    part[6] = part[6] * 10 + (ch.unicode() - '0'), ++fracDigits;
                continue;
            }
            part[n] = part[n] * 10 + (ch.unicode() - '0');
            if (++digits > 4)
                return kNoValue;
            continue;
        }
        if (digits == 0 || n >= 6)
            return kNoValue;
        if (n == 0 && ch == QLatin1Char(':')) {
            // hh:mm[:ss[.fff]]: the parts of the time of a date and time, with no date.
            part[3] = part[0];
            part[0] = 0;
            n = 3;
        }
        const bool sep = ch == QLatin1Char('-') || ch == QLatin1Char('/') || ch == QLatin1Char(' ') ||
                         ch == QLatin1Char('T') || ch == QLatin1Char(':') || ch == QLatin1Char('.');
        if (!sep)
            return kNoValue;
        ++n;
        digits = 0;
    }
    if (digits == 0 && fracDigits == 0)
        return kNoValue;
    while (fracDigits > 0 && fracDigits < 3)
        part[6] *= 10, ++fracDigits;
    const qint64 days = (part[0] * 13 + part[1]) * 32 + part[2];
    return double((((days * 24 + part[3]) * 60 + part[4]) * 60 + part[5]) * 1000 + part[6]);
}

// The rank of each text in Chinese collation order (pinyin, digits as numbers so "3.店" comes
// before "12.店", letter case ignored); texts the order takes as equal share a rank, so they keep
// their order in either direction. The sort keys sit side by side in one buffer, and the 8 bytes
// after the part every key shares are compared first, so 100,000 distinct names sort in a
// fraction of the time the grid takes to fill.
std::vector<int> CollationRanks(int n, const std::function<QString(int)>& text)
{
    std::vector<int> rank(static_cast<size_t>(n));
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_open("zh_CN", &err);
    if (U_FAILURE(err)) {
        std::vector<QString> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            t[size_t(i)] = text(i);
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return t[size_t(a)] < t[size_t(b)]; });
        for (int i = 0, r = 0; i < n; ++i) {
            if (i > 0 && t[size_t(order[size_t(i - 1)])] < t[size_t(order[size_t(i)])])
                ++r;
            rank[size_t(order[size_t(i)])] = r;
        }
        return rank;
    }
    ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, UCOL_ON, &err);
    ucol_setStrength(coll, UCOL_SECONDARY);
    std::vector<uint8_t> keys;
    std::vector<size_t> at(static_cast<size_t>(n) + 1);
    keys.reserve(size_t(n) * 24);
    for (int i = 0; i < n; ++i) {
        const QString t = text(i);
        const size_t base = keys.size();
        at[size_t(i)] = base;
        size_t room = size_t(t.size()) * 4 + 16;
        for (;;) {
            keys.resize(base + room);
            const int32_t got = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()),
                                                keys.data() + base, int32_t(room));
            if (size_t(got) <= room) {
                keys.resize(base + size_t(got));  // the closing zero byte included
                break;
            }
            room = size_t(got);
        }
    }
    at[size_t(n)] = keys.size();
    ucol_close(coll);
    const uint8_t* k = keys.data();
    // The bytes every key starts with.
    size_t common = n > 0 ? at[1] - at[0] : 0;
    for (int i = 1; i < n && common > 0; ++i) {
        const size_t len = std::min(common, at[size_t(i) + 1] - at[size_t(i)]);
        size_t j = 0;
        while (j < len && k[at[size_t(i)] + j] == k[j])
            ++j;
        common = j;
    }
    struct Item {
        quint64 head;
        int index;
    };
    std::vector<Item> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        quint64 head = 0;
        const size_t from = at[size_t(i)] + common, end = at[size_t(i) + 1];
        for (size_t j = 0; j < 8; ++j)
            head = (head << 8) | (from + j < end ? k[from + j] : 0);
        items[size_t(i)] = {head, i};
    }
    const char* c = reinterpret_cast<const char*>(k);
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads: longer keys go on past them (a key that ended shows a zero byte).
        const size_t la = at[size_t(a.index) + 1] - at[size_t(a.index)];
        const size_t lb = at[size_t(b.index) + 1] - at[size_t(b.index)];
        if (la > common + 8 && lb > common + 8) {
            const int r = std::strcmp(c + at[size_t(a.index)] + common + 8, c + at[size_t(b.index)] + common + 8);
            if (r != 0)
                return r < 0;
        } else if (la != lb) {
            return la < lb;
        }
        return a.index < b.index;
    });
    auto sameKey = [&](int a, int b) {
        const size_t la = at[size_t(a) + 1] - at[size_t(a)];
        return la == at[size_t(b) + 1] - at[size_t(b)] && std::memcmp(k + at[size_t(a)], k + at[size_t(b)], la) == 0;
    };
    for (int i = 0, r = 0; i < n; ++i) {
        const int index = items[size_t(i)].index;
        if (i > 0 && !sameKey(items[size_t(i - 1)].index, index))
            ++r;
        rank[size_t(index)] = r;
    }
    return rank;
}

// A cell of copied text as spreadsheets read it back.
QString CopiedCell(const QString& t)
{
    if (!t.contains(QLatin1Char('\t')) && !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')) &&
        !t.contains(QLatin1Char('"')))
        return t;
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
}  // namespace

double TGridCellSource::SortNumber(int col, int dataRow) const { return NumberOfText(CellText(col, dataRow)); }

// ---- view: taps pick rows, drags and modifiers pick cells; copy; the cell menu

class TGridView : public QTableView {
public:
    explicit TGridView(TStringGrid* grid) : QTableView(grid), m_grid(grid) {}
    bool rowTaps = false;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
        if (!rowTaps || (event && event->type() == QEvent::MouseMove))
            return flags;
        Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
        if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                      event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress))
            mods = static_cast<const QInputEvent*>(event)->modifiers();
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier))
            return flags;
        if (flags & QItemSelectionModel::Clear)
            flags |= QItemSelectionModel::Rows;
        return flags;
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (e == QKeySequence::Copy) {
            m_grid->CopySelection();
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }

    bool viewportEvent(QEvent* e) override
    {
        if (e->type() == QEvent::Gesture) {
            auto* g = static_cast<QGestureEvent*>(e);
            if (auto* hold = static_cast<QTapAndHoldGesture*>(g->gesture(Qt::TapAndHoldGesture))) {
                g->accept(hold);
                if (hold->state() == Qt::GestureFinished) {
                    const QPoint local = viewport()->mapFromGlobal(hold->position().toPoint());
                    const QModelIndex i = indexAt(local);
                    // A long press on a cell outside the selection picks its row first.
                    if (i.isValid() && !selectionModel()->isSelected(i))
                        setCurrentIndex(i);
                    m_grid->ShowCellMenu(hold->position().toPoint());
                }
                return true;
            }
        }
        return QTableView::viewportEvent(e);
    }

private:
    TStringGrid* m_grid;
};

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
        const int row = m_grid->RowCount() - 1;
        TGridCellLayout layout;
        if (m_grid->OnGetCellLayout)
            m_grid->OnGetCellLayout(0, row, layout, gcsNormal);
        const QColor fill = layout.Fill.isValid() ? layout.Fill : palette().color(QPalette::Base);
        p.fillRect(rect(), fill);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        QTableView* v = m_grid->m_view;
        auto cell = [&](int col) {
            const QRect r = m_grid->FooterCellRect(col);
            if (r.isEmpty())
                return;
            p.setPen(palette().color(QPalette::Midlight));
            p.drawLine(r.topRight(), r.bottomRight());
            p.setPen(layout.TextColor.isValid() ? layout.TextColor : palette().color(QPalette::Text));
            p.drawText(r.adjusted(3, 1, -3, -1), int(m_grid->col(col).align | Qt::AlignVCenter) | Qt::TextSingleLine,
                       m_grid->Cells(col, row));
        };
        if (m_grid->m_fixedCols > 0)
            cell(0);
        // Data cells scroll under the frozen column, as the rows above do.
        const int left = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        p.setClipRect(QRect(left, 0, v->viewport()->width(), height()));
        for (int c = m_grid->m_fixedCols; c < m_grid->m_colCount; ++c)
            cell(c);
    }

private:
    TStringGrid* m_grid;
};

// ---- grid

TStringGrid::TStringGrid(QWidget* parent) : QWidget(parent)
{
    m_cols.resize(m_colCount);
    m_cells.resize(m_colCount * m_rowCount);
    m_view = new TGridView(this);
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
        if (m_sortable) {
            const int c = s + m_fixedCols;
            SortByColumn(c, c == m_sortCol ? (m_sortDir + 1) % 3 : 1);
        }
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TStringGrid::SelectionChanged);
    // A reset drops the selection without a word from the selection model.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TStringGrid::SelectionChanged);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ShowCellMenu(m_view->viewport()->mapToGlobal(p)); });
    m_view->viewport()->grabGesture(Qt::TapAndHoldGesture);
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

int TStringGrid::storedDataCount() const
{
    return qMax(0, m_rowCount - m_fixedRows - (FooterShown() ? m_footerRows : 0));
}

int TStringGrid::DataRowCount() const { return m_viewActive ? int(m_shown.size()) : storedDataCount(); }

int TStringGrid::StoredDataRowCount() const { return storedDataCount(); }

int TStringGrid::RowCount() const { return m_rowCount - storedDataCount() + DataRowCount(); }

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

int TStringGrid::ShownRow(int d) const
{
    if (d < 0 || d >= storedDataCount())
        return -1;
    if (!m_viewActive)
        return m_fixedRows + d;
    const int i = int(m_shown.indexOf(d));
    return i >= 0 ? m_fixedRows + i : -1;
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
    clearView();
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

QString TStringGrid::storedCell(int c, int d) const
{
    const int r = m_fixedRows + d;
    if (!m_source)
        return m_cells.value(r * m_colCount + c);
    if (!m_overrides.isEmpty()) {
        auto it = m_overrides.constFind(key(c, r));
        if (it != m_overrides.constEnd())
            return *it;
    }
    return m_source->CellText(c, d);
}

QString TStringGrid::Cells(int c, int r) const
{
    if (c < 0 || c >= m_colCount || r < 0 || r >= RowCount())
        return QString();
    if (isDataRow(r)) {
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
        applyColumns();  // the footer's text may want a wider column
        m_footer->update();
    }
}

void TStringGrid::SetCellSource(std::shared_ptr<const TGridCellSource> source)
{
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
        clearViewState();
    });
    if (hadView)
        emit ViewChanged();
}

void TStringGrid::InsertRow(int row)
{
    // Where the shown row stands among the stored ones; past the shown rows is past them all.
    if (m_viewActive)
        row = isDataRow(row) ? storedGridRow(row) : row < m_fixedRows ? row : std::numeric_limits<int>::max();
    clearView();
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
    const QString text = Cells(c, RowCount() - 1);
    // The cell's padding on both sides and its grid line.
    return text.isEmpty() ? 0 : m_footer->fontMetrics().horizontalAdvance(text) + 8;
}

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
    // A column is at least as wide as its footer's text: a total never loses digits.
    QHeaderView* h = m_view->horizontalHeader();
    for (int c = m_fixedCols; c < m_colCount; ++c)
        if (c - m_fixedCols < h->count()) {
            const int w = m_cols[c].width;
            h->resizeSection(c - m_fixedCols, w > 0 ? qMax(w, footerTextWidth(c)) : w);
        }
    if (m_fixedCols > 0) {
        // The frozen column holds the row numbers and the footer's count (marked while finding).
        QHeaderView* vh = m_view->verticalHeader();
        int w = qMax(col(0).width, footerTextWidth(0));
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

// ---- sorting and filtering

void TStringGrid::clearViewState()
{
    m_viewActive = false;
    m_shown.clear();
    m_kept.clear();
    m_filterFooter.clear();
    m_filter.clear();
    m_sortCol = -1;
    m_sortDir = 0;
    m_view->horizontalHeader()->setSortIndicatorShown(false);
}

bool TStringGrid::hasView() const { return m_viewActive || m_sortDir != 0 || !m_filter.isEmpty(); }

void TStringGrid::clearView()
{
    if (hasView())
        reshapeDroppingView([] {});
}

void TStringGrid::reshapeDroppingView(const std::function<void()>& change)
{
    const bool hadView = hasView();
    reshape([&] {
        clearViewState();
        change();
    });
    // Whoever shows the order or the filter (header, row count) is told they are gone.
    if (hadView)
        emit ViewChanged();
}

void TStringGrid::SortByColumn(int col, int direction)
{
    if (col < m_fixedCols || col >= m_colCount || direction < 0 || direction > 2)
        direction = 0;
    m_sortCol = direction ? col : -1;
    m_sortDir = direction;
    applyView();
}

void TStringGrid::SetFilterText(const QString& text)
{
    const QString needle = text.trimmed();
    if (needle == m_filter)
        return;
    // A longer text keeps a part of what the shorter one kept.
    const bool narrower = !m_filter.isEmpty() && needle.contains(m_filter, Qt::CaseInsensitive);
    QVector<int> within = narrower ? m_kept : QVector<int>();
    m_filter = needle;
    if (needle.isEmpty()) {
        m_kept.clear();
        m_filterFooter.clear();
    } else {
        m_kept = filterRows(needle, narrower ? &within : nullptr);
        m_filterFooter = filterFooter();
    }
    applyView();
}

void TStringGrid::SourceRowsChanged()
{
    if (Filtered())
        m_filterFooter = filterFooter();
    if (m_updateCount > 0)
        return;
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1),
                                  {Qt::DisplayRole, Qt::EditRole});
    emit m_model->headerDataChanged(Qt::Vertical, 0, qMax(0, m_model->rowCount() - 1));
    refresh();
}

QStringList TStringGrid::filterFooter() const
{
    QStringList footer = m_source ? m_source->FooterTexts(m_kept) : QStringList();
    while (footer.size() < m_colCount)
        footer << QString();
    footer[0] = FilterMark + QLatin1Char(' ') + QString::number(m_kept.size());
    return footer;
}

QVector<int> TStringGrid::filterRows(const QString& needle, const QVector<int>* within) const
{
    QVector<int> cols;
    for (int c = m_fixedCols; c < m_colCount; ++c)
        if (col(c).width > 0)
            cols << c;
    QVector<int> kept;
    auto test = [&](int d) {
        for (int c : cols)
            if (storedCell(c, d).contains(needle, Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (within) {
        for (int d : *within)
            if (test(d))
                kept << d;
    } else {
        const int n = storedDataCount();
        for (int d = 0; d < n; ++d)
            if (test(d))
                kept << d;
    }
    return kept;
}

QVector<int> TStringGrid::sortRows(QVector<int> rows) const
{
    const int c = m_sortCol;
    const TGridSortKind kind = m_source ? m_source->SortKind(c) : TGridSortKind::Text;
    // Rows whose cell was written after binding sort by what they show.
    QHash<int, QString> written;
    if (m_source)
        for (auto it = m_overrides.constBegin(); it != m_overrides.constEnd(); ++it)
            if (int(it.key() & 0xffffffffu) == c)
                written.insert(int(it.key() >> 32) - m_fixedRows, it.value());
    std::vector<std::pair<double, int>> keyed(size_t(rows.size()));
    switch (kind) {
    case TGridSortKind::Number:
        for (int i = 0; i < rows.size(); ++i) {
            const int d = rows[i];
            auto w = written.isEmpty() ? written.constEnd() : written.constFind(d);
            keyed[size_t(i)] = {w != written.constEnd() ? NumberOfText(*w) : m_source->SortNumber(c, d), i};
        }
        break;
    case TGridSortKind::Date:
        for (int i = 0; i < rows.size(); ++i)
            keyed[size_t(i)] = {DateOfText(storedCell(c, rows[i])), i};
        break;
    case TGridSortKind::Text: {
        // Columns with few distinct texts (names from a dictionary) place each text once;
        // columns of mostly distinct texts place every row's text directly.
        const int step = qMax(1, int(rows.size()) / 2000);
        QSet<QString> sample;
        int sampled = 0;
        for (int i = 0; i < rows.size(); i += step, ++sampled)
            sample.insert(storedCell(c, rows[i]));
        if (sample.size() * 2 > sampled) {
            const std::vector<int> rank =
                CollationRanks(int(rows.size()), [&](int i) { return storedCell(c, rows[i]); });
            for (int i = 0; i < rows.size(); ++i)
                keyed[size_t(i)] = {double(rank[size_t(i)]), i};
            break;
        }
        QHash<QString, int> ids;
        ids.reserve(sample.size() * 2);
        QVector<QString> texts;
        QVector<int> idOf(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QString t = storedCell(c, rows[i]);
            auto it = ids.constFind(t);
            if (it == ids.constEnd()) {
                it = ids.insert(t, int(texts.size()));
                texts << t;
            }
            idOf[i] = *it;
        }
        const std::vector<int> rank = CollationRanks(int(texts.size()), [&](int i) { return texts[i]; });
        for (int i = 0; i < rows.size(); ++i)
            keyed[size_t(i)] = {double(rank[size_t(idOf[i])]), i};
        break;
    }
    }
    // Empty cells first going up, last going down.
    for (auto& k : keyed)
        if (std::isnan(k.first))
            k.first = -std::numeric_limits<double>::infinity();
    const bool down = m_sortDir == 2;
    std::sort(keyed.begin(), keyed.end(), [down](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        if (a.first != b.first)
            return down ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    });
    QVector<int> out(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        out[i] = rows[keyed[size_t(i)].second];
    return out;
}

void TStringGrid::applyView()
{
    const int n = storedDataCount();
    QVector<int> rows;
    if (!m_filter.isEmpty()) {
        rows = m_kept;
    } else {
        rows.resize(n);
        std::iota(rows.begin(), rows.end(), 0);
    }
    if (m_sortDir != 0 && m_sortCol >= 0)
        rows = sortRows(std::move(rows));

    // The selection and the current cell stay on their rows where those are still shown.
    struct Picked {
        int row, left, right;
    };
    QVector<Picked> picked;
    int curRow = -1, curCol = -1;
    QItemSelectionModel* sm = m_view->selectionModel();
    const QModelIndex cur = sm->currentIndex();
    if (cur.isValid()) {
        curRow = StoredRow(cur.row() + m_fixedRows);
        curCol = cur.column();
    }
    const QItemSelection sel = sm->selection();
    int pickedRows = 0;
    for (const QItemSelectionRange& range : sel)
        pickedRows += range.height();
    if (pickedRows <= 10000)
        for (const QItemSelectionRange& range : sel)
            for (int r = range.top(); r <= range.bottom(); ++r)
                picked << Picked{StoredRow(r + m_fixedRows), range.left(), range.right()};

    if (m_updateCount == 0)
        m_model->beginResetModel();
    m_viewActive = m_sortDir != 0 || !m_filter.isEmpty();
    m_shown = m_viewActive ? std::move(rows) : QVector<int>();
    if (m_updateCount == 0) {
        m_model->endResetModel();
        refresh();
    }
    QHeaderView* h = m_view->horizontalHeader();
    h->setSortIndicatorShown(m_sortDir != 0);
    if (m_sortDir != 0)
        h->setSortIndicator(m_sortCol - m_fixedCols, m_sortDir == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);

    if (!picked.isEmpty() || curRow >= 0) {
        QVector<int> shownOf(n, -1);
        for (int i = 0; i < DataRowCount(); ++i)
            shownOf[StoredRow(i + m_fixedRows)] = i;
        QItemSelection again;
        for (const Picked& p : picked)
            if (p.row >= 0 && p.row < n && shownOf[p.row] >= 0)
                again.select(m_model->index(shownOf[p.row], p.left), m_model->index(shownOf[p.row], p.right));
        if (curRow >= 0 && curRow < n && shownOf[curRow] >= 0)
            sm->setCurrentIndex(m_model->index(shownOf[curRow], curCol), QItemSelectionModel::NoUpdate);
        sm->select(again, QItemSelectionModel::ClearAndSelect);
    }
    emit ViewChanged();
}

// ---- selection, copy, cell menu

void TStringGrid::SetCellRanges(bool on)
{
    auto* v = static_cast<TGridView*>(m_view);
    v->rowTaps = on;
    if (on) {
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A header tap sorts; it does not pick the column.
        disconnect(m_view->horizontalHeader(), &QHeaderView::sectionPressed, m_view, nullptr);
        disconnect(m_view->horizontalHeader(), &QHeaderView::sectionEntered, m_view, nullptr);
    }
}

QVector<QPoint> TStringGrid::SelectedCells() const
{
    QVector<QPoint> out;
    for (const QModelIndex& i : m_view->selectionModel()->selectedIndexes())
        out << QPoint(i.column() + m_fixedCols, i.row() + m_fixedRows);
    std::sort(out.begin(), out.end(),
              [](const QPoint& a, const QPoint& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    return out;
}

QString TStringGrid::SelectedText() const
{
    const QVector<QPoint> cells = SelectedCells();
    if (cells.isEmpty())
        return QString();
    QVector<int> cols;
    for (const QPoint& p : cells)
        cols << p.x();
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    QString out;
    int i = 0;
    while (i < cells.size()) {
        const int row = cells[i].y();
        QStringList line;
        for (int c : cols) {
            if (i < cells.size() && cells[i].y() == row && cells[i].x() == c) {
                line << CopiedCell(Cells(c, row));
                ++i;
            } else {
                line << QString();
            }
        }
        out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

void TStringGrid::CopySelection()
{
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TStringGrid::ShowCellMenu(const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("复制"), this, &TStringGrid::CopySelection);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setEnabled(m_view->selectionModel()->hasSelection());
    menu->popup(globalPos);
}
