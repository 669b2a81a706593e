// Built for a hand: every control a finger taps is about 40 px or more on screen, the tab bar
// keeps every tab in view, and the text size choice enlarges the grids and dialogs, per user.
#include "ReportFixture.h"
#include "TextSize.h"
#include "UInputQuery.h"
#include "UInputQuery2.h"
#include "UFormZoom.h"
#include "ULogin.h"
#include "UMain.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "UVerifyCode.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QListView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QScopeGuard>
#include <QTimer>

namespace {
constexpr double kFinger = 40.0;

struct TTarget {
    QString surface;
    QString name;
    QSizeF shown;
    double least = kFinger;  // its smaller side on screen
};

// The zoom view a widget shows through: its own surface's, or for a popup of a widget on a
// surface (a drop-down list), the view its proxy was put in.
QGraphicsView* viewOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (const auto* form = qobject_cast<const TFormZoom*>(p))
            return form->ZoomView();
        if (QGraphicsProxyWidget* proxy = p->graphicsProxyWidget())
            if (proxy->scene() && !proxy->scene()->views().isEmpty())
                return proxy->scene()->views().first();
    }
    return nullptr;
}

// What the user sees of w: its size times the scale of the zoom surface it sits on.
QSizeF shownSize(const QWidget* w)
{
    if (const QGraphicsView* view = viewOf(w)) {
        const QTransform t = view->transform();
        return QSizeF(w->width() * t.m11(), w->height() * t.m22());
    }
    return QSizeF(w->size());
}

// Where a point of w is on screen: the widget that takes the window's events there, and the
// point in it. A widget on a zoom surface takes them through the zoom view.
QPair<QWidget*, QPoint> onScreen(QWidget* w, const QPoint& local)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (QGraphicsProxyWidget* proxy = p->graphicsProxyWidget()) {
            QGraphicsView* view = proxy->scene()->views().value(0);
            if (!view)
                break;
            const QPointF inScene = proxy->mapToScene(QPointF(w->mapTo(p, local)));
            return {view->viewport(), view->mapFromScene(inScene)};
        }
    return {w, local};
}

QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A finger's tap: touch events only, as the screen sends them.
void tap(QWidget* w, const QPoint& local)
{
    const auto [target, at] = onScreen(w, local);
    QTest::touchEvent(target, touchScreen()).press(0, at, target);
    QTest::qWait(30);
    QTest::touchEvent(target, touchScreen()).release(0, at, target);
    QTest::qWait(30);
}

void click(QWidget* w, const QPoint& local)
{
    const auto [target, at] = onScreen(w, local);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::qWait(30);
}

using TTap = void (*)(QWidget*, const QPoint&);

// Runs a shown dialog as its own event loop would, the user's taps coming once the tap that
// opened it is over; a dialog the taps left open is cancelled.
int runModal(QDialog* d, const std::function<void()>& taps)
{
    QEventLoop loop;
    QObject::connect(d, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, d, [d, &taps] {
        taps();
        if (d->isVisible())
            d->done(2);
    });
    loop.exec();
    return d->result();
}

void tapCell(TTap how, TStringGrid* g, int col, int row)
{
    const QRect r = g->View()->visualRect(g->IndexOf(col, row));
    how(g->View()->viewport(), r.center());
}

// The open drop-down list of a grid's cell editor, if any.
QComboBox* openList(TStringGrid* g)
{
    for (QComboBox* box : g->findChildren<QComboBox*>())
        if (box->view()->isVisible())
            return box;
    return nullptr;
}

// Taps the item of an open list that shows the text.
void tapItem(TTap how, QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    QListView* list = qobject_cast<QListView*>(box->view());
    QVERIFY(list);
    const QRect r = list->visualRect(box->model()->index(i, 0));
    how(list->viewport(), r.center());
}

// The calendar a date box shows, when open.
bool calendarOpen(QDateEdit* d) { return d->calendarWidget() && d->calendarWidget()->isVisible(); }

const char* sizeName(TTextSize size)
{
    return size == TTextSize::Standard ? "standard" : size == TTextSize::Large ? "large" : "extra-large";
}

bool tapped(const QWidget* w)
{
    // The line edit inside a date or combo box is part of that box.
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<const QComboBox*>(w->parentWidget());
    if (qobject_cast<const QLabel*>(w))
        return w->cursor().shape() == Qt::PointingHandCursor;  // the labels that act on a tap
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

void collect(QWidget* root, const QString& surface, QVector<TTarget>& out)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && tapped(w))
            out.append({surface,
                        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
                        shownSize(w)});
}

// The rows of a grid on a zoom surface, as tall as the user sees them.
TTarget gridRows(const QString& surface, TStringGrid* g, double least = kFinger)
{
    const QSizeF one = shownSize(g);
    const double scaleY = g->height() ? one.height() / g->height() : 1;
    return {surface, g->objectName() + QStringLiteral(" rows"), QSizeF(one.width(), g->DefaultRowHeight() * scaleY),
            least};
}

QString tooSmall(const QVector<TTarget>& targets)
{
    QStringList bad;
    for (const TTarget& t : targets)
        if (qMin(t.shown.width(), t.shown.height()) < t.least - 0.5)
            bad << QStringLiteral("%1/%2 %3x%4")
                       .arg(t.surface, t.name)
                       .arg(t.shown.width(), 0, 'f', 1)
                       .arg(t.shown.height(), 0, 'f', 1);
    return bad.join(QStringLiteral(", "));
}
}  // namespace

class TestHandheld : public QObject {
    Q_OBJECT
    TReportFixture f;

private slots:
    void initTestCase() { f.setUp(); }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.reset();
        // The main window asks for a sign-in when shown; cancelled here, it would end the program.
        Seams::SetEndProgramHook([](int) {});
        SetTextSize(TTextSize::Standard);
    }

    void everyTargetIsFingerSized_data()
    {
        QTest::addColumn<int>("size");
        for (TTextSize size : {TTextSize::Standard, TTextSize::Large, TTextSize::ExtraLarge})
            QTest::newRow(sizeName(size)) << int(size);
    }

    // One table of every tappable control of the windows, dialogs and pages at zoom 1, at each
    // text size: result rows, open drop-down lists, the date boxes' calendar trigger, the
    // input dialogs.
    void everyTargetIsFingerSized()
    {
        QFETCH(int, size);
        const auto textSize = TTextSize(size);
        SetTextSize(textSize);
        const QString at = QString::fromLatin1(sizeName(textSize));
        // Result rows are tapped to select, edit and drill: 36 at 标准, 44 from 大 up.
        const double rowLeast = textSize == TTextSize::Standard ? 36 : 44;
        QVector<TTarget> targets;

        TFmMain main;
        main.resize(TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.ZoomView()->transform().m11(), 1.0);
        collect(&main, QStringLiteral("main"), targets);
        TReportFixture::shot(&main, QStringLiteral("main-welcome"));
        QVERIFY(targets.size() >= 11);  // eight module and shell buttons, three text sizes

        TFmLogin login;
        login.show();
        collect(&login, QStringLiteral("login"), targets);
        TFVerifyCode verify;
        verify.show();
        collect(&verify, QStringLiteral("verify"), targets);

        // The pages, with the find bar open and a result on screen.
        for (int module : {1, 48, 71, 101, 179, 180}) {
            TMXTJ* p = f.open<TMXTJ>(module);
            QVERIFY(p);
            p->TabPage()->window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
            f.query(p);
            p->btnFind->click();
            const QString surface = QStringLiteral("page %1").arg(module);
            collect(p->TabPage(), surface, targets);
            targets.append(
                {surface, QStringLiteral("grid captions"), QSizeF(kFinger, p->StringGrid1->HeaderRowHeight())});
            for (TStringGrid* g : p->TabPage()->findChildren<TStringGrid*>())
                if (g->isVisible())
                    targets.append(gridRows(surface, g, rowLeast));
            // A tap on a date box's text opens its calendar: the whole box is the trigger.
            for (QDateEdit* d : p->TabPage()->findChildren<QDateEdit*>()) {
                if (!d->isVisible() || !d->calendarPopup())
                    continue;
                click(d, QPoint(d->width() / 4, d->height() / 2));
                QVERIFY2(calendarOpen(d), qPrintable(surface + QLatin1Char('/') + d->objectName()));
                targets.append({surface, d->objectName() + QStringLiteral(" calendar trigger"), shownSize(d)});
                d->calendarWidget()->window()->close();
                QTRY_VERIFY(!calendarOpen(d));
            }
            if (module == 48)
                TReportFixture::shot(p->TabPage()->window(), QStringLiteral("grid-48-") + at);

            // The grid's cell menu.
            QWidget* vp = p->StringGrid1->View()->viewport();
            const QPoint at(vp->width() / 2, p->StringGrid1->DefaultRowHeight() / 2);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
            QApplication::sendEvent(vp, &menuEvent);
            auto* menu = p->StringGrid1->findChild<QMenu*>(QStringLiteral("GridMenu"));
            QVERIFY(menu && !menu->actions().isEmpty());
            for (QAction* a : menu->actions())
                targets.append({surface, QStringLiteral("menu ") + a->text(), menu->actionGeometry(a).size()});
            menu->close();
        }

        // The condition editor with a condition row, and the pick list.
        TMXTJ* p = f.open<TMXTJ>(48);
        int dialogs = 0;
        Seams::SetModalHook([&](QDialog* d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return 2;
            ++dialogs;
            if (auto* editor = d->findChild<TFmQuery*>()) {
                editor->GridLeftCellClick(0, editor->GridLeft->FixedRows());
                QCoreApplication::processEvents();
                collect(d, QStringLiteral("editor"), targets);
                targets.append(gridRows(QStringLiteral("editor"), editor->GridLeft));
                targets.append(gridRows(QStringLiteral("editor"), editor->GrdCondition));
                [&] {
                    // Every list cell of the row: one click opens its list, one click on an item
                    // picks it and closes the cell.
                    TStringGrid* g = editor->GrdCondition;
                    const int row = g->FixedRows();
                    int lists = 0;
                    for (int col = 0; col < g->ColCount(); ++col) {
                        if (g->ColEditor(col) != TGridColumnEditor::PickList || g->CellReadOnly(col, row))
                            continue;
                        ++lists;
                        const QString name = QStringLiteral("list ") + g->Cells(col, 0);
                        tapCell(click, g, col, row);
                        QComboBox* box = nullptr;
                        QTRY_VERIFY2((box = openList(g)), qPrintable(name));
                        if (g->Cells(col, 0) == QStringLiteral("关系符"))
                            TReportFixture::shot(d, QStringLiteral("editor-list-") + at);
                        auto* list = box->view();
                        const QTransform t = viewOf(list) ? viewOf(list)->transform() : QTransform();
                        for (int i = 0; i < box->count(); ++i) {
                            const QRect r = list->visualRect(box->model()->index(i, 0));
                            targets.append({QStringLiteral("editor"), name + QLatin1Char(' ') + box->itemText(i),
                                            QSizeF(r.width() * t.m11(), r.height() * t.m22())});
                        }
                        const QString pick = box->itemText(box->count() - 1);
                        QVERIFY(pick != g->Cells(col, row));
                        tapItem(click, box, pick);
                        QTRY_COMPARE(g->Cells(col, row), pick);
                        QTRY_VERIFY(!openList(g));
                    }
                    QCOMPARE(lists, 4);  // both brackets, the operator and the logic word
                }();
            } else if (auto* pick = d->findChild<TFSelectBySql*>()) {
                collect(d, QStringLiteral("pick"), targets);
                TReportFixture::shot(d, QStringLiteral("pick-") + at);
                targets.append(gridRows(QStringLiteral("pick"), pick->GrdSelect));
            }
            return 2;
        });
        p->LabelQueryCondition_Click(nullptr);
        PickFromDictionary(QStringLiteral("StockListSQL"), [](int) {});
        QCOMPARE(dialogs, 2);

        // The edit dialogs, naming what they change.
        Seams::SetModalHook([&](QDialog* d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return 2;
            ++dialogs;
            auto* subject = d->findChild<QLabel*>(QStringLiteral("TextSubject"));
            [&] {
                QVERIFY(subject && subject->isVisible());
                QVERIFY(subject->text().contains(QStringLiteral("旗舰店")));
            }();
            collect(d, QStringLiteral("input"), targets);
            TReportFixture::shot(d, QStringLiteral("%1-%2").arg(d->objectName(), at));
            return 2;
        });
        const QString subject = QStringLiteral("门店：1001.旗舰店\n商品：10001 可口可乐 330ml\n日期：2026-12-17");
        ShowInputQuery(QStringLiteral("修改"), QStringLiteral("计划销量:"), QStringLiteral("12"), 1, nullptr, {},
                       subject);
        ShowInputQuery2(QStringLiteral("修改"), QStringLiteral("下限:"), QStringLiteral("2"), QStringLiteral("上限:"),
                        QStringLiteral("9"), 1, nullptr, {}, subject);
        QCOMPARE(dialogs, 4);

        f.answerDialogs();

        // A message box's own buttons.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            collect(box, QStringLiteral("message"), targets);
            static_cast<QDialog*>(box)->done(0);
        });
        Seams::ShowMessage(QStringLiteral("已保存"));

        for (const char* surface : {"message", "input"})
            QVERIFY2(
                std::any_of(targets.begin(), targets.end(), [&](const TTarget& t) { return t.surface == surface; }),
                surface);
        const QString bad = tooSmall(targets);
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("under %1 px: ").arg(kFinger) + bad));
    }

    // The title strip, the find bar's buttons and the edit dialogs grow with the text size.
    void stripsAndDialogsGrowWithTextSize()
    {
        TMXTJ* p = f.open<TMXTJ>(179);
        p->TabPage()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
        f.query(p);
        p->btnFind->click();
        auto* clear = p->TabPage()->findChild<QAbstractButton*>(QStringLiteral("btnFindClear"));
        QVERIFY(clear);
        const auto dialogsBack = qScopeGuard([this] { f.answerDialogs(); });
        QVector<QVector<int>> heights;
        for (TTextSize size : {TTextSize::Standard, TTextSize::Large, TTextSize::ExtraLarge}) {
            SetTextSize(size);
            QCoreApplication::processEvents();
            QVector<int> h{p->PanelTitle->height(), p->btnMXQuery->height(), p->dtpMXStartDate->height(),
                           p->PanelFind->height(),  clear->height(),         p->EditFind->height()};
            Seams::SetModalHook([&](QDialog* d) {
                d->show();
                for (const char* name : {"Edit1", "Edit2", "ButtonYes"})
                    if (auto* w = d->findChild<QWidget*>(QLatin1String(name)))
                        h << w->height();
                h << d->height();
                return 2;
            });
            ShowInputQuery(QStringLiteral("修改"), QStringLiteral("计划销量:"), QString(), 1, nullptr, {},
                           QStringLiteral("门店：1001.旗舰店"));
            ShowInputQuery2(QStringLiteral("修改"), QStringLiteral("下限:"), QString(), QStringLiteral("上限:"),
                            QString(), 1, nullptr, {}, QStringLiteral("门店：1001.旗舰店"));
            heights << h;
            // Nothing of the strip falls below the strip, nothing of the page under the grid.
            for (QWidget* w : p->PanelTitle->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(w->geometry().bottom() < p->PanelTitle->height(), qPrintable(w->objectName()));
            QCOMPARE(p->StringGrid1->y(), p->PanelFind->geometry().bottom() + 1);
        }
        f.answerDialogs();
        SetTextSize(TTextSize::Standard);
        for (int i = 0; i < heights[0].size(); ++i) {
            QVERIFY2(heights[0][i] >= kFinger, qPrintable(QString::number(i)));
            // 1.25 and 1.5 times, give or take the rounding and the frames.
            QVERIFY2(
                heights[1][i] >= heights[0][i] * 1.2 && heights[2][i] >= heights[0][i] * 1.4,
                qPrintable(
                    QStringLiteral("%1: %2 %3 %4").arg(i).arg(heights[0][i]).arg(heights[1][i]).arg(heights[2][i])));
        }
    }

    // From an empty condition list to a query with touch events only: the field, the
    // operator, the value from the pick list, brackets and logic from their lists, 确定, 查询.
    // At 标准: the offscreen screen is 800 px wide and touches beyond it never arrive, so the
    // larger editors are driven by mouse clicks in everyTargetIsFingerSized.
    void conditionEditorByTouchOnly()
    {
        const TTextSize size = TTextSize::Standard;
        TMXTJ* p = f.open<TMXTJ>(48);
        QWidget* window = p->TabPage()->window();
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));

        const auto dialogsBack = qScopeGuard([this] { f.answerDialogs(); });
        QString picked;
        int editors = 0;
        Seams::SetModalHook([&](QDialog* d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return 2;
            if (auto* pick = d->findChild<TFSelectBySql*>())
                return runModal(d, [&] {
                    // The second entry of the list.
                    TStringGrid* g = pick->GrdSelect;
                    picked = g->Cells(0, g->FixedRows() + 1).trimmed();
                    tapCell(tap, g, 0, g->FixedRows() + 1);
                });
            auto* editor = d->findChild<TFmQuery*>();
            if (!editor)
                return 2;
            ++editors;
            return runModal(d, [&] {
                // From an empty list, whatever the page kept from before.
                tap(editor->btnClear, editor->btnClear->rect().center());
                QCOMPARE(editor->GrdCondition->DataRowCount(), 0);
                // The first field with a list to pick from, from the fields on the left.
                TStringGrid* left = editor->GridLeft;
                int fieldRow = -1;
                for (int r = left->FixedRows(); r < left->RowCount() && fieldRow < 0; ++r)
                    if (const TQueryFieldDefine* def = editor->FindFieldDefine(left->Cells(0, r)))
                        if (!def->DictName.trimmed().isEmpty())
                            fieldRow = r;
                QVERIFY(fieldRow > 0);
                tapCell(tap, left, 0, fieldRow);
                TStringGrid* g = editor->GrdCondition;
                const int row = g->FixedRows();
                QTRY_COMPARE(g->RowCount(), row + 1);
                // Each list cell: a tap opens its list, a tap on an item picks it.
                const struct {
                    int col;
                    QString pick;
                } lists[] = {{2, QStringLiteral("不等于")},
                             {0, QStringLiteral("(")},
                             {5, QStringLiteral(")")},
                             {6, QStringLiteral("或者")}};
                for (const auto& l : lists) {
                    tapCell(tap, g, l.col, row);
                    QComboBox* box = nullptr;
                    QTRY_VERIFY2((box = openList(g)), qPrintable(g->Cells(l.col, 0)));
                    if (l.col == 2)
                        TReportFixture::shot(d, QStringLiteral("editor-touch-list-%1").arg(sizeName(size)));
                    tapItem(tap, box, l.pick);
                    QTRY_COMPARE(g->Cells(l.col, row), l.pick);
                    QTRY_VERIFY(!openList(g));
                }
                // The value from the shop list, through the row's own button.
                QWidget* button = g->CellControl(4, row);
                QVERIFY(button);
                tap(button, button->rect().center());
                QVERIFY(!picked.isEmpty());
                QTRY_COMPARE(g->Cells(3, row), picked);
                tap(editor->btnOK, editor->btnOK->rect().center());
            });
        });
        tap(p->LabelQueryCondition, p->LabelQueryCondition->rect().center());
        ProcessDeferredQueue();
        QCOMPARE(editors, 1);
        QCOMPARE(p->FQueryFieldMsgList.size(), 1);
        const TQueryFieldMsg* m = p->FQueryFieldMsgList.first();
        QCOMPARE(m->Operator, QStringLiteral("<>"));
        QCOMPARE(m->BracketOpen, QStringLiteral("("));
        QCOMPARE(m->BracketClose, QStringLiteral(")"));
        QCOMPARE(m->Logic, QStringLiteral("or"));
        QCOMPARE(m->Value, picked);

        // 查询 by a tap: the condition reaches the statement, and rows come back.
        f.statements.clear();
        tap(p->btnMXQuery, p->btnMXQuery->rect().center());
        QTRY_VERIFY(p->StringGrid1->DataRowCount() > 0);
        const QString sql = f.statements.join(QLatin1Char('\n'));
        QVERIFY2(sql.contains(QStringLiteral("<>")) && sql.contains(picked), qPrintable(sql));
        f.answerDialogs();
    }

    // A tap on a date box's text opens its calendar, on every page that shows one.
    void dateBoxByTouch()
    {
        int boxes = 0;
        for (int module : {1, 48, 71, 101, 179, 180}) {
            TMXTJ* p = f.open<TMXTJ>(module);
            QWidget* window = p->TabPage()->window();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (QDateEdit* d : p->TabPage()->findChildren<QDateEdit*>()) {
                if (!d->isVisible() || !d->calendarPopup())
                    continue;
                ++boxes;
                tap(d, QPoint(d->width() / 3, d->height() / 2));
                QTRY_VERIFY2(calendarOpen(d), qPrintable(QStringLiteral("%1/%2").arg(module).arg(d->objectName())));
                d->calendarWidget()->window()->close();
                QTRY_VERIFY(!calendarOpen(d));
            }
        }
        QVERIFY(boxes > 0);
    }

    // The footer keeps the plain base colour whatever the row count: in a row's colour it
    // would read as one more row, or as a filtered result.
    void footerKeepsThePlainBase()
    {
        int odd = 0;
        for (int module : {1, 48, 71, 101, 179, 180}) {
            TMXTJ* p = f.open<TMXTJ>(module);
            p->TabPage()->window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(p->TabPage()->window()));
            f.query(p);
            TStringGrid* g = p->StringGrid1;
            auto* footer = g->findChild<QWidget*>(QStringLiteral("footer"));
            QVERIFY(footer);
            if (!footer->isVisible() || g->DataRowCount() == 0)
                continue;
            // An odd count, through the find bar when the result has an even one: the first
            // row's own text finds it (and any row alike).
            if (g->DataRowCount() % 2 == 0) {
                p->btnFind->click();
                p->EditFind->setText(g->Cells(1, g->FixedRows()));
                QTest::keyClick(p->EditFind, Qt::Key_Return);
            }
            if (g->DataRowCount() % 2 == 0)
                continue;
            ++odd;
            footer->update();
            const QImage shown = footer->grab().toImage();
            const QColor at = shown.pixelColor(shown.width() - 3, 3);
            QVERIFY2(at == footer->palette().color(QPalette::Base),
                     qPrintable(QStringLiteral("%1: %2 rows, %3").arg(module).arg(g->DataRowCount()).arg(at.name())));
        }
        QVERIFY(odd > 0);
    }

    // Ctrl+F opens the find bar of the page on screen, in the main window as in a plain one.
    void ctrlFOpensFindBar()
    {
        TFmMain main;
        main.resize(TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTabWidget* own = ModuleHost().TabControl;
        ModuleHost().TabControl = main.TabControl1;
        const auto back = qScopeGuard([own] { ModuleHost().TabControl = own; });
        OpenModule(48);
        ProcessDeferredQueue();
        auto* p = main.TabControl1->currentWidget()->findChild<TMXTJ*>();
        QVERIFY(p);
        f.query(p);
        p->StringGrid1->View()->setFocus();
        QVERIFY(p->PanelFind->isHidden());
        QTest::keySequence(main.windowHandle(), QKeySequence::Find);
        QTRY_VERIFY(!p->PanelFind->isHidden());
        QTRY_VERIFY(p->EditFind->hasFocus());
        TReportFixture::shot(&main, QStringLiteral("main-find-48"));
    }

    // Six modules open: every tab stays on the bar, "欢迎" included, and each is finger tall.
    void manyTabsStayInView()
    {
        TFmMain main;
        main.resize(TFormZoom::DesignWidth, TFormZoom::DesignHeight);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTabWidget* tabs = main.TabControl1;
        for (const char* caption : {"近期收银数据查询", "商品出库(销售)汇总", "商品信息查询",
                                    "各店销售计划 - 每日各商品", "各店销售计划 - 统计", "各店配货上下限"})
            tabs->addTab(new QWidget, QString::fromUtf8(caption));
        tabs->setCurrentIndex(tabs->count() - 1);
        QCoreApplication::processEvents();
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->tabRect(i);
            QVERIFY2(bar->rect().contains(r), qPrintable(bar->tabText(i)));
            QVERIFY(r.height() >= kFinger);
            QVERIFY(r.width() >= 2 * kFinger);
        }
        TReportFixture::shot(&main, QStringLiteral("main-seven-tabs"));
    }

    // 特大 enlarges the grid's text, rows and columns and the editor; 标准 brings back the
    // designed sizes; each user keeps a choice of their own.
    void textSizeScalesAndIsKeptPerUser()
    {
        TMXTJ* p = f.open<TMXTJ>(48);
        QWidget* window = p->TabPage()->window();
        window->show();
        QApplication::setActiveWindow(window);  // the dialogs open over it
        QVERIFY(QTest::qWaitForWindowActive(window));
        f.query(p);
        TStringGrid* g = p->StringGrid1;
        const int px = QFontInfo(g->View()->font()).pixelSize();
        const int row = g->DefaultRowHeight();
        const int header = g->HeaderRowHeight();
        const int col = g->View()->horizontalHeader()->sectionSize(1);
        QSize editorAt;
        Seams::SetModalHook([&](QDialog* d) {
            editorAt = d->size();
            return 2;
        });
        p->LabelQueryCondition_Click(nullptr);
        f.answerDialogs();
        const QSize editorStandard = editorAt;
        QCOMPARE(editorStandard, QSize(788, 442));

        SetTextSize(TTextSize::ExtraLarge);
        QCOMPARE(QFontInfo(g->View()->font()).pixelSize(), qRound(px * 1.5));
        QCOMPARE(g->DefaultRowHeight(), qRound(row * 1.5));
        QCOMPARE(g->HeaderRowHeight(), qRound(header * 1.5));
        QVERIFY(qAbs(g->View()->horizontalHeader()->sectionSize(1) - col * 1.5) <= 1);
        Seams::SetModalHook([&](QDialog* d) {
            editorAt = d->size();
            TReportFixture::shot(d, QStringLiteral("editor-extra-large"));
            return 2;
        });
        p->LabelQueryCondition_Click(nullptr);
        f.answerDialogs();
        QCOMPARE(editorAt, QSize(1182, 663));
        TReportFixture::shot(p->TabPage(), QStringLiteral("text-size-extra-large-48"));
        // A page opened afterwards starts at the chosen size.
        TMXTJ* later = f.open<TMXTJ>(71);
        QCOMPARE(later->StringGrid1->TextScale(), 1.5);

        // Kept for this user; another starts at 标准 and keeps 大.
        const int first = UserID;
        UserID = kShopUser.id;
        LoadTextSize();
        QCOMPARE(CurrentTextSize(), TTextSize::Standard);
        QCOMPARE(g->DefaultRowHeight(), row);
        QCOMPARE(QFontInfo(g->View()->font()).pixelSize(), px);
        QCOMPARE(g->View()->horizontalHeader()->sectionSize(1), col);
        SetTextSize(TTextSize::Large);
        UserID = first;
        LoadTextSize();
        QCOMPARE(CurrentTextSize(), TTextSize::ExtraLarge);
        UserID = kShopUser.id;
        LoadTextSize();
        QCOMPARE(CurrentTextSize(), TTextSize::Large);
        UserID = first;
        SetTextSize(TTextSize::Standard);
        QCOMPARE(g->DefaultRowHeight(), row);
        QCOMPARE(g->HeaderRowHeight(), header);
    }
};

QTEST_MAIN(TestHandheld)
#include "tst_handheld.moc"
