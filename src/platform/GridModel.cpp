/*
 * Presents a TStringGrid to a Qt table view with the grid's fixed rows and columns hidden. Every
 * method shifts model coordinates by m_fixedCols and m_fixedRows before it reads or writes a cell.
 * Grid row 0 and column 0 become the header captions. Edits go through SetCells and are then
 * announced with CellEdited. Whether a cell can be edited is decided by CellReadOnly.
 */
#include "Grid.h"

TGridModel::TGridModel(TStringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_grid->DataRowCount(); }

int TGridModel::columnCount(const QModelIndex& parent) const
{
    // qMax keeps the count from going negative: 2 fixed columns in a 1-column grid give 0, not -1.
    return parent.isValid() ? 0 : qMax(0, m_grid->m_colCount - m_grid->m_fixedCols);
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // With one fixed row and one fixed column, model index (0,0) reads grid cell (1,1).
    const int col = index.column() + m_grid->m_fixedCols;
    const int row = index.row() + m_grid->m_fixedRows;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_grid->Cells(col, row);
    case Qt::TextAlignmentRole: {
        // Rows are a finger tall: a line of text sits in the middle, not at the top.
        Qt::Alignment a = m_grid->col(col).align;
        if (!(a & Qt::AlignVertical_Mask))
            a |= Qt::AlignVCenter;
        return QVariant::fromValue(a);
    }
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
    // The signal comes after SetCells, so its handlers read the new text.
    emit m_grid->CellEdited(col, row);
    return true;
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && m_grid->m_fixedRows > 0) {
            // The caption comes from grid row 0. Only the sort column with a nonzero m_sortDir
            // gets a mark: an up mark for 1, a down mark for any other value.
            const int col = section + m_grid->m_fixedCols;
            // ▲ ascending, ▼ descending, whatever the style would draw for its own indicator.
            if (col == m_grid->m_sortCol && m_grid->m_sortDir != 0)
                return m_grid->Cells(col, 0) + (m_grid->m_sortDir == 1 ? QStringLiteral(" ▲") : QStringLiteral(" ▼"));
            return m_grid->Cells(col, 0);
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant();
    }
    // Rows get captions from grid column 0 only when the grid has a fixed column.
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
    // CellReadOnly takes grid coordinates, so the fixed offsets are added back first.
    if (!m_grid->CellReadOnly(index.column() + m_grid->m_fixedCols, index.row() + m_grid->m_fixedRows))
        f |= Qt::ItemIsEditable;
    return f;
}
