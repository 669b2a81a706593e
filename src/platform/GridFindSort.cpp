/*
 * Sorts and filters the grid by building m_shown, which lists stored data-row indices in display
 * order. SetFilterText finds matching rows with filterRows and builds the footer with
 * filterFooter. SortByColumn records a column and direction. Both then call applyView, which
 * filters, sorts, resets the model and selects again the rows that are still shown. clearViewState
 * and reshapeDroppingView discard the order and the filter when the grid's shape changes.
 * SourceRowsChanged repaints the cells and rebuilds the footer when data changes in place.
 */
#include "Grid.h"
#include "GridSortKeys.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

// Sorting and the find filter work on a list of shown rows; the stored rows stay as they came.

void TStringGrid::clearViewState()
{
    m_viewActive = false;
    m_shown.clear();
    m_kept.clear();
    m_filterFooter.clear();
    m_filter.clear();
    m_sortCol = -1;
    m_sortDir = 0;
    // Every caption is repainted so that a sort mark goes away; qMax keeps the range valid when
    // there are no columns.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_model->columnCount() - 1));
}

// The view counts as present while it is active, while a sort direction is set, or while filter
// text is set.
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
        // The state is cleared inside reshape before change runs, so change always sees an
        // unsorted, unfiltered grid.
        clearViewState();
        change();
    });
    // Whoever shows the order or the filter (header, row count) is told they are gone.
    if (hadView)
        emit ViewChanged();
}

void TStringGrid::SortByColumn(int col, int direction)
{
    // Direction 1 sorts up and 2 sorts down. A fixed or out-of-range column, or any other
    // direction, falls back to 0, which means no sort.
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
    // The footer is rebuilt even during a batched update. Repainting waits until m_updateCount is
    // back to zero.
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
    // The footer is padded to one text per column. Its first text is replaced by FilterMark and
    // the number of rows kept.
    QStringList footer = m_source ? m_source->FooterTexts(m_kept) : QStringList();
    while (footer.size() < m_colCount)
        footer << QString();
    footer[0] = FilterMark + QLatin1Char(' ') + QString::number(m_kept.size());
    return footer;
}

QVector<int> TStringGrid::filterRows(const QString& needle, const QVector<int>* within) const
{
    // Only columns with a width above zero are searched, so text in hidden columns never makes a
    // row match.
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
    // Each key is paired with the row's position in rows. That position breaks ties and maps the
    // sorted keys back to rows.
    std::vector<std::pair<double, int>> keyed(size_t(rows.size()));
    switch (kind) {
    case TGridSortKind::Number:
        for (int i = 0; i < rows.size(); ++i) {
            const int d = rows[i];
            auto w = written.isEmpty() ? written.constEnd() : written.constFind(d);
            // A cell written after binding is keyed by the number parsed from its text, not by the
            // source's own number.
            keyed[size_t(i)] = {w != written.constEnd() ? GridSortKeys::NumberOfText(*w) : m_source->SortNumber(c, d),
                                i};
        }
        break;
    case TGridSortKind::Date:
        for (int i = 0; i < rows.size(); ++i)
            keyed[size_t(i)] = {GridSortKeys::DateOfText(storedCell(c, rows[i])), i};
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
                GridSortKeys::CollationRanks(int(rows.size()), [&](int i) { return storedCell(c, rows[i]); });
            for (int i = 0; i < rows.size(); ++i)
                keyed[size_t(i)] = {double(rank[size_t(i)]), i};
            break;
        }
        // Otherwise each distinct text gets an id, only those texts are ranked, and each row takes
        // the rank of its text.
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
        const std::vector<int> rank = GridSortKeys::CollationRanks(int(texts.size()), [&](int i) { return texts[i]; });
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
    // Equal keys keep their order from rows in both directions, so a filtered or stored order
    // survives among ties.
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
        // A filter starts from the kept rows; with no filter, every stored row from 0 to n-1 is
        // used.
        rows = m_kept;
    } else {
        rows.resize(n);
        std::iota(rows.begin(), rows.end(), 0);
    }
    if (m_sortDir != 0 && m_sortCol >= 0)
        rows = sortRows(std::move(rows));

    // The selection and the current cell stay on their rows where those are still shown.
    struct Picked {
        // row is a stored row; left and right are the column span of one selection range.
        int row, left, right;
    };
    QVector<Picked> picked;
    int curRow = -1, curCol = -1;
    QItemSelectionModel* sm = m_view->selectionModel();
    const QModelIndex cur = sm->currentIndex();
    if (cur.isValid()) {
        // The current cell is recorded as a stored row while the old m_shown is still in place to
        // translate it.
        curRow = StoredRow(cur.row() + m_fixedRows);
        curCol = cur.column();
    }
    const QItemSelection sel = sm->selection();
    int pickedRows = 0;
    for (const QItemSelectionRange& range : sel)
        pickedRows += range.height();
    // A selection spanning more than 10000 rows is not recorded and so is not restored.
    if (pickedRows <= 10000)
        for (const QItemSelectionRange& range : sel)
            for (int r = range.top(); r <= range.bottom(); ++r)
                picked << Picked{StoredRow(r + m_fixedRows), range.left(), range.right()};

    // The reset is paired only outside batched updates, so a batch performs a single reset of its
    // own.
    if (m_updateCount == 0)
        m_model->beginResetModel();
    m_viewActive = m_sortDir != 0 || !m_filter.isEmpty();
    m_shown = m_viewActive ? std::move(rows) : QVector<int>();
    if (m_updateCount == 0) {
        m_model->endResetModel();
        refresh();
    }
    // The sort mark is part of the caption (see TGridModel::headerData).
    emit m_model->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_model->columnCount() - 1));

    if (!picked.isEmpty() || curRow >= 0) {
        // shownOf maps a stored row to its new shown position, or to -1 if the row was filtered
        // out. For example, m_shown {4, 1} gives shownOf[4] = 0 and shownOf[1] = 1.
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
