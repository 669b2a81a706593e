#include "GridParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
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

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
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
        QObject::connect(btn, &QToolButton::clicked, grid,
                         [grid, col, row] { emit grid->EditButtonClicked(col, row); });
        return w;
    }
    case TGridColumnEditor::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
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

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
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
