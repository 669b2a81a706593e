// The shop stock limits page (module 101) against the demo database, offscreen: the statement as
// it reaches the server, the all-shop comparison figures, and the edit of a row's limits written
// together with its log row.
#include "DbFaults.h"
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SqlFormat.h"
#include "StockLowerUpperNum.h"
#include "UInputQuery2.h"
#include "UQueryCondition.h"

#include <QDateEdit>
#include <QLabel>

namespace {
// Module number the fixture opens the page under; checkColumnsDefined also looks up the GrdMain
// columns by it.
constexpr int kModule = 101;
using TPage = TStockLowerUpperNum;

// A prodshop row as stored: lower|upper|modifier|changed within the last minute.
QString stored(const QString& shop, const QString& prod)
{
    // concat_ws drops NULL arguments, so each field goes through ifnull to keep its place and show
    // an empty limit as the word null. The last field is 1 when the change time lies within a
    // minute of the server's now, and 0 when it is older or NULL. For example, lower 13, no upper,
    // changed just now by user 1 gives "13|null|1|1", the shape editLimits expects.
    return QueryString(QStringLiteral("select concat_ws('|', ifnull(FStockLowerNum, 'null'), ifnull(FStockUpperNum, "
                                      "'null'), ifnull(FModiMan_LowUp, 'null'), ifnull(FModiTime_LowUp >= now() - "
                                      "interval 1 minute, 0)) from prodshop where FStockID=%1 and FProdID=%2")
                           .arg(shop, prod));
}

// Counts the whole log table, not one shop or product, so the tests only compare counts taken
// before and after their own edit.
int logRows() { return QueryInteger(QStringLiteral("select count(*) from prodshop_LowUpRecord"), -1); }
}  // namespace

// Runs the limits page through the shared fixture f. edits is marked in init and cleaned up after
// each test, and every test that changes a row first hands that row's shop and product to
// edits.keepLimits.
class TestReportStockLimits : public QObject {
    Q_OBJECT
    TReportFixture f;
    // Set apart from f: init calls markLog on it, cleanup calls its cleanup, and editing tests
    // register the changed rows through keepLimits.
    TPageEditFixture edits;

    // The limits of shop 1002, whose rows include empty upper limits.
    TPage* openWithLimits()
    {
        // Opens a fresh page each time, so a condition appended here never carries over from an
        // earlier query.
        TPage* p = f.open<TPage>(kModule);
        // The condition has to be in FQueryFieldMsgList before f.query, because the statement
        // takes its where text from that list when it is built.
        p->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1002")));
        f.query(p);
        return p;
    }

    // Selects the row, answers the two-number dialog with the texts and confirms (a rounded
    // value too); a dialog shown again after a refusal is cancelled, its texts kept in shownAgain.
    QStringList shownAgain;
    // lower and upper are captured by value because the lambda is stored in f.onInput and runs
    // later, during the click.
    void edit(TPage* p, int row, const QString& lower, const QString& upper)
    {
        // Cleared first, so after an edit that is accepted at once shownAgain stays empty, which
        // tests can compare against.
        shownAgain.clear();
        // 6 answers yes to any question the page asks, such as the rounding notice followed by
        // 是否保存?.
        f.answer = 6;
        // Reset so that the check below counts only this edit's dialogs: the first opening
        // answers, and a second one means the page refused the texts and asked again.
        f.inputOpened = 0;
        f.onInput = [this, lower, upper](QDialog* d) {
            // Cancelling (7) the repeated dialog ends the loop the page would otherwise keep
            // showing. The texts it came back with show what the page kept from the refused input.
            if (f.inputOpened > 1) {
                shownAgain = QStringList{dialogEdit(d, "Edit1")->text(), dialogEdit(d, "Edit2")->text()};
                return 7;
            }
            dialogEdit(d, "Edit1")->setText(lower);
            dialogEdit(d, "Edit2")->setText(upper);
            return 6;
        };
        // The page edits the selected row, so the row is selected before the statements are
        // cleared and the button clicked.
        TReportFixture::selectRow(p, row);
        // Clearing here leaves in f.statements only what the click sends, so tests can require an
        // exact list or an empty one.
        f.statements.clear();
        p->btnModify->click();
    }

    // The first row of the grid whose upper limit is empty (or not, when filled is set).
    static int rowWithUpper(TPage* p, bool filled)
    {
        // Data rows start at 1, because grid row 0 holds the headers. With filled false the first
        // empty upper limit matches; with filled true the first non-empty one does.
        for (int r = 1; r <= p->StringGrid1->DataRowCount(); ++r)
            if (TReportFixture::cell(p, "FStockUpperNum", r).isEmpty() != filled)
                return r;
        // -1 when no row matches.
        return -1;
    }

private slots:
    // Dropping the trigger before the first test means inserts into the log table are accepted
    // from the start.
    void initTestCase()
    {
        f.setUp();
        // Uses "if exists", so the statement also succeeds when there is no trigger to drop.
        ExecSQL(QStringLiteral("drop trigger if exists tst_lowup_refused"));
    }
    void cleanupTestCase()
    {
        // Dropped again at the end, next to cleanup's drop, before the fixture is torn down.
        ExecSQL(QStringLiteral("drop trigger if exists tst_lowup_refused"));
        f.tearDown();
    }
    void init()
    {
        // The fixture is reset first, then the log mark is set for this test.
        f.reset();
        edits.markLog();
    }
    void cleanup()
    {
        // failedLogKeepsTheLimits creates this trigger and drops it only at its end. A failed
        // check returns early, so cleanup drops it after every test to keep later edits from being
        // refused.
        ExecSQL(QStringLiteral("drop trigger if exists tst_lowup_refused"));
        edits.cleanup();
    }

    // Opening the page counts one opening in f.editorOpened, the same counter manyShopsQuestion
    // resets after opening. The four date widgets stay hidden because limits have no date range.
    void opensWithoutDates()
    {
        TPage* p = f.open<TPage>(kModule);
        QVERIFY(p);
        QCOMPARE(f.editorOpened, 1);
        for (QWidget* w :
             std::initializer_list<QWidget*>{p->lblMXStartDate, p->dtpMXStartDate, p->lblMXEndDate, p->dtpMXEndDate})
            QVERIFY(w->isHidden());
        QCOMPARE(p->StringGrid1->HeaderRowHeight(), 40);
        QVERIFY(!p->btnModify->isHidden());
    }

    // The statement as it reaches the server; a shop user sees the own rows, yet the comparison
    // figures stay those of all shops.
    void statement_data()
    {
        // where is the exact text the page puts into LimitsSQL, spaces included. countSql counts
        // the FOperat=1 rows under the same filter, which gives the expected number of grid rows.
        QTest::addColumn<bool>("shopUser");
        QTest::addColumn<int>("product");  // a condition on the product; 0: none
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("countSql");
        QTest::newRow("head office") << false << 0 << QString() << "select count(*) from prodshop where FOperat=1";
        // For a shop user the page adds its own shop restriction after any product condition; the
        // last row shows both in that order.
        QTest::newRow("shop user") << true << 0 << " and a.FStockID=1001"
                                   << "select count(*) from prodshop where FOperat=1 and FStockID=1001";
        QTest::newRow("a product") << false << 4 << " and ( a.FProdID =  4 ) "
                                   << "select count(*) from prodshop where FOperat=1 and FProdID=4";
        QTest::newRow("shop user and a product")
            << true << 1 << " and ( a.FProdID =  1 )  and a.FStockID=1001"
            << "select count(*) from prodshop where FOperat=1 and FProdID=1 and FStockID=1001";
    }

    void statement()
    {
        QFETCH(bool, shopUser);
        QFETCH(int, product);
        QFETCH(QString, where);
        QFETCH(QString, countSql);
        if (shopUser)
            TReportFixture::signIn(kShopUser);
        TPage* p = f.open<TPage>(kModule);
        if (product)
            p->FQueryFieldMsgList.append(
                TReportFixture::condition("商品编号", "a.FProdID", "=", QString::number(product)));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // Exactly one statement is sent, and it must equal LimitsSQL with the where text filled
        // in.
        QCOMPARE(f.sent(QStringLiteral("select a.FStockID")), QStringList{FormatTemplate(TPage::LimitsSQL, {where})});
        // Must be above zero, or the per-row checks below would check nothing.
        const int rows = QueryInteger(countSql, -1);
        QVERIFY(rows > 0);
        QCOMPARE(p->StringGrid1->DataRowCount(), rows);
        TReportFixture::checkColumnsDefined(p, kModule, QStringLiteral("GrdMain"));

        // Average, smallest and largest limits of each product over every shop carrying it, as
        // the grid shows them (averages with one decimal, NULL as 0).
        std::unique_ptr<TQuery> q(CreateQuery());
        // No shop filter here even for a shop user: the figures compared are those of every shop
        // carrying the product.
        q->SQL = QStringLiteral(
            "select FProdID, avg(FStockLowerNum), min(FStockLowerNum), max(FStockLowerNum), "
            "avg(FStockUpperNum), min(FStockUpperNum), max(FStockUpperNum) from prodshop "
            "where FOperat=1 group by FProdID");
        OpenQuery(q.get());
        QHash<QString, QStringList> all;
        for (; !q->Eof(); q->Next()) {
            QStringList v;
            // Columns 1 and 4 are averages and keep one decimal; minimums and maximums get none.
            // For example, 12.34 shows as 12.3 and 5 as 5.
            for (int i = 1; i < 7; ++i)
                v << QString::number(q->AsFloat(i), 'f', i == 1 || i == 4 ? 1 : 0);
            // Keyed by the product number as text, since the grid's FProdID cell shows the bare
            // number.
            all.insert(q->AsString(0), v);
        }
        // Same order as the six values built above, so index i pairs each column with its figure.
        static const char* const figures[] = {"LowAvg", "LowMin", "LowMax", "UpAvg", "UpMin", "UpMax"};
        for (int r = 1; r <= rows; ++r) {
            const QString shop = TReportFixture::cell(p, "FStockID", r);
            if (shopUser)
                QCOMPARE(shop, QStringLiteral("1001.人民路店"));
            // value() gives an empty list for a product missing from the direct query, and the
            // size check then fails for that row.
            const QStringList expected = all.value(TReportFixture::cell(p, "FProdID", r));
            QCOMPARE(expected.size(), 6);
            for (int i = 0; i < 6; ++i)
                QCOMPARE(TReportFixture::cell(p, figures[i], r), expected[i]);
        }
        // The screenshot is taken only once, for the shop user without a product condition, with
        // row 2 selected.
        if (shopUser && !product) {
            TReportFixture::selectRow(p, 2);
            TReportFixture::shot(f.tabs, QStringLiteral("stocklimits_101"));
        }
    }

    // A condition on each of the page's fields reaches the statement, which runs with them all.
    void everyConditionField()
    {
        TPage* p = f.open<TPage>(kModule);
        // The helper returns the number of condition fields it filled in, which is 8 on this page.
        QCOMPARE(TReportFixture::conditionOnEveryField(p), 8);
        // The where text built from all the conditions has to reach the sent statement word for
        // word.
        const QString where = p->QueryWhereSQL(QString());
        for (const char* e :
             {"a.FStockID", "a.FProdID", "c.FBarcode", "c.FName", "c.FState", "c.FTypeID", "c.FBigTypeID", "c.FManuID"})
            QVERIFY2(where.contains(QLatin1String(e)), e);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The statement must also run: the fixture records no error and rows come back.
        QCOMPARE(f.sent(QStringLiteral("select a.FStockID")), QStringList{FormatTemplate(TPage::LimitsSQL, {where})});
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
    }

    // ShopCount 30 runs the query without a question, while 31 asks head-office users first.
    // Answer 6 means yes, re-set the conditions, so no query is sent and the condition editor
    // opens. Answer 7 queries anyway. Shop users are never asked.
    void manyShopsQuestion_data()
    {
        QTest::addColumn<int>("shops");
        QTest::addColumn<bool>("shopUser");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("queried");
        QTest::newRow("30 shops") << 30 << false << 6 << false << true;
        QTest::newRow("31 shops, no") << 31 << false << 7 << true << true;
        QTest::newRow("31 shops, yes") << 31 << false << 6 << true << false;
        QTest::newRow("31 shops, shop user") << 31 << true << 6 << false << true;
    }

    void manyShopsQuestion()
    {
        QFETCH(int, shops);
        QFETCH(bool, shopUser);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, queried);
        if (shopUser)
            TReportFixture::signIn(kShopUser);
        // Set before the page opens and queries, because the question depends on this global.
        ShopCount = shops;
        f.answer = answer;
        TPage* p = f.open<TPage>(kModule);
        // Opening the page already counts one editor opening, so the counter is reset to see only
        // what the query causes.
        f.editorOpened = 0;
        f.query(p);
        QCOMPARE(f.questions,
                 asked ? QStringList{QStringLiteral("本模块的数据较多，建议先设置查询条件。\r\n是否重新设置查询条件?")}
                       : QStringList());
        QCOMPARE(f.sent(QStringLiteral("select a.FStockID")).size(), queried ? 1 : 0);
        QVERIFY(f.errors.isEmpty());
        // The editor's opening after a yes is counted only once the deferred queue has run, so the
        // queue runs before the count is checked.
        ProcessDeferredQueue();
        QCOMPARE(f.editorOpened, queried ? 0 : 1);
    }

    // A confirmed change: the update and its log row in one transaction, then the row and the
    // footer as a fresh query shows them.
    void editLimits_data()
    {
        // L and U are the values expected in the SQL: each text is trimmed and rounded to an
        // integer, and an empty or blank upper becomes null. question lists one notice per value
        // that rounding changed.
        QTest::addColumn<bool>("emptyUpper");  // start from a row without upper limit
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("L");
        QTest::addColumn<QString>("U");
        QTest::addColumn<QString>("question");  // asked before anything is sent; empty: none
        QTest::newRow("rounded, upper cleared") << false << "12.6"
                                                << ""
                                                << "13"
                                                << "null"
                                                << "下限将保存为 13。";
        // " 7 " becomes 7 with no question, because trimming alone changes no value.
        QTest::newRow("blanks, upper of blanks") << false << " 7 "
                                                 << "   "
                                                 << "7"
                                                 << "null"
                                                 << "";
        QTest::newRow("upper given where none was") << true << "4"
                                                    << "30.2"
                                                    << "4"
                                                    << "30"
                                                    << "上限将保存为 30。";
        QTest::newRow("equal limits") << false << "10"
                                      << "10"
                                      << "10"
                                      << "10"
                                      << "";
        // -0.4 rounds to 0 and is then not negative, so it is saved as 0 with both notices, joined
        // by \r\n.
        QTest::newRow("a tiny minus") << false << "-0.4"
                                      << "0.4"
                                      << "0"
                                      << "0"
                                      << "下限将保存为 0。\r\n上限将保存为 0。";
        // Exponent notation is accepted; 2e1 and 1e2 are whole numbers, so there is nothing to
        // announce.
        QTest::newRow("exponent") << false << "2e1"
                                  << "1e2"
                                  << "20"
                                  << "100"
                                  << "";
    }

    void editLimits()
    {
        QFETCH(bool, emptyUpper);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, L);
        QFETCH(QString, U);
        QFETCH(QString, question);
        // The device clock is fixed far from the server's. The statements must use the server's
        // now(), and stored() checks the time against the server's clock within a minute, so a
        // time taken from the device would fail that check.
        const QDateTime device(QDate(2031, 5, 6), QTime(7, 8, 9));
        Seams::SetNowHook([device] { return device; });
        TPage* p = openWithLimits();
        // emptyUpper true asks for a row without an upper limit (filled false).
        const int row = rowWithUpper(p, !emptyUpper);
        QVERIFY(row > 0);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        QCOMPARE(shop, QStringLiteral("1002"));
        // Registered before any change, so edits can deal with this shop and product after the
        // test.
        edits.keepLimits(shop, prod);
        const QString name = TReportFixture::cell(p, "FName", row);
        const QString lowerBefore = TReportFixture::cell(p, "FStockLowerNum", row);
        const QString upperBefore = TReportFixture::cell(p, "FStockUpperNum", row);
        // Counted before the edit; it must grow by exactly one.
        const int logged = logRows();

        f.onInput = [&](QDialog* d) {
            // Any dialog of another type is cancelled.
            auto* dialog = qobject_cast<TFmInputQuery2*>(d);
            if (!dialog)
                return 7;
            // QCOMPARE returns from its function on failure, which only fits a void function. This
            // lambda returns int, so the checks run in an inner void lambda that is called at
            // once.
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("修改"));
                // It names the shop and product it changes, as the row shows them.
                QCOMPARE(
                    dialog->TextSubject->text(),
                    QStringLiteral("门店：%1\n商品：%2 %3").arg(TReportFixture::cell(p, "FStockID", row), prod, name));
                QCOMPARE(dialog->TextSubject->textFormat(), Qt::PlainText);
                QCOMPARE(dialog->Textinfo1->text(), QStringLiteral("下限:"));
                QCOMPARE(dialog->Textinfo2->text(), QStringLiteral("上限:"));
                QCOMPARE(dialog->Edit1->text(), lowerBefore);
                QCOMPARE(dialog->Edit1->selectedText(), lowerBefore);
                QCOMPARE(dialog->Edit2->text(), upperBefore);
            }();
            // After a failed check the dialog is cancelled instead of filled in.
            if (QTest::currentTestFailed())
                return 7;
            if (QByteArray(QTest::currentDataTag()) == "upper given where none was")
                TReportFixture::shot(dialog, QStringLiteral("stocklimits_101_dialog"));
            dialog->Edit1->setText(lower);
            dialog->Edit2->setText(upper);
            return 6;
        };
        f.answer = 6;
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        // One opening means the texts were accepted the first time.
        QCOMPARE(f.inputOpened, 1);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The save question adds 是否保存? after the rounding notices, and is not asked when nothing
        // was rounded.
        QCOMPARE(f.questions,
                 question.isEmpty() ? QStringList() : QStringList{question + QStringLiteral("\r\n是否保存?")});
        // Values for the log insert, for example "13,null" giving
        // values(13,null,1,now(),1002,<product>).
        const QString values = QStringLiteral("%1,%2").arg(L, U);
        // The order is fixed: update and log row inside one transaction, COMMIT, then every row of
        // the product read again.
        QCOMPARE(
            f.statements,
            (QStringList{QStringLiteral("START TRANSACTION"),
                         QStringLiteral("update prodshop set FStockLowerNum=%1,FStockUpperNum=%2,FModiMan_LowUp=1,"
                                        "FModiTime_LowUp=now() where FStockID=%3 and FProdID=%4;")
                             .arg(L, U, shop, prod),
                         QStringLiteral("insert into prodshop_LowUpRecord(FStockLowerNum,FStockUpperNum,"
                                        "FModiMan_LowUp,FModiTime_LowUp,FStockID,FProdID) values(%1,1,now(),%2,%3);")
                             .arg(values, shop, prod),
                         QStringLiteral("COMMIT"),
                         // Every row of the product read again with the page's statement.
                         FormatTemplate(TPage::LimitsSQL, {QStringLiteral(" and a.FProdID=") + prod})}));
        // For example "13|null|1|1": the limits, user 1 as modifier, and a modification time
        // within the last minute.
        QCOMPARE(stored(shop, prod), QStringLiteral("%1|%2|1|1").arg(L, U));
        QCOMPARE(logRows(), logged + 1);
        // The newest log row by FID must hold the same shop, product, limits, modifier and a
        // recent time.
        QCOMPARE(
            QueryString(QStringLiteral("select concat_ws('|', FStockID, FProdID, ifnull(FStockLowerNum, 'null'), "
                                       "ifnull(FStockUpperNum, 'null'), FModiMan_LowUp, FModiTime_LowUp >= now() - "
                                       "interval 1 minute) from prodshop_LowUpRecord order by FID desc limit 1")),
            QStringLiteral("%1|%2|%3|%4|1|1").arg(shop, prod, L, U));
        QCOMPARE(TReportFixture::cell(p, "FStockLowerNum", row), L);
        // A null upper limit shows as an empty cell.
        QCOMPARE(TReportFixture::cell(p, "FStockUpperNum", row), U == QLatin1String("null") ? QString() : U);
        // The modifier is shown as number.name for user 1.
        QCOMPARE(TReportFixture::cell(p, "FModiMan_LowUp", row), QStringLiteral("1.周明远"));
        // The footer has to be the new sum of shop 1002's lower limits as the server now holds
        // them.
        QCOMPARE(
            TReportFixture::footer(p, TReportFixture::column(p, "FStockLowerNum")),
            QueryString(QStringLiteral("select sum(FStockLowerNum) from prodshop where FOperat=1 and FStockID=1002")));
        f.checkRowAndFooterAsRequeried(p, row);
    }

    // Every shop's row of the edited product shows the new figures over all shops at once.
    void editRefreshesTheProductsRows()
    {
        // Product 4 only, so every row belongs to the product being edited and all of them must
        // show the new all-shop figures.
        TPage* p = f.open<TPage>(kModule);
        const QString prod = QStringLiteral("4");
        p->FQueryFieldMsgList.append(TReportFixture::condition("商品编号", "a.FProdID", "=", prod));
        f.query(p);
        const int rows = p->StringGrid1->DataRowCount();
        QVERIFY(rows >= 2);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", 1));
        edits.keepLimits(shop, prod);
        // 500 above the current largest lower limit, so the edited value must become LowMax on
        // every row. For example, a largest limit of 40 gives 540. The upper limit is left empty,
        // so no lower-above-upper refusal can occur.
        const QString lowMax = QString::number(
            QueryInteger(QStringLiteral("select max(FStockLowerNum) from prodshop where FOperat=1 and FProdID=4"), 0) +
            500);
        edit(p, 1, lowMax, QString());
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QStringList shown;
        // Also takes the row after the last data row, so that row must match a fresh query as
        // well.
        for (int r = 1; r <= rows + 1; ++r)
            shown << TReportFixture::rowTexts(p, r).join(QLatin1Char('|'));
        for (int r = 1; r <= rows; ++r)
            QCOMPARE(TReportFixture::cell(p, "LowMax", r), lowMax);
        f.query(p);
        QStringList fresh;
        for (int r = 1; r <= rows + 1; ++r)
            fresh << TReportFixture::rowTexts(p, r).join(QLatin1Char('|'));
        // The rows refreshed after the edit must equal what a full new query shows.
        QCOMPARE(shown, fresh);
    }

    // Limits deleted since the query: nothing is written or logged, and the grid stays.
    void deletedRowIsNotSaved()
    {
        // Takes a row with an upper limit and lets a second session delete it while the dialog is
        // open, between the query and the save.
        TPage* p = openWithLimits();
        const int row = rowWithUpper(p, true);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        edits.keepLimits(shop, prod);
        const QStringList before = TReportFixture::rowTexts(p, row);
        const int logged = logRows();
        TDbSession other;
        QVERIFY2(other.Open(), qPrintable(other.Error));
        f.answer = 6;
        bool deleted = false;
        f.onInput = [&](QDialog* d) {
            // The copy is made first, and && skips the delete if the copy fails. A temporary table
            // is only visible to its own session, so other must also put the row back.
            deleted =
                other.Exec(
                    QStringLiteral("create temporary table lumo_gone as select * from prodshop where FStockID=%1 "
                                   "and FProdID=%2")
                        .arg(shop, prod)) &&
                other.Exec(QStringLiteral("delete from prodshop where FStockID=%1 and FProdID=%2").arg(shop, prod));
            dialogEdit(d, "Edit1")->setText(QStringLiteral("3"));
            dialogEdit(d, "Edit2")->setText(QStringLiteral("9"));
            return 6;
        };
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QVERIFY2(deleted, qPrintable(other.Error));
        QCOMPARE(f.errors, QStringList{QStringLiteral("该记录已不存在，请重新查询。")});
        // The transaction start, the update that finds no row, and the ROLLBACK: no log insert is
        // sent.
        QCOMPARE(f.statements.size(), 3);
        QCOMPARE(f.statements[2], QStringLiteral("ROLLBACK"));
        QCOMPARE(logRows(), logged);
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
        // Restores the deleted row from the copy through the same session.
        QVERIFY(other.Exec(QStringLiteral("insert into prodshop select * from lumo_gone")));
    }

    // The same values confirmed again still make one log row each time.
    void everyConfirmationIsLogged()
    {
        // Confirming the values already stored must still update the row and add a log row each
        // time.
        TPage* p = openWithLimits();
        const int row = rowWithUpper(p, true);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        edits.keepLimits(shop, prod);
        const QString lower = TReportFixture::cell(p, "FStockLowerNum", row);
        const QString upper = TReportFixture::cell(p, "FStockUpperNum", row);
        const int logged = logRows();
        for (int i = 1; i <= 2; ++i) {
            // edit answers with the texts the row already shows.
            edit(p, row, lower, upper);
            QVERIFY(f.errors.isEmpty());
            QCOMPARE(logRows(), logged + i);
        }
        // After both confirmations the row holds the same limits, with user 1 and a fresh
        // modification time.
        QCOMPARE(stored(shop, prod), QStringLiteral("%1|%2|1|1").arg(lower, upper));
    }

    // Anything but finite, not negative numbers the int columns hold, or a lower limit above the
    // upper one, is refused in Chinese before anything is sent; the dialog comes back with the texts.
    void badLimitsAreRefused_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("message");
        // The lower limit is required, although an empty upper limit is accepted.
        QTest::newRow("lower cleared") << ""
                                       << "20"
                                       << "下限“”不是有效的数字。";
        QTest::newRow("lower letters") << "abc"
                                       << "20"
                                       << "下限“abc”不是有效的数字。";
        QTest::newRow("lower infinity") << "inf"
                                        << "20"
                                        << "下限“inf”不是有效的数字。";
        // The lower limit is checked first, so its message is the only one even with an empty
        // upper.
        QTest::newRow("lower not a number") << "nan"
                                            << ""
                                            << "下限“nan”不是有效的数字。";
        // 3e9 is a valid number but larger than the largest int, 2147483647.
        QTest::newRow("lower beyond int") << "3e9"
                                          << ""
                                          << "下限“3e9”超出范围，最大为 2147483647。";
        QTest::newRow("lower negative") << "-5"
                                        << ""
                                        << "下限不能为负数：“-5”。";
        QTest::newRow("upper letters") << "5"
                                       << "x"
                                       << "上限“x”不是有效的数字。";
        // 1e400 does not fit a double at all, so it is reported as not a number rather than out of
        // range.
        QTest::newRow("upper overflow") << "5"
                                        << "1e400"
                                        << "上限“1e400”不是有效的数字。";
        // The sign is checked before the range, so this value beyond the int range is reported as
        // negative.
        QTest::newRow("upper negative") << "5"
                                        << "-2147483649"
                                        << "上限不能为负数：“-2147483649”。";
        QTest::newRow("lower above upper") << "50"
                                           << "29"
                                           << "下限 50 大于上限 29，请修改。";
        // The limits are compared after rounding: 30.7 becomes 31 and 30.2 becomes 30, so 31 is
        // above 30.
        QTest::newRow("above once rounded") << "30.7"
                                            << "30.2"
                                            << "下限 31 大于上限 30，请修改。";
    }

    void badLimitsAreRefused()
    {
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, message);
        TPage* p = openWithLimits();
        const int row = 1;
        const QStringList before = TReportFixture::rowTexts(p, row);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString storedBefore = stored(shop, prod);
        const int logged = logRows();
        edit(p, row, lower, upper);
        QCOMPARE(f.errors, QStringList{message});
        // The repeated dialog must show the texts as typed, not trimmed or rounded.
        QCOMPARE(shownAgain, (QStringList{lower, upper}));
        QVERIFY(f.questions.isEmpty());
        // Nothing is sent, not even START TRANSACTION.
        QVERIFY(f.statements.isEmpty());
        QCOMPARE(stored(shop, prod), storedBefore);
        QCOMPARE(logRows(), logged);
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
    }

    // A log row the server refuses takes the change back with it.
    void failedLogKeepsTheLimits()
    {
        TPage* p = openWithLimits();
        const int row = rowWithUpper(p, true);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        edits.keepLimits(shop, prod);
        const QString storedBefore = stored(shop, prod);
        const QStringList before = TReportFixture::rowTexts(p, row);
        const int logged = logRows();
        // SQLSTATE 45000 makes every insert into the log table fail with the given text, after the
        // update has already run inside the transaction.
        ExecSQL(
            QStringLiteral("create trigger tst_lowup_refused before insert on prodshop_LowUpRecord for each row "
                           "signal sqlstate '45000' set message_text = 'log refused'"));
        edit(p, row, QStringLiteral("77"), QStringLiteral("88"));
        const QStringList sent = f.statements;
        QCOMPARE(f.errors.size(), 1);
        // The one error starts with the access error prefix and carries the server's message.
        QVERIFY2(f.errors[0].startsWith(kAccessErrorPrefix) && f.errors[0].contains(QStringLiteral("log refused")),
                 qPrintable(f.errors[0]));
        QCOMPARE(stored(shop, prod), storedBefore);
        QCOMPARE(logRows(), logged);
        // Four statements: the transaction start, the update, the failed insert and ROLLBACK, with
        // no COMMIT.
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0], QStringLiteral("START TRANSACTION"));
        QVERIFY(sent[1].startsWith(QStringLiteral("update prodshop set FStockLowerNum=77,")));
        QVERIFY(sent[2].startsWith(QStringLiteral("insert into prodshop_LowUpRecord")));
        QCOMPARE(sent[3], QStringLiteral("ROLLBACK"));
        QCOMPARE(TReportFixture::rowTexts(p, row), before);

        // Once the log takes rows again the same change goes through.
        ExecSQL(QStringLiteral("drop trigger tst_lowup_refused"));
        // The earlier error is cleared so the retry's check sees only its own errors.
        f.errors.clear();
        edit(p, row, QStringLiteral("77"), QStringLiteral("88"));
        QVERIFY(f.errors.isEmpty());
        // The same values now go through, with user 1 and a fresh time.
        QCOMPARE(stored(shop, prod), QStringLiteral("77|88|1|1"));
        QCOMPARE(logRows(), logged + 1);
    }

    void tamperedKeysSendNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The shop number is the text before the dot. "1 or 1=1" is not an integer, and with no
        // dot at all the number is empty.
        QTest::newRow("shop with a condition") << "FStockID"
                                               << "1 or 1=1.解放路店"
                                               << "门店编号“1 or 1=1”不是整数，未保存修改。";
        QTest::newRow("shop without number") << "FStockID"
                                             << "解放路店"
                                             << "门店编号“”不是整数，未保存修改。";
        QTest::newRow("product with a condition") << "FProdID"
                                                  << "2 or 1=1"
                                                  << "商品编号“2 or 1=1”不是整数，未保存修改。";
        // Eleven digits do not fit an int, so this is refused the same way as text.
        QTest::newRow("product beyond int") << "FProdID"
                                            << "99999999999"
                                            << "商品编号“99999999999”不是整数，未保存修改。";
    }

    void tamperedKeysSendNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TPage* p = openWithLimits();
        const int row = 1;
        // Only the grid text changes, and the database row stays as it was. The edit must take its
        // keys from this text and refuse it before building any statement.
        p->StringGrid1->SetCells(TReportFixture::column(p, field.toLatin1().constData()), row, text);
        const QStringList before = TReportFixture::rowTexts(p, row);
        const int logged = logRows();
        edit(p, row, QStringLiteral("3"), QStringLiteral("9"));
        QCOMPARE(f.errors, QStringList{message});
        // Refused before anything is sent, so no transaction is started either.
        QVERIFY(f.statements.isEmpty());
        QCOMPARE(logRows(), logged);
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
    }
};

// QTEST_MAIN builds the application object and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReportStockLimits)
#include "tst_report_stocklimits.moc"
