// The demo chain a newcomer checks by eye: today's receipts up to the time of loading, sales-out
// that is the receipts summed, plans near what each product sold lately.
#include "DBGateway.h"
#include "PubData.h"
#include "TestSupport.h"

#include <QtTest>

class TestDemoData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void cleanupTestCase() { ResetGateway(); }

    // Module 48 opens on today: there are receipts of today, none after the time of loading.
    void receiptsOfTodayUpToTheLoad()
    {
        const QString loaded = QueryString(QStringLiteral("select max(FLoadedAt) from demo_load"));
        QVERIFY(!loaded.isEmpty());
        const QString day = QueryString(QStringLiteral("select date(max(FLoadedAt)) from demo_load"));
        QCOMPARE(QueryInteger(
                     QStringLiteral("select count(*) from ShopRecentSalesM where FUpLoadTime > '%1'").arg(loaded), -1),
                 0);
        // Round-the-clock shops sell at night too; uploads follow a sale within 21 minutes.
        if (QueryInteger(QStringLiteral("select time('%1') >= '01:00'").arg(loaded), 0))
            QVERIFY(QueryInteger(
                        QStringLiteral("select count(*) from ShopRecentSalesM where FCreateTime >= '%1'").arg(day), 0) >
                    0);
    }

    // Sales-out of type 6 is, per shop, product and day, the sum of that day's receipt lines,
    // on every day that still has receipts.
    void salesOutIsTheReceiptsSummed()
    {
        const QString receipts = QStringLiteral(
            "select m.FStockID, d.FProdID, date(m.FCreateTime) as FDay, sum(d.FNum) as FNum, sum(d.FDReceivable) as FOutMoney "
            "from ShopRecentSalesM m join ShopRecentSalesD d on d.FID = m.FID group by 1, 2, 3");
        const QString sales = QStringLiteral(
            "select FStockID, FProdID, date(FDate) as FDay, sum(FNum) as FNum, sum(FOutMoney) as FOutMoney "
            "from StockProdKindOut where FOutTypeID = 6 and FDate >= (select date(min(FCreateTime)) from ShopRecentSalesM) "
            "group by 1, 2, 3");
        const int keys = QueryInteger(QStringLiteral("select count(*) from (%1) r").arg(receipts), 0);
        QVERIFY(keys > 0);
        const QString mismatches = QStringLiteral(
            "select count(*) from (%1) r left join (%2) s on s.FStockID = r.FStockID and s.FProdID = r.FProdID and s.FDay = r.FDay "
            "where s.FNum is null or abs(s.FNum - r.FNum) > 0.0005 or abs(s.FOutMoney - r.FOutMoney) > 0.005");
        QCOMPARE(QueryInteger(mismatches.arg(receipts, sales), -1), 0);
        // And no sales without receipts on those days.
        QCOMPARE(QueryInteger(mismatches.arg(sales, receipts), -1), 0);
    }

    // Today's plans lie near each product's average of the seven days before (as the plan page
    // shows it), and planned products are ones the shop sells.
    void plansNearRecentSales()
    {
        const QString perPlan = QStringLiteral(
            "select p.FPlanNum, round(ifnull((select sum(o.FNum) from StockProdKindOut o where o.FOutTypeID = 6 and "
            "o.FStockID = p.FStockID and o.FProdID = p.FProdID and o.FDate >= curdate() - interval 7 day and "
            "o.FDate < curdate()), 0) / 7, 1) as FAvg from SalePlan_EveryGoods p where p.FDate = curdate()");
        const QStringList v =
            QueryToText(QStringLiteral("select count(*), sum(FAvg > 0 and abs(FPlanNum - FAvg) <= 0.3 * FAvg), "
                                       "sum(FAvg = 0) from (%1) x")
                            .arg(perPlan),
                        false)
                .trimmed()
                .split(QLatin1Char('\t'));
        QCOMPARE(v.size(), 3);
        const double plans = v[0].toDouble();
        QVERIFY(plans > 0);
        QVERIFY2(v[1].toDouble() / plans >= 0.9, qPrintable(v.join(QLatin1Char(' '))));
        QVERIFY2(v[2].toDouble() / plans <= 0.05, qPrintable(v.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
