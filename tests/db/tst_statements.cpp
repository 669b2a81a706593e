// Every statement the client sends runs against the demo database: templates as the client
// holds them (CR LF line breaks, trailing blanks), filled the way the client fills them,
// with and without conditions. A missing table or column, or a seed that leaves a report
// empty, fails here.
#include "DBGateway.h"
#include "Exception.h"
#include "Product.h"
#include "PubData.h"
#include "ShellSql.h"
#include "SqlFormat.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

namespace {

// --- sign-in, rights, main window -------------------------------------------------

// The shell's own statements: exactly what the client sends.
const char* const kRightsSQL = ShellSql::Rights;
const char* const kYesterdaySQL = ShellSql::Yesterday;
const char* const kLoginSQL = ShellSql::Login;
const char* const kShopBelowSQL = ShellSql::ShopBelow;
const char* const kShopCountSQL = ShellSql::ShopCount;
const char* const kMaxMonthsSQL = ShellSql::MaxQueryMonths;
const char* const kVerifyCodeSQL = ShellSql::VerifyCode;
const char* const kWorkstationSQL = ShellSql::WorkstationUpsert;

// --- framework ------------------------------------------------------------------------

const char* const kPowerSQL = "select * from BackgroundUserPower t1 where t1.FEmplID=%0:d and t1.FModuleID=%1:d ";
const char* const kModuleNameSQL = "select FName from Module where FID=%d";
const char* const kModuleFieldSQL = "select * from ModuleField where FModID = %d and FGridName = '%s' order by FDisplayIndex";
const char* const kSysTypeSQL = "select FItemID as FID, FValue as FName from systype where FTypeName = '%s' order by FItemID";
const char* const kSmallAreaSQL = "select a.FID from bicstock a where a.FParentID=%0:s";
const char* const kLargeAreaSQL = "select a.FID from bicstock a,bicstock b where a.FParentID=b.FID and b.FParentID=%0:s";

struct NamedSQL {
    const char* name;
    const char* sql;
};
const NamedSQL kDictionaries[] = {
    {"RootStockListSQL", "select FID, FName from BicStock where FID in (select distinct FParentID from BicStock where FIsShop = 1) Order By FID "},
    {"StockListSQL", "select FID, FName from BicStock where FIsShop = 1 Order By FID "},
    {"AllStockListSQL", "select FID, FName from BicStock where not FID in (select distinct FParentID from BicStock) and FIsShop = False  union all select FID, FName from bicstock where FIsShop = True Order By FID "},
    {"ManuListSQL", "select FID, FName from Manufacturer Order By FID "},
    {"ProdListSQL", "Select FID, FName from product Order By FID "},
    {"ProdBigKindListSQL", "select FID, FName from ProdKind where FID<>0 and FID in (select distinct FParentID from ProdKind) Order By FID "},
    {"ProdKindListSQL", "select FID, FName from ProdKind where FID not in (select distinct FParentID from ProdKind) Order By FID "},
    {"ProdStateSQL", "select FItemID as FID, FValue as FName from systype where FTypeName = \"ProdState\" Order By FID "},
    {"ProdCooperateSQL", "select FItemID as FID, FValue as FName from systype where FTypeName = \"ProdCooperate\" Order By FID "},
    {"EmpListSQL", "Select FID, FName from Employee Order By FID "},
    {"CustListSQL", "Select FID, FName from Cust Order By FID "},
    {"PaymentListSQL", "select FItemID as FID, FValue as FName from systype where FTypeName = \"Payment\" Order By FID "},
    {"AdjustReason", "select FItemID as FID, FValue as FName from systype where FTypeName = \"AdjustReason\" Order By FID "},
    {"ShopBillType", "select FItemID as FID, FValue as FName from systype where FTypeName = \"ShopBillType\" Order By FID "},
    {"PosUserListSQL", "select t1.FID as FID,t2.FName as FName from Employee t2, posuser t1 where t1.FID = t2.FID Order By FID"},
    {"DistributionAreaListSQL", "Select FID, FName from DistributionArea where FTypeID = 1 Order By FID "},
    {"AllSysTypeNameList", "Select substring(FValue,1,INSTR(FValue,\",\")-1) as FID, substring(FValue,INSTR(FValue,\",\")+1) as FName FROM SysType where FTypeName = \"system\"  Order By FItemID "},
    {"OriManuListSQL", "select FID, FName from OriginalManufacturer Order By FID "},
    {"ShopBigAreaListSQL", "select FID, FName from bicstock where FID in (select distinct FParentID from bicstock where FID in (select distinct FParentID from bicstock where FIsShop=1)) Order By FID "},
    {"ShopAreaListSQL", "select FID, FName from bicstock where FID in (select distinct FParentID from bicstock where FIsShop=1) Order By FID "},
    {"ScheduleNumberListSQL", "select FScheduleNumber as FID, '' as FName from adjustpricem a where a.FCreatetime>date_add(now(),interval -1 year) and FScheduleNumber is not null and FScheduleNumber<>0 group by FScheduleNumber order by FScheduleNumber"},
};
const char* const kSysTypeNames[] = {"ProdState", "ProdCooperate", "ProdRawType", "Payment", "ProdUnit", "ProdBrand",
                                     "PackUnit", "ProdCostMethod", "ProdProperty", "ProdInProperty", "OutPriceSign", "UpdateSign"};

// --- reports ----------------------------------------------------------------------

const char* const kPlanCallSQL = "call FmSalePlan_EveryGoods(\"%0:s\",\"%1:s\")";
const char* const kPlanUpdateSQL =
    "update SalePlan_EveryGoods set FPlanNum=%0:s,FModiMan=%1:d,FModiTime=now() where FDate='%2:s' and FStockID=%3:s and FProdID=%4:s;";

const char* const kPlanStatSQL =
    "select t1.FID,t1.FPlanNum,t1.FPlanMoney,t2.FNum,t2.FOutMoney,t2.FNum/t1.FPlanNum as FPercent\r\n"
    "from\r\n"
    "(   select %3:s as FID,sum(FPlanNum)as FPlanNum,sum(FPlanNum*c.FOutPrice)as FPlanMoney\r\n"
    "    from SalePlan_EveryGoods a,product c\r\n"
    "    where FDate>='%0:s' and FDate<='%1:s' and a.FProdID=c.FID %2:s\r\n"
    "    group by %3:s\r\n"
    ")as t1\r\n"
    "left join\r\n"
    "(   select %3:s as FID,sum(FNum)as FNum,sum(a.FOutMoney)as FOutMoney\r\n"
    "    from stockprodkindout a,product c\r\n"
    "    where FDate>='%0:s' and FDate<='%1:s' and a.FProdID=c.FID %2:s\r\n"
    "    group by %3:s\r\n"
    ")as t2 on t1.FID=t2.FID\r\n"
    "order by t1.FID";

const char* const kLimitsSQL =
    "select a.FStockID,a.FProdID,concat(c.FName,c.FSpec)as FName,d.FNum,\r\n"
    "\ta.FStockLowerNum, b.LowAvg,b.LowMin,b.LowMax,\r\n"
    "    a.FStockUpperNum, b.UpAvg, b.UpMin, b.UpMax,\r\n"
    "\ta.FModiTime_LowUp,a.FModiMan_LowUp\r\n"
    "from\r\n"
    "(   select FProdID,avg(FStockLowerNum)as LowAvg,min(FStockLowerNum)as LowMin,max(FStockLowerNum)as LowMax,\r\n"
    "\t\t            avg(FStockUpperNum)as UpAvg, min(FStockUpperNum)as UpMin, max(FStockUpperNum)as UpMax from prodshop where FOperat=1\r\n"
    "\tgroup by FProdID\r\n"
    ")as b,\r\n"
    "product c,\r\n"
    "prodshop a\r\n"
    "left join Stock d on a.FProdID=d.FProdID and a.FStockID=d.FStockID\r\n"
    "where a.FOperat=1 %0:s\r\n"
    "    and a.FProdID=b.FProdID and a.FProdID=c.FID\r\n"
    "order by c.FTypeID,a.FProdID,a.FStockID";
const char* const kLimitsUpdateSQL =
    "update prodshop set FStockLowerNum=%0:s,FStockUpperNum=%1:s,FModiMan_LowUp=%2:d,FModiTime_LowUp=now() where FStockID=%3:s and FProdID=%4:s;";
const char* const kLimitsLogSQL =
    "insert into prodshop_LowUpRecord(FStockLowerNum,FStockUpperNum,FModiMan_LowUp,FModiTime_LowUp,FStockID,FProdID) values(%0:s,%1:s,%2:d,now(),%3:s,%4:s);";

// --- condition fragments as the condition list writes them ----------------------------

QString num(const char* field, const char* value = "1") { return QStringLiteral(" %1 =  %2 ").arg(QLatin1String(field), QLatin1String(value)); }
QString text(const char* field, const QString& value) { return QStringLiteral(" %1 like  '%%2%'  ").arg(QLatin1String(field), value); }
QString day(const char* field, const QString& d)
{
    return QStringLiteral("   (%1 >= '%2' and %1 <= '%2 23:59:59.999')  ").arg(QLatin1String(field), d);
}
// Every condition joined with "or", so each column is tested and rows still come back.
QString anyOf(const QStringList& parts) { return QStringLiteral(" and (%1) ").arg(parts.join(QStringLiteral(" or "))); }

// Fills "%0:s" / "%0:d" (numbered), "%s" / "%d" (next) and "%%" in one pass, as the client does.
QString fill(const char* tmpl, const QVariantList& args) { return FormatTemplate(QString::fromUtf8(tmpl), args); }

struct Result {
    QStringList columns;
    int rows = 0;
    QList<QStringList> values;
};

Result run(const QString& sql)
{
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = sql;
    OpenQuery(q.get());
    Result r;
    for (int i = 0; i < q->FieldCount(); ++i)
        r.columns << q->FieldName(i);
    for (; !q->Eof(); q->Next()) {
        QStringList row;
        for (int i = 0; i < q->FieldCount(); ++i)
            row << (q->IsNull(i) ? QString() : q->AsString(i));
        r.values << row;
    }
    r.rows = r.values.size();
    return r;
}

QString runError(const QString& sql)
{
    try {
        run(sql);
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

}  // namespace

class TestStatements : public QObject {
    Q_OBJECT

    QString m_today;      // the database server's day, yyyy-MM-dd
    QString m_yesterday;
    QString m_monthAgo;

private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        m_today = QueryString(QStringLiteral("select date_format(curdate(), '%Y-%m-%d')"));
        m_yesterday = QueryString(QStringLiteral("select date_format(curdate() - interval 1 day, '%Y-%m-%d')"));
        m_monthAgo = QueryString(QStringLiteral("select date_format(curdate() - interval 1 month, '%Y-%m-%d')"));
        QVERIFY(!m_today.isEmpty());
    }
    void cleanupTestCase() { ResetGateway(); }

    // Each statement runs, returns the columns the client reads, and the demo data gives
    // at least the rows a person trying the client would expect.
    void statementRuns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("minRows");

        const QString end = m_yesterday + QStringLiteral(" 23:59:59.999");
        const QString monthStart = m_monthAgo + QStringLiteral(" 00:00");
        const QString todayStart = m_today + QStringLiteral(" 00:00");

        // sign-in and main window
        QTest::newRow("rights of 8001") << fill(kRightsSQL, {1}) << QStringList{"FModuleID", "FSign"} << 6;
        QTest::newRow("rights of 8008 (none)") << fill(kRightsSQL, {8}) << QStringList{"FModuleID", "FSign"} << 0;
        const QStringList yesterdayCols{"含税成本", "销售金额", "毛利", "毛利率", "折扣金额", "售出种数", "售额去年同比", "上月环比"};
        const QString sales = QStringLiteral("and t1.FOutTypeID=6");
        const struct {
            const char* name;
            QString scope;
        } scopes[] = {
            {"yesterday, head office", QString()},
            {"yesterday, large area 11", QStringLiteral(" and t1.FStockID in (select a.FID from bicstock a,bicstock b where b.FParentID=11 and a.FParentID=b.FID)")},
            {"yesterday, small area 101", QStringLiteral(" and t1.FStockID in (select a.FID from bicstock a where a.FParentID=101)")},
            {"yesterday, shop 1001", QStringLiteral(" and t1.FStockID=1001")},
        };
        for (const auto& s : scopes)
            QTest::newRow(s.name) << fill(kYesterdaySQL, {QStringLiteral("StockProdKindOut"), m_yesterday,
                                                          end, sales + s.scope})
                                  << yesterdayCols << 1;
        QTest::newRow("login") << fill(kLoginSQL, {8001, QStringLiteral("abc\\\"def"), QStringLiteral("147150153156159162")})
                               << QStringList{"FID", "FName", "FIsInvocation", "FDeptID", "FParentID", "FIsShop",
                                              "FStockName", "FMobile", "FIsUse", "FProgUpdateTime"}
                               << 1;
        QTest::newRow("shop below small area") << fill(kShopBelowSQL, {101}) << QStringList{"FID"} << 1;
        QTest::newRow("shop below large area") << fill(kShopBelowSQL, {11}) << QStringList{"FID"} << 0;
        QTest::newRow("shop count") << QString::fromUtf8(kShopCountSQL) << QStringList() << 1;
        QTest::newRow("max query months") << QString::fromUtf8(kMaxMonthsSQL) << QStringList{"FValue"} << 1;
        QTest::newRow("verify code") << fill(kVerifyCodeSQL, {QStringLiteral("13800000001"), QStringLiteral("123456")})
                                     << QStringList{"dateline"} << 0;
        QTest::newRow("server now") << QStringLiteral("Select Now()") << QStringList() << 1;

        // module page base, field definitions, dictionaries
        const QStringList powerCols{"FQueryRit", "FAddRit", "FDelRit", "FModifyRit", "FPrintPreviewRit", "FPrintRit",
                                    "FCheckRit", "FBatchReturnRit", "FEduceRit", "FSendRit", "FInPriceRit", "FOtherRit"};
        QTest::newRow("rights row") << fill(kPowerSQL, {1, 48}) << powerCols << 1;
        for (int id : {1, 48, 71, 101, 179, 180})
            QTest::newRow(qPrintable(QStringLiteral("module name %1").arg(id))) << fill(kModuleNameSQL, {id})
                                                                                << QStringList{"FName"} << 1;
        QTest::newRow("module fields") << fill(kModuleFieldSQL, {48, QStringLiteral("GrdMain")})
                                       << QStringList{"FFieldName", "FFieldComment", "FDisplayIndex", "FVisible",
                                                      "FReadOnly", "FAllowNull", "FDecLen", "FShowPercent",
                                                      "FOnlyShowDate", "FSpecial", "FPrint", "FWidth",
                                                      "FAlignment", "FFooter"}
                                       << 5;
        for (const char* t : kSysTypeNames)
            QTest::newRow(qPrintable(QStringLiteral("SysType_%1").arg(QLatin1String(t))))
                << fill(kSysTypeSQL, {QString::fromLatin1(t)}) << QStringList{"FID", "FName"} << 2;
        for (const auto& d : kDictionaries)
            QTest::newRow(d.name) << QString::fromUtf8(d.sql) << QStringList{"FID", "FName"} << 1;
        QTest::newRow("small area shops") << fill(kSmallAreaSQL, {QStringLiteral(" 101 ")}) << QStringList{"FID"} << 2;
        QTest::newRow("large area shops") << fill(kLargeAreaSQL, {QStringLiteral(" 11 ")}) << QStringList{"FID"} << 2;

        // daily plan per product
        const QString planConds = anyOf({num("a.FStockID", "1001"), QStringLiteral("(a.FStockID=1001 or a.FStockID=1002)"),
                                         num("a.FProdID"), text("c.FBarcode", QStringLiteral("69")),
                                         text("c.FName", QStringLiteral("面")), num("c.FState"), num("c.FTypeID", "101"),
                                         num("c.FBigTypeID"), num("c.FManuID", "2")});
        const QStringList planCols{"FStockID", "FProdID", "FName", "FPlanNum", "FModiMan", "FModiTime"};
        for (const QString& d : {m_today, m_yesterday,
                                 QueryString(QStringLiteral("select date_format(curdate() + interval 1 day, '%Y-%m-%d')"))})
            QTest::newRow(qPrintable(QStringLiteral("plans of %1").arg(d)))
                << fill(kPlanCallSQL, {d + QStringLiteral(" 00:00"), QString()}) << planCols << 10;
        QTest::newRow("plans, all conditions")
            << fill(kPlanCallSQL, {todayStart, EscapeSQLString(planConds)}) << planCols << 1;
        QTest::newRow("plans, shop user")
            << fill(kPlanCallSQL, {todayStart, QStringLiteral(" and a.FStockID=1001")}) << planCols << 1;

        // plan statistics: three groupings over the last month
        const QString statConds = anyOf({num("a.FStockID", "1001"), QStringLiteral("(a.FStockID=1001 or a.FStockID=1002)"),
                                         num("c.FID"), text("c.FBarcode", QStringLiteral("69")),
                                         text("c.FName", QStringLiteral("面")), num("c.FState"), num("c.FTypeID", "101"),
                                         num("c.FBigTypeID"), num("c.FManuID", "2")});
        const QStringList statCols{"FID", "FPlanNum", "FPlanMoney", "FNum", "FOutMoney", "FPercent"};
        for (const char* g : {"FTypeID", "FBigTypeID", "a.FStockID"}) {
            const QVariantList base{monthStart, end};
            QTest::newRow(qPrintable(QStringLiteral("plan statistics by %1").arg(QLatin1String(g))))
                << fill(kPlanStatSQL, base + QVariantList{QString(), QString::fromLatin1(g)}) << statCols << 2;
            QTest::newRow(qPrintable(QStringLiteral("plan statistics by %1, all conditions").arg(QLatin1String(g))))
                << fill(kPlanStatSQL, base + QVariantList{statConds, QString::fromLatin1(g)}) << statCols << 1;
            QTest::newRow(qPrintable(QStringLiteral("plan statistics by %1, shop user").arg(QLatin1String(g))))
                << fill(kPlanStatSQL, base + QVariantList{QStringLiteral(" and a.FStockID=1001"), QString::fromLatin1(g)})
                << statCols << 1;
        }

        // shop stock limits
        const QString limitConds = anyOf({num("a.FStockID", "1001"), num("a.FProdID"),
                                          text("c.FBarcode", QStringLiteral("69")), text("c.FName", QStringLiteral("面")),
                                          num("c.FState"), num("c.FTypeID", "101"), num("c.FBigTypeID"),
                                          num("c.FManuID", "2")});
        const QStringList limitCols{"FStockID", "FProdID", "FName", "FNum", "FStockLowerNum", "LowAvg", "LowMin",
                                    "LowMax", "FStockUpperNum", "UpAvg", "UpMin", "UpMax", "FModiTime_LowUp",
                                    "FModiMan_LowUp"};
        QTest::newRow("stock limits") << fill(kLimitsSQL, {QString()}) << limitCols << 100;
        QTest::newRow("stock limits, all conditions") << fill(kLimitsSQL, {limitConds}) << limitCols << 1;
        QTest::newRow("stock limits, shop user") << fill(kLimitsSQL, {QStringLiteral(" and a.FStockID=1001")})
                                                 << limitCols << 10;
    }

    void statementRuns()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, columns);
        QFETCH(int, minRows);
        Result r;
        try {
            r = run(sql);
        } catch (const Exception& e) {
            QFAIL(qPrintable(e.Message + QStringLiteral("\n") + sql));
        }
        for (const QString& c : columns)
            QVERIFY2(r.columns.contains(c, Qt::CaseInsensitive), qPrintable(QStringLiteral("no column ") + c));
        QVERIFY2(r.rows >= minRows, qPrintable(QStringLiteral("%1 rows").arg(r.rows)));
    }

    // Yesterday's figures compare with a year and a month before: all three exist.
    void yesterdayHasComparisons()
    {
        const Result r = run(fill(kYesterdaySQL, {QStringLiteral("StockProdKindOut"), m_yesterday,
                                                  m_yesterday + QStringLiteral(" 23:59:59.999"),
                                                  QStringLiteral("and t1.FOutTypeID=6")}));
        QCOMPARE(r.rows, 1);
        for (const char* col : {"销售金额", "售额去年同比", "上月环比"}) {
            const int i = r.columns.indexOf(QString::fromUtf8(col));
            QVERIFY(i >= 0);
            QVERIFY2(!r.values[0][i].isEmpty(), col);
        }
    }

    // The column definitions of each grid name exactly the columns its statement returns,
    // so no raw column shows up and no definition is left without data.
    void moduleFieldsMatchResults_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("sql");
        const QString end = m_yesterday + QStringLiteral(" 23:59:59.999");
        QTest::newRow("179 GrdMain") << 179 << "GrdMain" << fill(kPlanCallSQL, {m_today + QStringLiteral(" 00:00"), QString()});
        const QVariantList stat{m_monthAgo + QStringLiteral(" 00:00"), end, QString()};
        QTest::newRow("180 GrdMain") << 180 << "GrdMain" << fill(kPlanStatSQL, stat + QVariantList{"FTypeID"});
        QTest::newRow("180 GrdMain_BigType") << 180 << "GrdMain_BigType" << fill(kPlanStatSQL, stat + QVariantList{"FBigTypeID"});
        QTest::newRow("180 GrdMain_Shop") << 180 << "GrdMain_Shop" << fill(kPlanStatSQL, stat + QVariantList{"a.FStockID"});
        QTest::newRow("101 GrdMain") << 101 << "GrdMain" << fill(kLimitsSQL, {QStringLiteral(" and a.FStockID=1001")});
    }

    void moduleFieldsMatchResults()
    {
        QFETCH(int, module);
        QFETCH(QString, grid);
        QFETCH(QString, sql);
        Result defs, result;
        try {
            defs = run(fill(kModuleFieldSQL, {module, grid}));
            result = run(sql);
        } catch (const Exception& e) {
            QFAIL(qPrintable(e.Message));
        }
        const int nameCol = defs.columns.indexOf(QStringLiteral("FFieldName"));
        const int captionCol = defs.columns.indexOf(QStringLiteral("FFieldComment"));
        QVERIFY(nameCol >= 0 && captionCol >= 0);
        QStringList defined;
        for (const QStringList& row : defs.values) {
            defined << row[nameCol].toLower();
            QVERIFY2(!row[captionCol].isEmpty(), qPrintable(row[nameCol]));
        }
        QStringList returned;
        for (const QString& c : result.columns)
            returned << c.toLower();
        for (const QString& d : defined)
            QVERIFY2(returned.contains(d), qPrintable(QStringLiteral("defined but not returned: ") + d));
        for (const QString& c : returned)
            QVERIFY2(defined.contains(c), qPrintable(QStringLiteral("returned but not defined: ") + c));
    }

    // The demo accounts lead sign-in down each of its paths.
    void demoAccounts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("scope");
        const QString pwd = QStringLiteral("123456");
        const QString device = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::newRow("head office") << 8001 << pwd << device << "signed in" << 0;
        QTest::newRow("large area") << 8002 << pwd << device << "signed in" << 1;
        QTest::newRow("small area") << 8003 << pwd << device << "signed in" << 2;
        QTest::newRow("shop") << 8004 << pwd << device << "signed in" << 3;
        QTest::newRow("department") << 8005 << pwd << device << "signed in" << 0;
        QTest::newRow("no rights") << 8008 << pwd << device << "signed in" << 3;
        QTest::newRow("disabled") << 8006 << pwd << device << "disabled" << -1;
        QTest::newRow("no mobile") << 8007 << pwd << device << "no mobile" << -1;
        QTest::newRow("banned device") << 8001 << pwd << QStringLiteral("0000000000000000000000000000dead") << "banned" << -1;
        QTest::newRow("wrong password") << 8001 << QStringLiteral("654321") << device << "no row" << -1;
    }

    void demoAccounts()
    {
        QFETCH(int, number);
        QFETCH(QString, password);
        QFETCH(QString, device);
        QFETCH(QString, outcome);
        QFETCH(int, scope);
        QString encoded;
        for (QChar c : password)
            encoded += QString::number(c.unicode() * 3);
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = fill(kLoginSQL, {number, EscapeSQLString(device), EscapeSQLString(encoded)});
        OpenQuery(q.get());
        QString got;
        if (q->Eof())
            got = QStringLiteral("no row");
        else if (!q->FieldByName(QStringLiteral("FIsInvocation")).AsBoolean())
            got = QStringLiteral("disabled");
        else if (q->FieldByName(QStringLiteral("FIsUse")).AsInteger() == -1)
            got = QStringLiteral("banned");
        else if (q->FieldByName(QStringLiteral("FMobile")).AsString().size() != 11)
            got = QStringLiteral("no mobile");
        else
            got = QStringLiteral("signed in");
        QCOMPARE(got, outcome);
        if (got != QStringLiteral("signed in"))
            return;
        const int dept = q->FieldByName(QStringLiteral("FDeptID")).AsInteger();
        int s;
        if (q->FieldByName(QStringLiteral("FIsShop")).IsNull() || q->FieldByName(QStringLiteral("FIsShop")).AsBoolean())
            s = 3;
        else if (dept == 0 || q->FieldByName(QStringLiteral("FParentID")).AsInteger() == 9999)
            s = 0;
        else
            s = QueryInteger(fill(kShopBelowSQL, {dept}), -1) == -1 ? 1 : 2;
        QCOMPARE(s, scope);
        QCOMPARE(QueryInteger(QString::fromUtf8(kMaxMonthsSQL), -1) > 0, true);
    }

    // The edits the client makes reach exactly their rows. Rolled back afterwards.
    void editsReachTheirRows()
    {
        ExecSQL(QStringLiteral("start transaction"));
        struct Rollback {
            ~Rollback()
            {
                try {
                    ExecSQL(QStringLiteral("rollback"));
                } catch (...) {
                }
            }
        } rollback;

        // a plan of today
        const QString day = m_today + QStringLiteral(" 00:00");
        const int prod = QueryInteger(QStringLiteral("select min(FProdID) from SalePlan_EveryGoods where FDate=curdate() and FStockID=1001"), -1);
        QVERIFY(prod > 0);
        ExecSQL(fill(kPlanUpdateSQL, {QStringLiteral("12.0"), 4, day, QStringLiteral("1001"), QString::number(prod)}));
        QCOMPARE(QueryString(QStringLiteral("select concat(FPlanNum, '/', FModiMan, '/', FModiTime >= now() - interval 1 minute) from SalePlan_EveryGoods where FDate=curdate() and FStockID=1001 and FProdID=%1").arg(prod)),
                 QStringLiteral("12.0/4/1"));

        // stock limits with an empty upper limit, and their log row
        const int limitProd = QueryInteger(QStringLiteral("select min(FProdID) from prodshop where FStockID=1001 and FOperat=1"), -1);
        const int logged = QueryInteger(QStringLiteral("select count(*) from prodshop_LowUpRecord"), -1);
        const QVariantList args{QStringLiteral("13"), QStringLiteral("null"), 4, QStringLiteral("1001"), QString::number(limitProd)};
        ExecSQL(fill(kLimitsUpdateSQL, args));
        ExecSQL(fill(kLimitsLogSQL, args));
        QCOMPARE(QueryString(QStringLiteral("select concat(FStockLowerNum, '/', ifnull(FStockUpperNum, 'null'), '/', FModiMan_LowUp) from prodshop where FStockID=1001 and FProdID=%1").arg(limitProd)),
                 QStringLiteral("13/null/4"));
        QCOMPARE(QueryInteger(QStringLiteral("select count(*) from prodshop_LowUpRecord"), -1), logged + 1);

        // a verified device: first a new row, then the same row counted up
        const QString device = QStringLiteral("tst-statements-device");
        ExecSQL(fill(kWorkstationSQL, {device, QStringLiteral("WINDOWS_PPC"), 3}));
        ExecSQL(fill(kWorkstationSQL, {device, QStringLiteral("WINDOWS_PPC"), 4}));
        QCOMPARE(QueryString(QStringLiteral("select concat(FLoginCount, '/', FCreateMan, '/', FModiMan, '/', FIsUse) from workstation where FHardware='%1'").arg(device)),
                 QStringLiteral("2/3/4/1"));
    }

    // A malformed statement reports the server's message through the gateway.
    void missingColumnIsReported()
    {
        // (the product page offers no condition on ps.FInfo for this reason)
        const QString err = runError(FormatTemplate(TProduct::ProductSQL, {QStringLiteral("Product"), QStringLiteral(" and ( ps.FInfo =  1 ) ")}));
        QVERIFY2(err.startsWith(kAccessErrorPrefix) && err.contains(QStringLiteral("ps.FInfo")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
