/*
 * Tests the zoomable form by feeding it pinches three ways: as gesture records passed straight to
 * FormGesture, as Qt gesture states converted by PinchInfo, and as real touch events on the scroll
 * view's viewport. Each test then reads the per-pinch factor fZoom_cur, the running total
 * fZoom_All, the surface size from LayoutSize, and the view's transform and scroll ranges. The
 * 1280 x 742 design surface is drawn at the client size times the total factor, so clicks and key
 * presses must be placed with MapFromLayout to reach the controls on it. TestForm puts controls at
 * design coordinates and counts calls of the resize hook.
 */
#include "UFormZoom.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using Info = TFormZoom::TGestureEventInfo;
using Pinch = QList<Info>;
// Registers the record list as a metatype so QTest data columns can hold it.
Q_DECLARE_METATYPE(Pinch)

namespace {
// begin and end carry their flag and a move carries none; d is the finger distance, which the form
// divides by the distance at begin.
Info begin(int d) { return {TFormZoom::igiZoom, TFormZoom::gfBegin, d}; }
Info move(int d) { return {TFormZoom::igiZoom, 0, d}; }
Info end(int d) { return {TFormZoom::igiZoom, TFormZoom::gfEnd, d}; }
// A pinch with no moves; pinch(200, 400) has a ratio of 2, which the table expects damped to a
// factor of 4/3.
Pinch pinch(int from, int to) { return {begin(from), end(to)}; }
// Concatenates n copies, so each copy is a separate completed pinch that multiplies the total once
// more.
Pinch times(const Pinch& p, int n)
{
    Pinch all;
    for (int i = 0; i < n; ++i)
        all += p;
    return all;
}

// A derived form as the main window builds one: controls on the surface, a resize hook.
class TestForm : public TFormZoom {
public:
    explicit TestForm()
    {
        const struct {
            const char* name;
            QRect geometry;
        } buttons[] = {
            {"btnOne", {40, 40, 240, 90}}, {"btnTwo", {320, 40, 240, 90}}, {"btnClose", {1000, 620, 240, 90}}};
        for (const auto& b : buttons) {
            auto* button = new QPushButton(QString::fromLatin1(b.name), ScaledLayout1);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setGeometry(b.geometry);
        }
        auto* label = new QLabel(QStringLiteral("设计面 1280 x 742"), ScaledLayout1);
        label->setObjectName(QStringLiteral("LabelInfo"));
        label->setGeometry(40, 200, 600, 60);
        auto* edit = new QLineEdit(ScaledLayout1);
        edit->setObjectName(QStringLiteral("EditText"));
        edit->setGeometry(40, 420, 400, 60);
    }
    void ResizeAllChild() override { ++resizeCalls; }
    int resizeCalls = 0;
};

// The QVERIFY returns only from this helper when the window is not exposed in time.
void showForm(QWidget& form)
{
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}
}  // namespace

class TestFormZoom : public QObject {
    Q_OBJECT
private slots:
    void pinchTable_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::addColumn<Pinch>("events");
        QTest::addColumn<double>("zoomCur");
        QTest::addColumn<double>("zoomAll");
        const int zoom = TFormZoom::igiZoom;
        // Every row follows one rule: a completed pinch with ratio end/begin gives fZoom_cur = 1 +
        // (ratio - 1) / 3, and fZoom_All multiplies those factors and is kept within 0.5 to 2.
        QTest::newRow("ratio 2") << zoom << pinch(200, 400) << 4.0 / 3 << 4.0 / 3;
        QTest::newRow("ratio 0.25") << zoom << pinch(400, 100) << 0.75 << 0.75;
        QTest::newRow("two enlarging") << zoom << times(pinch(200, 400), 2) << 4.0 / 3 << 16.0 / 9;
        // (4/3)^4 is about 3.16, so the total stops at 2; four shrinks give 0.75^4, about 0.32,
        // which stops at 0.5.
        QTest::newRow("enlarging stops at 2") << zoom << times(pinch(200, 400), 4) << 4.0 / 3 << 2.0;
        QTest::newRow("shrinking stops at 0.5") << zoom << times(pinch(400, 100), 4) << 0.75 << 0.5;
        // The single factor 1 + 4/3 = 7/3 is reported unclamped; only the total is clamped, to 2.
        QTest::newRow("ratio 5 from 1") << zoom << pinch(100, 500) << 7.0 / 3 << 2.0;
        // Three enlargings give 64/27, about 2.37, stored as 2; the shrink then gives 2 x 0.75 =
        // 1.5, so the clamped value is what is kept.
        QTest::newRow("shrink after clamp") << zoom << (times(pinch(200, 400), 3) + pinch(400, 100)) << 0.75 << 1.5;
        // Without an end record the pinch is never applied.
        QTest::newRow("moves without end keep scale") << zoom << Pinch{begin(200), move(400), move(600)} << 1.0 << 1.0;
        // An end distance of 0 falls back to the last move, 300: ratio 1.5 gives 7/6.
        QTest::newRow("last move taken at end 0")
            << zoom << Pinch{begin(200), move(250), move(300), end(0)} << 7.0 / 6 << 7.0 / 6;
        // Distances of 5000 or more are dropped, so the move to 400 decides: ratio 2 gives 4/3.
        QTest::newRow("end 6000 and move 6000 ignored")
            << zoom << Pinch{begin(200), move(400), move(6000), end(6000)} << 4.0 / 3 << 4.0 / 3;
        QTest::newRow("5000 ignored, 4999 taken") << zoom << Pinch{begin(2000), move(4999), move(5000), end(5000)}
                                                  << 1 + (4999.0 / 2000 - 1) / 3 << 1 + (4999.0 / 2000 - 1) / 3;
        // The move and end of 0 are dropped and the move to 200 decides: ratio 0.5 gives 5/6.
        QTest::newRow("move 0 ignored") << zoom << Pinch{begin(400), move(200), move(0), end(0)} << 5.0 / 6 << 5.0 / 6;
        // A valid end distance replaces the last move: 100 / 200 = 0.5 gives 5/6.
        QTest::newRow("end distance taken") << zoom << Pinch{begin(200), move(300), end(100)} << 5.0 / 6 << 5.0 / 6;
        // A begin distance of 0 is treated as a divisor of 1: 2 / 1 = 2 gives 4/3.
        QTest::newRow("begin 0 divides by 1") << zoom << Pinch{begin(0), end(2)} << 4.0 / 3 << 4.0 / 3;
        // The recorded distance stays 0, so the ratio is 0 and the factor is 1 - 1/3 = 2/3.
        QTest::newRow("begin 0 end 0") << zoom << Pinch{begin(0), end(0)} << 2.0 / 3 << 2.0 / 3;
        // The second begin discards the first pinch: 600 / 300 = 2 gives 4/3.
        QTest::newRow("new begin restarts")
            << zoom << Pinch{begin(100), move(300), begin(300), end(600)} << 4.0 / 3 << 4.0 / 3;
        // Inertia alone counts as a move and applies nothing; combined with the end flag, the
        // pinch is applied.
        QTest::newRow("inertia is a move")
            << zoom << Pinch{begin(200), {TFormZoom::igiZoom, TFormZoom::gfInertia, 400}} << 1.0 << 1.0;
        QTest::newRow("inertia end counts")
            << zoom << Pinch{begin(200), {TFormZoom::igiZoom, TFormZoom::gfInertia | TFormZoom::gfEnd, 400}} << 4.0 / 3
            << 4.0 / 3;
        // Non-zoom gestures are given a pinch's distances yet must leave both factors at 1.
        for (const auto& [name, id] :
             {std::pair{"pan", TFormZoom::igiPan}, std::pair{"long tap", TFormZoom::igiLongTap},
              std::pair{"double tap", TFormZoom::igiDoubleTap}}) {
            Pinch p = pinch(200, 400);
            for (Info& e : p)
                e.GestureID = id;
            QTest::newRow(name) << int(id) << p << 1.0 << 1.0;
        }
    }
    void pinchTable()
    {
        QFETCH(int, gesture);
        QFETCH(Pinch, events);
        QFETCH(double, zoomCur);
        QFETCH(double, zoomAll);
        TFormZoom form;
        form.resize(1000, 600);
        showForm(form);
        // Before any zoom, the work rectangle is the whole 1000 x 600 client area.
        QCOMPARE(form.WorkRect, QRect(0, 0, 1000, 600));
        const bool isZoom = gesture == TFormZoom::igiZoom;
        for (const Info& e : events) {
            // Every zoom event sets Handled; any other gesture leaves it as it was.
            bool handled = false;
            form.FormGesture(e, handled);
            // With false going in, only a zoom turns handled on; the second call checks that other
            // gestures also leave true as it was.
            QCOMPARE(handled, isZoom);
            if (!isZoom) {
                handled = true;
                form.FormGesture(e, handled);
                QVERIFY(handled);
            }
        }
        QVERIFY(qFuzzyCompare(form.fZoom_cur, zoomCur));
        QVERIFY(qFuzzyCompare(form.fZoom_All, zoomAll));
        // For example, a total of 2 gives 2000 x 1200 with scroll maxima 1000 and 600, and 0.75
        // gives 750 x 450 with no scrolling.
        const QSize expected(qRound(1000 * zoomAll), qRound(600 * zoomAll));
        QCOMPARE(form.LayoutSize(), expected);
        // The view draws the design surface at that size, and can scroll over exactly the excess.
        QGraphicsView* view = form.ZoomView();
        // The view's scale maps the 1280 x 742 design surface onto the expected surface size.
        QVERIFY(qFuzzyCompare(view->transform().m11(), expected.width() / 1280.0));
        QVERIFY(qFuzzyCompare(view->transform().m22(), expected.height() / 742.0));
        QCOMPARE(form.MapFromLayout(QPoint(1280, 742)), QPoint(expected.width(), expected.height()));
        QCOMPARE(view->horizontalScrollBar()->maximum(), qMax(0, expected.width() - 1000));
        QCOMPARE(view->verticalScrollBar()->maximum(), qMax(0, expected.height() - 600));
    }

    void pinchFromGestureFramework_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("distance");
        // PinchInfo sets the distance to the scale times 1000; started gives gfBegin, finished
        // gives gfEnd, and updated or cancelled gives no flag.
        QTest::newRow("started") << int(Qt::GestureStarted) << qreal(1.0) << int(TFormZoom::gfBegin) << 1000;
        QTest::newRow("updated") << int(Qt::GestureUpdated) << qreal(1.5) << 0 << 1500;
        QTest::newRow("finished") << int(Qt::GestureFinished) << qreal(0.25) << int(TFormZoom::gfEnd) << 250;
        QTest::newRow("cancelled is a move") << int(Qt::GestureCanceled) << qreal(2.0) << 0 << 2000;
        // The conversion keeps 7000 as it is; the cut-off at 5000 takes effect only later, in
        // FormGesture.
        QTest::newRow("beyond limit stays beyond") << int(Qt::GestureUpdated) << qreal(7.0) << 0 << 7000;
    }
    void pinchFromGestureFramework()
    {
        QFETCH(int, state);
        QFETCH(qreal, scale);
        QFETCH(int, flags);
        QFETCH(int, distance);
        const Info info = TFormZoom::PinchInfo(Qt::GestureState(state), scale);
        QCOMPARE(int(info.GestureID), int(TFormZoom::igiZoom));
        QCOMPARE(info.Flags, flags);
        QCOMPARE(info.Distance, distance);
    }

    void twoFingerPinchOnViewport()
    {
        TestForm form;
        form.resize(1000, 600);
        showForm(form);
        QPointingDevice* screen = QTest::createTouchDevice();
        QWidget* viewport = form.ScrollBoxZoom->viewport();
        // The recogniser measures from the first move of both fingers: 200 apart, then 400.
        QTest::touchEvent(viewport, screen).press(0, QPoint(400, 300)).press(1, QPoint(600, 300));
        QTest::touchEvent(viewport, screen).move(0, QPoint(400, 301)).move(1, QPoint(600, 301));
        QTest::touchEvent(viewport, screen).move(0, QPoint(350, 300)).move(1, QPoint(650, 300));
        QTest::touchEvent(viewport, screen).move(0, QPoint(300, 300)).move(1, QPoint(700, 300));
        QTest::touchEvent(viewport, screen).release(0, QPoint(300, 300)).release(1, QPoint(700, 300));
        QVERIFY(qFuzzyCompare(form.fZoom_All, 4.0 / 3));
        // 1000 x 4/3 = 1333.3 rounds to 1333, and 600 x 4/3 = 800.
        QCOMPARE(form.LayoutSize(), QSize(1333, 800));

        // A pinch whose first finger lands on a button zooms without clicking it; a later tap clicks.
        auto* btnOne = form.findChild<QPushButton*>(QStringLiteral("btnOne"));
        QSignalSpy clicks(btnOne, &QPushButton::clicked);
        // Mapped at a total of 4/3; the fingers go from 100 apart to 200, another ratio of 2, so
        // the total becomes 16/9.
        const QPoint p = form.MapFromLayout(btnOne->geometry().center());
        QTest::touchEvent(viewport, screen).press(0, p).press(1, p + QPoint(100, 0));
        QTest::touchEvent(viewport, screen).move(0, p + QPoint(0, 1)).move(1, p + QPoint(100, 1));
        QTest::touchEvent(viewport, screen).move(0, p).move(1, p + QPoint(200, 0));
        QTest::touchEvent(viewport, screen).release(0, p).release(1, p + QPoint(200, 0));
        QVERIFY(qFuzzyCompare(form.fZoom_All, 16.0 / 9));
        QCOMPARE(clicks.count(), 0);
        QVERIFY(!btnOne->isDown());
        // Mapped again, because at 16/9 the button's centre sits elsewhere in the viewport.
        const QPoint tap = form.MapFromLayout(btnOne->geometry().center());
        QTest::touchEvent(viewport, screen).press(0, tap);
        QTest::touchEvent(viewport, screen).release(0, tap);
        QCOMPARE(clicks.count(), 1);
    }

    void resizeKeepsZoomAndCallsHook()
    {
        TestForm form;
        showForm(form);
        form.resize(800, 500);
        QCOMPARE(form.WorkRect, QRect(0, 0, 800, 500));
        // Not zoomed yet: the surface follows the client area.
        QCOMPARE(form.LayoutSize(), QSize(800, 500));
        QCOMPARE(form.ScrollBoxZoom->geometry(), QRect(0, 0, 800, 500));
        bool handled = false;
        for (const Info& e : pinch(200, 400))
            form.FormGesture(e, handled);
        // 800 x 4/3 = 1066.7 rounds to 1067, and 500 x 4/3 = 666.7 rounds to 667.
        QCOMPARE(form.LayoutSize(), QSize(1067, 667));
        const int callsBefore = form.resizeCalls;
        form.resize(900, 600);
        QCOMPARE(form.resizeCalls, callsBefore + 1);
        QCOMPARE(form.WorkRect, QRect(0, 0, 900, 600));
        QVERIFY(qFuzzyCompare(form.fZoom_All, 4.0 / 3));
        // A zoomed surface is left for the hook to size; the next pinch multiplies the kept factor.
        QCOMPARE(form.LayoutSize(), QSize(1067, 667));
        for (const Info& e : pinch(200, 400))
            form.FormGesture(e, handled);
        // The new size comes from the current client area times the total, 900 x 16/9 = 1600 and
        // 600 x 16/9 = 1066.7, not from the previous surface.
        QCOMPARE(form.LayoutSize(), QSize(qRound(900 * 16.0 / 9), qRound(600 * 16.0 / 9)));
    }

    void shownMaximizedFillsWindow()
    {
        TestForm form;
        form.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Waits until the form is no longer 640 x 480, i.e. until the maximized size has taken
        // effect, before comparing.
        QTRY_VERIFY(form.size() != QSize(640, 480));
        QCOMPARE(form.WorkRect, QRect(QPoint(0, 0), form.size()));
        QCOMPARE(form.LayoutSize(), form.size());
    }

    void findChildReachesSurface()
    {
        TestForm form;
        // Children of the surface are found through the form, both before and after it is shown.
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("btnClose")));
        QCOMPARE(form.findChild<QWidget*>(QStringLiteral("ScaledLayout1")), form.ScaledLayout1);
        QCOMPARE(form.findChild<QAbstractScrollArea*>(QStringLiteral("ScrollBoxZoom")), form.ScrollBoxZoom);
        showForm(form);
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("btnClose"))->isVisible());
    }

    void clickReachesButtonAtScaledPosition_data()
    {
        QTest::addColumn<QSize>("layout");
        QTest::addColumn<QPoint>("scroll");
        // 640 x 371 is half the design surface; 2560 x 1484 exceeds the 1000 x 700 client area by
        // 1560 x 784, so a scroll of 1500, 700 is within range, and the QCOMPAREs below confirm it
        // was not clamped.
        QTest::newRow("shrunk 0.5") << QSize(640, 371) << QPoint(0, 0);
        QTest::newRow("enlarged 2, scrolled") << QSize(2560, 1484) << QPoint(1500, 700);
    }
    void clickReachesButtonAtScaledPosition()
    {
        QFETCH(QSize, layout);
        QFETCH(QPoint, scroll);
        TestForm form;
        form.resize(1000, 700);
        showForm(form);
        form.SetLayoutSize(layout);
        form.ZoomView()->horizontalScrollBar()->setValue(scroll.x());
        form.ZoomView()->verticalScrollBar()->setValue(scroll.y());
        QCOMPARE(form.ZoomView()->horizontalScrollBar()->value(), scroll.x());
        QCOMPARE(form.ZoomView()->verticalScrollBar()->value(), scroll.y());
        auto* btnClose = form.findChild<QPushButton*>(QStringLiteral("btnClose"));
        auto* btnOne = form.findChild<QPushButton*>(QStringLiteral("btnOne"));
        QSignalSpy closeClicks(btnClose, &QPushButton::clicked);
        QSignalSpy oneClicks(btnOne, &QPushButton::clicked);
        QWidget* viewport = form.ScrollBoxZoom->viewport();

        // The unscaled design position of btnClose holds nothing once scaled.
        const QPoint designCentre = btnClose->geometry().center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, designCentre);
        QCOMPARE(closeClicks.count(), 0);

        // At scale 2 with that scroll offset this comes to about (2 x 1119 - 1500, 2 x 664 - 700)
        // = (738, 628), inside the viewport.
        const QPoint target = form.MapFromLayout(designCentre);
        QVERIFY(viewport->rect().contains(target));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, target);
        QCOMPARE(closeClicks.count(), 1);
        QCOMPARE(oneClicks.count(), 0);
    }

    void typingReachesLineEdit()
    {
        TestForm form;
        form.resize(1000, 700);
        showForm(form);
        // The window must be active before the clicked edit can take keyboard focus.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const Info& e : pinch(200, 400)) {
            bool handled = false;
            form.FormGesture(e, handled);
        }
        auto* edit = form.findChild<QLineEdit*>(QStringLiteral("EditText"));
        QWidget* viewport = form.ScrollBoxZoom->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, form.MapFromLayout(edit->geometry().center()));
        QTRY_VERIFY(edit->hasFocus());
        // The keys go to the scroll view, not to the edit, so they must pass through the view to
        // the focused control.
        QTest::keyClicks(form.ScrollBoxZoom, QStringLiteral("abc 12"));
        QCOMPARE(edit->text(), QStringLiteral("abc 12"));
    }

    void screenshotScaled()
    {
        TestForm form;
        auto* marker = new QLabel(QStringLiteral("标记"), form.ScaledLayout1);
        marker->setGeometry(400, 300, 200, 100);
        marker->setAutoFillBackground(true);
        QPalette pal = marker->palette();
        pal.setColor(QPalette::Window, Qt::red);
        marker->setPalette(pal);
        form.resize(1280, 742);
        showForm(form);
        for (const Info& e : pinch(100, 250)) {  // ratio 2.5, damped to 1.5
            bool handled = false;
            form.FormGesture(e, handled);
        }
        // 1280 x 1.5 = 1920 and 742 x 1.5 = 1113; the grab shows only the top-left 1280 x 742 of
        // that surface.
        QCOMPARE(form.LayoutSize(), QSize(1920, 1113));
        const QImage shot = form.grab().toImage();
        QVERIFY(!shot.isNull());
        // The image is written to LUMO_BUILD_DIR if set, otherwise to the current folder.
        const QString dir = qEnvironmentVariable("LUMO_BUILD_DIR", QDir::currentPath());
        QVERIFY(shot.save(dir + QStringLiteral("/formzoom_scaled.png")));
        // The marker (design 400..600 x 300..400) is drawn at 600..900 x 450..600.
        const auto red = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::red); };
        // The probes sit 5 pixels inside and 5 pixels outside each edge of the scaled marker.
        QVERIFY(red(605, 455));
        QVERIFY(red(895, 595));
        QVERIFY(!red(595, 455));
        QVERIFY(!red(605, 445));
        QVERIFY(!red(905, 595));
        QVERIFY(!red(895, 605));
    }
};

QTEST_MAIN(TestFormZoom)
#include "tst_formzoom.moc"
