#pragma once
#include <QRect>
#include <QSize>
#include <QWidget>

class QAbstractScrollArea;
class QGraphicsView;
class QGraphicsProxyWidget;

// Base of every window the user may enlarge or shrink with a two-finger pinch.
// Derived forms put their controls on ScaledLayout1, a fixed 1280 x 742 design surface, at
// absolute design positions. The surface is drawn scaled to LayoutSize() inside ScrollBoxZoom,
// a graphics view that also does the panning.
class TFormZoom : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1280;
    static constexpr int DesignHeight = 742;

    // fZoom_All = 1.0, WorkRect = rounded client rect; runs the base FormCreate.
    explicit TFormZoom(QWidget* parent = nullptr);
    ~TFormZoom() override;

    // The design surface. It stays a QObject child of the form, so findChild on the form
    // reaches the controls on it.
    QWidget* ScaledLayout1;
    // Fills the client area, no scroll bars shown; panning is its job.
    QAbstractScrollArea* ScrollBoxZoom;
    int FDIstanceFirst = 0;
    int FDIstanceEnd = 0;
    QRect WorkRect;
    double fZoom_cur = 1.0;
    double fZoom_All = 1.0;

    enum TGestureID { igiZoom, igiPan, igiRotate, igiTwoFingerTap, igiLongTap, igiDoubleTap, igiOther };
    enum TInteractiveGestureFlag { gfBegin = 1, gfInertia = 2, gfEnd = 4 };
    struct TGestureEventInfo {
        TGestureID GestureID;
        int Flags;
        int Distance;
    };

    // Sizes ScaledLayout1 to WorkRect. Derived forms with their own creation step call this
    // one from it (the base constructor already ran it once).
    virtual void FormCreate();
    // Calls ResizeAllChild.
    void FormResize();
    // The pinch handler: the scale changes only when a pinch ends.
    void FormGesture(const TGestureEventInfo& EventInfo, bool& Handled);
    // Hook for derived forms, run on every resize of the form.
    virtual void ResizeAllChild() {}

    // Current displayed size of the design surface.
    QSize LayoutSize() const;
    void SetLayoutSize(const QSize& s);

    // The view behind ScrollBoxZoom.
    QGraphicsView* ZoomView() const;
    // A point of the design surface in the view's viewport coordinates (after scaling and
    // scrolling), e.g. to aim a tap at a control.
    QPoint MapFromLayout(const QPoint& designPos) const;

    // Turns a pinch of the gesture framework into our gesture info. The distance is a nominal
    // start distance of 1000 times the total scale factor; started gives gfBegin, finished gfEnd.
    static TGestureEventInfo PinchInfo(Qt::GestureState state, qreal totalScaleFactor);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsView* FView;
    QGraphicsProxyWidget* FProxy;
    QSize FLayoutSize;
    bool FPinchSeen = false;  // a pinch began since the last mouse release
};
