#include "UFormZoom.h"

#include <QGestureEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPinchGesture>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QtMath>

namespace {
// Finger distances at or beyond this are noise from the recogniser and are ignored.
constexpr int MaxDistance = 5000;
constexpr int NominalPinchDistance = 1000;
constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 2.0;
}  // namespace

TFormZoom::TFormZoom(QWidget* parent) : QWidget(parent)
{
    resize(640, 480);

    FView = new QGraphicsView(this);
    FView->setObjectName(QStringLiteral("ScrollBoxZoom"));
    FView->setFrameShape(QFrame::NoFrame);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A new scale keeps the scroll position (clamped to the new range), as a scroll box does.
    FView->setTransformationAnchor(QGraphicsView::NoAnchor);
    FView->setResizeAnchor(QGraphicsView::NoAnchor);
    // Dragging where no control takes the press pans, with the mouse as with one finger
    // (touches no control accepts arrive as mouse events).
    FView->setDragMode(QGraphicsView::ScrollHandDrag);
    FView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    FView->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    FView->viewport()->grabGesture(Qt::PinchGesture);
    FView->viewport()->installEventFilter(this);
    FView->setGeometry(rect());
    ScrollBoxZoom = FView;

    auto* scene = new QGraphicsScene(FView);
    scene->setSceneRect(0, 0, DesignWidth, DesignHeight);
    FView->setScene(scene);

    // A proxy only embeds a window-type widget; giving it the form as parent keeps the
    // controls on it reachable with findChild. Hidden until the form shows, so controls that
    // derived constructors add are shown together with it.
    ScaledLayout1 = new QWidget(this, Qt::Window);
    ScaledLayout1->setObjectName(QStringLiteral("ScaledLayout1"));
    ScaledLayout1->setFixedSize(DesignWidth, DesignHeight);
    // An explicit cursor keeps the view's open-hand drag cursor off the controls.
    ScaledLayout1->setCursor(Qt::ArrowCursor);
    FProxy = scene->addWidget(ScaledLayout1);
    FProxy->setPos(0, 0);
    ScaledLayout1->hide();

    fZoom_All = 1.0;
    WorkRect = QRect(QPoint(0, 0), size());
    TFormZoom::FormCreate();
}

TFormZoom::~TFormZoom()
{
    // The proxy owns the surface: delete it through the scene while the form is still whole.
    delete FView->scene();
}

void TFormZoom::FormCreate() { SetLayoutSize(WorkRect.size()); }

void TFormZoom::FormResize() { ResizeAllChild(); }

void TFormZoom::FormGesture(const TGestureEventInfo& EventInfo, bool& Handled)
{
    if (EventInfo.GestureID != igiZoom)
        return;
    const int distance = EventInfo.Distance;
    const bool usable = distance > 0 && distance < MaxDistance;
    if (EventInfo.Flags & gfBegin) {
        FDIstanceFirst = distance;
        FDIstanceEnd = distance;
    } else if (usable) {
        FDIstanceEnd = distance;
    }
    if (EventInfo.Flags & gfEnd) {
        if (usable)
            FDIstanceEnd = distance;
        const double first = FDIstanceFirst < 1 ? 1.0 : double(FDIstanceFirst);
        const double ratio = FDIstanceEnd / first;
        // Damped to a third so one pinch never jumps too far.
        fZoom_cur = ratio < 1 ? 1 - (1 - ratio) / 3 : 1 + (ratio - 1) / 3;
        fZoom_All *= fZoom_cur;
        if (fZoom_All < MinZoom)
            fZoom_All = MinZoom;
        else if (fZoom_All > MaxZoom)
            fZoom_All = MaxZoom;
        SetLayoutSize(QSize(qRound(WorkRect.width() * fZoom_All), qRound(WorkRect.height() * fZoom_All)));
    }
    Handled = true;
}

QSize TFormZoom::LayoutSize() const { return FLayoutSize; }

void TFormZoom::SetLayoutSize(const QSize& s)
{
    FLayoutSize = s;
    // The scene rect stays the design surface, so the scroll range follows the transform.
    FView->setTransform(QTransform::fromScale(double(s.width()) / DesignWidth, double(s.height()) / DesignHeight));
}

QGraphicsView* TFormZoom::ZoomView() const { return FView; }

QPoint TFormZoom::MapFromLayout(const QPoint& designPos) const
{
    return FView->mapFromScene(FProxy->mapToScene(QPointF(designPos)));
}

TFormZoom::TGestureEventInfo TFormZoom::PinchInfo(Qt::GestureState state, qreal totalScaleFactor)
{
    int flags = 0;
    if (state == Qt::GestureStarted)
        flags = gfBegin;
    else if (state == Qt::GestureFinished)
        flags = gfEnd;
    // A cancelled pinch counts as a move: it changes nothing, and the next one starts afresh.
    const qreal d = qBound<qreal>(0, NominalPinchDistance * totalScaleFactor, 1e6);
    return {igiZoom, flags, qRound(d)};
}

void TFormZoom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FView->setGeometry(rect());
    const QSize oldWork = WorkRect.size();
    WorkRect = QRect(QPoint(0, 0), size());
    // A surface not yet zoomed follows the client area, so a window that only gets its real
    // size when shown (maximized, full screen) starts filled.
    if (FLayoutSize == oldWork)
        SetLayoutSize(WorkRect.size());
    FormResize();
}

void TFormZoom::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (ScaledLayout1->isHidden())
        ScaledLayout1->show();
}

bool TFormZoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView->viewport() && event->type() == QEvent::Gesture) {
        auto* ge = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
            bool handled = false;
            const TGestureEventInfo info = PinchInfo(pinch->state(), pinch->totalScaleFactor());
            if (info.Flags & gfBegin)
                FPinchSeen = true;
            FormGesture(info, handled);
            if (handled) {
                ge->accept(pinch);
                return true;
            }
        }
    }
    if (watched == FView->viewport() && event->type() == QEvent::MouseButtonRelease && FPinchSeen) {
        // The first finger of a pinch also arrives as a mouse press; let go of whatever it
        // pressed far away, so a pinch that starts on a button does not click it.
        FPinchSeen = false;
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPointF away(-1e6, -1e6);
        QMouseEvent release(QEvent::MouseButtonRelease, away, FView->viewport()->mapToGlobal(away), me->button(),
                            me->buttons(), me->modifiers(), me->pointingDevice());
        QCoreApplication::sendEvent(FView->viewport(), &release);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
