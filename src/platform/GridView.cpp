#include "GridParts.h"

#include <QApplication>
#include <QStyleHints>
#include <QTapAndHoldGesture>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTimer>

// ---- headers

QSize TGridHeader::sizeHint() const
{
    if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth())
        return QSize(minimumWidth(), defaultSectionSize());
    if (orientation() == Qt::Horizontal && minimumHeight() == maximumHeight())
        return QSize(defaultSectionSize(), minimumHeight());
    return QHeaderView::sizeHint();
}

// ---- scroll bars

void TGridScrollBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window).darker(106));
    const auto part = [&](QStyle::SubControl sc) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this);
    };
    const bool dragged = (opt.activeSubControls & QStyle::SC_ScrollBarSlider) && (opt.state & QStyle::State_Sunken);
    if (isEnabled() && maximum() > minimum())
        p.fillRect(part(QStyle::SC_ScrollBarSlider).adjusted(2, 2, -2, -2),
                   pal.color(dragged ? QPalette::Dark : QPalette::Mid));
    // The arrows: a small triangle in each end part, pointing away from the groove.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const bool horizontal = orientation() == Qt::Horizontal;
    for (const QStyle::SubControl sc : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect r = part(sc);
        if (r.isEmpty())
            continue;
        const QPointF c = QRectF(r).center();
        const qreal h = qMin(r.width(), r.height()) / 4.0;
        const qreal dir = sc == QStyle::SC_ScrollBarSubLine ? -1 : 1;
        const QPointF tip = horizontal ? QPointF(c.x() + dir * h, c.y()) : QPointF(c.x(), c.y() + dir * h);
        const QPointF a = horizontal ? QPointF(c.x() - dir * h, c.y() - h) : QPointF(c.x() - h, c.y() - dir * h);
        const QPointF b = horizontal ? QPointF(c.x() - dir * h, c.y() + h) : QPointF(c.x() + h, c.y() - dir * h);
        const QPointF triangle[] = {tip, a, b};
        p.drawPolygon(triangle, 3);
    }
}

// ---- view

QItemSelectionModel::SelectionFlags TGridView::selectionCommand(const QModelIndex& index, const QEvent* event) const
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

void TGridView::keyPressEvent(QKeyEvent* e)
{
    if (e == QKeySequence::Copy) {
        m_grid->CopySelection();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

TGridView::TGridView(TStringGrid* grid) : QTableView(grid), m_grid(grid), m_hold(new QTimer(this))
{
    m_hold->setSingleShot(true);
    m_hold->setInterval(QTapAndHoldGesture::timeout());
    connect(m_hold, &QTimer::timeout, this, &TGridView::held);
}

void TGridView::held()
{
    const QModelIndex i = indexAt(m_holdAt);
    // A long press on a cell outside the selection picks its row first: the sign that it held.
    if (i.isValid() && !selectionModel()->isSelected(i))
        setCurrentIndex(i);
    m_held = true;
}

bool TGridView::viewportEvent(QEvent* e)
{
    // A finger's slight roll is no move; a drag or a second finger is.
    constexpr int kHoldSlop = 12;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // a press soon after the last one comes as this
        const auto* me = static_cast<QMouseEvent*>(e);
        // A double tap is two taps on this grid close together. A press reported as a double
        // click with no release of ours just before (a touch after a press elsewhere, a
        // hold) is a press: a long press must not drill down.
        if (e->type() == QEvent::MouseButtonDblClick &&
            (!m_lastRelease.isValid() ||
             m_lastRelease.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval())) {
            QMouseEvent press(QEvent::MouseButtonPress, me->position(), me->scenePosition(), me->globalPosition(),
                              me->button(), me->buttons(), me->modifiers(), me->pointingDevice());
            return viewportEvent(&press);
        }
        m_held = false;
        if (me->button() == Qt::LeftButton) {
            m_holdAt = me->position().toPoint();
            m_hold->start();
        } else {
            m_hold->stop();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_hold->isActive() &&
            (static_cast<QMouseEvent*>(e)->position().toPoint() - m_holdAt).manhattanLength() > kHoldSlop)
            m_hold->stop();
        break;
    case QEvent::MouseButtonRelease:
        m_hold->stop();
        m_lastRelease.start();
        if (m_held) {
            // The menu opens as the finger lifts: opened under a press still held, a popup in a
            // zoom view is closed again by the press it did not see begin.
            m_held = false;
            e->accept();
            // After the release is through: a zoom view ends its grab of the press then.
            QTimer::singleShot(0, this, [this, at = m_holdAt] {
                // The menu is of the row held, whatever else became current meanwhile.
                const QModelIndex i = indexAt(at);
                if (i.isValid())
                    selectionModel()->setCurrentIndex(
                        i, selectionModel()->isSelected(i)
                               ? QItemSelectionModel::NoUpdate
                               : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                m_grid->ShowCellMenu(viewport()->mapToGlobal(at));
            });
            return true;
        }
        break;
    case QEvent::Hide:
    case QEvent::Leave:
        m_hold->stop();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(e);
}

namespace {
// Waits for the end of the tap under way, wherever it is delivered (on a zoom surface the
// release goes to the scene's grabber, not to the view), then opens the box's list: opened
// earlier, the tap's own release would land on the list and close it.
class TListAfterTap : public QObject {
public:
    explicit TListAfterTap(TGridPickBox* box) : QObject(box), m_box(box) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::TouchEnd ||
            e->type() == QEvent::TouchCancel) {
            qApp->removeEventFilter(this);
            m_box->OpenListSoon();
            deleteLater();
        }
        return false;
    }

private:
    TGridPickBox* m_box;
};
}  // namespace

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event))
        return false;
    auto* box = qobject_cast<TGridPickBox*>(indexWidget(index));
    if (!box)
        return true;
    if (m_pressing)
        new TListAfterTap(box);
    else if (trigger == SelectedClicked || trigger == DoubleClicked)
        box->OpenListSoon();  // these come once the tap is over
    return true;
}

void TGridView::mousePressEvent(QMouseEvent* e)
{
    m_pressing = true;
    QTableView::mousePressEvent(e);
    m_pressing = false;
}

void TGridPickBox::OpenListSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (!view()->isVisible())
            showPopup();
    });
}

// ---- footer strip

void TGridFooter::paintEvent(QPaintEvent*)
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
    // Cells partly scrolled out are laid out in the part that shows (no cut numbers).
    const int left = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
    const QRect shown(left, 0, v->viewport()->width(), height());
    auto cell = [&](int col) {
        const QRect whole = m_grid->FooterCellRect(col);
        if (whole.isEmpty())
            return;
        p.setPen(palette().color(QPalette::Midlight));
        p.drawLine(whole.topRight(), whole.bottomRight());
        QRect r = whole;
        if (col >= m_grid->m_fixedCols)
            r = QRect(QPoint(qMax(r.left(), shown.left()), r.top()),
                      QPoint(qMin(r.right(), shown.right()), r.bottom()));
        const QRect text = r.adjusted(3, 1, -3, -1);
        if (text.width() <= 0)
            return;
        p.setPen(layout.TextColor.isValid() ? layout.TextColor : palette().color(QPalette::Text));
        p.drawText(text, int(m_grid->col(col).align | Qt::AlignVCenter) | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_grid->Cells(col, row), Qt::ElideRight, text.width()));
    };
    if (m_grid->m_fixedCols > 0)
        cell(0);
    // Data cells scroll under the frozen column, as the rows above do.
    p.setClipRect(shown);
    for (int c = m_grid->m_fixedCols; c < m_grid->m_colCount; ++c)
        cell(c);
}
