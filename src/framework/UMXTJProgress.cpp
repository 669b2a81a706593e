#include "UMXTJProgress.h"

#include "DBGateway.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTableView>

namespace {
// How often the grid grows while rows arrive: often enough to look live, and by a quarter of its
// rows at least (or after a second): each growth lays out the row header anew, which costs as
// much as it has rows, so the layouts together cost a few times the rows, not their square.
constexpr int kGrowMs = 100;
constexpr int kGrowAnywayMs = 1000;
}  // namespace

bool TMXTJ::ShowsRowsWhileArriving(int) const { return true; }

bool TMXTJ::DictionariesLoaded(int TableIndex) const
{
    return TableIndex >= 0 && TableIndex < MaxLists && ListDict[TableIndex] && ListDict[TableIndex]->Count() > 0;
}

TMXTJ::TArrivingRows::TArrivingRows(TMXTJ* page, TQuery* query, int table)
    : m_page(page), m_query(query), m_table(table)
{
    m_enabled = table >= 0 && table < MaxLists && page->ShowsRowsWhileArriving(table) && page->ListFieldDefine[table] &&
                page->ListDict[table];
    if (!m_enabled)
        return;
    m_saved = page->StringGrid1->SaveState();
    m_sortable = page->StringGrid1->Sortable();
    query->OnRowsArrived = [this] { arrived(); };
}

TMXTJ::TArrivingRows::~TArrivingRows()
{
    // The query outlives the run (it becomes the view's), this does not.
    m_query->OnRowsArrived = nullptr;
}

void TMXTJ::TArrivingRows::arrived()
{
    if (!m_enabled || !m_page)
        return;
    TStringGrid* grid = m_page->StringGrid1;
    if (m_shown) {
        const qint64 since = m_sinceGrow.elapsed();
        const int rows = grid->StoredDataRowCount();
        if (since < kGrowMs || (m_query->RowsReceived() < rows + rows / 4 && since < kGrowAnywayMs))
            return;
    }
    try {
        if (!m_shown) {
            // The first screen: as many rows as the view has room for.
            const int screen = grid->View()->viewport()->height() / qMax(1, grid->DefaultRowHeight()) + 1;
            if (m_query->RowsReceived() < screen)
                return;
            m_reader = m_query->CloneReader();
            grid->SetSortable(false);
            ShowArrivingRowsInGrid(m_reader.get(), grid, m_page->ListFieldDefine[m_table], m_page->ListDict[m_table],
                                   m_page->RatioColumns(m_table));
            grid->View()->scrollToTop();
            m_shown = true;
            // The note under the rows counts them now; the toast would cover them.
            m_page->hideToast();
        } else {
            GrowArrivingRows(grid);
        }
    } catch (...) {
        // Shown at the end as usual, or left as it was when the query fails.
        m_enabled = false;
        return;
    }
    show();
}

void TMXTJ::TArrivingRows::show()
{
    TStringGrid* grid = m_page->StringGrid1;
    // Painted now: while the rows stream in, the loop may not turn until the next wait.
    grid->View()->doItemsLayout();
    grid->View()->viewport()->update();
    grid->repaint();
    m_sinceGrow.start();
    if (OnShown)
        OnShown();
    QPointer<TMXTJ> page = m_page;
    emit page->ArrivingRowsShown(grid->StoredDataRowCount());
    // Scrolling and "取消" are handled here too, when the rows come faster than the run waits.
    if (page)
        QCoreApplication::processEvents();
}

void TMXTJ::TArrivingRows::Restore()
{
    if (!m_shown || !m_page)
        return;
    m_page->StringGrid1->RestoreState(*m_saved);
    m_page->StringGrid1->SetSortable(m_sortable);
    m_shown = false;
}

QPoint TMXTJ::TArrivingRows::Finish()
{
    if (!m_shown || !m_page)
        return QPoint(-1, -1);
    TStringGrid* grid = m_page->StringGrid1;
    grid->SetSortable(m_sortable);
    return QPoint(grid->View()->horizontalScrollBar()->value(), grid->View()->verticalScrollBar()->value());
}
