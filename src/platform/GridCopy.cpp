/*
 * Turns the grid's selected cells into tab-separated text for the clipboard and offers it through
 * a context menu. SetCellRanges switches the view to free cell-range selection. SelectedCells maps
 * the view's selected indices to grid coordinates in row-then-column order. SelectedText lays
 * those cells out line by line, and CopySelection, which the menu's copy action calls, puts the
 * result on the clipboard.
 */
#include "Grid.h"
#include "GridParts.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>

namespace {
// A cell of copied text as spreadsheets read it back.
QString CopiedCell(const QString& t)
{
    // Text with no tab, line break or quote goes as it is; anything else is wrapped in quotes with
    // inner quotes doubled, so a"b becomes "a""b".
    if (!t.contains(QLatin1Char('\t')) && !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')) &&
        !t.contains(QLatin1Char('"')))
        return t;
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
}  // namespace

void TStringGrid::SetCellRanges(bool on)
{
    // rowTaps is set only when ranges are switched on; turning them off leaves the view's
    // selection modes as they were.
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
    // Sorting by row, then column, lets SelectedText walk each line left to right in a single
    // pass.
    std::sort(out.begin(), out.end(),
              [](const QPoint& a, const QPoint& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    return out;
}

QString TStringGrid::SelectedText() const
{
    const QVector<QPoint> cells = SelectedCells();
    if (cells.isEmpty())
        return QString();
    // Every line gets one field per distinct selected column, left blank where that row's cell is
    // not selected. For example, cells (1,0), (3,0) and (3,1) give "a\tb\n\tc\n".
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
            // This matches only because cells within a row come in the same ascending column order
            // as cols.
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
    // The menu is built anew on each call and deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("复制"), this, &TStringGrid::CopySelection);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setEnabled(m_view->selectionModel()->hasSelection());
    if (OnCellMenu) {
        const QModelIndex cur = m_view->currentIndex();
        // The hook gets the current cell's grid row, or -1 when there is no current cell.
        OnCellMenu(menu, cur.isValid() ? cur.row() + m_fixedRows : -1);
    }
    menu->popup(globalPos);
}
