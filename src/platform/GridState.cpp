#include "Grid.h"
#include "GridParts.h"

#include <QItemSelectionModel>
#include <QScrollBar>

// A grid's content kept aside whole: the bound rows are shared, not copied, so keeping a large
// result costs only its order and find lists.

struct TStringGrid::TSavedState {
    int colCount = 0;
    int rowCount = 0;
    int fixedRows = 0;
    int fixedCols = 0;
    int footerRows = 0;
    QVector<Column> cols;
    QVector<QString> cells;
    std::shared_ptr<const TGridCellSource> source;
    QHash<quint64, QString> overrides;
    bool viewActive = false;
    QVector<int> shown;
    QVector<int> kept;
    QStringList filterFooter;
    QString filter;
    int sortCol = -1;
    int sortDir = 0;
    // Picked cells and the current cell in the shown order, which comes back with them.
    QVector<QRect> picked;
    QPoint current{-1, -1};
    int hScroll = 0;
    int vScroll = 0;
};

std::shared_ptr<const TStringGrid::TSavedState> TStringGrid::SaveState() const
{
    auto s = std::make_shared<TSavedState>();
    s->colCount = m_colCount;
    s->rowCount = m_rowCount;
    s->fixedRows = m_fixedRows;
    s->fixedCols = m_fixedCols;
    s->footerRows = m_footerRows;
    s->cols = m_cols;
    s->cells = m_cells;
    s->source = m_source;
    s->overrides = m_overrides;
    s->viewActive = m_viewActive;
    s->shown = m_shown;
    s->kept = m_kept;
    s->filterFooter = m_filterFooter;
    s->filter = m_filter;
    s->sortCol = m_sortCol;
    s->sortDir = m_sortDir;
    for (const QItemSelectionRange& r : m_view->selectionModel()->selection())
        s->picked << QRect(QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom()));
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid())
        s->current = QPoint(cur.column(), cur.row());
    s->hScroll = m_view->horizontalScrollBar()->value();
    s->vScroll = m_view->verticalScrollBar()->value();
    return s;
}

void TStringGrid::RestoreState(const TSavedState& s)
{
    reshape([&] {
        m_colCount = s.colCount;
        m_rowCount = s.rowCount;
        m_fixedRows = s.fixedRows;
        m_fixedCols = s.fixedCols;
        m_footerRows = s.footerRows;
        m_cols = s.cols;
        m_cells = s.cells;
        m_source = s.source;
        m_overrides = s.overrides;
        m_viewActive = s.viewActive;
        m_shown = s.shown;
        m_kept = s.kept;
        m_filterFooter = s.filterFooter;
        m_filter = s.filter;
        m_sortCol = s.sortCol;
        m_sortDir = s.sortDir;
    });
    // The sort mark is part of the caption.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_model->columnCount() - 1));
    QItemSelectionModel* sm = m_view->selectionModel();
    QItemSelection picked;
    for (const QRect& r : s.picked)
        picked.select(m_model->index(r.top(), r.left()), m_model->index(r.bottom(), r.right()));
    if (s.current.y() >= 0)
        sm->setCurrentIndex(m_model->index(s.current.y(), s.current.x()), QItemSelectionModel::NoUpdate);
    sm->select(picked, QItemSelectionModel::ClearAndSelect);
    // The scroll ranges follow the rows only at the next layout; the position needs them now.
    static_cast<TGridView*>(m_view)->FlushLayout();
    m_view->horizontalScrollBar()->setValue(s.hScroll);
    m_view->verticalScrollBar()->setValue(s.vScroll);
    emit ViewChanged();
}
