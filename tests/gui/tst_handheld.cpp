// Built for a hand: every control a finger taps is about 40 px or more on screen, the tab bar
// keeps every tab in view, and the text size choice enlarges the grids and dialogs, per user.
#include "ReportFixture.h"
#include "TextSize.h"
#include "UFormZoom.h"
#include "ULogin.h"
#include "UMain.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "UVerifyCode.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

namespace {
constexpr double kFinger = 40.0;

struct TTarget {
    QString surface;
    QString name;
    QSizeF shown;
};

// What the user sees of w: its size times the scale of the zoom surface it sits on.
QSizeF shownSize(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (const auto* form = qobject_cast<const TFormZoom*>(p)) {
            const QTransform t = form->ZoomView()->transform();
            return QSizeF(w->width() * t.m11(), w->height() * t.m22());
        }
    return QSizeF(w->size());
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
TTarget gridRows(const QString& surface, TStringGrid* g)
{
    const QSizeF one = shownSize(g);
    const double scaleY = g->height() ? one.height() / g->height() : 1;
    return {surface, g->objectName() + QStringLiteral(" rows"), QSizeF(kFinger, g->DefaultRowHeight() * scaleY)};
}

QString tooSmall(const QVector<TTarget>& targets)
{
    QStringList bad;
    for (const TTarget& t : targets)
        if (qMin(t.shown.width(), t.shown.height()) < kFinger - 0.5)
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

    // One table of every tappable control of the windows, dialogs and pages, at 标准 and zoom 1.
    void everyTargetIsFingerSized()
    {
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
                TReportFixture::shot(d, QStringLiteral("editor-standard"));
                targets.append(gridRows(QStringLiteral("editor"), editor->GridLeft));
                targets.append(gridRows(QStringLiteral("editor"), editor->GrdCondition));
            } else if (auto* pick = d->findChild<TFSelectBySql*>()) {
                collect(d, QStringLiteral("pick"), targets);
                TReportFixture::shot(d, QStringLiteral("pick-standard"));
                targets.append(gridRows(QStringLiteral("pick"), pick->GrdSelect));
            }
            return 2;
        });
        p->LabelQueryCondition_Click(nullptr);
        PickFromDictionary(QStringLiteral("StockListSQL"), [](int) {});
        QCOMPARE(dialogs, 2);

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

        QVERIFY(std::any_of(targets.begin(), targets.end(), [](const TTarget& t) { return t.surface == "message"; }));
        const QString bad = tooSmall(targets);
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("under %1 px: ").arg(kFinger) + bad));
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
