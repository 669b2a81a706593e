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
#include "StatementRunner.h"
#include "TestSupport.h"
#include "UFieldData.h"
#include "UMXTJ.h"
#include "UQueryCondition.h"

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
// The insert-or-update of a verified device that editsReachTheirRows runs twice.
const char* const kWorkstationSQL = ShellSql::WorkstationUpsert;

// --- framework ------------------------------------------------------------------------

// The framework's own statements.
const char* const kSysTypeNames[] = {"ProdState",    "ProdCooperate",  "ProdRawType",  "Payment",
                                     "ProdUnit",     "ProdBrand",      "PackUnit",     "ProdCostMethod",
                                     "ProdProperty", "ProdInProperty", "OutPriceSign", "UpdateSign"};

// The const char* templates are read as UTF-8, so the Chinese column names in them survive.
QString fill(const char* tmpl, const QVariantList& args) { return FormatTemplate(QString::fromUtf8(tmpl), args); }
QString fill(const QString& tmpl, const QVariantList& args) { return FormatTemplate(tmpl, args); }

}  // namespace

class TestStatements : public QObject {
    Q_OBJECT

    QString m_today;  // the database server's day, yyyy-MM-dd
    QString m_yesterday;

private slots:
    // Every date in the data rows is derived from m_yesterday and m_today, so an empty server day
    // fails setup.
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        m_today = ServerDay();
        m_yesterday = ServerDay(-1);
        QVERIFY(!m_today.isEmpty());
    }
    void cleanupTestCase() { ResetGateway(); }

    // Each statement runs, returns the columns the client reads, and the demo data gives
    // at least the rows a person trying the client would expect.
    void statementRuns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("columns");
        // Smallest row count the seed must give. 0 accepts statements that may legitimately find
        // nothing.
        QTest::addColumn<int>("minRows");

        const QString end = m_yesterday + QStringLiteral(" 23:59:59.999");

        // sign-in and main window
        QTest::newRow("rights of 8001") << fill(kRightsSQL, {1}) << QStringList{"FModuleID", "FSign"} << 6;
        // The account without rights must still give a valid, possibly empty, result.
        QTest::newRow("rights of 8008 (none)") << fill(kRightsSQL, {8}) << QStringList{"FModuleID", "FSign"} << 0;
        const QStringList yesterdayCols{"含税成本", "销售金额", "毛利",         "毛利率",
                                        "折扣金额", "售出种数", "售额去年同比", "上月环比"};
        const QString sales = QStringLiteral("and t1.FOutTypeID=6");
        // Each scope narrows t1.FStockID. The large area goes two parent levels down from 11, the
        // small area one level down from 101.
        const struct {
            const char* name;
            QString scope;
        } scopes[] = {
            {"yesterday, head office", QString()},
            {"yesterday, large area 11",
             QStringLiteral(
                 " and t1.FStockID in (select a.FID from bicstock a,bicstock b where b.FParentID=11 and a.FParentID=b.FID)")},
            {"yesterday, small area 101",
             QStringLiteral(" and t1.FStockID in (select a.FID from bicstock a where a.FParentID=101)")},
            {"yesterday, shop 1001", QStringLiteral(" and t1.FStockID=1001")},
        };
        for (const auto& s : scopes)
            QTest::newRow(s.name) << fill(kYesterdaySQL,
                                          {QStringLiteral("StockProdKindOut"), m_yesterday, end, sales + s.scope})
                                  << yesterdayCols << 1;
        // The device text carries an escaped double quote, and the password is already encoded the
        // way demoAccounts encodes it.
        QTest::newRow("login") << fill(kLoginSQL,
                                       {8001, QStringLiteral("abc\\\"def"), QStringLiteral("147150153156159162")})
                               << QStringList{"FID",     "FName",      "FIsInvocation", "FDeptID", "FParentID",
                                              "FIsShop", "FStockName", "FMobile",       "FIsUse",  "FProgUpdateTime"}
                               << 1;
        QTest::newRow("shop below small area") << fill(kShopBelowSQL, {101}) << QStringList{"FID"} << 1;
        // A large area has no shops directly below it, so 0 rows are allowed.
        QTest::newRow("shop below large area") << fill(kShopBelowSQL, {11}) << QStringList{"FID"} << 0;
        QTest::newRow("shop count") << QString::fromUtf8(kShopCountSQL) << QStringList() << 1;
        QTest::newRow("max query months") << QString::fromUtf8(kMaxMonthsSQL) << QStringList{"FValue"} << 1;
        QTest::newRow("verify code") << fill(kVerifyCodeSQL, {QStringLiteral("13800000001"), QStringLiteral("123456")})
                                     << QStringList{"dateline"} << 0;
        QTest::newRow("server now") << QStringLiteral("Select Now()") << QStringList() << 1;

        // module page base, field definitions, dictionaries
        const QStringList powerCols{"FQueryRit",        "FAddRit",   "FDelRit",     "FModifyRit",
                                    "FPrintPreviewRit", "FPrintRit", "FCheckRit",   "FBatchReturnRit",
                                    "FEduceRit",        "FSendRit",  "FInPriceRit", "FOtherRit"};
        QTest::newRow("rights row") << fill(TMXTJ::RightsSQL, {1, 48}) << powerCols << 1;
        for (int id : {1, 48, 71, 101, 179, 180})
            QTest::newRow(qPrintable(QStringLiteral("module name %1").arg(id)))
                << fill(ModuleCaptionSQL, {id}) << QStringList{"FName"} << 1;
        QTest::newRow("module fields") << fill(FieldDataSql::ModuleFields, {48, QStringLiteral("GrdMain")})
                                       << QStringList{"FFieldName",    "FFieldComment", "FDisplayIndex", "FVisible",
                                                      "FReadOnly",     "FAllowNull",    "FDecLen",       "FShowPercent",
                                                      "FOnlyShowDate", "FSpecial",      "FPrint",        "FWidth",
                                                      "FAlignment",    "FFooter"}
                                       << 5;
        // Each system type dictionary must offer at least two choices.
        for (const char* t : kSysTypeNames)
            QTest::newRow(qPrintable(QStringLiteral("SysType_%1").arg(QLatin1String(t))))
                << DictionarySQL(QStringLiteral("SysType_") + QLatin1String(t)) << QStringList{"FID", "FName"} << 2;
        for (const auto& d : FieldDataSql::Named())
            QTest::newRow(d.Name) << d.Statement << QStringList{"FID", "FName"} << 1;
        QTest::newRow("small area shops")
            << fill(QueryConditionSql::SmallAreaShops, {QStringLiteral(" 101 ")}) << QStringList{"FID"} << 2;
        QTest::newRow("large area shops")
            << fill(QueryConditionSql::LargeAreaShops, {QStringLiteral(" 11 ")}) << QStringList{"FID"} << 2;
    }

    // Exceptions are turned into a failure that prints the message and the statement. Columns
    // match without regard to case.
    void statementRuns()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, columns);
        QFETCH(int, minRows);
        TStatementRows r;
        try {
            r = RunStatement(sql);
        } catch (const Exception& e) {
            QFAIL(qPrintable(e.Message + QStringLiteral("\n") + sql));
        }
        for (const QString& c : columns)
            QVERIFY2(r.Columns.contains(c, Qt::CaseInsensitive), qPrintable(QStringLiteral("no column ") + c));
        QVERIFY2(r.Count() >= minRows, qPrintable(QStringLiteral("%1 rows").arg(r.Count())));
    }

    // Yesterday's figures compare with a year and a month before: all three exist.
    void yesterdayHasComparisons()
    {
        const TStatementRows r = RunStatement(fill(
            kYesterdaySQL, {QStringLiteral("StockProdKindOut"), m_yesterday,
                            m_yesterday + QStringLiteral(" 23:59:59.999"), QStringLiteral("and t1.FOutTypeID=6")}));
        // The yesterday statement aggregates into exactly one row.
        QCOMPARE(r.Count(), 1);
        for (const char* col : {"销售金额", "售额去年同比", "上月环比"}) {
            const int i = r.Columns.indexOf(QString::fromUtf8(col));
            QVERIFY(i >= 0);
            QVERIFY2(!r.Rows[0][i].isEmpty(), col);
        }
    }

    // The demo accounts lead sign-in down each of its paths.
    void demoAccounts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("outcome");
        // Expected sign-in scope: 0 head office or department, 1 large area, 2 small area, 3 shop.
        // -1 where sign-in does not succeed.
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
        QTest::newRow("banned device") << 8001 << pwd << QStringLiteral("0000000000000000000000000000dead") << "banned"
                                       << -1;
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
        // Each character's code, times 3, is written as decimal digits: "ab" gives 291 and 294, so
        // "291294".
        for (QChar c : password)
            encoded += QString::number(c.unicode() * 3);
        std::unique_ptr<TQuery> q(CreateQuery());
        // Device and password text are escaped for SQL; the account number goes in as it is.
        q->SQL = fill(kLoginSQL, {number, EscapeSQLString(device), EscapeSQLString(encoded)});
        OpenQuery(q.get());
        QString got;
        // The checks run in this order, so a disabled account reports "disabled" even if its
        // device is banned or its mobile is not 11 characters long.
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
        // A null or true FIsShop means shop scope. This is why the account without rights comes
        // out as 3.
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
        // Declared first, so both writes below fall inside the transaction that is undone when the
        // test ends.
        const TRolledBackTransaction transaction;

        // a verified device: first a new row, then the same row counted up
        const QString device = QStringLiteral("tst-statements-device");
        ExecSQL(fill(kWorkstationSQL, {device, QStringLiteral("WINDOWS_PPC"), 3}));
        // The second call must update the same row: the count becomes 2, FModiMan takes 4, and
        // FCreateMan keeps 3 from the first call.
        ExecSQL(fill(kWorkstationSQL, {device, QStringLiteral("WINDOWS_PPC"), 4}));
        QCOMPARE(
            QueryString(
                QStringLiteral(
                    "select concat(FLoginCount, '/', FCreateMan, '/', FModiMan, '/', FIsUse) from workstation where FHardware='%1'")
                    .arg(device)),
            QStringLiteral("2/3/4/1"));
    }

    // A malformed statement reports the server's message through the gateway.
    void missingColumnIsReported()
    {
        // (the product page offers no condition on ps.FInfo for this reason)
        const QString err = StatementError(FormatTemplate(
            TProduct::ProductSQL, {QStringLiteral("Product"), QStringLiteral(" and ( ps.FInfo =  1 ) ")}));
        // The message must carry the gateway's prefix and name the missing column.
        QVERIFY2(err.startsWith(kAccessErrorPrefix) && err.contains(QStringLiteral("ps.FInfo")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
