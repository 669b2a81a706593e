// Every entry of the grid's cell menu, on every page and view, chosen the way a user chooses
// it: the pages sit on the zoomed surface of a form as on the main window, the menu opens by a
// right click or a finger held on a row, the entry is tapped where the menu shows it, and what
// the entry opened is left again by a tap. At every text size. Walks the menus as they are, so
// an entry added later is chosen too.
#include "ReportFixture.h"
#include "TextSize.h"
#include "UFormZoom.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QRadioButton>
#include <QStyleHints>
#include <QTableView>
#include <QTapAndHoldGesture>

namespace {

enum class TOpenBy { RightClick, LongPress };

// Where a point of a widget on the surface shows in the zoom view's viewport.
QPoint onView(TFormZoom* form, QWidget* w, const QPoint& at)
{
    return form->MapFromLayout(w->mapTo(form->ScaledLayout1, at));
}

// Where a point of a window the surface embedded for it (a popup) shows in the viewport.
bool embeddedOnView(TFormZoom* form, QWidget* popup, const QPoint& at, QPoint& out)
{
    QGraphicsView* view = form->ZoomView();
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item))
            if (proxy->widget() == popup) {
                out = view->mapFromScene(proxy->mapToScene(QPointF(at)));
                return true;
            }
    return false;
}

}  // namespace

class TestMenus : public QObject {
    Q_OBJECT
    TReportFixture f;
    TFormZoom* form = nullptr;
    QPointingDevice* finger = nullptr;

    QWidget* viewport() const { return form->ZoomView()->viewport(); }

    // A click, or with a finger a touch (the two must not mix: their times differ, and a touch
    // after a click could count as a double tap).
    void tapAt(const QPoint& at, TOpenBy by)
    {
        if (by == TOpenBy::RightClick) {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
            return;
        }
        QTest::touchEvent(viewport(), finger).press(0, at, viewport());
        QTest::touchEvent(viewport(), finger).release(0, at, viewport());
    }
    void tap(QWidget* w, TOpenBy by) { tapAt(onView(form, w, w->rect().center()), by); }

    // The row's cell menu as the user opens it; null when none showed.
    QMenu* openMenu(TMXTJ* p, int row, TOpenBy by)
    {
        TStringGrid* g = p->StringGrid1;
        QWidget* vp = g->View()->viewport();
        const QModelIndex i = g->IndexOf(1, row);
        g->View()->scrollTo(i);
        const QPoint at = onView(form, vp, g->View()->visualRect(i).center());
        if (by == TOpenBy::RightClick) {
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);  // the row first, as a user does
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
            QApplication::sendEvent(viewport(), &e);
        } else {
            // Apart from the last tap as a person's are: close after it, it would be a double tap.
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
            QTest::touchEvent(viewport(), finger).press(0, at, viewport());
            QTest::qWait(QTapAndHoldGesture::timeout() + 300);
            QTest::touchEvent(viewport(), finger).release(0, at, viewport());
        }
        QMenu* menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (menu = g->findChild<QMenu*>(QStringLiteral("GridMenu"))) && menu->isVisible(); }, 2000);
        return shown ? menu : nullptr;
    }

    // Taps the entry where the menu shows it on the surface.
    void choose(QMenu* menu, QAction* a, TOpenBy by)
    {
        const QPoint inMenu = menu->actionGeometry(a).center();
        QPoint at;
        QVERIFY2(embeddedOnView(form, menu, inMenu, at), "the menu is not on the zoomed surface");
        tapAt(at, by);
    }

    // Every entry of row's menu, each from a menu opened anew, a drill drills times; seen gets
    // the entries' texts.
    void walkEntries(TMXTJ* p, int row, TOpenBy by, int drills, QStringList& seen)
    {
        QMenu* menu = openMenu(p, row, by);
        QVERIFY2(menu, "no menu showed");
        const int count = int(menu->actions().size());
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!p->StringGrid1->findChild<QMenu*>(QStringLiteral("GridMenu")), 2000);
        for (int n = 0; n < count; ++n) {
            for (int k = 0; k < drills; ++k) {
                menu = openMenu(p, row, by);
                QVERIFY2(menu, "no menu showed");
                QAction* a = menu->actions().value(n);
                if (!a || !a->isEnabled() || a->isSeparator()) {
                    menu->close();
                    break;
                }
                // The menu and its entries go once it has closed.
                const QString text = a->text();
                const QString name = a->objectName();
                if (k == 0)
                    seen << text;
                const bool drill = name == QLatin1String("actDrill");
                QGuiApplication::clipboard()->clear();
                choose(menu, a, by);
                QTRY_VERIFY_WITH_TIMEOUT(!p->StringGrid1->findChild<QMenu*>(QStringLiteral("GridMenu")), 3000);
                if (drill) {
                    QTRY_VERIFY2_WITH_TIMEOUT(p->Drilled() || !f.errors.isEmpty(), qPrintable(text), 10000);
                    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
                    tap(p->btnDrillBack, by);
                    QTRY_VERIFY(!p->Drilled());
                } else {
                    QCoreApplication::processEvents();
                    if (name == QLatin1String("actCopy"))
                        QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
                }
                QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
                if (!drill)
                    break;
            }
        }
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        finger = QTest::createTouchDevice();
        form = new TFormZoom;
        form->resize(TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        f.tabs->setParent(form->ScaledLayout1);
        f.tabs->setGeometry(0, 0, TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanupTestCase()
    {
        SetTextSize(TTextSize::Standard);
        f.tabs->setParent(nullptr);
        delete form;
        f.tearDown();
    }
    void init()
    {
        f.reset();
        f.tabs->show();
    }

    void everyEntryOfEveryMenu_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("by");
        for (int size : {0, 1, 2}) {
            const QString name = TextSizeNames().at(size);
            QTest::newRow(qPrintable(name + QStringLiteral(" right click"))) << size << int(TOpenBy::RightClick);
            QTest::newRow(qPrintable(name + QStringLiteral(" long press"))) << size << int(TOpenBy::LongPress);
        }
    }
    void everyEntryOfEveryMenu()
    {
        QFETCH(int, size);
        QFETCH(int, by);
        SetTextSize(TTextSize(size));
        const QDate today = QDate::fromString(ServerDay(), Qt::ISODate);
        int drillViews = 0;
        for (int module : {1, 48, 71, 101, 179, 180}) {
            TMXTJ* p = f.open<TMXTJ>(module);
            QVERIFY(p);
            p->dtpMXStartDate->setDate(today.addDays(-6));
            p->dtpMXEndDate->setDate(today);
            for (int view = 0; view < p->CurChildTableCount; ++view) {
                if (p->RadioButtons[view]) {
                    if (p->RadioButtons[view]->isHidden())
                        continue;
                    p->RadioButtons[view]->setChecked(true);
                }
                f.query(p);
                QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
                if (p->StringGrid1->DataRowCount() == 0)
                    continue;
                QStringList entries;
                walkEntries(p, 1, TOpenBy(by), 2, entries);
                if (QTest::currentTestFailed()) {
                    qWarning() << "module" << module << "view" << view;
                    return;
                }
                QVERIFY(entries.contains(QStringLiteral("复制")));
                drillViews += entries.contains(QStringLiteral("查看明细"));
            }
            delete f.tabs->widget(f.tabs->currentIndex());
        }
        // 48, 71 and 180 drill from their summaries.
        QVERIFY2(drillViews >= 3, qPrintable(QString::number(drillViews)));
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
