// The two stored procedures of the demo database: their columns, and that each WHERE
// fragment the client passes narrows the rows where it should.
#include "DBGateway.h"
#include "Exception.h"
#include "PubData.h"
#include "ShopProdOutTJ.h"
#include "StatementRunner.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// The arguments of the sales-out page's call (the page itself is driven in the GUI tests).
struct SalesOutArgs {
    // Bounds of the sales range. initTestCase sets them to the whole of yesterday, and every test
    // copies them through m_base.
    QString start, end;
    QString where;     // %4: product and shop conditions, the shop user's restriction
    QString sum;       // %5: conditions on the sums
    QString product;   // %6: product conditions and stock conditions
    QString shop;      // %8: shop conditions
    QString schedule;  // %9: schedule condition without "and"
};

// The order of the list is the procedure's parameter order. The empty QString() keeps the unused
// slot between product and shop, so shop and schedule land in their own slots. The fixed " and
// FOutTypeID=6 " sits in the slot before where.
QString salesOutCall(const SalesOutArgs& a)
{
    return TShopProdOutTJ::CallStatement({QStringLiteral("StockProdKindOut"), a.start, a.end,
                                          QStringLiteral(" and FOutTypeID=6 "), a.where, a.sum, a.product, QString(),
                                          a.shop, a.schedule});
}

// Reads the first value of a one-value query as a number. An empty result converts to 0, so
// callers that need data assert it is positive.
double sqlNumber(const QString& sql) { return QueryString(sql).toDouble(); }

}  // namespace

// Each slot calls a procedure on the test database and checks its rows against direct queries on
// the same tables.
class TestProcedures : public QObject {
    Q_OBJECT

    QString m_yesterday;
    QString m_today;
    // Only the date range is set, so salesOutCall(m_base) is the unfiltered baseline that each
    // test narrows by copying it and setting one fragment.
    SalesOutArgs m_base;

private slots:
    // InitPubData must run before UseTestDatabase, and a missing configuration fails the whole
    // class. Dates come from the server, so the range matches the server's data rather than the
    // local clock.
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        m_today = ServerDay();
        m_yesterday = ServerDay(-1);
        m_base.start = m_yesterday + QStringLiteral(" 00:00");
        // Ending at 23:59:59.999 keeps rows with fractional seconds late in the day inside the
        // "<=" bound.
        m_base.end = m_yesterday + QStringLiteral(" 23:59:59.999");
    }
    void cleanupTestCase() { ResetGateway(); }

    void salesOutColumnsAndTotals()
    {
        // The unfiltered call over yesterday's sales.
        const TStatementRows r = RunStatement(salesOutCall(m_base));
        // value() with a default turns an empty type list into ftUnknown, so the check below fails
        // instead of reading out of range.
        const TFieldType first = r.Types.value(0, TFieldType::ftUnknown);
        QVERIFY(r.Count() > 10);
        QVERIFY2(first == TFieldType::ftInteger || first == TFieldType::ftLargeint || first == TFieldType::ftSmallint,
                 "first column is not an integer");
        for (const char* c : {"FProdID", "FProdName", "FNum", "FOutMoney", "FInMoney", "FMargin", "FMarginRate",
                              "FScheduleNumber", "FShopNum", "FWareNum"})
            QVERIFY2(r.Columns.contains(QLatin1String(c)), c);
        // Only sales (out type 6) of the range are summed.
        const double direct = sqlNumber(
            QStringLiteral(
                "select sum(FOutMoney) from StockProdKindOut where FOutTypeID=6 and FDate>='%1' and FDate<='%2'")
                .arg(m_base.start, m_base.end));
        // A positive total keeps the comparison from passing on 0 == 0 when the seed has no sales
        // yesterday.
        QVERIFY(direct > 0);
        // Compares in hundredths so float noise between the two sums does not matter:
        // 30.299999999999997 and 30.3 both give 3030.
        QCOMPARE(qRound64(r.Sum(QStringLiteral("FOutMoney")) * 100), qRound64(direct * 100));
        // FMargin is sales less cost, row by row.
        for (int i = 0; i < r.Count(); ++i)
            QCOMPARE(qRound64(r.Value(i, QStringLiteral("FMargin")).toDouble() * 100),
                     qRound64((r.Value(i, QStringLiteral("FOutMoney")).toDouble() -
                               r.Value(i, QStringLiteral("FInMoney")).toDouble()) *
                              100));
    }

    // Each fragment narrows the rows as its placeholder promises.
    void salesOutFragments_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("fragment");
        // a statement counting the listed products (%1) that break the rule; empty: none
        QTest::addColumn<QString>("check");
        // No check statement here. The FStockID branch in salesOutFragments checks this row by its
        // totals instead.
        QTest::newRow("shop user restricts the sales") << "where"
                                                       << " and t1.FStockID=1001"
                                                       << "";
        QTest::newRow("product condition on the sales")
            << "where"
            << " and ( t3.FTypeID =  101 ) "
            << "select count(*) from Product where FID in (%1) and FTypeID<>101";
        QTest::newRow("product condition on the summary")
            << "product"
            << " and ( t3.FBigTypeID =  2  or t1.FProdID =  1 ) "
            << "select count(*) from Product where FID in (%1) and FBigTypeID<>2 and FID<>1";
        // The fragment escapes the quote with a backslash, as the client sends it. The check
        // statement doubles it instead, so both ask for names containing a single quote.
        QTest::newRow("text condition with quotes and Chinese")
            << "where"
            << " and ( t3.FName like  '%牛奶%'  or t3.FName like  '%\\'%' ) "
            << "select count(*) from Product where FID in (%1) and FName not like '%牛奶%' and FName not like '%''%'";
    }

    // Any slot name other than "where" puts the fragment into the product slot. The baseline is
    // run again for each data row.
    void salesOutFragments()
    {
        QFETCH(QString, slot);
        QFETCH(QString, fragment);
        QFETCH(QString, check);
        SalesOutArgs a = m_base;
        (slot == QLatin1String("where") ? a.where : a.product) = fragment;
        const TStatementRows all = RunStatement(salesOutCall(m_base));
        const TStatementRows r = RunStatement(salesOutCall(a));
        // The fragment must keep some rows but drop at least one, so the seed needs rows on both
        // sides of each condition. A non-empty result also keeps the "in (%1)" list below from
        // being empty.
        QVERIFY(r.Count() > 0);
        QVERIFY(r.Count() < all.Count());
        // The check counts listed products that break the condition. The -1 default makes a
        // failing check query fail the comparison instead of passing as zero.
        if (!check.isEmpty())
            QCOMPARE(QueryInteger(check.arg(r.Values(QStringLiteral("FProdID")).join(QLatin1Char(','))), -1), 0);
        if (fragment.contains(QLatin1String("FStockID=1001"))) {
            const double direct = sqlNumber(
                QStringLiteral(
                    "select sum(FOutMoney) from StockProdKindOut where FOutTypeID=6 and FStockID=1001 and FDate>='%1' and FDate<='%2'")
                    .arg(a.start, a.end));
            // Restricted to shop 1001, the summed sales must equal that shop's sales in the range,
            // to the cent.
            QCOMPARE(qRound64(r.Sum(QStringLiteral("FOutMoney")) * 100), qRound64(direct * 100));
            // With only one shop's sales left, each product was sold by exactly one shop.
            for (const QString& n : r.Values(QStringLiteral("FSaleShopCount")))
                QCOMPARE(n, QStringLiteral("1"));
        }
    }

    void salesOutSumAndStockConditions()
    {
        SalesOutArgs a = m_base;
        // A sum condition names a result column without a table alias, so it filters after the
        // sums are built.
        a.sum = QStringLiteral(" and ( FMargin >  20 ) ");
        const TStatementRows bySum = RunStatement(salesOutCall(a));
        QVERIFY(bySum.Count() > 0);
        // The condition must drop rows, and every remaining row must really have FMargin above 20.
        QVERIFY(bySum.Count() < RunStatement(salesOutCall(m_base)).Count());
        for (const QString& m : bySum.Values(QStringLiteral("FMargin")))
            QVERIFY2(m.toDouble() > 20, qPrintable(m));

        a = m_base;
        a.product = QStringLiteral(" and ( t4.FNum >  1000 ) ");
        const TStatementRows byWarehouse = RunStatement(salesOutCall(a));
        QVERIFY(byWarehouse.Count() > 0);
        for (int i = 0; i < byWarehouse.Count(); ++i) {
            QVERIFY(byWarehouse.Value(i, QStringLiteral("FWareNum")).toDouble() > 1000);
            // FWareNum must equal the stock row of store 1 for that product, which ties t4 to
            // store 1 in this check.
            QCOMPARE(byWarehouse.Value(i, QStringLiteral("FWareNum")).toDouble(),
                     sqlNumber(QStringLiteral("select FNum from Stock where FStockID=1 and FProdID=%1")
                                   .arg(byWarehouse.Value(i, QStringLiteral("FProdID")))));
        }

        // Shop conditions decide which shops' stock makes up FShopNum.
        a = m_base;
        a.shop = QStringLiteral(" and ( t1.FStockID =  1001 ) ");
        const TStatementRows one = RunStatement(salesOutCall(a));
        // A shop condition changes no row count, only how FShopNum is summed.
        QCOMPARE(one.Count(), RunStatement(salesOutCall(m_base)).Count());
        // ifnull(..., 0) makes products without stock in shop 1001 expect 0 rather than an empty
        // result.
        for (int i = 0; i < one.Count(); ++i)
            QCOMPARE(
                one.Value(i, QStringLiteral("FShopNum")).toDouble(),
                sqlNumber(QStringLiteral("select ifnull(sum(FNum), 0) from Stock where FStockID=1001 and FProdID=%1")
                              .arg(one.Value(i, QStringLiteral("FProdID")))));
    }

    void salesOutScheduleNumber()
    {
        // a schedule with products sold yesterday
        const QString number = QueryString(
            QStringLiteral(
                "select m.FScheduleNumber from adjustpricem m join adjustpriced d on d.FID=m.FID "
                "join StockProdKindOut o on o.FProdID=d.FProdID and o.FOutTypeID=6 and o.FDate>='%1' and o.FDate<='%2' "
                "where m.FScheduleNumber>0 and m.FCreatetime>now()-interval 1 year group by m.FScheduleNumber "
                "order by count(*) desc limit 1")
                .arg(m_base.start, m_base.end));
        // The query picks the schedule of the past year with the most joined rows among
        // yesterday's sales. An empty result means the seed has no such schedule.
        QVERIFY(!number.isEmpty());
        SalesOutArgs a = m_base;
        // The schedule fragment has no leading "and", and the number goes in unquoted.
        a.schedule = QStringLiteral("( FScheduleNumber =  %1 )").arg(number);
        const TStatementRows r = RunStatement(salesOutCall(a));
        QVERIFY(r.Count() > 0);
        for (int i = 0; i < r.Count(); ++i) {
            // Each row must carry the chosen schedule and be a product listed in one of its detail
            // rows.
            QCOMPARE(r.Value(i, QStringLiteral("FScheduleNumber")), number);
            QVERIFY(
                QueryInteger(QStringLiteral("select count(*) from adjustpriced d join adjustpricem m on m.FID=d.FID "
                                            "where m.FScheduleNumber=%1 and d.FProdID=%2")
                                 .arg(number, r.Value(i, QStringLiteral("FProdID"))),
                             0) > 0);
        }
        const int expected = QueryInteger(
            QStringLiteral(
                "select count(distinct o.FProdID) from StockProdKindOut o join adjustpriced d on d.FProdID=o.FProdID "
                "join adjustpricem m on m.FID=d.FID where m.FScheduleNumber=%1 and o.FOutTypeID=6 and o.FDate>='%2' and o.FDate<='%3'")
                .arg(number, m_base.start, m_base.end),
            -1);
        // The row count must equal the distinct products sold yesterday that belong to the
        // schedule.
        QCOMPARE(r.Count(), expected);
    }

    void salesOutRejectsBadInput()
    {
        SalesOutArgs a = m_base;
        // Alias t9 does not exist in the statement. The server's error must come back through the
        // gateway with kAccessErrorPrefix.
        a.where = QStringLiteral(" and ( t9.FNope = 1 ) ");
        try {
            RunStatement(salesOutCall(a));
            QFAIL("a fragment on an unknown column ran");
        } catch (const Exception& e) {
            QVERIFY2(e.Message.startsWith(kAccessErrorPrefix), qPrintable(e.Message));
        }
        try {
            // Calls the procedure directly with a table name carrying a second statement. The
            // procedure must refuse it by name before running anything.
            RunStatement(QStringLiteral(
                "call ShopProdOutTJ(\"StockProdKindOut t1; drop table Product; --\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0)"));
            QFAIL("a table name with a statement in it was used");
        } catch (const Exception& e) {
            QVERIFY2(e.Message.contains(QStringLiteral("bad table name")), qPrintable(e.Message));
        }
        // Product still has rows, so the drop in the table name was never run.
        QVERIFY(QueryInteger(QStringLiteral("select count(*) from Product"), 0) > 0);
    }

    void plansOfADay_data()
    {
        QTest::addColumn<int>("offset");  // days from today
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("countSql");  // same rows counted directly; %1 = the day
        // Three days around today. The seed must hold plans for each of them, since plansOfADay
        // asserts the count is positive.
        QTest::newRow("today") << 0 << QString() << "select count(*) from SalePlan_EveryGoods where FDate='%1'";
        QTest::newRow("yesterday") << -1 << QString() << "select count(*) from SalePlan_EveryGoods where FDate='%1'";
        QTest::newRow("tomorrow") << 1 << QString() << "select count(*) from SalePlan_EveryGoods where FDate='%1'";
        QTest::newRow("shop user") << 0 << " and a.FStockID=1001"
                                   << "select count(*) from SalePlan_EveryGoods where FDate='%1' and FStockID=1001";
        // Two shops and a name pattern, counted directly with an IN list and a join on Product.
        QTest::newRow("small area and product name")
            << 0 << " and ( (a.FStockID=1001 or a.FStockID=1002) and c.FName like  '%面%'  ) "
            << "select count(*) from SalePlan_EveryGoods a join Product c on c.FID=a.FProdID where a.FDate='%1' "
               "and a.FStockID in (1001,1002) and c.FName like '%面%'";
    }

    void plansOfADay()
    {
        QFETCH(int, offset);
        QFETCH(QString, where);
        QFETCH(QString, countSql);
        // QDate::addDays crosses month and year ends, so offset -1 on the first of a month gives
        // the last day of the previous month. " 00:00" is appended as the procedure's day
        // argument.
        const QString day = QDate::fromString(m_today, QStringLiteral("yyyy-MM-dd"))
                                .addDays(offset)
                                .toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral(" 00:00");
        const TStatementRows r = RunStatement(PlanCall(day, where));
        for (const char* c : {"FStockID", "FProdID", "FName", "FPlanNum", "FModiMan", "FModiTime"})
            QVERIFY2(r.Columns.contains(QLatin1String(c)), c);
        // The count statement gets the same day string, " 00:00" included, that the procedure got.
        const int expected = QueryInteger(countSql.arg(day), -1);
        QVERIFY(expected > 0);
        QCOMPARE(r.Count(), expected);
        // Only a fragment naming shop 1001 alone is checked row by row. The two-shop row could
        // list either shop.
        if (where.contains(QLatin1String("1001")) && !where.contains(QLatin1String("1002")))
            for (const QString& s : r.Values(QStringLiteral("FStockID")))
                QCOMPARE(s, QStringLiteral("1001"));
    }

    // The helper column: average daily sales of the seven days before the plan day.
    void planWeekAverage()
    {
        // Today's plans of shop 1002.
        const TStatementRows r =
            RunStatement(PlanCall(m_today + QStringLiteral(" 00:00"), QStringLiteral(" and a.FStockID=1002")));
        QVERIFY(!r.Rows.isEmpty());
        int withSales = 0;
        for (int i = 0; i < r.Count(); ++i) {
            // Sums the seven days before curdate(), excluding today, divided by 7 and rounded to
            // one decimal: 10 sold gives 1.4.
            const double direct = sqlNumber(
                QStringLiteral(
                    "select round(ifnull(sum(FNum), 0) / 7, 1) from StockProdKindOut where FOutTypeID=6 and FStockID=1002 "
                    "and FProdID=%1 and FDate>=curdate()-interval 7 day and FDate<curdate()")
                    .arg(r.Value(i, QStringLiteral("FProdID"))));
            // Both sides come rounded to one decimal from the server, so an exact comparison
            // holds.
            QCOMPARE(r.Value(i, QStringLiteral("FAvgNum7")).toDouble(), direct);
            withSales += direct > 0;
        }
        // At least one product must have had sales, or every comparison would be 0 against 0.
        QVERIFY(withSales > 0);
    }

    void planRejectsBadDay()
    {
        try {
            RunStatement(PlanCall(QStringLiteral("not a day"), QString()));
            QFAIL("a bad plan day was accepted");
        } catch (const Exception& e) {
            QVERIFY2(e.Message.contains(QStringLiteral("bad plan day")), qPrintable(e.Message));
        }
    }
};

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_procedures.moc"
