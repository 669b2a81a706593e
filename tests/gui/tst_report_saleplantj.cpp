// The sales plan statistics page (module 180) against the demo database, offscreen: the three
// views' statement as it reaches the server and its figures against sums taken directly from
// the plan and sales tables.
#include "PubFunc.h"
#include "ReportFixture.h"
#include "SalePlan_EveryGoodsTJ.h"
#include "SqlFormat.h"
#include "UQueryCondition.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <cmath>

namespace {
constexpr int kModule = 180;
using TPage = TSalePlan_EveryGoodsTJ;

struct Sums {
    double plan = 0, planMoney = 0;
    bool sold = false;
    double num = 0, money = 0;
};

// Plans and sales of the days first..last summed per group, each table on its own.
QMap<qint64, Sums> directSums(const QString& group, const QString& first, const QString& last, const QString& extra)
{
    QMap<qint64, Sums> out;
    const QString range = QStringLiteral("a.FDate >= '%1' and a.FDate < '%2' + interval 1 day").arg(first, last);
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = QStringLiteral(
                 "select %1, sum(a.FPlanNum), sum(a.FPlanNum * c.FOutPrice) from SalePlan_EveryGoods a "
                 "join product c on c.FID = a.FProdID where %2 %3 group by 1")
                 .arg(group, range, extra);
    OpenQuery(q.get());
    for (; !q->Eof(); q->Next()) {
        Sums& s = out[q->AsLargeInt(0)];
        s.plan = q->AsFloat(1);
        s.planMoney = q->AsFloat(2);
    }
    // Sales only: returns and other out types are no part of a plan's completion.
    q->SQL = QStringLiteral(
                 "select %1, sum(a.FNum), sum(a.FOutMoney) from stockprodkindout a join product c on "
                 "c.FID = a.FProdID where %2 and a.FOutTypeID = 6 %3 group by 1")
                 .arg(group, range, extra);
    OpenQuery(q.get());
    for (; !q->Eof(); q->Next()) {
        auto it = out.find(q->AsLargeInt(0));
        if (it == out.end())
            continue;  // sales of a group without plans are not listed
        it->sold = true;
        it->num = q->AsFloat(1);
        it->money = q->AsFloat(2);
    }
    return out;
}

bool near(double a, double b) { return std::fabs(a - b) < 0.005; }
}  // namespace

class TestReportSalePlanTJ : public QObject {
    Q_OBJECT
    TReportFixture f;

private slots:
    void initTestCase() { f.setUp(); }
    void cleanupTestCase() { f.tearDown(); }
    void init() { f.reset(); }

    void opensWithTheShopView()
    {
        ShopCount = 31;  // this page never asks
        // Every right for this user on this page, as a chain may grant its head office.
        const QString rights = QStringLiteral(
            "update backgrounduserpower set FAddRit = %1, FDelRit = %1, FModifyRit = %1 "
            "where FEmplID = 1 and FModuleID = 180");
        ExecSQL(rights.arg(1));
        TPage* p = f.open<TPage>(kModule);
        ExecSQL(rights.arg(0));
        QVERIFY(p);
        QCOMPARE(p->CurChildTableCount, 3);
        const char* const texts[] = {"按小类汇总", "按大类汇总", "按店汇总"};
        const int lefts[] = {600, 700, 800};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(p->RadioButtons[i]);
            QCOMPARE(p->RadioButtons[i]->parentWidget(), p->PanelTitle);
            QCOMPARE(p->RadioButtons[i]->text(), QString::fromUtf8(texts[i]));
            QCOMPARE(p->RadioButtons[i]->pos(), QPoint(lefts[i], 1));
            QCOMPARE(p->RadioButtons[i]->isChecked(), i == 2);
        }
        QCOMPARE(p->GetCurrTableIndex(), 2);
        QVERIFY(!p->dtpMXStartDate->isHidden() && !p->dtpMXEndDate->isHidden());
        QCOMPARE(p->lblMXStartDate->text(), QStringLiteral("起始时间"));
        f.query(p);
        QVERIFY(f.questions.isEmpty());
        QCOMPARE(f.sent(QStringLiteral("select t1.FID")).size(), 1);
        // No edit on this page: its edit buttons are not shown, even with every right, and do nothing.
        QVERIFY(p->FFunArry[1] && p->FFunArry[2] && p->FFunArry[3]);
        QVERIFY(!p->btnMXQuery->isHidden());
        QVERIFY(p->btnAdd->isHidden() && p->btnModify->isHidden() && p->btnDel->isHidden());
        QVERIFY(p->btnMXQuery->geometry().right() < p->RadioButtons[0]->x());
        TReportFixture::selectRow(p, 1);
        f.statements.clear();
        p->btnModify->click();
        p->btnAdd->click();
        p->btnDel->click();
        QCOMPARE(f.inputOpened, 0);
        QVERIFY(f.statements.isEmpty());
    }

    // Every view, for every user and range: the statement as sent, and each group's figures as
    // direct sums over the plan and sales tables give them.
    void figuresMatchDirectSums_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("shopUser");
        QTest::addColumn<int>("typeId");        // a condition on the product small type; 0: none
        QTest::addColumn<int>("firstDay");      // days from the server's today
        QTest::addColumn<bool>("unsoldGroup");  // a group with plans and no sales is listed
        const char* const views[] = {"small types", "big types", "shops"};
        for (int v = 0; v < 3; ++v) {
            const QString n = QString::fromLatin1(views[v]);
            QTest::newRow(qPrintable(n + QStringLiteral(", last week"))) << v << false << 0 << -7 << false;
            QTest::newRow(qPrintable(n + QStringLiteral(", shop user"))) << v << true << 0 << -7 << false;
            QTest::newRow(qPrintable(n + QStringLiteral(", small type 101"))) << v << false << 101 << -3 << false;
        }
        // Today's sales so far: the shops that have not uploaded yet show plans only.
        QTest::newRow("shops, today") << 2 << false << 0 << 0 << true;
    }

    void figuresMatchDirectSums()
    {
        QFETCH(int, view);
        QFETCH(bool, shopUser);
        QFETCH(int, typeId);
        QFETCH(int, firstDay);
        QFETCH(bool, unsoldGroup);
        if (shopUser)
            TReportFixture::signIn(kShopUser);
        TPage* p = f.open<TPage>(kModule);
        p->RadioButtons[view]->setChecked(true);
        const QString first = ServerDay(firstDay);
        const QString last = ServerDay();
        p->dtpMXStartDate->setDate(QDate::fromString(first, Qt::ISODate));
        p->dtpMXEndDate->setDate(QDate::fromString(last, Qt::ISODate));
        if (typeId)
            p->FQueryFieldMsgList.append(TReportFixture::condition(
                QStringLiteral("商品小类"), QStringLiteral("c.FTypeID"), QStringLiteral("="), QString::number(typeId)));
        f.query(p);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));

        const TPage::TView& v = TPage::Views[view];
        QString where = typeId ? QStringLiteral(" and ( c.FTypeID =  %1 ) ").arg(typeId) : QString();
        if (shopUser)
            where += QStringLiteral(" and a.FStockID=1001");
        QCOMPARE(f.sent(QStringLiteral("select t1.FID")),
                 QStringList{FormatTemplate(TPage::PlanStatSQL,
                                            {first + QStringLiteral(" 00:00"), last + QStringLiteral(" 23:59:59.999"),
                                             where, QString::fromLatin1(v.GroupColumn), QString()})});
        TReportFixture::checkColumnsDefined(p, kModule, QString::fromLatin1(v.GridName));

        QString extra;
        if (typeId)
            extra += QStringLiteral(" and c.FTypeID = %1").arg(typeId);
        if (shopUser)
            extra += QStringLiteral(" and a.FStockID = 1001");
        const QString group = view == 0   ? QStringLiteral("c.FTypeID")
                              : view == 1 ? QStringLiteral("c.FBigTypeID")
                                          : QStringLiteral("a.FStockID");
        const QMap<qint64, Sums> direct = directSums(group, first, last, extra);
        QVERIFY(!direct.isEmpty());
        TDataSet* ds = p->DataSets[view];
        QCOMPARE(ds->RecordCount(), direct.size());
        QCOMPARE(p->StringGrid1->DataRowCount(), direct.size());
        int unsold = 0;
        auto it = direct.cbegin();
        for (int r = 0; r < direct.size(); ++r, ++it) {
            ds->MoveTo(r);
            const int fid = ds->FindField(QStringLiteral("FID"));
            QCOMPARE(ds->AsLargeInt(fid), it.key());  // ascending group order
            // The group as number.name through the view's dictionary.
            const QString shown = TReportFixture::cell(p, "FID", r + 1);
            QVERIFY2(shown.startsWith(QString::number(it.key()) + QLatin1Char('.')) &&
                         shown.size() > QString::number(it.key()).size() + 1,
                     qPrintable(shown));
            auto value = [&](const char* name) { return ds->AsFloat(ds->FindField(QLatin1String(name))); };
            auto isNull = [&](const char* name) { return ds->IsNull(ds->FindField(QLatin1String(name))); };
            QVERIFY(near(value("FPlanNum"), it->plan));
            QVERIFY(near(value("FPlanMoney"), it->planMoney));
            QCOMPARE(isNull("FNum"), !it->sold);
            QCOMPARE(isNull("FOutMoney"), !it->sold);
            QCOMPARE(isNull("FPercent"), !it->sold || it->plan == 0);
            if (it->sold) {
                QVERIFY(near(value("FNum"), it->num));
                QVERIFY(near(value("FOutMoney"), it->money));
                QVERIFY(std::fabs(value("FPercent") - it->num / it->plan) < 0.0001);
            } else {
                ++unsold;
            }
            if (shopUser && view == 2)
                QCOMPARE(it.key(), qint64(1001));
        }
        if (unsoldGroup)
            QVERIFY(unsold > 0);

        // The completion rate's footer is all sold over all planned, as one statement gives it.
        const QString range = QStringLiteral("a.FDate >= '%1' and a.FDate < '%2' + interval 1 day").arg(first, last);
        const QString planned =
            QStringLiteral("from SalePlan_EveryGoods a join product c on c.FID = a.FProdID where %1 %2")
                .arg(range, extra);
        const double rate =
            QueryString(QStringLiteral("select (select sum(a.FNum) from stockprodkindout a join product c on "
                                       "c.FID = a.FProdID where %1 and a.FOutTypeID = 6 %2 and %3 in "
                                       "(select %3 %4)) / (select sum(a.FPlanNum) %4)")
                            .arg(range, extra, group, planned))
                .toDouble();
        QCOMPARE(TReportFixture::footer(p, TReportFixture::column(p, "FPercent")), TReportFixture::percent(rate));
        // The same for the groups a find keeps.
        const QString needle = TReportFixture::cell(p, "FID", 1);
        p->btnFind->click();
        p->EditFind->setText(needle);
        emit p->EditFind->returnPressed();
        QVERIFY(p->StringGrid1->Filtered());
        double sold = 0, plan = 0;
        for (int r = 1; r <= p->StringGrid1->DataRowCount(); ++r) {
            const Sums& g = direct.value(TextBeforeDot(TReportFixture::cell(p, "FID", r)).toLongLong());
            sold += g.num;
            plan += g.plan;
        }
        QCOMPARE(TReportFixture::footer(p, TReportFixture::column(p, "FPercent")),
                 plan == 0 ? QString() : TReportFixture::percent(sold / plan));
        p->CloseFind();
        if (view == 2 && !shopUser && !typeId && firstDay < 0)
            TReportFixture::shot(f.tabs, QStringLiteral("saleplantj_180"));
    }

    // "仅计划商品" counts the sales of a shop, product and day with a plan only: the three views
    // then agree with each other and with the sums taken directly, like for like. Until the
    // next query the switch marks the rows as those of another setting.
    void plannedOnlyViewsAgree()
    {
        TPage* p = f.open<TPage>(kModule);
        const QString first = ServerDay(-7);
        const QString last = ServerDay();
        p->dtpMXStartDate->setDate(QDate::fromString(first, Qt::ISODate));
        p->dtpMXEndDate->setDate(QDate::fromString(last, Qt::ISODate));
        QCOMPARE(p->LabelPlanNote->text(), QStringLiteral("实际销量含未列入计划的商品"));
        f.query(p);
        const QString allSold = TReportFixture::footer(p, TReportFixture::column(p, "FNum"));
        p->chkPlannedOnly->click();
        QVERIFY(p->LabelViewStale && !p->LabelViewStale->isHidden());
        QCOMPARE(p->LabelPlanNote->text(), QStringLiteral("实际销量含未列入计划的商品"));  // the rows shown

        const QString range = QStringLiteral("a.FDate >= '%1' and a.FDate < '%2' + interval 1 day").arg(first, last);
        const QStringList direct = TReportFixture::directRow(
            QStringLiteral("select (select sum(a.FNum) from stockprodkindout a join SalePlan_EveryGoods k on "
                           "k.FStockID = a.FStockID and k.FProdID = a.FProdID and k.FDate = date(a.FDate) "
                           "where %1 and a.FOutTypeID = 6), (select sum(a.FPlanNum) from SalePlan_EveryGoods a "
                           "where %1)")
                .arg(range));
        const double sold = direct[0].toDouble(), plan = direct[1].toDouble();
        QVERIFY(sold > 0 && plan > 0);
        for (int view = 0; view < 3; ++view) {
            p->RadioButtons[view]->setChecked(true);
            f.query(p);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            QVERIFY(!p->LabelViewStale || p->LabelViewStale->isHidden());
            QCOMPARE(p->LabelPlanNote->text(), QStringLiteral("实际销量只计有计划的商品（同店、同日、同商品）"));
            QCOMPARE(f.sent(QStringLiteral("select t1.FID")),
                     QStringList{FormatTemplate(
                         TPage::PlanStatSQL,
                         {first + QStringLiteral(" 00:00"), last + QStringLiteral(" 23:59:59.999"), QString(),
                          QString::fromLatin1(TPage::Views[view].GroupColumn), TPage::PlannedKeysOnly})});
            const QString shownSold = TReportFixture::footer(p, TReportFixture::column(p, "FNum"));
            // Shown with the column's one decimal.
            QVERIFY2(qAbs(shownSold.toDouble() - sold) <= 0.05 + 1e-6, qPrintable(shownSold));
            QVERIFY(qAbs(TReportFixture::footer(p, TReportFixture::column(p, "FPlanNum")).toDouble() - plan) <=
                    0.05 + 1e-6);
            QCOMPARE(TReportFixture::footer(p, TReportFixture::column(p, "FPercent")),
                     TReportFixture::percent(sold / plan));
        }
        // The planned products sold no more than all products.
        QVERIFY(sold <= allSold.toDouble() + 0.006);
        TReportFixture::shot(f.tabs, QStringLiteral("saleplantj_180_planned_only"));
    }

    // A condition on each of the page's fields reaches both halves of every view's statement.
    void everyConditionField()
    {
        TPage* p = f.open<TPage>(kModule);
        QCOMPARE(TReportFixture::conditionOnEveryField(p), 10);
        const QString where = p->QueryWhereSQL(QString());
        for (const char* e :
             {"a.FStockID", "c.FID", "c.FBarcode", "c.FName", "c.FState", "c.FTypeID", "c.FBigTypeID", "c.FManuID"})
            QVERIFY2(where.contains(QLatin1String(e)), e);
        p->dtpMXStartDate->setDate(QDate::fromString(ServerDay(-7), Qt::ISODate));
        for (int view = 0; view < 3; ++view) {
            p->RadioButtons[view]->setChecked(true);
            f.query(p);
            QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
            const QStringList sent = f.sent(QStringLiteral("select t1.FID"));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].count(where), 2);
            QVERIFY(p->StringGrid1->DataRowCount() > 0);
        }
    }

    // Another view changes nothing until the next query; each view loads its dictionary once.
    void viewsAndDictionaries()
    {
        TPage* p = f.open<TPage>(kModule);
        f.query(p);
        const QString shopCell = p->StringGrid1->Cells(1, 1);
        QVERIFY2(shopCell.startsWith(QStringLiteral("1001.")), qPrintable(shopCell));
        f.query(p);
        QCOMPARE(p->ListDict[2]->Count(), 1);
        p->RadioButtons[0]->setChecked(true);
        QCOMPARE(p->StringGrid1->Cells(1, 1), shopCell);
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("门店"));
        f.query(p);
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("商品小类"));
        QVERIFY(p->ListDict[0]);
        QCOMPARE(p->ListDict[0]->Count(), 1);
        QCOMPARE(p->ListDict[0]->Get(0), QStringLiteral("FID"));
        QVERIFY(!p->ListDict[1]);
        p->RadioButtons[1]->setChecked(true);
        f.query(p);
        QCOMPARE(p->StringGrid1->Cells(1, 0), QStringLiteral("商品大类"));
        QCOMPARE(p->ListDict[1]->Count(), 1);
        f.query(p);
        QCOMPARE(p->ListDict[1]->Count(), 1);
    }
};

QTEST_MAIN(TestReportSalePlanTJ)
#include "tst_report_saleplantj.moc"
