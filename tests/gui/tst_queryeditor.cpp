// The condition editor, driven as a user would through its controls; dialogs are answered
// through the modal seam, the dictionary picker runs against the demo database.
#include "DBGateway.h"
#include "Grid.h"
#include "PictureButton.h"
#include "PointerLists.h"
#include "PostQueue.h"
#include "PubData.h"
#include "Seams.h"
#include "TestSupport.h"
#include "UGridBinding.h"
#include "UQuery.h"
#include "USelectBySql.h"
#include "UZoomDialog.h"

#include <QComboBox>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>
#include <functional>

namespace {
// A module's declared condition fields: shop (dictionary), product name (text), day (date),
// amount (number, no dictionary), small and large area.
const QString kTypes = QStringLiteral("A;");
// Field names, matched by position to the captions. Shop, small area and large area all filter on
// t1.FStockID. The type list above has fewer entries than the rest and is left out of the count
// check.
const QString kNames = QStringLiteral("t1.FStockID;t3.FName;t1.FUpLoadTime;t1.FAmount;t1.FStockID;t1.FStockID");
// The product name carries a trailing blank, yet the editor lists it without one, as
// editorShowsFieldsAndConditions expects.
const QString kCaptions = QStringLiteral("店号;商品名称 ;日期;金额;小区;大区");
// Blank means a number, so shop and amount values must parse as numbers. "S" is text and "D" is a
// date. Blanks are dropped from the stored value type: confirmationRebuildsList reads back "", "S"
// and "D".
const QString kValueTypes = QStringLiteral(" ;S;D; ; ; ");
// The large area's name is in another case and has blanks around it, yet it still counts as an
// area dictionary with a fixed operator (see areaOperatorIsReadOnly).
const QString kDicts = QStringLiteral("StockListSQL; ; ; ;ShopAreaListSQL; shopbigarealistsql ");

// Indices of the condition grid's columns, in the order of its header row.
enum { ColOpen, ColCaption, ColOperator, ColValue, ColButton, ColClose, ColLogic };

using Script = std::function<int(QDialog*)>;

// Builds a stored condition of which only caption, operator, value, logic and brackets vary. The
// caller's list takes the pointer, and cleanup frees it through ClearPointerTList.
TQueryFieldMsg* msg(const QString& caption, const QString& op, const QString& value, const QString& logic = "and",
                    const QString& open = QString(), const QString& close = QString())
{
    // On confirmation the editor fills field name, type and value type from the declared fields.
    // The placeholder "f" given here is read back as t1.FStockID in confirmationRebuildsList.
    return new TQueryFieldMsg(caption, QString(), QStringLiteral("f"), QString(), open, op, close, logic, value);
}

QString shotsDir()
{
    // LUMO_SHOTS_DIR wins, then LUMO_BUILD_DIR, then the working directory.
    const QString dir =
        qEnvironmentVariable("LUMO_SHOTS_DIR", qEnvironmentVariable("LUMO_BUILD_DIR", QDir::currentPath()));
    // The result of mkpath is not checked, so a directory that cannot be made shows up only when
    // the screenshot's save fails.
    QDir().mkpath(dir);
    return dir;
}

// A tap through the zoom view on a point of a control of the form's design surface.
void tap(TFmQuery* form, QWidget* control, QPoint at)
{
    // The click goes to the zoom view's viewport, as a finger's would, and not to the control. The
    // point is first taken to the design surface, then through MapFromLayout into view
    // coordinates, so the tap passes through the same mapping the view applies when drawing.
    const QPoint onSurface = control->mapTo(form->ScaledLayout1, at);
    QTest::mouseClick(form->ScrollBoxZoom->viewport(), Qt::LeftButton, {}, form->MapFromLayout(onSurface));
}
void tapCell(TFmQuery* form, TStringGrid* grid, int col, int row)
{
    // visualRect is in the grid view's viewport coordinates, so the tap is aimed at that viewport,
    // at the cell's centre.
    const QRect r = grid->View()->visualRect(grid->IndexOf(col, row));
    tap(form, grid->View()->viewport(), r.center());
}
// The open list of a list cell, when there is one.
QComboBox* openList(TStringGrid* grid)
{
    // The list cells' combo boxes are children of the grid. The open one is the box whose popup
    // view is visible. Null is returned when none is open, which the QTRY loops use to wait for a
    // list to open or close.
    for (QComboBox* box : grid->findChildren<QComboBox*>())
        if (box->view()->isVisible())
            return box;
    return nullptr;
}
// A tap on an item of an open list: the list is an item of its own on the zoom view.
void tapItem(TFmQuery* form, QComboBox* box, const QString& text)
{
    QAbstractItemView* list = box->view();
    // Centre of the item's row, in the popup list's viewport coordinates.
    const QPoint at = list->visualRect(box->model()->index(box->findText(text), 0)).center();
    QGraphicsProxyWidget* proxy = nullptr;
    // Walks up from the popup list to the first ancestor embedded by a proxy. The popup gets a
    // proxy of its own in the scene, separate from the form's.
    for (QWidget* w = list; w && !proxy; w = w->parentWidget())
        proxy = w->graphicsProxyWidget();
    QVERIFY(proxy);
    QWidget* top = proxy->widget();
    // List viewport, then the proxy's top widget, then the scene. The view then maps the scene
    // point to its viewport for the click.
    const QPointF inScene = proxy->mapToScene(QPointF(list->viewport()->mapTo(top, at)));
    QGraphicsView* view = form->ZoomView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(inScene));
}
}  // namespace

// Drives TFmQuery::Query with every dialog caught by the modal hook. Each dialog opened takes the
// next script, which acts on it and returns the code used as the dialog's result. In these tests a
// confirmed editor ends with result 6, and scripts return 2 to leave without confirming.
class TestQueryEditor : public QObject {
    Q_OBJECT
    QList<Script> scripts;
    // Counts every dialog that reaches the modal hook, including those with no script left. Those
    // get result 0.
    int dialogsOpened = 0;
    // The conditions handed to Query and rewritten by it on confirmation. Its pointers are freed
    // in cleanup.
    TQueryFieldMsgList list;
    // Calls of the callback given to Query. They happen only when the deferred queue is processed,
    // never during Query itself.
    int callbackRuns = 0;
    // Each call's sender pointer, message and two parameters, widened to qint64 so whole lists
    // compare with QCOMPARE.
    QList<QVariantList> callbackArgs;
    // Texts passed to the message hook, such as the count-mismatch message.
    QStringList messages;

    // Opens the editor over `list` for the test module; the scripts answer the dialogs it opens.
    bool query()
    {
        // The six declaration strings are ';'-separated lists. Query returns true in the cases
        // here where the editor was confirmed and the list rewritten.
        return TFmQuery::Query(kTypes, kNames, kCaptions, kValueTypes, kDicts, list,
                               [this](QObject* s, int m, qintptr w, qintptr l) {
                                   ++callbackRuns;
                                   callbackArgs << QVariantList{QVariant::fromValue<void*>(s), m, qint64(w), qint64(l)};
                               });
    }
    // The editor form is a child of the dialog the modal hook receives, found by its type.
    static TFmQuery* editor(QDialog* d) { return d->findChild<TFmQuery*>(); }
    // All cells of one row of a grid. Row 0 is the header.
    static QStringList row(TStringGrid* g, int r)
    {
        QStringList out;
        for (int c = 0; c < g->ColCount(); ++c)
            out << g->Cells(c, r);
        return out;
    }
    // Taps a field of the left grid at the given clock time.
    static void tapField(TFmQuery* f, int row, qint64 at)
    {
        // The editor reads tap times through its Clock member. Replacing it places each tap at an
        // exact time, so the 500 ms double-tap window is tested without waiting. Emitting
        // CellClicked skips the zoom view's mapping.
        f->Clock = [at] { return at; };
        emit f->GridLeft->CellClicked(0, row);
    }
    // Data rows start at 1. A caption not listed gives -1.
    static int fieldRow(TFmQuery* f, const QString& caption)
    {
        for (int r = 1; r <= GridLastDataRow(f->GridLeft); ++r)
            if (f->GridLeft->Cells(0, r) == caption)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        InitPubData();
        // Every test that opens a dictionary picker reads the demo database, so without a test
        // configuration nothing runs.
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void init()
    {
        // Drops the previous test's hooks before new ones are set.
        Seams::ResetAll();
        scripts.clear();
        dialogsOpened = 0;
        callbackRuns = 0;
        callbackArgs.clear();
        messages.clear();
        // Runs callbacks left queued by an earlier test, so DeferredQueueLength checks start from
        // an empty queue.
        ProcessDeferredQueue();
        Seams::SetModalHook([this](QDialog* d) {
            ++dialogsOpened;
            // No script left: the dialog is answered with 0.
            if (scripts.isEmpty())
                return 0;
            return scripts.takeFirst()(d);
        });
        Seams::SetMessageHook([this](const QString& m) { messages << m; });
        // Any error the editor reports fails the running test. numberValuesAreChecked swaps this
        // hook for one that collects the errors.
        Seams::SetErrorHook([](const QString& m) { QFAIL(qPrintable(m)); });
    }
    void cleanup()
    {
        // Frees the owned conditions so each test starts with an empty list.
        ClearPointerTList(list);
        Seams::ResetAll();
    }

    void noDeclaredFieldShowsNothing()
    {
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"));
        // No names: not even the other lists' counts are looked at.
        QVERIFY(!TFmQuery::Query(QString(), QString(), QStringLiteral("a;b"), QStringLiteral("S"), QString(), list,
                                 nullptr));
        // An empty name list returns false before any dialog or message, although captions and
        // value types disagree in count.
        QCOMPARE(dialogsOpened, 0);
        QVERIFY(messages.isEmpty());
        QCOMPARE(list.size(), 1);
    }

    // The message gives the counts of names, captions, value types and dictionaries. In the first
    // row: "x;y;z" is 3, "a;b" is 2, " ; ; " is 3 and ";;x" is 3, giving "3 2 3 3".
    void unequalCountsShowMessage_data()
    {
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QString>("valueTypes");
        QTest::addColumn<QString>("dicts");
        QTest::addColumn<QString>("message");
        QTest::newRow("caption missing") << QStringLiteral("a;b") << QStringLiteral(" ; ; ") << QStringLiteral(";;x")
                                         << QStringLiteral("数组维数不一致!(QueryType 3 2 3 3)");
        QTest::newRow("value types short") << QStringLiteral("a;b;c") << QStringLiteral("S") << QStringLiteral(";;x")
                                           << QStringLiteral("数组维数不一致!(QueryType 3 3 1 3)");
        QTest::newRow("one dictionary more, a last blank counts")
            << QStringLiteral("a;b;c") << QStringLiteral(";; ") << QStringLiteral(";;;x")
            << QStringLiteral("数组维数不一致!(QueryType 3 3 3 4)");
    }
    void unequalCountsShowMessage()
    {
        QFETCH(QString, captions);
        QFETCH(QString, valueTypes);
        QFETCH(QString, dicts);
        QFETCH(QString, message);
        list << msg(QStringLiteral("a"), QStringLiteral("="), QStringLiteral("5"));
        // Kept to prove that a refused call leaves the very same object in the list, not a copy.
        TQueryFieldMsg* kept = list.first();
        // The type list takes no part in the count.
        QVERIFY(!TFmQuery::Query(QStringLiteral("1;2;3;4;5"), QStringLiteral("x;y;z"), captions, valueTypes, dicts,
                                 list, [this](QObject*, int, qintptr, qintptr) { ++callbackRuns; }));
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(dialogsOpened, 0);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first(), kept);
        // A refused call queues no callback.
        QCOMPARE(DeferredQueueLength(), 0);
    }

    void editorShowsFieldsAndConditions()
    {
        list << msg(QStringLiteral("日期"), QStringLiteral(">="), QStringLiteral("20200301"), QStringLiteral("and"),
                    QStringLiteral("("))
             << msg(QStringLiteral("商品名称"), QStringLiteral("not like"), QStringLiteral("水"), QStringLiteral("or"),
                    QString(), QStringLiteral(")"))
             << msg(QStringLiteral("已删的列"), QStringLiteral("<>"), QStringLiteral("1"), QStringLiteral("AND"));
        scripts << [](QDialog* d) {
            TFmQuery* f = editor(d);
            // QCOMPARE returns from the function it sits in. The immediately run lambda lets the
            // script still return its result code when a check fails.
            [&] {
                QCOMPARE(d->windowTitle(), QStringLiteral("查询条件"));
                QCOMPARE(f->GridLeft->Cells(0, 0), QStringLiteral("请选择列:"));
                QStringList fields;
                for (int r = 1; r <= GridLastDataRow(f->GridLeft); ++r)
                    fields << f->GridLeft->Cells(0, r);
                QCOMPARE(fields, (QStringList{"店号", "商品名称", "日期", "金额", "小区", "大区"}));
                TStringGrid* g = f->GrdCondition;
                QCOMPARE(row(g, 0), (QStringList{"(", "列名", "关系符", "值", "", ")", "逻辑"}));
                // The stored operator ">=" is shown as "≥", and the logic "and" as "而且".
                QCOMPARE(row(g, 1), (QStringList{"(", "日期", "≥", "20200301", "", "", "而且"}));
                QCOMPARE(row(g, 2), (QStringList{"", "商品名称", "不类似", "水", "", ")", "或者"}));
                // Only exactly "and" is shown as "而且"; an undeclared field is still shown.
                QCOMPARE(row(g, 3), (QStringList{"", "已删的列", "不等于", "1", "", "", "或者"}));
                // No dictionary behind these fields: nothing to pick, no button.
                for (int r = 1; r <= 3; ++r)
                    QVERIFY(!g->CellControl(ColButton, r));
                const int widths[] = {70, 150, 110, 400, 70, 70, 90};
                for (int c = 0; c < 7; ++c)
                    QCOMPARE(g->ColWidths(c), widths[c]);
                QCOMPARE(g->ColChoices(ColOpen), (QStringList{"", "(", "((", "(((", "(((("}));
                QCOMPARE(g->ColChoices(ColOperator),
                         (QStringList{"=", ">", "<", "≥", "≤", "不等于", "类似", "不类似"}));
                QCOMPARE(g->ColChoices(ColClose), (QStringList{"", ")", "))", ")))", "))))"}));
                QCOMPARE(g->ColChoices(ColLogic), (QStringList{"而且", "或者"}));
                QVERIFY(g->CellReadOnly(ColCaption, 1));
                QVERIFY(!g->CellReadOnly(ColValue, 1));
                QCOMPARE(g->DefaultRowHeight(), 68);
                // One definition per declared caption, although three of them share a field name.
                QCOMPARE(f->FieldDefineList->Count(), 6);
                const TQueryFieldDefine* shop = f->FindFieldDefine(QStringLiteral("店号"));
                QVERIFY(shop);
                QCOMPARE(shop->TypeID, QStringLiteral("A"));
                QCOMPARE(shop->DictName, QStringLiteral("StockListSQL"));
                // The type list "A;" holds only two entries, so amount, the fourth field, gets an
                // empty type.
                QCOMPARE(f->FindFieldDefine(QStringLiteral("金额"))->TypeID, QString());
            }();
            return 2;
        };
        // Result 2 leaves unconfirmed: Query returns false and all three conditions stay,
        // including the undeclared one.
        QVERIFY(!query());
        QCOMPARE(dialogsOpened, 1);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(2)->Caption, QStringLiteral("已删的列"));
    }

    void doubleTapAddsOneRow_data()
    {
        QTest::addColumn<QList<int>>("times");
        // Taps are given as clock times in ms and left-grid rows. With 10000 then 10499 (499 ms
        // apart) the second tap is ignored and one row is added. With 10000 then 10500 both count.
        QTest::addColumn<QList<int>>("rows");  // 0: the header
        QTest::addColumn<int>("added");
        QTest::newRow("one tap") << QList<int>{10000} << QList<int>{1} << 1;
        QTest::newRow("second within 500 ms") << QList<int>{10000, 10499} << QList<int>{1, 1} << 1;
        QTest::newRow("second at 500 ms") << QList<int>{10000, 10500} << QList<int>{1, 1} << 2;
        // The 500 ms window runs across fields: a tap on another field within it is ignored as
        // well.
        QTest::newRow("other field within 500 ms") << QList<int>{10000, 10100} << QList<int>{1, 4} << 1;
        // An ignored tap does not move the mark: the third counts from the first.
        QTest::newRow("third from the accepted tap") << QList<int>{10000, 10400, 10700} << QList<int>{1, 1, 1} << 2;
        // A header tap adds nothing and sets no mark, so the tap 100 ms later on row 1 still
        // counts.
        QTest::newRow("header tap is no tap") << QList<int>{10000, 10100} << QList<int>{0, 1} << 1;
    }
    void doubleTapAddsOneRow()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<int>, rows);
        QFETCH(int, added);
        // The script captures the fetched data by reference. This works because Query runs the
        // script before this function returns.
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            for (int i = 0; i < times.size(); ++i)
                tapField(f, rows[i], times[i]);
            [&] { QCOMPARE(f->GrdCondition->DataRowCount(), added); }();
            return 2;
        };
        query();
        QCOMPARE(dialogsOpened, 1);
    }

    void tapAddsConditionRow_data()
    {
        QTest::addColumn<QString>("valueTypes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("button");  // a dictionary to pick from
        // Text fields start with the operator 类似 and every other field with "=". Only the shop has
        // a dictionary, so only its row gets a picker button.
        QTest::newRow("number") << kValueTypes << QStringLiteral("金额") << QStringLiteral("=") << false;
        QTest::newRow("date") << kValueTypes << QStringLiteral("日期") << QStringLiteral("=") << false;
        QTest::newRow("text") << kValueTypes << QStringLiteral("商品名称") << QStringLiteral("类似") << false;
        // A lower-case "s" is still taken as text.
        QTest::newRow("text, lower case")
            << QStringLiteral(" ;s;D; ; ; ") << QStringLiteral("商品名称") << QStringLiteral("类似") << false;
        QTest::newRow("shop, from a dictionary")
            << kValueTypes << QStringLiteral("店号") << QStringLiteral("=") << true;
    }
    void tapAddsConditionRow()
    {
        QFETCH(QString, valueTypes);
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(bool, button);
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"));
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            // A single tap. The condition passed in is row 1, so the new row is appended as row 2,
            // with logic 而且 and an empty value.
            tapField(f, fieldRow(f, field), 100000);
            TStringGrid* g = f->GrdCondition;
            [&] {
                QCOMPARE(g->DataRowCount(), 2);
                QCOMPARE(row(g, 2), (QStringList{"", field, op, "", "", "", "而且"}));
                auto* b = qobject_cast<TPictureButton*>(g->CellControl(ColButton, 2));
                QCOMPARE(b != nullptr, button);
                if (b) {
                    QCOMPARE(b->text(), QStringLiteral(".."));
                    // Tag holds the row number the button was made for.
                    QCOMPARE(b->Tag, 2);
                }
                // The value cell is selected for typing.
                QCOMPARE(GridSelectedDataRow(g), 2);
                QCOMPARE(g->Selection().Left, int(ColValue));
            }();
            return 2;
        };
        QVERIFY(TFmQuery::Query(kTypes, kNames, kCaptions, valueTypes, kDicts, list, nullptr) == false);
        QCOMPARE(dialogsOpened, 1);
    }

    // A number condition whose value is no number is refused when confirmed, its row marked and
    // the editor left open; a stray blank from a soft keyboard is no reason to drop it.
    void numberValuesAreChecked()
    {
        QStringList errors;
        Seams::SetErrorHook([&](const QString& m) { errors << m; });
        int marked = -1;
        bool stayed = false;
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            TStringGrid* g = f->GrdCondition;
            // Row 1 is amount, row 2 is shop. The shop has a blank value type, so its value is
            // checked as a number too.
            tapField(f, fieldRow(f, QStringLiteral("金额")), 100000);
            tapField(f, fieldRow(f, QStringLiteral("店号")), 101000);
            g->SetCells(ColValue, 1, QStringLiteral("12.5"));
            g->SetCells(ColValue, 2, QStringLiteral("abc"));
            f->btnOK->click();
            // The row flagged by the refused confirmation, read before the second click clears it.
            marked = f->MarkedRow();
            // After a refused click the result is not 6 yet: the editor is still open.
            stayed = d->result() != 6;
            // A trailing blank is accepted, and the stored value is trimmed to "5".
            g->SetCells(ColValue, 2, QStringLiteral("5 "));
            f->btnOK->click();
            return d->result();
        };
        QVERIFY(query());
        QCOMPARE(errors, QStringList{QStringLiteral("店号：“abc”不是有效的数字，请修改或删除这一行。")});
        QVERIFY(stayed);
        QCOMPARE(marked, 2);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1)->Value, QStringLiteral("5"));
        // Among the two stored conditions, only the shop's field name appears in the clause built
        // for type "A", and it appears exactly once.
        QCOMPARE(
            TQueryConditions::GetWhereSQL(list, QStringLiteral("A"), QString()).count(QStringLiteral("t1.FStockID")),
            1);

        // Closed as confirmed some other way, the same check asks again.
        errors.clear();
        // The first script ends the editor with 6 without clicking OK. The check refuses "1x", the
        // editor opens again through the modal hook, and the second script leaves it with 2, so
        // 12.5 stays stored.
        scripts << [](QDialog* d) {
            editor(d)->GrdCondition->SetCells(ColValue, 1, QStringLiteral("1x"));
            return 6;
        } << [](QDialog*) { return 2; };
        QVERIFY(!query());
        QCOMPARE(errors, QStringList{QStringLiteral("金额：“1x”不是有效的数字，请修改或删除这一行。")});
        QCOMPARE(list.at(0)->Value, QStringLiteral("12.5"));
        ProcessDeferredQueue();  // the first confirmation's callback, once
        // Only the first, successful confirmation queued a callback. The refused and the cancelled
        // run queued none.
        QCOMPARE(callbackRuns, 1);
        callbackRuns = 0;
        callbackArgs.clear();
    }

    void confirmationRebuildsList()
    {
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"))
             << msg(QStringLiteral("已删的列"), QStringLiteral("="), QStringLiteral("7"));
        scripts << [](QDialog* d) {
            TFmQuery* f = editor(d);
            TStringGrid* g = f->GrdCondition;
            qint64 t = 100000;
            for (const QString& field : {QStringLiteral("商品名称"), QStringLiteral("金额"), QStringLiteral("日期")}) {
                tapField(f, fieldRow(f, field), t);
                t += 1000;
            }
            // Rows 3 (text, no value), 4 (number, no value), 5 (date).
            g->SetCells(ColOpen, 5, QStringLiteral("("));
            g->SetCells(ColOperator, 5, QStringLiteral("≥"));
            g->SetCells(ColValue, 5, QStringLiteral(" 20200301"));
            g->SetCells(ColClose, 5, QStringLiteral(")"));
            g->SetCells(ColLogic, 5, QStringLiteral("或者"));
            // An emptied logic cell is stored as "or", as the shop's entry shows below.
            g->SetCells(ColLogic, 1, QString());
            f->btnOK->click();
            return d->result();
        };
        QVERIFY(query());
        QCOMPARE(callbackRuns, 0);  // posted, not called
        // The undeclared row and the number row with no value are dropped. The text row with no
        // value is kept.
        QCOMPARE(list.size(), 3);
        const auto fields = [](const TQueryFieldMsg* m) {
            return QStringList{m->Caption,  m->TypeID,       m->FieldName, m->ValueType, m->BracketOpen,
                               m->Operator, m->BracketClose, m->Logic,     m->Value};
        };
        QCOMPARE(fields(list.at(0)), (QStringList{"店号", "A", "t1.FStockID", "", "", "=", "", "or", "5"}));
        QCOMPARE(fields(list.at(1)), (QStringList{"商品名称", "", "t3.FName", "S", "", "like", "", "and", ""}));
        // The date value loses its leading blank, and the shown "≥" and "或者" are stored as ">="
        // and "or".
        QCOMPARE(fields(list.at(2)),
                 (QStringList{"日期", "", "t1.FUpLoadTime", "D", "(", ">=", ")", "or", "20200301"}));
        ProcessDeferredQueue();
        QCOMPARE(callbackRuns, 1);
        // The posted callback gets a null sender and zeros for message and parameters.
        QCOMPARE(callbackArgs.first(), (QVariantList{QVariant::fromValue<void*>(nullptr), 0, qint64(0), qint64(0)}));
    }

    void cancelKeepsList_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("window closed") << 1;
        // A result that is neither 6 nor a cancel is also taken as not confirmed.
        QTest::newRow("closed with result 7") << 2;
    }
    void cancelKeepsList()
    {
        QFETCH(int, how);
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"));
        TQueryFieldMsg* kept = list.first();
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            f->btnClear->click();  // changes that are not confirmed stay in the editor
            if (how == 0)
                f->btnCancel->click();
            else if (how == 1)
                d->reject();
            else
                return 7;
            return d->result();
        };
        QVERIFY(!query());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first(), kept);
        QCOMPARE(kept->Value, QStringLiteral("5"));
        // Leaving unconfirmed queues no callback.
        QCOMPARE(DeferredQueueLength(), 0);
    }

    void clearAllThenOKEmptiesList()
    {
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"))
             << msg(QStringLiteral("金额"), QStringLiteral(">"), QStringLiteral("9"));
        scripts << [](QDialog* d) {
            TFmQuery* f = editor(d);
            TStringGrid* g = f->GrdCondition;
            // Watches the shop row's picker button so its deletion can be checked.
            QPointer<QWidget> button = g->CellControl(ColButton, 1);
            f->btnClear->click();
            // Runs pending deleteLater calls, so a button removed with its row is already gone
            // when isNull is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            [&] {
                QCOMPARE(g->DataRowCount(), 0);
                QCOMPARE(g->Cells(ColCaption, 0), QStringLiteral("列名"));
                QVERIFY(button.isNull());
            }();
            f->btnOK->click();
            return d->result();
        };
        QVERIFY(query());
        QVERIFY(list.isEmpty());
        // Confirming an empty grid still counts as confirmed: the list is emptied and one callback
        // is queued.
        QCOMPARE(DeferredQueueLength(), 1);
    }

    void deleteOneRow_data()
    {
        // Row selected in the value column: -1 means no selection, 0 means the header. In both
        // cases nothing is deleted.
        QTest::addColumn<int>("selected");  // -1: no selection
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("button, middle row") << 2 << false << QStringList{"5", "7"};
        QTest::newRow("double click, last row") << 3 << true << QStringList{"5", "6"};
        QTest::newRow("nothing selected") << -1 << false << QStringList{"5", "6", "7"};
        QTest::newRow("header selected") << 0 << true << QStringList{"5", "6", "7"};
    }
    void deleteOneRow()
    {
        QFETCH(int, selected);
        QFETCH(bool, doubleClick);
        QFETCH(QStringList, left);
        for (const char* v : {"5", "6", "7"})
            list << msg(QStringLiteral("金额"), QStringLiteral("="), QString::fromLatin1(v));
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            TStringGrid* g = f->GrdCondition;
            // Clears the current index so only the selection decides which row goes.
            g->View()->setCurrentIndex(QModelIndex());
            g->SetSelection(TGridRect{ColValue, selected, ColValue, selected});
            if (doubleClick)
                emit g->CellDoubleClicked(ColValue, qMax(selected, 1));
            else
                f->btnDelOne->click();
            f->btnOK->click();
            return d->result();
        };
        QVERIFY(query());
        QStringList values;
        for (const TQueryFieldMsg* m : list)
            values << m->Value;
        QCOMPARE(values, left);
    }

    void areaOperatorIsReadOnly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("small area") << QStringLiteral("小区") << true;
        QTest::newRow("large area, name in other case and blanks") << QStringLiteral("大区") << true;
        QTest::newRow("shop") << QStringLiteral("店号") << false;
        QTest::newRow("undeclared") << QStringLiteral("已删的列") << false;
    }
    void areaOperatorIsReadOnly()
    {
        QFETCH(QString, field);
        QFETCH(bool, fixed);
        list << msg(field, QStringLiteral("="), QStringLiteral("101"));
        scripts << [&](QDialog* d) {
            TStringGrid* g = editor(d)->GrdCondition;
            [&] {
                QCOMPARE(g->CellReadOnly(ColOperator, 1), fixed);
                // The read-only operator also drops the editable flag in the model, so the view
                // opens no editor for it.
                QCOMPARE(bool(g->Model()->flags(g->IndexOf(ColOperator, 1)) & Qt::ItemIsEditable), !fixed);
                // Only the operator is fixed.
                QVERIFY(!g->CellReadOnly(ColValue, 1));
                QVERIFY(!g->CellReadOnly(ColOpen, 1));
            }();
            return 2;
        };
        query();
        QCOMPARE(dialogsOpened, 1);
    }

    // The value button of a row picks from the field's dictionary and writes the code into the
    // row that shows the button, also after rows above it were deleted; never into a row that
    // is gone.
    void valueButtonPicksIntoItsRow_data()
    {
        QTest::addColumn<bool>("deleteAbove");
        QTest::addColumn<bool>("rowGoneWhilePicking");
        // "A" is replaced by the smallest area code among shops, the one expected on the picker's
        // first row.
        QTest::addColumn<QStringList>("values");  // "A": the first area's code
        QTest::newRow("plain") << false << false << QStringList{"", "A", "3"};
        QTest::newRow("row above deleted") << true << false << QStringList{"A", "3"};
        // The row below takes the gone row's number: it must not get the value.
        QTest::newRow("its row deleted while picking") << true << true << QStringList{"3"};
    }
    void valueButtonPicksIntoItsRow()
    {
        QFETCH(bool, deleteAbove);
        QFETCH(bool, rowGoneWhilePicking);
        QFETCH(QStringList, values);
        const QString firstArea =
            QString::number(QueryInteger(QStringLiteral("select min(FParentID) from bicstock where FIsShop=1"), -1));
        // Only an entry that is exactly "A" is replaced.
        values.replaceInStrings(QRegularExpression(QStringLiteral("^A$")), firstArea);
        const int areas =
            QueryInteger(QStringLiteral("select count(distinct FParentID) from bicstock where FIsShop=1"), -1);
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QString())
             << msg(QStringLiteral("小区"), QStringLiteral("="), QString())
             << msg(QStringLiteral("金额"), QStringLiteral("="), QStringLiteral("3"));
        // Shared with the picker's script, so it can delete the area row while the picker is open.
        TStringGrid* conditions = nullptr;
        int areaRow = -1;
        scripts << [&](QDialog* d) {
            TFmQuery* f = editor(d);
            conditions = f->GrdCondition;
            if (deleteAbove) {
                conditions->SetSelection(TGridRect{ColValue, 1, ColValue, 1});
                f->btnDelOne->click();
            }
            // With row 1 deleted, the area row moves up to row 1, yet its button's Tag still reads
            // 2. The row written to cannot come from Tag alone.
            areaRow = deleteAbove ? 1 : 2;
            auto* button = qobject_cast<TPictureButton*>(conditions->CellControl(ColButton, areaRow));
            [&] {
                QCOMPARE(conditions->Cells(ColCaption, areaRow), QStringLiteral("小区"));
                QVERIFY(button);
                QCOMPARE(button->Tag, 2);  // made for row 2
            }();
            // Opens the picker through the modal hook. The second script runs inside this click.
            button->click();
            QStringList shown;
            for (int r = 1; r <= GridLastDataRow(conditions); ++r)
                shown << conditions->Cells(ColValue, r);
            [&] { QCOMPARE(shown, values); }();
            f->btnOK->click();
            return d->result();
        };
        scripts << [&](QDialog* d) {
            auto* picker = d->findChild<TFSelectBySql*>();
            [&] {
                QVERIFY(picker);
                QCOMPARE(d->windowTitle(), QStringLiteral("请选择"));
                QCOMPARE(picker->GrdSelect->DataRowCount(), areas);
            }();
            if (rowGoneWhilePicking)
                conditions->DeleteRow(areaRow);
            // Selects the picker's first data row across both columns.
            picker->GrdSelect->SetSelection(TGridRect{0, 1, 1, 1});
            picker->btnOK->click();
            return d->result();
        };
        QVERIFY(query());
        QCOMPARE(dialogsOpened, 2);
        // What the editor kept; the shop row without a value is dropped.
        QStringList kept;
        for (const TQueryFieldMsg* m : list)
            kept << m->Value;
        // On confirmation the shop row without a value is dropped, so the stored values lack the
        // blanks.
        values.removeAll(QString());
        QCOMPARE(kept, values);
    }

    void noValueButtonWithoutDictionary()
    {
        list << msg(QStringLiteral("金额"), QStringLiteral("="), QStringLiteral("3"))
             << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("5"));
        scripts << [](QDialog* d) {
            TFmQuery* f = editor(d);
            [&] {
                // Amount has no dictionary, so its row has no button, while the shop's row does.
                QVERIFY(!f->GrdCondition->CellControl(ColButton, 1));
                QVERIFY(f->GrdCondition->CellControl(ColButton, 2));
                QCOMPARE(f->GrdCondition->Cells(ColValue, 1), QStringLiteral("3"));
            }();
            return 2;
        };
        query();
        QCOMPARE(dialogsOpened, 1);
    }

    // On a touch screen: one tap on a field adds its row with the value cell open for typing,
    // one tap on another cell opens its editor, one tap on "确定" keeps what was typed.
    void cellsEditWithATap()
    {
        list << msg(QStringLiteral("店号"), QStringLiteral("="), QStringLiteral("12"))
             << msg(QStringLiteral("商品名称"), QStringLiteral("like"), QStringLiteral("可乐"), QStringLiteral("or"));
        scripts << [](QDialog* d) {
            TFmQuery* f = editor(d);
            // Real taps need a shown and active window, unlike the tests that only emit signals.
            d->show();
            d->activateWindow();
            [&] { QVERIFY(QTest::qWaitForWindowActive(d)); }();
            TStringGrid* g = f->GrdCondition;
            // A tap on the date field through the zoom view adds row 3, and its value editor takes
            // focus.
            tapCell(f, f->GridLeft, 0, fieldRow(f, QStringLiteral("日期")));
            [&] {
                QCOMPARE(g->DataRowCount(), 3);
                QLineEdit* edit = g->View()->findChild<QLineEdit*>();
                QVERIFY(edit);
                QTRY_VERIFY(edit->hasFocus());
            }();
            // Typing goes where a user's keys go: to the window, and on to the open cell.
            QTest::keyClicks(f->ScrollBoxZoom, QStringLiteral("20200301"));
            // One tap on the opening bracket of the new row opens its list, one tap picks.
            tapCell(f, g, ColOpen, 3);
            QComboBox* box = nullptr;
            [&] {
                QCOMPARE(g->Cells(ColValue, 3), QStringLiteral("20200301"));
                QTRY_VERIFY((box = openList(g)) != nullptr);
                tapItem(f, box, QStringLiteral("("));
                QTRY_COMPARE(g->Cells(ColOpen, 3), QStringLiteral("("));
                QTRY_VERIFY(!openList(g));
            }();
            tapCell(f, g, ColOperator, 3);
            [&] {
                QTRY_VERIFY((box = openList(g)) != nullptr);
                // The screenshot is taken while the operator list is open.
                const QImage shot = d->grab().toImage();
                QVERIFY(shot.save(shotsDir() + QStringLiteral("/queryeditor.png")));
                tapItem(f, box, QStringLiteral("≥"));
                QTRY_COMPARE(g->Cells(ColOperator, 3), QStringLiteral("≥"));
            }();
            // The bracket opened is closed on the same row: 确定 takes only brackets that pair.
            tapCell(f, g, ColClose, 3);
            [&] {
                QTRY_VERIFY((box = openList(g)) != nullptr);
                tapItem(f, box, QStringLiteral(")"));
                QTRY_COMPARE(g->Cells(ColClose, 3), QStringLiteral(")"));
                QTRY_VERIFY(!openList(g));
            }();
            // A cell still open for typing is kept by "确定".
            tapCell(f, g, ColValue, 3);
            // Key_End puts the cursor after "20200301", so "01" is appended and the stored value
            // becomes "2020030101".
            QTest::keyClick(f->ScrollBoxZoom, Qt::Key_End);
            QTest::keyClicks(f->ScrollBoxZoom, QStringLiteral("01"));
            // A tap on 确定 through the zoom view commits the editor still open in the value cell.
            tap(f, f->btnOK, f->btnOK->rect().center());
            return d->result();
        };
        QVERIFY(query());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(2)->Caption, QStringLiteral("日期"));
        QCOMPARE(list.at(2)->BracketOpen, QStringLiteral("("));
        QCOMPARE(list.at(2)->BracketClose, QStringLiteral(")"));
        // The "≥" picked from the list is stored as ">=".
        QCOMPARE(list.at(2)->Operator, QStringLiteral(">="));
        QCOMPARE(list.at(2)->Value, QStringLiteral("2020030101"));
    }
};

QTEST_MAIN(TestQueryEditor)
#include "tst_queryeditor.moc"
