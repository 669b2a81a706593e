// The pick dialog and the input and text dialogs, answered through the modal seam; dictionaries
// come from the demo database.
#include "DBGateway.h"
#include "DataSet.h"
#include "Exception.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PubData.h"
#include "Seams.h"
#include "TestSupport.h"
#include "UGridBinding.h"
#include "UInputQuery.h"
#include "UInputQuery2.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "UStringPointerList.h"
#include "UText.h"
#include "UZoomDialog.h"

#include <QDir>
#include <QGraphicsView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
using Script = std::function<int(QDialog*)>;

// Picks the screenshot folder: LUMO_SHOTS_DIR when it is set, otherwise LUMO_BUILD_DIR, otherwise
// the working directory. The folder is created if it is missing, so the saves in screenshots() can
// write straight into it.
QString shotsDir()
{
    const QString dir =
        qEnvironmentVariable("LUMO_SHOTS_DIR", qEnvironmentVariable("LUMO_BUILD_DIR", QDir::currentPath()));
    QDir().mkpath(dir);
    return dir;
}

// SELECT statements this session has run, as the server counts them.
int selectsRun()
{
    // The query is owned by the unique_ptr, so it is freed when the function returns.
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = QStringLiteral("show session status like 'Com_select'");
    OpenQuery(q.get());
    // The status result has a name column and a value column, so column 1 holds the counter. The
    // value is narrowed to int.
    return int(q->AsLargeInt(1));
}

// Gives one "code|name" string per data row, from the first row under the fixed rows through
// GridLastDataRow. For example, a row holding 12 and 旗舰店 becomes "12|旗舰店". This lets two dialogs'
// listings be compared as plain lists.
QStringList gridRows(const TStringGrid* g)
{
    QStringList out;
    for (int r = g->FixedRows(); r <= GridLastDataRow(g); ++r)
        out << g->Cells(0, r) + QLatin1Char('|') + g->Cells(1, r);
    return out;
}

// Keyboard and focus checks need the window active, so this waits until it is. A failed QVERIFY
// here returns only from this helper. The failure is still recorded for the running test.
void showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}
}  // namespace

// Each test queues scripts. The modal hook installed in init() takes them in order, one per dialog
// shown, and a script's return value becomes that dialog's result for the code that opened it.
// Scripts capture test locals by reference. This is valid because every dialog is answered inside
// the call that opened it.
class TestDialogs : public QObject {
    Q_OBJECT
    QList<Script> scripts;
    // Counts every dialog that reaches the hook, including those answered without a script.
    int dialogsOpened = 0;
    QList<int> picks;

    // The callback appends each picked code. An empty picks list therefore means OnPick never ran.
    TPickEvent onPick()
    {
        return [this](int code) { picks << code; };
    }

private slots:
    void initTestCase()
    {
        // Public data is initialised before the database is chosen. Without a test configuration
        // the whole test case stops here.
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void init()
    {
        // Seams are reset before the hooks are installed, so no hook from the previous test, with
        // its dangling captures, stays active.
        Seams::ResetAll();
        scripts.clear();
        dialogsOpened = 0;
        picks.clear();
        Seams::SetModalHook([this](QDialog* d) {
            ++dialogsOpened;
            // A dialog with no script left is still counted and is answered 0 without being
            // touched.
            if (scripts.isEmpty())
                return 0;
            return scripts.takeFirst()(d);
        });
        // Any error shown through the seam fails the test, unless the test installs its own error
        // hook, as pickFromDataSet() does.
        Seams::SetErrorHook([](const QString& m) { QFAIL(qPrintable(m)); });
    }
    // Hooks in the tests capture locals by reference. Resetting after each test keeps them from
    // being called once those locals are gone.
    void cleanup() { Seams::ResetAll(); }

    // The same dictionary picked twice runs its statement once; both dialogs list the same rows.
    void dictionaryStatementRunsOnce()
    {
        // "limit 1,1" skips the first shop by FID and takes one. That is the shop on grid row 2,
        // which the scripts below tap. If there is no second shop, -1 makes the QVERIFY fail.
        const int second =
            QueryInteger(QStringLiteral("select FID from BicStock where FIsShop = 1 order by FID limit 1,1"), -1);
        QVERIFY(second > 0);
        // Both queued scripts are the same lambda, so the shared counter i decides which slot each
        // dialog fills.
        QStringList shown[2];
        int i = 0;
        for (int k = 0; k < 2; ++k)
            scripts << [&](QDialog* d) {
                auto* f = d->findChild<TFSelectBySql*>();
                shown[i++] = gridRows(f->GrdSelect);
                // QCOMPARE and QVERIFY expand to a bare return, which does not compile in a lambda
                // returning int. The inner void lambda gives them somewhere to return from, and
                // the script still answers the dialog.
                [&] {
                    QCOMPARE(f->GrdSelect->Cells(0, 0), QStringLiteral("编号"));
                    QCOMPARE(f->GrdSelect->Cells(1, 0), QStringLiteral("名称"));
                }();
                // One tap on the second row picks it.
                f->GrdSelect->SetSelection(TGridRect{0, 2, 1, 2});
                // Emitting CellClicked for column 1 of row 2 acts as the single tap. With row 2
                // selected, this closes the dialog, and its result becomes the hook's answer.
                emit f->GrdSelect->CellClicked(1, 2);
                return d->result();
            };
        // The counter is read before the first pick. The second pick must be served from the
        // cache, so the count rises by exactly one.
        const int before = selectsRun();
        PickFromDictionary(QStringLiteral("StockListSQL"), onPick());
        int at = -1;
        // The lowercase key here and the mixed-case key below find the same entry, so cache
        // lookups ignore letter case.
        QVERIFY(QueryCache->Find(QStringLiteral("stocklistsql"), at));
        // The cached object is remembered so the test can show that the second pick reuses it
        // rather than building a new one.
        void* cached = QueryCache->GetObject(at);
        PickFromDictionary(QStringLiteral("StockListSQL"), onPick());
        QCOMPARE(selectsRun() - before, 1);
        QVERIFY(QueryCache->Find(QStringLiteral("StockListSQL"), at));
        QCOMPARE(QueryCache->GetObject(at), cached);
        QCOMPARE(dialogsOpened, 2);
        QVERIFY(shown[0].size() > 2);
        QCOMPARE(shown[1], shown[0]);
        // Both dialogs were tapped on row 2, so both picks are the second shop's FID.
        QCOMPARE(picks, (QList<int>{second, second}));
    }

    void scheduleNumbersHaveEmptyNames()
    {
        const int last = QueryInteger(QStringLiteral("select max(FScheduleNumber) from adjustpricem a where "
                                                     "a.FCreatetime>date_add(now(),interval -1 year)"),
                                      -1);
        // QVERIFY2 needs a positive result, so no rows or a NULL maximum (which gives -1) fail
        // here.
        QVERIFY2(last > 0, "the demo data has schedule numbers");
        scripts << [&](QDialog* d) {
            TStringGrid* g = d->findChild<TFSelectBySql*>()->GrdSelect;
            const int lastRow = GridLastDataRow(g);
            [&] {
                QVERIFY(lastRow >= 1);
                // Every name cell must be empty, because schedule numbers are listed without
                // names.
                for (int r = 1; r <= lastRow; ++r)
                    QCOMPARE(g->Cells(1, r), QString());
            }();
            // Selecting the last row and pressing OK must pick the largest number found above. The
            // list is therefore expected to end with its largest number.
            g->SetSelection(TGridRect{0, lastRow, 1, lastRow});
            d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return d->result();
        };
        PickFromDictionary(QStringLiteral("ScheduleNumberListSQL"), onPick());
        QCOMPARE(picks, QList<int>{last});
    }

    void failingDictionaryRaisesAndCachesNothing()
    {
        bool raised = false;
        try {
            // An unknown dictionary name must throw before any dialog opens.
            PickFromDictionary(QStringLiteral("NoSuchListSQL"), onPick());
        } catch (const Exception& e) {
            // Only an Exception with a non-empty message counts. An exception of any other type
            // leaves this function and fails the test.
            raised = !e.Message.isEmpty();
        }
        QVERIFY(raised);
        int at = -1;
        // The failed statement leaves no cache entry under its name.
        QVERIFY(!QueryCache->Find(QStringLiteral("NoSuchListSQL"), at));
        QCOMPARE(dialogsOpened, 0);
        QVERIFY(picks.isEmpty());
    }

    // How the dialog closes and where the selection is decide whether OnPick runs, and with what.
    void pickFromDataSet_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("selectRow");  // -1: no selection
        QTest::addColumn<QString>("how");    // ok, tap, tapHeader, cancel, close
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("refused");  // the message for a code that is no integer
        // Grid row 0 is the header, so selectRow r shows codes[r-1]. Row 1 is "12", row 2 "A7",
        // row 3 "3.5", row 4 empty and row 5 " 40 ".
        const QStringList codes{QStringLiteral("12"), QStringLiteral("A7"), QStringLiteral("3.5"), QString(),
                                QStringLiteral(" 40 ")};
        // %1 receives the selected code exactly as listed, so an empty code gives empty quotes.
        const QString refused = QStringLiteral("所选编号“%1”不是整数，不能用作条件。");
        QTest::newRow("integer code") << codes << 1 << "ok" << QList<int>{12} << QString();
        // Not 0, which would make the condition "= 0": no pick, and the user is told.
        QTest::newRow("letters refused") << codes << 2 << "ok" << QList<int>{} << refused.arg(QStringLiteral("A7"));
        QTest::newRow("decimal refused") << codes << 3 << "tap" << QList<int>{} << refused.arg(QStringLiteral("3.5"));
        QTest::newRow("empty refused") << codes << 4 << "ok" << QList<int>{} << refused.arg(QString());
        // 4294967297 is 2^32 + 1, which would wrap to 1 if narrowed to 32 bits. It must be refused
        // instead.
        QTest::newRow("beyond 32 bits refused") << QStringList{QStringLiteral("4294967297")} << 1 << "ok"
                                                << QList<int>{} << refused.arg(QStringLiteral("4294967297"));
        // Row 5 holds " 40 ". The blanks around it are dropped, and 40 is picked.
        QTest::newRow("blanks around") << codes << 5 << "tap" << QList<int>{40} << QString();
        QTest::newRow("no row selected") << codes << -1 << "ok" << QList<int>{} << QString();
        QTest::newRow("no rows at all") << QStringList{} << -1 << "ok" << QList<int>{} << QString();
        QTest::newRow("cancel") << codes << 1 << "cancel" << QList<int>{} << QString();
        QTest::newRow("window closed") << codes << 1 << "close" << QList<int>{} << QString();
        // A tap on header row 0 neither picks nor closes the dialog.
        QTest::newRow("header tap picks nothing") << codes << 1 << "tapHeader" << QList<int>{} << QString();
    }
    void pickFromDataSet()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, selectRow);
        QFETCH(QString, how);
        QFETCH(QList<int>, expected);
        QFETCH(QString, refused);
        QStringList errors;
        // Replaces init()'s failing error hook so refusals can be counted. Each refused case
        // expects exactly one message.
        Seams::SetErrorHook([&](const QString& m) { errors << m; });
        TMemTable table;
        // Codes are stored as strings so that non-integer values reach the dialog.
        table.AddFieldDef(QStringLiteral("FID"), TFieldType::ftString, 10);
        table.AddFieldDef(QStringLiteral("FName"), TFieldType::ftString, 20);
        for (const QString& c : codes) {
            table.Append();
            table.SetValue(0, c);
            table.SetValue(1, QStringLiteral("名") + c);
        }
        int result = -1;
        scripts << [&](QDialog* d) {
            auto* f = d->findChild<TFSelectBySql*>();
            TStringGrid* g = f->GrdSelect;
            [&] {
                // One grid row per table row. The cells must be read-only, which can only be
                // checked when there is a row.
                QCOMPARE(g->DataRowCount(), int(codes.size()));
                QVERIFY(g->CellReadOnly(0, 1) || codes.isEmpty());
            }();
            // Clearing the current index leaves only the selection set next. With selectRow -1
            // there is no selection at all.
            g->View()->setCurrentIndex(QModelIndex());
            if (selectRow > 0)
                g->SetSelection(TGridRect{0, selectRow, 1, selectRow});
            if (how == QLatin1String("ok"))
                f->btnOK->click();
            else if (how == QLatin1String("tap"))
                emit g->CellClicked(1, selectRow);
            else if (how == QLatin1String("tapHeader"))
                emit g->CellClicked(1, 0);
            else if (how == QLatin1String("cancel"))
                f->btnCancel->click();
            else
                d->reject();
            // Kept so the header-tap case can show that the dialog was still open.
            result = d->result();
            return result;
        };
        PickFromDataSet(&table, onPick());
        QCOMPARE(picks, expected);
        // No message is expected for accepted, cancelled or unselected cases.
        QCOMPARE(errors, refused.isEmpty() ? QStringList() : QStringList{refused});
        if (how == QLatin1String("tapHeader"))
            QCOMPARE(result, 0);  // still open: the seam gets the dialog's untouched result
    }

    // Enter in the one-value dialog accepts; the callback gets the row and the text as typed.
    void inputQuery_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("confirm button") << "yes" << true;
        QTest::newRow("cancel button") << "no" << false;
        QTest::newRow("Escape") << "escape" << false;
    }
    void inputQuery()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        QList<QPair<int, QString>> done;
        scripts << [&](QDialog* d) {
            auto* f = qobject_cast<TFmInputQuery*>(d);
            // Shown and made active so that the focus check and the typed keys reach Edit1.
            showActive(f);
            [&] {
                QVERIFY(f);
                QCOMPARE(f->windowTitle(), QStringLiteral("计划数量"));
                // The pages' CR LF line breaks show as line breaks.
                QCOMPARE(f->Textinfo1->text(), QStringLiteral("12.旗舰店\n计划销量:"));
                QCOMPARE(f->Edit1->text(), QStringLiteral("15"));
                // The whole start value is selected, so typing replaces it: the callback gets
                // "2.5x", not "152.5x".
                QCOMPARE(f->Edit1->selectedText(), QStringLiteral("15"));
                QTRY_VERIFY(f->Edit1->hasFocus());
            }();
            QTest::keyClicks(f->Edit1, QStringLiteral("2.5x"));  // not checked here: the page does
            if (how == QLatin1String("enter"))
                QTest::keyClick(f->Edit1, Qt::Key_Return);
            else if (how == QLatin1String("yes"))
                QTest::mouseClick(f->ButtonYes, Qt::LeftButton);
            else if (how == QLatin1String("no"))
                QTest::mouseClick(f->ButtonNo, Qt::LeftButton);
            else
                QTest::keyClick(f->Edit1, Qt::Key_Escape);
            return d->result();
        };
        // Row 42 goes to the callback unchanged, beside the typed text.
        const bool ok =
            ShowInputQuery(QStringLiteral("计划数量"), QStringLiteral("12.旗舰店\r\n计划销量:"), QStringLiteral("15"),
                           42, [&](int row, const QString& text) { done << qMakePair(row, text); });
        QCOMPARE(ok, accepted);
        if (accepted)
            QCOMPARE(done, (QList<QPair<int, QString>>{{42, QStringLiteral("2.5x")}}));
        else
            QVERIFY(done.isEmpty());
    }

    // Enter in the first edit of the two-value dialog only moves on; Enter in the second accepts.
    void inputQuery2()
    {
        QList<QStringList> done;
        scripts << [&](QDialog* d) {
            auto* f = qobject_cast<TFmInputQuery2*>(d);
            showActive(f);
            [&] {
                QCOMPARE(f->windowTitle(), QStringLiteral("配货上下限"));
                QCOMPARE(f->Textinfo1->text(), QStringLiteral("可口可乐\n下限:"));
                QCOMPARE(f->Textinfo2->text(), QStringLiteral("上限:"));
                QCOMPARE(f->Edit1->selectedText(), QStringLiteral("2"));
                QCOMPARE(f->Edit2->text(), QStringLiteral("9"));
                QTRY_VERIFY(f->Edit1->hasFocus());
            }();
            // "2" is selected in Edit1, so typing "3" makes the lower limit "3".
            QTest::keyClicks(f->Edit1, QStringLiteral("3"));
            // Keypad Enter in Edit1 must only move focus. The checks below confirm that the dialog
            // is still open with result 0.
            QTest::keyClick(f->Edit1, Qt::Key_Enter);
            [&] {
                QVERIFY(f->isVisible());
                QCOMPARE(f->result(), 0);
                QTRY_VERIFY(f->Edit2->hasFocus());
                QVERIFY(done.isEmpty());
            }();
            // Selecting all makes the typing replace "9" with "12" rather than append to it.
            f->Edit2->selectAll();
            QTest::keyClicks(f->Edit2, QStringLiteral("12"));
            QTest::keyClick(f->Edit2, Qt::Key_Return);
            return d->result();
        };
        QVERIFY(ShowInputQuery2(QStringLiteral("配货上下限"), QStringLiteral("可口可乐\r\n下限:"), QStringLiteral("2"),
                                QStringLiteral("上限:"), QStringLiteral("9"), 7,
                                [&](int row, const QString& a, const QString& b) {
                                    done << QStringList{QString::number(row), a, b};
                                }));
        // Row 7, then the two texts as finally typed.
        QCOMPARE(done, (QList<QStringList>{{"7", "3", "12"}}));

        // Cancelled: no callback.
        scripts << [](QDialog* d) {
            // Cancel makes ShowInputQuery2 return false. The callback, which would add an empty
            // list, never runs, so done keeps its single entry.
            static_cast<TFmInputQuery2*>(d)->ButtonNo->click();
            return d->result();
        };
        QVERIFY(!ShowInputQuery2(QStringLiteral("c"), QString(), QStringLiteral("1"), QString(), QStringLiteral("2"), 1,
                                 [&](int, const QString&, const QString&) { done << QStringList{}; }));
        QCOMPARE(done.size(), 1);
    }

    void showText()
    {
        // The CR LF breaks must show as plain LF breaks in the memo.
        const QString text = QStringLiteral("1.旗舰店 库存 12\r\n2.东门店 库存 0\r\n");
        scripts << [&](QDialog* d) {
            auto* f = qobject_cast<TFmText*>(d);
            [&] {
                QVERIFY(f);
                QCOMPARE(f->windowTitle(), QStringLiteral("各店库存"));
                QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("1.旗舰店 库存 12\n2.东门店 库存 0\n"));
                QVERIFY(f->Memo1->isReadOnly());
            }();
            // The Yes button closes the dialog before the hook returns.
            f->ButtonYes->click();
            [&] { QVERIFY(!f->isVisible()); }();
            return d->result();
        };
        ShowText(QStringLiteral("各店库存"), text);
        QCOMPARE(dialogsOpened, 1);
    }

    // The zoomable dialogs open no larger than the window they open over and keep every control
    // on the 1280 x 742 design surface, which the scroll range reaches at every zoom factor.
    void zoomDialogsFitSurface_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QSize>("over");  // size of the window they open over
        QTest::addColumn<double>("zoom");
        // Eight zoom rows, one per dialog and factor, plus two rows over windows smaller than the
        // designed sizes.
        for (bool editor : {true, false})
            for (double zoom : {0.5, 1.0, 4.0 / 3, 2.0}) {
                const QByteArray name =
                    QByteArray(editor ? "editor" : "picker") + " zoom " + QByteArray::number(zoom, 'g', 3);
                // With three significant digits, 4.0 / 3 names its row "zoom 1.33".
                QTest::newRow(name.constData()) << editor << QSize(1280, 742) << zoom;
            }
        QTest::newRow("editor over a small window") << true << QSize(700, 400) << 1.0;
        QTest::newRow("picker over a small window") << false << QSize(600, 380) << 2.0;
    }
    void zoomDialogsFitSurface()
    {
        QFETCH(bool, editor);
        QFETCH(QSize, over);
        QFETCH(double, zoom);
        QWidget main;
        // The test window is sized to "over" and made active, so the dialog opens over it.
        main.resize(over);
        showActive(&main);
        QSize designed;
        scripts << [&](QDialog* d) {
            auto* form = qobject_cast<TZoomDialog*>(d)->Form();
            d->show();
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                QVERIFY(d->width() <= over.width() && d->height() <= over.height());
                // A dialog takes its designed size, cut to the window's size. The editor's 788 x
                // 442 over 700 x 400 becomes 700 x 400, and the picker's 640 x 442 over 600 x 380
                // becomes 600 x 380.
                QCOMPARE(d->size(), designed.boundedTo(over));
                const QRect surface(0, 0, TFormZoom::DesignWidth, TFormZoom::DesignHeight);
                // Direct children are checked by their own geometry. Buttons at any depth are
                // checked by mapping their origin into ScaledLayout1.
                const QList<QWidget*> controls =
                    form->ScaledLayout1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
                QVERIFY(controls.size() >= 2);
                for (QWidget* c : controls)
                    QVERIFY2(surface.contains(c->geometry()), qPrintable(c->objectName()));
                for (QPushButton* b : form->ScaledLayout1->findChildren<QPushButton*>())
                    QVERIFY2(surface.contains(QRect(b->mapTo(form->ScaledLayout1, QPoint(0, 0)), b->size())),
                             qPrintable(b->objectName()));
                // Sets the zoom and scales the layout to match: zoom 2 doubles WorkRect's width
                // and height.
                form->fZoom_All = zoom;
                form->SetLayoutSize(
                    QSize(qRound(form->WorkRect.width() * zoom), qRound(form->WorkRect.height() * zoom)));
                QGraphicsView* view = form->ZoomView();
                const QRect port = view->viewport()->rect();
                // Scrolled fully right and down, the design surface's bottom-right corner must map
                // into the viewport. One pixel of slack allows for rounding.
                view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                const QPoint corner = form->MapFromLayout(QPoint(TFormZoom::DesignWidth, TFormZoom::DesignHeight));
                QVERIFY2(port.adjusted(-1, -1, 1, 1).contains(corner), "bottom right corner reachable");
                // Scrolled back to the start, the design origin maps to the viewport origin.
                view->horizontalScrollBar()->setValue(0);
                view->verticalScrollBar()->setValue(0);
                QCOMPARE(form->MapFromLayout(QPoint(0, 0)), QPoint(0, 0));
            }();
            return 2;
        };
        if (editor) {
            designed = QSize(788, 442);
            // The editor is opened with an empty field list.
            TQueryFieldMsgList none;
            TFmQuery::Query(QString(), QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("S"),
                            QStringLiteral(" "), none, nullptr);
        } else {
            designed = QSize(640, 442);
            TMemTable t;
            t.AddFieldDef(QStringLiteral("FID"), TFieldType::ftInteger);
            t.AddFieldDef(QStringLiteral("FName"), TFieldType::ftString, 20);
            PickFromDataSet(&t, onPick());
        }
        // Exactly one dialog per row, whichever dialog the row opened.
        QCOMPARE(dialogsOpened, 1);
    }

    // The plain dialogs open at 60,260 inside the window they open over and fit in it.
    void plainDialogsPlacedInside()
    {
        QWidget main;
        // At the screen origin, the expected dialog position 60,260 is the same in window and
        // screen terms.
        main.setGeometry(0, 0, 1280, 742);
        showActive(&main);
        const QRect surface = main.geometry();
        // Built with the test window as parent and never shown, so each is checked where
        // construction placed it.
        TFmInputQuery one(&main);
        TFmInputQuery2 two(&main);
        TFmText text(&main);
        // The value dialogs are as big as their parts for a finger at the user's text size
        // (checked with the handheld sizes); the text box keeps its designed size.
        const QList<QPair<QDialog*, QSize>> dialogs{{&one, QSize()}, {&two, QSize()}, {&text, QSize(492, 332)}};
        for (const auto& [d, size] : dialogs) {
            if (size.isValid())
                QCOMPARE(d->size(), size);
            QCOMPARE(d->pos(), surface.topLeft() + QPoint(60, 260));
            QVERIFY(surface.contains(d->geometry()));
        }
        // Over a window too small for the position the dialog moves in.
        QWidget small;
        // A 400 x 300 window cannot hold a dialog at 60,260, so the dialog must move until its
        // whole geometry fits.
        small.setGeometry(0, 0, 400, 300);
        TFmInputQuery2 moved(&small);
        QVERIFY(small.geometry().contains(moved.geometry()));
    }

    void screenshots()
    {
        const QString dir = shotsDir();
        scripts << [&](QDialog* d) {
            auto* f = d->findChild<TFSelectBySql*>();
            d->show();
            [&] { QVERIFY(QTest::qWaitForWindowExposed(d)); }();
            // Row 3 is selected before the grab so the picture shows a selection.
            f->GrdSelect->SetSelection(TGridRect{0, 3, 1, 3});
            [&] { QVERIFY(d->grab().save(dir + QStringLiteral("/pick.png"))); }();

            return 2;
        };
        PickFromDictionary(QStringLiteral("StockListSQL"), onPick());
        scripts << [&](QDialog* d) {
            d->show();
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                QVERIFY(d->grab().save(dir + QStringLiteral("/inputquery.png")));
            }();
            return 2;
        };
        ShowInputQuery(QStringLiteral("计划数量"), QStringLiteral("12.旗舰店 可口可乐\r\n计划销量:"),
                       QStringLiteral("24"), 1, nullptr);
        scripts << [&](QDialog* d) {
            d->show();
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                QVERIFY(d->grab().save(dir + QStringLiteral("/inputquery2.png")));
            }();
            return 2;
        };
        ShowInputQuery2(QStringLiteral("配货上下限"), QStringLiteral("12.旗舰店 可口可乐\r\n下限:"),
                        QStringLiteral("6"), QStringLiteral("上限:"), QStringLiteral("48"), 1, nullptr);
        scripts << [&](QDialog* d) {
            d->show();
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                QVERIFY(d->grab().save(dir + QStringLiteral("/text.png")));
            }();
            return 2;
        };
        QString lines;
        // Thirty lines of the form "i.门店i 库存 i*7", for example "3.门店3 库存 21".
        for (int i = 1; i <= 30; ++i)
            lines += QStringLiteral("%1.门店%1 库存 %2\r\n").arg(i).arg(i * 7);
        ShowText(QStringLiteral("各店库存"), lines);
        // One dialog per screenshot: the pick, the two input dialogs and the text box.
        QCOMPARE(dialogsOpened, 4);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
