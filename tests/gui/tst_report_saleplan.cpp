// The daily sales plan page (module 179) against the demo database, offscreen: the procedure
// call as it reaches the server, the question before listing every shop, and the edit of
// today's plan of a row.
#include "DbFaults.h"
#include "PageEditFixture.h"
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoods.h"
#include "UInputQuery.h"
#include "UQueryCondition.h"

#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

namespace {
// The module number the fixture opens the page with, also the module whose GrdMain column
// definitions checkColumnsDefined compares the grid against.
constexpr int kModule = 179;
using TPage = TSalePlan_EveryGoods;
}  // namespace

// Each slot opens the page through the fixture f, drives it through f's hooks (onInput for input
// dialogs, answer for questions, confirmInput), then compares what f recorded (statements,
// questions, errors, toast) with what the database holds. init resets f before every test function
// and data row. edits.cleanup runs after each one; tests call edits.keepPlan before they write a
// plan.
class TestReportSalePlan : public QObject {
    Q_OBJECT
    TReportFixture f;
    // Told through keepPlan which (day, shop, product) plan a test is about to write; its cleanup
    // runs after every test function.
    TPageEditFixture edits;
    // The database server's day as an ISO date, read once. Plan keys are built as this day plus "
    // 00:00", the form Date_LastQuery holds, never from the device clock.
    QString m_today;

    // A page showing the plans of a day (server day + offset) for shop 1001.
    TPage* openWithPlans(int offset = 0)
    {
        TPage* p = f.open<TPage>(kModule);
        // ServerDay(offset) gives an ISO date string, so an offset of -1 puts the picker on the
        // server's yesterday.
        p->dtpMXStartDate->setDate(QDate::fromString(ServerDay(offset), Qt::ISODate));
        // Narrows the query to shop 1001. Row numbers and footer totals then cover that shop only,
        // which editTodaysPlan relies on when it sums FStockID=1001.
        p->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1001")));
        // Runs the page's query; the day it used is read back later from Date_LastQuery.
        f.query(p);
        return p;
    }

    // Reads one plan as plan|modifier|recent. modifier is 'null' when FModiMan is null. recent is
    // 1 only if FModiTime lies within the last minute, and 0 when it is older or null. A fresh
    // edit by user 1 to 12 reads 12.0|1|1.
    static QString stored(const QString& day, const QString& shop, const QString& prod)
    {
        return QueryString(QStringLiteral("select concat_ws('|', FPlanNum, ifnull(FModiMan, 'null'), "
                                          "ifnull(FModiTime >= now() - interval 1 minute, 0)) from SalePlan_EveryGoods "
                                          "where FDate='%1' and FStockID=%2 and FProdID=%3")
                               .arg(day, shop, prod));
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        // Read once. An empty string means the server's day could not be fetched, so every later
        // key would be wrong and the run stops here.
        m_today = ServerDay();
        QVERIFY(!m_today.isEmpty());
    }
    void cleanupTestCase() { f.tearDown(); }
    // Qt Test calls init before every test function and every data row, so each starts from a
    // reset fixture.
    void init() { f.reset(); }
    void cleanup() { edits.cleanup(); }

    void opensWithThePlanDay()
    {
        TPage* p = f.open<TPage>(kModule);
        QVERIFY(p);
        // The condition editor opens once when the page opens, before any query.
        QCOMPARE(f.editorOpened, 1);
        // The start date is labelled as the plan day and the end date is hidden, since a plan
        // covers a single day.
        QCOMPARE(p->lblMXStartDate->text(), QStringLiteral("计划日期"));
        QVERIFY(p->lblMXEndDate->isHidden());
        QVERIFY(p->dtpMXEndDate->isHidden());
        QVERIFY(!p->dtpMXStartDate->isHidden());
        QCOMPARE(p->StringGrid1->HeaderRowHeight(), 40);
        // No plan day is known until a query runs.
        QVERIFY(p->Date_LastQuery.isEmpty());
        // Nothing to change before a query.
        p->btnModify->click();
        // With no queried day, the modify button opens no input dialog.
        QCOMPARE(f.inputOpened, 0);
    }

    // The call as it reaches the server, for each user and condition, and the rows it brings.
    void procedureCall_data()
    {
        // Columns: sign in as the shop user, a product-name condition, the where text the call
        // must carry, and a direct count of the same rows.
        QTest::addColumn<bool>("shopUser");
        QTest::addColumn<QString>("name");      // a condition on the product name; empty: none
        QTest::addColumn<QString>("where");     // the conditions the procedure must receive
        QTest::addColumn<QString>("countSql");  // the same rows counted directly; %1 the day
        QTest::newRow("head office, no conditions")
            << false << QString() << QString() << "select count(*) from SalePlan_EveryGoods where FDate='%1'";
        QTest::newRow("shop user") << true << QString() << " and a.FStockID=1001"
                                   << "select count(*) from SalePlan_EveryGoods where FDate='%1' and FStockID=1001";
        // The expected text keeps the page's spacing, two blanks before the quoted pattern and
        // blanks around the parentheses, because PlanCall is compared character for character.
        QTest::newRow("product name")
            << false << "面"
            << " and ( c.FName like  '%面%' ) "
            << "select count(*) from SalePlan_EveryGoods a join product c on c.FID=a.FProdID where a.FDate='%1' and "
               "c.FName like '%面%'";
        // The name condition comes first and the shop user's own shop clause is appended after it.
        QTest::newRow("shop user and product name")
            << true << "面"
            << " and ( c.FName like  '%面%' )  and a.FStockID=1001"
            << "select count(*) from SalePlan_EveryGoods a join product c on c.FID=a.FProdID where a.FDate='%1' and "
               "c.FName like '%面%' and a.FStockID=1001";
        // Quotes and a backslash: escaped once in the condition, once more as the argument.
        QTest::newRow("quotes in a value")
            << false << "面'\"\\"
            << " and ( c.FName like  '%面\\'\\\"\\\\%' ) "
            << "select count(*) from SalePlan_EveryGoods a join product c on c.FID=a.FProdID where a.FDate='%1' and "
               "c.FName like '%面''\"\\\\\\\\%'";
    }

    void procedureCall()
    {
        QFETCH(bool, shopUser);
        QFETCH(QString, name);
        QFETCH(QString, where);
        QFETCH(QString, countSql);
        // As the shop user, the page itself appends a.FStockID=1001 to the call.
        if (shopUser)
            TReportFixture::signIn(kShopUser);
        TPage* p = f.open<TPage>(kModule);
        if (!name.isEmpty())
            p->FQueryFieldMsgList.append(TReportFixture::condition("商品名称", "c.FName", "like", name, "S"));
        // The page opens on the server's today, and the plan day carries a midnight time.
        const QString day = m_today + QStringLiteral(" 00:00");
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // Exactly one call is sent. Its text must equal PlanCall for this day and the row's where
        // text, including the leading " and ".
        QCOMPARE(f.sent(QStringLiteral("call")), QStringList{PlanCall(day, where)});
        QVERIFY(f.questions.isEmpty());
        QCOMPARE(p->Date_LastQuery, day);
        // If QueryInteger fails it returns -1, so a broken count query fails the comparison
        // instead of matching an empty grid.
        const int expected = QueryInteger(countSql.arg(day), -1);
        QCOMPARE(p->StringGrid1->DataRowCount(), expected);
        // Without a name condition the demo data must hold plans for today. Otherwise the per-row
        // checks below would pass over no rows.
        if (name.isEmpty())
            QVERIFY(expected > 0);
        // Grid rows are read through cell from 1 up to the row count.
        for (int r = 1; r <= expected; ++r) {
            const QString shop = TReportFixture::cell(p, "FStockID", r);
            // Each shop cell reads number.name, for example 1001 followed by a dot and the shop's
            // name.
            QVERIFY2(shop.contains(QLatin1Char('.')), qPrintable(shop));  // number.name
            if (shopUser)
                QCOMPARE(TextBeforeDot(shop), QStringLiteral("1001"));
        }
        TReportFixture::checkColumnsDefined(p, kModule, QStringLiteral("GrdMain"));
        // One screenshot, for the shop user without a name condition, with the first row selected.
        if (shopUser && name.isEmpty()) {
            TReportFixture::selectRow(p, 1);
            TReportFixture::shot(f.tabs, QStringLiteral("saleplan_179"));
        }
    }

    // A condition on each of the page's fields reaches the procedure, which takes them all.
    void everyConditionField()
    {
        TPage* p = f.open<TPage>(kModule);
        // conditionOnEveryField returns how many fields received a condition; the page has 10.
        QCOMPARE(TReportFixture::conditionOnEveryField(p), 10);
        // QueryWhereSQL with an empty argument gives the full where text. Each of the eight column
        // names below must appear in it.
        const QString where = p->QueryWhereSQL(QString());
        for (const char* e :
             {"a.FStockID", "a.FProdID", "c.FBarcode", "c.FName", "c.FState", "c.FTypeID", "c.FBigTypeID", "c.FManuID"})
            QVERIFY2(where.contains(QLatin1String(e)), e);
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The call carries that same where text unchanged.
        QCOMPARE(f.sent(QStringLiteral("call")), QStringList{PlanCall(m_today + QStringLiteral(" 00:00"), where)});
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
    }

    // With no condition the user is asked first when the chain has 31 shops or more.
    void manyShopsQuestion_data()
    {
        QTest::addColumn<int>("shops");
        QTest::addColumn<bool>("shopUser");
        QTest::addColumn<bool>("withCondition");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("queried");
        // Columns: chain shops, shop user, an added shop condition, the answer given (6 for yes, 7
        // for no, as the rows name them), whether the question is asked, and whether the call goes
        // out.
        QTest::newRow("30 shops") << 30 << false << false << 7 << false << true;
        // 31 shops is the first count that asks. Answering no continues with the query.
        QTest::newRow("31 shops, no") << 31 << false << false << 7 << true << true;
        // Answering yes drops the query so the user can set conditions first.
        QTest::newRow("31 shops, yes") << 31 << false << false << 6 << true << false;
        QTest::newRow("31 shops, a condition") << 31 << false << true << 6 << false << true;
        // A shop user sees only the own shop, so the chain size asks nothing.
        QTest::newRow("31 shops, shop user") << 31 << true << false << 6 << false << true;
    }

    void manyShopsQuestion()
    {
        QFETCH(int, shops);
        QFETCH(bool, shopUser);
        QFETCH(bool, withCondition);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, queried);
        if (shopUser)
            TReportFixture::signIn(kShopUser);
        // ShopCount is a global, set before the page opens and queries.
        ShopCount = shops;
        // f.answer is what the fixture gives back to the question box.
        f.answer = answer;
        TPage* p = f.open<TPage>(kModule);
        if (withCondition)
            p->FQueryFieldMsgList.append(TReportFixture::shopCondition(QStringLiteral("1002")));
        // Zeroed after opening, because opening already counts once. Later counts then show only
        // what the query triggers.
        f.editorOpened = 0;
        f.query(p);
        QCOMPARE(f.questions,
                 asked ? QStringList{QStringLiteral("本模块的数据较多，建议先设置查询条件。\r\n是否重新设置查询条件?")}
                       : QStringList());
        QCOMPARE(f.sent(QStringLiteral("call")).size(), queried ? 1 : 0);
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(p->StringGrid1->DataRowCount() > 0, queried);
        // Yes: the condition editor opens again once the click is over.
        QCOMPARE(f.editorOpened, 0);
        // The editor reopens through the deferred queue, not inside the click. Running the queue
        // opens it once, and only when the query was dropped.
        ProcessDeferredQueue();
        QCOMPARE(f.editorOpened, queried ? 0 : 1);
        // A dropped query leaves no plan day, so editing would stay unavailable.
        QCOMPARE(p->Date_LastQuery.isEmpty(), !queried);
    }

    // Today's plan of a row: the one-number dialog, the update as sent, then the row and the
    // footer as a fresh query of the same rows shows them (plan money, who, when, totals).
    void editTodaysPlan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("rounded");  // asked before anything is sent
        // Columns: what is typed, the plan as sent, stored and shown with one decimal, and whether
        // a rounding question comes before sending.
        QTest::newRow("whole number") << "12"
                                      << "12.0" << false;
        // Trimmed to 7.26, then rounded to 7.3. That differs from what was typed, so the user is
        // asked.
        QTest::newRow("blanks and two decimals") << " 7.26 "
                                                 << "7.3" << true;
        // 0.05 is saved as 0.1 after the question.
        QTest::newRow("rounded up") << "0.05"
                                    << "0.1" << true;
        QTest::newRow("zero") << "0"
                              << "0.0" << false;
        // -0.04 is not refused like -5 in badPlanIsRefused. It is saved as 0.0 after the rounding
        // question.
        QTest::newRow("a tiny minus") << "-0.04"
                                      << "0.0" << true;
        // Exponent notation is accepted. 1.5e2 is exactly 150, so no question is asked.
        QTest::newRow("exponent") << "1.5e2"
                                  << "150.0" << false;
    }

    void editTodaysPlan()
    {
        QFETCH(QString, typed);
        QFETCH(QString, plan);
        QFETCH(bool, rounded);
        // The device's clock is a day ahead: today is the database server's day.
        const QDateTime device(QDate::fromString(m_today, Qt::ISODate).addDays(1), QTime(10, 11, 12));
        // The page's clock now reads a day past the server's. The edit must still be allowed and
        // must write the server's day, which the update's FDate checks.
        Seams::SetNowHook([device] { return device; });
        TPage* p = openWithPlans();
        const int row = 2;
        // The key shop is the number before the dot of the shown cell.
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString day = m_today + QStringLiteral(" 00:00");
        // Registered before anything is written, so this plan is known to edits before the update.
        edits.keepPlan(day, shop, prod);
        const QString name = TReportFixture::cell(p, "FName", row);
        // The shown plan before the edit. The dialog must open with exactly this text, all of it
        // selected.
        const QString before = TReportFixture::cell(p, "FPlanNum", row);

        // Called for each input dialog the fixture sees. Its return is the dialog's result: 6
        // accepts and 7 cancels.
        f.onInput = [&](QDialog* d) {
            auto* dialog = qobject_cast<TFmInputQuery*>(d);
            // Any other kind of dialog is cancelled.
            if (!dialog)
                return 7;
            // QCOMPARE returns from the function it sits in, so the checks live in a void lambda.
            // The outer lambda then reads currentTestFailed and cancels rather than typing into a
            // wrong dialog.
            [&] {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("修改"));
                // It names the shop, product and day it changes, as the row shows them.
                QCOMPARE(dialog->TextSubject->text(),
                         QStringLiteral("门店：%1\n商品：%2 %3\n日期：%4")
                             .arg(TReportFixture::cell(p, "FStockID", row), prod, name, m_today));
                // Plain text shows shop and product names as stored, even if they contain markup
                // characters.
                QCOMPARE(dialog->TextSubject->textFormat(), Qt::PlainText);
                QCOMPARE(dialog->Textinfo1->text(), QStringLiteral("计划销量:"));
                QCOMPARE(dialog->Edit1->text(), before);
                QCOMPARE(dialog->Edit1->selectedText(), before);
            }();
            if (QTest::currentTestFailed())
                return 7;
            // The dialog screenshot is taken for one data row only.
            if (QByteArray(QTest::currentDataTag()) == "whole number")
                TReportFixture::shot(dialog, QStringLiteral("saleplan_179_dialog"));
            dialog->Edit1->setText(typed);
            return 6;
        };
        // Yes to the rounding question in the rows that ask it.
        f.answer = 6;
        TReportFixture::selectRow(p, row);
        // Cleared after the query, so only this click's statements are inspected.
        f.statements.clear();
        p->btnModify->click();
        QCOMPARE(f.inputOpened, 1);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The question shows the plan as it will be saved, for example 7.3 for " 7.26 ".
        QCOMPARE(f.questions,
                 rounded ? QStringList{QStringLiteral("计划销量将保存为 %1。\r\n是否保存?").arg(plan)} : QStringList());
        // One update: the plan with one decimal, modifier 1, the server's now(), and the keys with
        // the server's day rather than the device's.
        QCOMPARE(
            f.sent(QStringLiteral("update")),
            QStringList{QStringLiteral("update SalePlan_EveryGoods set FPlanNum=%1,FModiMan=1,FModiTime=now() where "
                                       "FDate='%2' and FStockID=%3 and FProdID=%4;")
                            .arg(plan, day, shop, prod)});
        // The row read again through the page's own call, narrowed to its keys.
        QCOMPARE(f.sent(QStringLiteral("call")),
                 QStringList{PlanCall(day, QStringLiteral(" and a.FStockID=%1 and a.FProdID=%2").arg(shop, prod))});
        // plan|1|1: the saved plan, modifier 1, and a modification time within the last minute by
        // the server's clock.
        QCOMPARE(stored(day, shop, prod), plan + QStringLiteral("|1|1"));
        QCOMPARE(TReportFixture::cell(p, "FPlanNum", row), plan);
        QCOMPARE(TReportFixture::cell(p, "FModiMan", row), QStringLiteral("1.周明远"));
        // The database computes plan money as plan times the product's FOutPrice, rounded to two
        // places.
        const QString money =
            QueryString(QStringLiteral("select round(a.FPlanNum * c.FOutPrice, 2) from SalePlan_EveryGoods a "
                                       "join Product c on c.FID = a.FProdID where a.FDate='%1' and "
                                       "a.FStockID=%2 and a.FProdID=%3")
                            .arg(day, shop, prod));
        QCOMPARE(TReportFixture::cell(p, "FPlanMoney", row), money);
        // The plan column's footer equals the sum for shop 1001 on that day, the same rows the
        // page queried.
        QCOMPARE(TReportFixture::footer(p, TReportFixture::column(p, "FPlanNum")),
                 QueryString(
                     QStringLiteral("select sum(FPlanNum) from SalePlan_EveryGoods where FDate='%1' and FStockID=1001")
                         .arg(day)));
        // Every cell of the row and of the footer as a fresh query shows them.
        f.checkRowAndFooterAsRequeried(p, row);
        // The refresh keeps the queried day.
        QCOMPARE(p->Date_LastQuery, day);
    }

    // With a find open, the edit goes to the row picked and the kept rows' footer follows.
    void editWhileFinding()
    {
        TPage* p = openWithPlans();
        const int storedRow = 3;
        // The test reads storedRow + 1 through cell, and passes storedRow to ShownRow to find
        // where that row sits among the rows the find keeps.
        const QString prod = TReportFixture::cell(p, "FProdID", storedRow + 1);
        const QString day = m_today + QStringLiteral(" 00:00");
        // Shop 1001, the only shop openWithPlans queried.
        edits.keepPlan(day, QStringLiteral("1001"), prod);
        p->btnFind->click();
        // Finding on the product's name keeps the rows that match it.
        p->EditFind->setText(TReportFixture::cell(p, "FName", storedRow + 1));
        p->EditFind->returnPressed();
        const int row = p->StringGrid1->ShownRow(storedRow);
        // Below 1 would mean the find hid the row to be edited.
        QVERIFY(row >= 1);
        const int kept = p->StringGrid1->DataRowCount();
        f.onInput = [&](QDialog* d) {
            dialogEdit(d, "Edit1")->setText(QStringLiteral("21"));
            // Typed into the find bar meanwhile: the rows stay until the dialog is gone.
            p->EditFind->setText(QStringLiteral("zzz-none"));
            p->EditFind->returnPressed();
            // Lets timer-driven work, such as a pending find update, run while the dialog is still
            // open.
            QTest::qWait(300);
            return 6;
        };
        TReportFixture::selectRow(p, row);
        p->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        // The first part of stored is the plan: 21 is saved as 21.0.
        QCOMPARE(stored(day, QStringLiteral("1001"), prod).section(QLatin1Char('|'), 0, 0), QStringLiteral("21.0"));
        // Applied once the dialog has gone: nothing is kept now.
        QCOMPARE(p->StringGrid1->DataRowCount(), 0);
        // Taken before the dialog, so the find did keep rows at that point.
        QVERIFY(kept > 0);
        p->CloseFind();
        // After the find closes, all rows show again and the edited row carries the new plan.
        QCOMPARE(TReportFixture::cell(p, "FPlanNum", storedRow + 1), QStringLiteral("21.0"));
    }

    // A plan deleted since the query is not written, and the grid says so instead of changing.
    void deletedRowIsNotSaved()
    {
        TPage* p = openWithPlans();
        const int row = 1;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString day = m_today + QStringLiteral(" 00:00");
        // The full row, with its times wrapped by quote(), joined by commas so it can be split at
        // the end into the eight insert values.
        const QString saved =
            QueryString(QStringLiteral("select concat_ws(',', FDate, FStockID, FProdID, FPlanNum, FCreateMan, "
                                       "quote(FCreateTime), ifnull(FModiMan, 'null'), quote(FModiTime)) "
                                       "from SalePlan_EveryGoods where FDate='%1' and FStockID=%2 and FProdID=%3")
                            .arg(day, shop, prod));
        const QStringList before = TReportFixture::rowTexts(p, row);
        // A second session, so the row can be deleted outside the page while its dialog is open.
        TDbSession other;
        QVERIFY2(other.Open(), qPrintable(other.Error));
        bool deleted = false;
        f.onInput = [&](QDialog* d) {
            // Runs after the click has read the row and before the page writes, leaving the update
            // nothing to match.
            deleted = other.Exec(
                QStringLiteral("delete from SalePlan_EveryGoods where FDate='%1' and FStockID=%2 and FProdID=%3")
                    .arg(day, shop, prod));
            dialogEdit(d, "Edit1")->setText(QStringLiteral("8"));
            return 6;
        };
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QVERIFY2(deleted, qPrintable(other.Error));
        // The only error says the record no longer exists, and no refresh call follows it.
        QCOMPARE(f.errors, QStringList{QStringLiteral("该记录已不存在，请重新查询。")});
        QVERIFY(f.sent(QStringLiteral("call")).isEmpty());
        // The row is still absent: the edit did not insert it again.
        QCOMPARE(
            QueryInteger(QStringLiteral("select count(*) from SalePlan_EveryGoods where FDate='%1' and FStockID=%2 and "
                                        "FProdID=%3")
                             .arg(day, shop, prod),
                         -1),
            0);
        // The grid row keeps its old texts instead of showing 8.
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
        const QStringList v = saved.split(QLatin1Char(','));
        // Put back through the second session. quote() already supplied the quotes around the
        // times, so %6 and %8 are not wrapped again.
        QVERIFY(other.Exec(
            QStringLiteral("insert into SalePlan_EveryGoods (FDate, FStockID, FProdID, FPlanNum, FCreateMan, "
                           "FCreateTime, FModiMan, FModiTime) values ('%1', %2, %3, %4, %5, %6, %7, %8)")
                .arg(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])));
    }

    // Anything but a finite, not negative number the plan column holds is refused, in Chinese,
    // before anything is sent; the dialog stays open with what was typed.
    void badPlanIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("计划销量“%1”不是有效的数字。");
        // Empty and blank input both show an empty value in the message, so the text is trimmed
        // before it is quoted.
        QTest::newRow("empty") << "" << invalid.arg(QString());
        QTest::newRow("blanks") << "   " << invalid.arg(QString());
        QTest::newRow("letters") << "abc" << invalid.arg(QStringLiteral("abc"));
        // Only a dot is accepted as the decimal sign.
        QTest::newRow("comma") << "12,5" << invalid.arg(QStringLiteral("12,5"));
        QTest::newRow("infinity") << "inf" << invalid.arg(QStringLiteral("inf"));
        QTest::newRow("not a number") << "nan" << invalid.arg(QStringLiteral("nan"));
        // 1e400 overflows a double and is refused as not a number. 1e12 parses, but exceeds the
        // column's largest value, 99999999999.9.
        QTest::newRow("overflow") << "1e400" << invalid.arg(QStringLiteral("1e400"));
        QTest::newRow("beyond the column") << "1e12"
                                           << "计划销量“1e12”超出范围，最大为 99999999999.9。";
        // A negative plan gets its own message, quoting what was typed.
        QTest::newRow("negative") << "-5"
                                  << "计划销量不能为负数：“-5”。";
    }

    void badPlanIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TPage* p = openWithPlans();
        const int row = 1;
        const QStringList before = TReportFixture::rowTexts(p, row);
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString day = m_today + QStringLiteral(" 00:00");
        // Taken before the click and compared afterwards, showing nothing was written.
        const QString storedBefore = stored(day, shop, prod);
        QString shownAgain;
        // The first dialog gets the bad text and is accepted. The second, shown after the error,
        // records its text and is cancelled with 7, ending the loop.
        f.onInput = [&](QDialog* d) {
            if (f.inputOpened == 1) {
                dialogEdit(d, "Edit1")->setText(typed);
                return 6;
            }
            shownAgain = dialogEdit(d, "Edit1")->text();
            return 7;
        };
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QCOMPARE(f.errors, QStringList{message});
        // Two dialogs: the first, and the one shown again after the error.
        QCOMPARE(f.inputOpened, 2);
        QCOMPARE(shownAgain, typed);
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QCOMPARE(stored(day, shop, prod), storedBefore);
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
    }

    // A rounded plan the user does not agree to is not sent; the dialog comes back with it.
    void roundedPlanDeclined()
    {
        TPage* p = openWithPlans();
        TReportFixture::selectRow(p, 1);
        QStringList shown;
        f.onInput = [&](QDialog* d) {
            shown << dialogEdit(d, "Edit1")->text();
            if (f.inputOpened == 1)
                dialogEdit(d, "Edit1")->setText(QStringLiteral("3.14"));
            // Accepts the first dialog with 3.14 and cancels the second.
            return f.inputOpened == 1 ? 6 : 7;
        };
        // No to the rounding question.
        f.answer = 7;
        f.statements.clear();
        p->btnModify->click();
        // 3.14 is rounded to one decimal, 3.1.
        QCOMPARE(f.questions, QStringList{QStringLiteral("计划销量将保存为 3.1。\r\n是否保存?")});
        // The dialog comes back with 3.14 as typed, not the rounded 3.1.
        QCOMPARE(shown.value(1), QStringLiteral("3.14"));
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QVERIFY(f.errors.isEmpty());
    }

    // A plan far above what the product sold in the 7 days before asks first: declined, the
    // dialog stays open with what was typed and nothing is sent; confirmed, it is saved.
    void farAbovePlanAsks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        // 99999999999.9 is the column's largest value. It is accepted as a number but lies far
        // above the daily sales.
        QTest::newRow("the largest plan, declined") << "99999999999.9" << 7 << true;
        QTest::newRow("the largest plan, confirmed") << "99999999999.9" << 6 << true;
        // 12 asks nothing for the first shown row of shop 1001.
        QTest::newRow("usual") << "12" << 7 << false;
    }
    void farAbovePlanAsks()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        TPage* p = openWithPlans();
        const int row = 1;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        const QString day = m_today + QStringLiteral(" 00:00");
        edits.keepPlan(day, shop, prod);
        // Daily average sales: the sum of FNum with FOutTypeID 6 over the seven days before the
        // server's today, divided by 7. It is 0 when there is no such row.
        const double daily =
            QueryString(QStringLiteral("select ifnull(sum(FNum),0)/7 from stockprodkindout where FOutTypeID=6 and "
                                       "FStockID=%1 and FProdID=%2 and FDate >= '%3' - interval 7 day and FDate < '%3'")
                            .arg(shop, prod, m_today))
                .toDouble();
        // Makes sure the largest plan is above daily times UnusualPlanFactor, so the question is
        // due.
        QVERIFY(daily * TPage::UnusualPlanFactor < 99999999999.9);
        QStringList shown;
        f.onInput = [&](QDialog* d) {
            shown << dialogEdit(d, "Edit1")->text();
            if (f.inputOpened == 1)
                dialogEdit(d, "Edit1")->setText(typed);
            return f.inputOpened == 1 ? 6 : 7;
        };
        f.answer = answer;
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join('\n')));
        // The question shows the typed text and the daily average with one decimal. For example,
        // 16 units over seven days shows as 2.3.
        const QString question = QStringLiteral("计划销量 %1 超过该商品近 7 天日均销量（%2）的 100 倍。\r\n是否保存?")
                                     .arg(typed, QString::number(daily, 'f', 1));
        QCOMPARE(f.questions, asked ? QStringList{question} : QStringList());
        // Saved when nothing is asked, or when the question gets yes.
        const bool saved = !asked || answer == 6;
        QCOMPARE(f.sent(QStringLiteral("update")).size(), saved ? 1 : 0);
        // A declined question brings the dialog back once more with the typed text, which onInput
        // then cancels.
        QCOMPARE(shown.size(), saved ? 1 : 2);
        if (!saved)
            QCOMPARE(shown.value(1), typed);
        else
            QCOMPARE(stored(day, shop, prod).section(QLatin1Char('|'), 0, 0),
                     QString::number(typed.toDouble(), 'f', 1));
    }

    // Yesterday's and tomorrow's plans are shown but not changed; the dialog never opens.
    void otherDaysAreRefused_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("yesterday") << -1;
        QTest::newRow("tomorrow") << 1;
    }

    void otherDaysAreRefused()
    {
        QFETCH(int, offset);
        // The picker is on the server's yesterday or tomorrow for the query.
        TPage* p = openWithPlans(offset);
        QVERIFY(p->StringGrid1->DataRowCount() > 0);
        QCOMPARE(p->Date_LastQuery, ServerDay(offset) + QStringLiteral(" 00:00"));
        TReportFixture::selectRow(p, 1);
        f.statements.clear();
        p->btnModify->click();
        // The refusal is a shown toast, not an error, and no dialog opens.
        QCOMPARE(f.toast->Text(), QStringLiteral("只允许修改当天的计划！"));
        QVERIFY(!f.toast->isHidden());
        QCOMPARE(f.inputOpened, 0);
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QVERIFY(f.errors.isEmpty());
    }

    // The picker moved after the query jumps back to the day of the rows, and the edit goes there.
    void pickerReturnsToTheQueriedDay()
    {
        TPage* p = openWithPlans();
        const QDate today = QDate::fromString(m_today, Qt::ISODate);
        // Moved three days back after the query. The edit still belongs to the queried day.
        p->dtpMXStartDate->setDate(today.addDays(-3));
        const int row = 1;
        const QString shop = TextBeforeDot(TReportFixture::cell(p, "FStockID", row));
        const QString prod = TReportFixture::cell(p, "FProdID", row);
        edits.keepPlan(m_today + QStringLiteral(" 00:00"), shop, prod);
        // confirmInput is given the text 9 for the dialog.
        f.confirmInput({QStringLiteral("9")});
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QCOMPARE(p->dtpMXStartDate->date(), today);
        const QStringList updates = f.sent(QStringLiteral("update"));
        QCOMPARE(updates.size(), 1);
        // The single update carries the queried day, not the day the picker was moved to.
        QVERIFY(updates[0].contains(QStringLiteral("FDate='%1 00:00'").arg(m_today)));

        // Moved to yesterday after a query of yesterday, the picker shows it again as well.
        TPage* q = openWithPlans(-1);
        // Opening the module again returns the same page, now queried for yesterday.
        QCOMPARE(q, p);  // the same tab
        // The picker is moved to today, away from the queried yesterday.
        p->dtpMXStartDate->setDate(today);
        TReportFixture::selectRow(p, 1);
        p->btnModify->click();
        // The picker jumps back to yesterday, and the edit is refused as a day other than today.
        QCOMPARE(p->dtpMXStartDate->date(), today.addDays(-1));
        QCOMPARE(f.toast->Text(), QStringLiteral("只允许修改当天的计划！"));
    }

    // Keys taken from the grid enter the update only as integers.
    void tamperedKeysSendNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The text before the dot is taken as the shop number, so "1 or 1=1" is checked and
        // refused.
        QTest::newRow("shop with a condition") << "FStockID"
                                               << "1 or 1=1.人民路店"
                                               << "门店编号“1 or 1=1”不是整数，未保存修改。";
        // With no dot, the shop number read is empty, and the message shows it empty.
        QTest::newRow("shop without number") << "FStockID"
                                             << "人民路店"
                                             << "门店编号“”不是整数，未保存修改。";
        QTest::newRow("product with a statement")
            << "FProdID"
            << "5; delete from SalePlan_EveryGoods"
            << "商品编号“5; delete from SalePlan_EveryGoods”不是整数，未保存修改。";
        // A leading blank is not trimmed here, unlike the typed plan value.
        QTest::newRow("product with blanks") << "FProdID"
                                             << " 5"
                                             << "商品编号“ 5”不是整数，未保存修改。";
    }

    void tamperedKeysSendNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TPage* p = openWithPlans();
        const int row = 1;
        // The cell is overwritten after the query, so the key the page reads differs from any row
        // in the database.
        p->StringGrid1->SetCells(TReportFixture::column(p, field.toLatin1().constData()), row, text);
        const QStringList before = TReportFixture::rowTexts(p, row);
        // The dialog gets a valid plan, so only the key check can stop the update.
        f.confirmInput({QStringLiteral("8")});
        TReportFixture::selectRow(p, row);
        f.statements.clear();
        p->btnModify->click();
        QCOMPARE(f.errors, QStringList{message});
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QCOMPARE(TReportFixture::rowTexts(p, row), before);
    }

    // Cancelled, or with no row selected: nothing happens.
    void nothingToChange()
    {
        TPage* p = openWithPlans();
        const QStringList before = TReportFixture::rowTexts(p, 1);
        TReportFixture::selectRow(p, 1);
        f.statements.clear();
        p->btnModify->click();  // cancelled
        QCOMPARE(f.inputOpened, 1);
        // With the selection cleared there is no row, so the second click opens no dialog.
        p->StringGrid1->View()->selectionModel()->clear();  // no row
        p->btnModify->click();
        QCOMPARE(f.inputOpened, 1);
        QVERIFY(f.sent(QStringLiteral("update")).isEmpty());
        QCOMPARE(TReportFixture::rowTexts(p, 1), before);
        f.statements.clear();
        // The handler is called directly with -1 as its first argument, and it records no
        // statement.
        p->btnModify_Done(-1, QStringLiteral("5"));
        QVERIFY(f.statements.isEmpty());
    }
};

// Builds the application the page's widgets need and runs the private slots in their declared
// order.
QTEST_MAIN(TestReportSalePlan)
#include "tst_report_saleplan.moc"
