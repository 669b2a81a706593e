#pragma once

// The widgets a TStringGrid is built of; only the grid's own files include this.

#include "Grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QElapsedTimer>
#include <QTimer>

// A header whose depth the grid fixes (the frozen column's width, the header row's height). The
// view asks for its size hint at every layout, and the hint would measure the text of every
// section (a hundred row numbers at each end) for a depth that is fixed anyway.
class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(Qt::Orientation o, QWidget* parent) : QHeaderView(o, parent) { setSectionsClickable(true); }
    QSize sizeHint() const override;
};

// The grid's scroll bars, drawn flat (groove, handle, arrows) where the style places their
// parts, so they behave as the style's: its shaded bars cost as much to paint as the screen
// of cells they scroll.
class TGridScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent*) override;
};

class TGridPickBox;

// Taps pick rows, drags and modifiers pick cells; copy; the cell menu on a long press.
class TGridView : public QTableView {
public:
    explicit TGridView(TStringGrid* grid);
    bool rowTaps = false;
    // Rows and scroll ranges as they will be drawn, now rather than at the next paint.
    void FlushLayout()
    {
        executeDelayedItemsLayout();
        updateGeometries();
    }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    // A list cell opened by a tap shows its list at once: a finger has no arrow keys.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TStringGrid* m_grid;
    // A press held still, then lifted, opens the cell menu. Timed here, from the presses the
    // viewport gets: inside a zoom view the gesture framework hands a hold to the view, never
    // to the grid.
    QTimer* m_hold;
    QPoint m_holdAt;
    bool m_held = false;  // the press under way was held: its release opens the menu, no tap
    QElapsedTimer m_lastRelease;
    void held();
    bool m_pressing = false;  // a list opened by a press shows once the finger is lifted
};

// A list cell's editor: choosing from its list, or closing the list, ends the edit.
class TGridPickBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void OpenListSoon();
    bool ListOpen() const { return m_listOpen; }
    void showPopup() override
    {
        m_listOpen = true;
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        m_listOpen = false;
        QComboBox::hidePopup();
        emit listClosed();
    }
signals:
    void listClosed();

private:
    bool m_listOpen = false;
};

// Per-column word wrap, row colours, the column editors.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    // On a zoom surface the open list is an item of its own, and showing it takes the focus
    // from the list cell's box: that must not end the edit (the list's close does).
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TStringGrid* m_grid;
};

// The footer row, painted under the data rows and scrolled with them.
class TGridFooter : public QWidget {
public:
    explicit TGridFooter(TStringGrid* grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TStringGrid* m_grid;
};
