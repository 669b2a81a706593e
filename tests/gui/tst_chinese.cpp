// No English on screen: every visible text of the main window, a report page, the condition
// editor and the dialogs (message boxes, pick and input dialogs, the calendar popup, context
// menus) is Chinese, apart from the data and the program's own few Latin texts. The calendar
// popup also starts its weeks on Monday and has day cells a finger can hit.
#include "ReportFixture.h"
#include "ShopSalesMX.h"
#include "UMain.h"
#include "USelectBySql.h"
#include "UText.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

namespace {
// The program's own Latin words (the main window's greeting); the tab close mark "X" is a
// single letter and passes anyway.
const QStringList kOwnWords = {QStringLiteral("Welcome")};

// Finger size on the design surface at zoom 1.
constexpr int kFinger = 40;

void addText(QStringList& out, const QWidget* w, const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        if (!kOwnWords.contains(m.captured())) {
            out << QStringLiteral("%1 %2: %3").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
            return;
        }
    }
}

void addMenu(QStringList& out, const QMenu* menu)
{
    for (const QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        // The shortcut after the tab names keys, not words.
        addText(out, menu, a->text().section(QLatin1Char('\t'), 0, 0));
        if (a->menu())
            addMenu(out, a->menu());
    }
}

// The texts with English words on the window or popup w: its title, and of each control shown in it
// the caption, tip, placeholder, items, the menu its button opens, and a calendar's names.
QStringList englishOn(QWidget* root)
{
    QStringList out;
    addText(out, root, root->windowTitle());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        addText(out, w, w->toolTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            addText(out, w, b->text());
        if (auto* b = qobject_cast<QToolButton*>(w); b && b->menu())
            addMenu(out, b->menu());
        if (auto* l = qobject_cast<QLabel*>(w))
            addText(out, w, QTextDocumentFragment::fromHtml(l->text()).toPlainText());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            addText(out, w, e->placeholderText());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            addText(out, w, g->title());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                addText(out, w, c->itemText(i));
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                addText(out, w, t->tabText(i) + QLatin1Char(' ') + t->tabToolTip(i));
        if (auto* m = qobject_cast<QMenu*>(w))
            addMenu(out, m);
        // A calendar's day names and numbers are cells of its view.
        if (auto* v = qobject_cast<QTableView*>(w); v && qobject_cast<QCalendarWidget*>(v->parentWidget())) {
            const QAbstractItemModel* m = v->model();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    addText(out, w, m->index(r, c).data().toString());
        }
    }
    return out;
}

// Runs body, which waits in a modal box of its own, and reads the box while it is open.
QStringList englishOnModal(const std::function<void()>& body)
{
    QStringList out{QStringLiteral("no modal box was shown")};
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            out = englishOn(box);
            qobject_cast<QDialog*>(box)->reject();
        }
    });
    body();
    return out;
}

// Fails with the texts that hold English words.
#define VERIFY_CHINESE(texts)                                                     \
    do {                                                                          \
        const QStringList english = (texts);                                      \
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n')))); \
    } while (false)

// The popup menu a widget opened as a child of its own.
QMenu* shownMenu(QWidget* owner)
{
    for (QMenu* m : owner->findChildren<QMenu*>())
        if (m->isVisible())
            return m;
    return nullptr;
}
}  // namespace

class TestChinese : public QObject {
    Q_OBJECT
    TReportFixture f;
    QStringList dialogTexts;  // what the modal hook read off the dialogs it was shown
    int dialogsShown = 0;

    TShopSalesMX* queriedPage()
    {
        auto* p = f.open<TShopSalesMX>(48);
        if (p)
            f.query(p);
        return p;
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        f.tabs->show();
    }
    void init()
    {
        f.reset();
        f.answerDialogs();
        f.answerMessages();
        dialogTexts.clear();
        dialogsShown = 0;
    }
    void cleanupTestCase() { f.tearDown(); }

    void mainWindow()
    {
        TFmMain w;
        w.SetRights();
        VERIFY_CHINESE(englishOn(&w));
    }

    void reportPageAndItsContextMenus()
    {
        TShopSalesMX* p = queriedPage();
        QVERIFY(p);
        QVERIFY(GridLastDataRow(p->StringGrid1) >= 1);
        VERIFY_CHINESE(englishOn(f.tabs));

        // The grid's own menu, and the text box's standard one (Qt's texts).
        p->StringGrid1->ShowCellMenu(p->StringGrid1->mapToGlobal(QPoint(40, 40)));
        QMenu* gridMenu = shownMenu(p->StringGrid1);
        QVERIFY(gridMenu);
        VERIFY_CHINESE(englishOn(gridMenu));
        gridMenu->close();

        p->btnFind_Click(nullptr);
        QVERIFY(p->EditFind->isVisible());
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), p->EditFind->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(p->EditFind, &menuEvent);
        QMenu* editMenu = shownMenu(p->EditFind);
        QVERIFY(editMenu);
        QVERIFY(editMenu->actions().size() >= 5);
        VERIFY_CHINESE(englishOn(editMenu));
        editMenu->close();
    }

    // The condition editor, the pick dialog and the input and text dialogs, as the modal seam
    // shows them.
    void dialogs()
    {
        Seams::SetModalHook([this](QDialog* d) {
            ++dialogsShown;
            d->show();
            dialogTexts << englishOn(d);
            d->hide();
            return 2;
        });
        // Opening a page shows its condition editor.
        QVERIFY(f.open<TShopSalesMX>(48));
        PickFromDictionary(QStringLiteral("StockListSQL"), [](int) {});
        ShowInputQuery(QStringLiteral("修改计划"), QStringLiteral("计划数量"), QStringLiteral("1"), 1,
                       [](int, const QString&) {});
        ShowInputQuery2(QStringLiteral("修改上下限"), QStringLiteral("下限"), QStringLiteral("1"),
                        QStringLiteral("上限"), QStringLiteral("2"), 1, [](int, const QString&, const QString&) {});
        ShowText(QStringLiteral("各店库存"), QStringLiteral("1001.中山路店 12"));
        QCOMPARE(dialogsShown, 5);
        VERIFY_CHINESE(dialogTexts);
    }

    // The application's message boxes, as the production seams show them.
    void messageBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("error") << 0;
        QTest::newRow("information") << 1;
        QTest::newRow("yes/no") << 2;
        QTest::newRow("yes/no/cancel") << 3;
    }
    void messageBoxes()
    {
        QFETCH(int, kind);
        Seams::SetErrorHook(nullptr);
        Seams::SetConfirmHook(nullptr);
        const QString text = QStringLiteral("门店不存在");
        const std::function<void()> shows[] = {
            [&] { Seams::ShowError(text); },
            [&] { Seams::ShowMessage(text); },
            [&] { Seams::Confirm(text); },
            [&] { Seams::ConfirmYesNoCancel(text); },
        };
        VERIFY_CHINESE(englishOnModal(shows[kind]));
    }

    // The date drop-down: Chinese month and day names, Monday first, cells of finger size.
    void calendarPopup()
    {
        TShopSalesMX* p = f.open<TShopSalesMX>(48);
        QVERIFY(p);
        QDateEdit* edit = p->dtpMXStartDate;
        edit->setDate(QDate(2026, 12, 9));
        // A tap on the drop-down arrow at the right end.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
        QCalendarWidget* cal = edit->calendarWidget();
        QWidget* popup = cal->window();
        QVERIFY(popup != edit->window());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        TReportFixture::shot(popup, QStringLiteral("calendar_popup"));
        VERIFY_CHINESE(englishOn(popup));

        auto* view = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        const QAbstractItemModel* m = view->model();
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("一"));
        QCOMPARE(m->index(0, 6).data().toString(), QStringLiteral("日"));
        auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("十二月"));
        // 2026-12-01 is a Tuesday: the second column of the first week.
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("1"));

        for (int r = 0; r < m->rowCount(); ++r) {
            for (int c = 0; c < m->columnCount(); ++c) {
                const QRect cell = view->visualRect(m->index(r, c));
                QVERIFY2(
                    qMin(cell.width(), cell.height()) >= kFinger,
                    qPrintable(
                        QStringLiteral("cell %1,%2 is %3 x %4").arg(r).arg(c).arg(cell.width()).arg(cell.height())));
            }
        }
        for (const char* name :
             {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
            auto* b = cal->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY(b);
            QVERIFY2(
                qMin(b->width(), b->height()) >= kFinger,
                qPrintable(QStringLiteral("%1 is %2 x %3").arg(QLatin1String(name)).arg(b->width()).arg(b->height())));
        }
        // The month list's rows too.
        QMenu* months = month->menu();
        months->ensurePolished();
        for (QAction* a : months->actions())
            QVERIFY2(months->actionGeometry(a).height() >= kFinger, qPrintable(a->text()));
        TReportFixture::shot(months, QStringLiteral("calendar_months"));
        popup->hide();
    }
};

QTEST_MAIN(TestChinese)
#include "tst_chinese.moc"
