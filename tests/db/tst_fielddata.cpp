// Column definitions and dictionaries against the demo database.
#include "DBGateway.h"
#include "Exception.h"
#include "PointerLists.h"
#include "PubData.h"
#include "TestSupport.h"
#include "UFieldData.h"
#include "UStringPointerList.h"
#include "U_IntList.h"

#include <QtTest>
#include <memory>

// Checks column definitions and dictionaries against the demo database. LoadModuleFields fills a
// string list with TFieldData records for one module grid. LoadDictionary turns a name into a
// statement through DictionarySQL, runs it or reuses a query held in QueryCache, and hands out a
// TIntList that DictionaryCache shares between loads. PrefetchDictionaries reads several names at
// once ahead of a page. Both caches live for the whole run, so tests compare cache counts before
// and after a load, and every row or table a test changes carries a Lumo prefix so cleanup can
// find it.
class TestFieldData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        // Cleanup runs first, so rows or a parked table left by an interrupted earlier run cannot
        // skew the counts and statements checked below.
        cleanupTestCase();
    }
    void cleanupTestCase()
    {
        ExecSQL(QStringLiteral("delete from systype where FTypeName = 'LumoDup' or FTypeName like 'LumoPre%'"));
        // The table is renamed back only when the parked copy exists; prefetchReadsTogether parks
        // OriginalManufacturer, and a failed check there would otherwise leave the demo schema
        // without it.
        if (QueryInteger(QStringLiteral("select count(*) from information_schema.tables where table_schema=database()"
                                        " and table_name='lumo_parked_orimanu'"),
                         0))
            ExecSQL(QStringLiteral("rename table lumo_parked_orimanu to OriginalManufacturer"));
        ResetGateway();
    }

    // A page's dictionaries read at once over extra sessions: the same statements, once each,
    // the same rows, and a load that fails leaves nothing behind.
    void prefetchReadsTogether()
    {
        QStringList names;
        for (int i = 1; i <= 6; ++i) {
            names << QStringLiteral("SysType_LumoPre%1").arg(i);
            QVERIFY(ExecSQL(QStringLiteral("insert into systype (FTypeName, FItemID, FValue) values"
                                           " ('LumoPre%1', 1, '甲%1'), ('LumoPre%1', 2, '乙%1')")
                                .arg(i)));
        }
        // The repeated name shows that a duplicate request costs one statement, not two.
        names << QStringLiteral("SysType_LumoPre2");  // twice: read once
        names << QStringLiteral("OriManuListSQL");
        int at = -1;
        // OriManuListSQL must start uncached, or the prefetch would never send its statement and
        // the failing path would go untested.
        QVERIFY(!QueryCache->Find(QStringLiteral("OriManuListSQL"), at));
        // Parking the table makes OriManuListSQL fail during the prefetch; it is the one load
        // expected to leave nothing cached.
        QVERIFY(ExecSQL(QStringLiteral("rename table OriginalManufacturer to lumo_parked_orimanu")));
        const QString sessions = QStringLiteral(
            "select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where VARIABLE_NAME='CONNECTIONS'");
        // The server's CONNECTIONS counter counts every session ever opened, so a rise of two or
        // more shows that the prefetch used sessions beside the gateway's own.
        const int before = QueryInteger(sessions, 0);
        QStringList sent;
        SetStatementObserver([&sent](const QString& s) { sent << s; });
        PrefetchDictionaries(names);
        SetStatementObserver(nullptr);
        QVERIFY2(QueryInteger(sessions, 0) - before >= 2, "not read over extra sessions");
        // Each new session starts with set names GBK, so the number of those lines depends on how
        // many sessions were used; they are dropped before comparing.
        sent.removeAll(QStringLiteral("set names GBK"));
        QStringList expected;
        for (int i = 1; i <= 6; ++i)
            expected << DictionarySQL(QStringLiteral("SysType_LumoPre%1").arg(i));
        expected << DictionarySQL(QStringLiteral("OriManuListSQL"));
        // Both lists are sorted because the sessions run side by side, so their statements reach
        // the observer in no fixed order.
        sent.sort();
        expected.sort();
        QCOMPARE(sent, expected);
        QVERIFY(!QueryCache->Find(QStringLiteral("OriManuListSQL"), at));
        for (int i = 1; i <= 6; ++i) {
            QVERIFY(QueryCache->Find(QStringLiteral("SysType_LumoPre%1").arg(i), at));
            TStringPointerList list;
            LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("SysType_LumoPre%1").arg(i), false);
            // Each load fills a fresh list, so the dictionary is its first object; two systype
            // rows, codes 1 and 2, were inserted for each type.
            auto* d = static_cast<TIntList*>(list.GetObject(0));
            QCOMPARE(d->Count(), 2);
            QCOMPARE(DictionaryName(d, 2), QStringLiteral("乙%1").arg(i));
        }
        // The failed one is read again when the page asks for it, and its error reported.
        TStringPointerList list;
        QString message;
        try {
            // The table is still parked here, so the statement fails again and raises the access
            // error instead of giving a cached empty result.
            LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("OriManuListSQL"), false);
        } catch (const Exception& e) {
            message = e.Message;
        }
        QVERIFY2(message.startsWith(kAccessErrorPrefix), qPrintable(message));
        QVERIFY(!QueryCache->Find(QStringLiteral("OriManuListSQL"), at));
        QVERIFY(ExecSQL(QStringLiteral("rename table lumo_parked_orimanu to OriginalManufacturer")));
    }

    void everyDemoGridLoadsInDisplayOrder()
    {
        std::unique_ptr<TQuery> grids(CreateQuery());
        grids->SQL = QStringLiteral("select FModID, FGridName, count(*) from ModuleField group by FModID, FGridName");
        OpenQuery(grids.get());
        QVERIFY(grids->RecordCount() >= 10);
        TStringPointerList list;
        for (; !grids->Eof(); grids->Next()) {
            const int mod = int(grids->AsLargeInt(0));
            const QString name = grids->AsString(1);
            // The same list is reused on every pass; LoadModuleFields replaces its records, and
            // the count check below relies on that.
            LoadModuleFields(&list, mod, name);
            QCOMPARE(list.Count(), int(grids->AsLargeInt(2)));
            for (int i = 1; i < list.Count(); ++i)
                QVERIFY(static_cast<PFieldData>(list.GetObject(i - 1))->DisplayIndex <=
                        static_cast<PFieldData>(list.GetObject(i))->DisplayIndex);
        }
        // Frees the records of the last grid loaded and empties the list.
        ClearPointerList<TFieldData>(&list);
        QCOMPARE(list.Count(), 0);
    }

    void recordFieldsAndLongCaption()
    {
        const QString caption300 = QString(300, QChar(0x4E2D));
        // A session copy of the table shadows the shared one; its captions may be longer.
        ExecSQL(QStringLiteral("create temporary table lumo_mf like ModuleField"));
        // A temporary table named ModuleField hides the shared one for this session only, so the
        // widened column and the rows for module 99001 never reach other sessions.
        ExecSQL(QStringLiteral("create temporary table ModuleField like lumo_mf"));
        ExecSQL(QStringLiteral("alter table ModuleField modify FFieldComment varchar(400) not null default ''"));
        // FB has DisplayIndex 2 and FA has 1, so the load must put FA first; the doubled quote
        // stores A's.
        ExecSQL(QStringLiteral("insert into ModuleField (FModID, FGridName, FFieldName, FFieldComment, FDisplayIndex, "
                               "FVisible, FDecLen, FShowPercent, FWidth, FAlignment, FFooter) values "
                               "(99001, 'GrdMain', 'FB', '%1', 2, 0, 4, 1, 120, 4, 2),"
                               "(99001, 'GrdMain', 'FA', 'A''s', 1, 1, 0, 0, 60, 2, 1)")
                    .arg(caption300));
        TStringPointerList list;
        LoadModuleFields(&list, 99001, QStringLiteral("GrdMain"));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Get(0), QStringLiteral("FA"));
        auto* a = static_cast<PFieldData>(list.GetObject(0));
        auto* b = static_cast<PFieldData>(list.GetObject(1));
        QCOMPARE(a->Caption(), QStringLiteral("A's"));
        QVERIFY(a->Visible);
        QCOMPARE(a->Footer, 1);
        // The 300-character caption comes back cut to its first 255 characters.
        QCOMPARE(b->Caption(), caption300.left(255));
        QVERIFY(!b->Visible);
        QVERIFY(b->ShowPercent);
        QCOMPARE(b->DecLen, 4);
        QCOMPARE(b->Width, 120);
        QCOMPARE(b->Alignment, 4);
        QCOMPARE(b->Footer, 2);
        // A grid name without rows leaves the list empty, old records freed.
        LoadModuleFields(&list, 99001, QStringLiteral("GrdNone"));
        QCOMPARE(list.Count(), 0);
        // Dropping the temporary tables uncovers the shared ModuleField again for the tests that
        // follow.
        ExecSQL(QStringLiteral("drop temporary table ModuleField, lumo_mf"));
    }

    void dictionarySql_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString st = QStringLiteral(
            "select FItemID as FID, FValue as FName from systype where FTypeName = '%1' order by FItemID");
        QTest::newRow("systype") << "SysType_ProdUnit" << st.arg(QStringLiteral("ProdUnit"));
        // Blanks around the type name are trimmed.
        QTest::newRow("systype blanks") << "SysType_ ProdUnit " << st.arg(QStringLiteral("ProdUnit"));
        // Only the text up to the first underscore is dropped, so later underscores stay in the
        // type name.
        QTest::newRow("after first underscore") << "X_A_B" << st.arg(QStringLiteral("A_B"));
        // The quote reaches the statement escaped with a backslash, which keeps it inside the
        // string literal.
        QTest::newRow("quote escaped") << "SysType_a'b" << st.arg(QStringLiteral("a\\'b"));
        QTest::newRow("named, case ignored") << "stocklistsql"
                                             << "select FID, FName from BicStock where FIsShop = 1 Order By FID ";
        QTest::newRow("named") << "ScheduleNumberListSQL"
                               << "select FScheduleNumber as FID, '' as FName from adjustpricem a where "
                                  "a.FCreatetime>date_add(now(),interval -1 year) and FScheduleNumber is not null and "
                                  "FScheduleNumber<>0 group by FScheduleNumber order by FScheduleNumber";
        // An unknown name gives an empty statement; failedLoadCachesNothing loads the same name.
        QTest::newRow("unknown") << "NoSuchList" << QString();
    }
    void dictionarySql()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(DictionarySQL(name), expected);
    }

    void everyStatementRuns()
    {
        // Every named statement and every systype name the pages use runs on the demo schema.
        QStringList names;
        for (const auto& n : FieldDataSql::Named())
            names << QLatin1String(n.Name);
        for (const char* t :
             {"ProdState", "ProdCooperate", "ProdRawType", "Payment", "ProdUnit", "ProdBrand", "PackUnit",
              "ProdCostMethod", "ProdProperty", "ProdInProperty", "OutPriceSign", "UpdateSign"})
            names << QStringLiteral("SysType_") + QLatin1String(t);
        TStringPointerList list;
        for (const QString& n : names) {
            try {
                // The field name is also the key, so the list gains one entry per name and can be
                // searched by name below.
                LoadDictionary(&list, n, n, false);
            } catch (const Exception& e) {
                QFAIL(qPrintable(n + QStringLiteral(": ") + e.Message));
            }
        }
        QCOMPARE(list.Count(), names.size());
        // The pages' dictionaries hold rows.
        for (const char* n : {"StockListSQL", "EmpListSQL", "ProdKindListSQL", "SysType_ProdUnit"}) {
            const int i = list.IndexOf(QLatin1String(n));
            QVERIFY(static_cast<TIntList*>(list.GetObject(i))->Count() > 0);
        }
    }

    void cacheOncePerNameAndFirstLoadDecides()
    {
        TStringPointerList a, b;
        LoadDictionary(&a, QStringLiteral("FStockID"), QStringLiteral("ShopAreaListSQL"), false);
        const int queries = QueryCache->Count();
        const int dicts = DictionaryCache->Count();
        // Upper-case name and a true flag: the lookup ignores case, and because the dictionary
        // already exists, the flag of this second load changes nothing.
        LoadDictionary(&b, QStringLiteral("FArea"), QStringLiteral("SHOPAREALISTSQL"), true);
        QCOMPARE(QueryCache->Count(), queries);
        QCOMPARE(DictionaryCache->Count(), dicts);
        auto* da = static_cast<TIntList*>(a.GetObject(0));
        QCOMPARE(static_cast<TIntList*>(b.GetObject(0)), da);
        // Tag 0 reflects the false flag of the first load; duplicateCodesKept shows that true
        // gives Tag 1.
        QCOMPARE(da->Tag, 0);
        QVERIFY(da->Sorted());
        for (int i = 1; i < da->Count(); ++i)
            QVERIFY(da->Get(i - 1) <= da->Get(i));
        // Names match the database.
        const int first = da->Get(0);
        QCOMPARE(DictionaryName(da, first),
                 QueryString(QStringLiteral("select FName from bicstock where FID = %1").arg(first)));
        // A code that is not in the dictionary gives an empty name.
        QCOMPARE(DictionaryName(da, -12345), QString());
    }

    void cachedQueryReadsFromItsFirstRowAgain()
    {
        // The dictionary cache is filled from the cached query; a query cached alone (the pick
        // dialog does that) must give every row again to a later load.
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = DictionarySQL(QStringLiteral("EmpListSQL"));
        OpenQuery(q.get());
        const int rows = q->RecordCount();
        // The cursor is left at the end on purpose, so the load must rewind to the first row
        // rather than carry on from where the query stands.
        while (!q->Eof())
            q->Next();
        QueryCache->AddObject(QStringLiteral("LumoEmp"), q.release());
        // An employee the statement would bring if it ran again: the load must not show it.
        ExecSQL(
            QStringLiteral("insert into Employee (FID, FNo, FName, FPwd, FIsInvocation, FDeptID, FMobile, FSex, "
                           "FCreateTime) values (99991, 99991, 'LumoNew', '', 1, 0, '', 1, now())"));
        TStringPointerList list;
        LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("LumoEmp"), false);
        // The employee is removed before the checks, so a failing comparison cannot leave it in
        // the demo data.
        ExecSQL(QStringLiteral("delete from Employee where FID = 99991"));
        QCOMPARE(static_cast<TIntList*>(list.GetObject(0))->Count(), rows);
        // Code 99991 is absent because the rows came from the cached result, not from running the
        // statement again.
        QCOMPARE(DictionaryName(static_cast<TIntList*>(list.GetObject(0)), 99991), QString());
    }

    void duplicateCodesKept()
    {
        ExecSQL(QStringLiteral("create temporary table lumo_dup (FID int, FName varchar(10))"));
        ExecSQL(QStringLiteral("insert into lumo_dup values (2,'b'),(1,'a'),(2,'c')"));
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select FID, FName from lumo_dup");
        OpenQuery(q.get());
        QueryCache->AddObject(QStringLiteral("LumoDupList"), q.release());
        TStringPointerList list;
        LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("LumoDupList"), true);
        auto* d = static_cast<TIntList*>(list.GetObject(0));
        QCOMPARE(d->Count(), 3);
        QCOMPARE(d->Tag, 1);
        const QString name = DictionaryName(d, 2);
        // Both rows with code 2 are kept; which name the lookup returns for that code is not
        // fixed, so either one is accepted.
        QVERIFY(name == QLatin1String("b") || name == QLatin1String("c"));
    }

    void failedLoadCachesNothing()
    {
        // Counts are compared rather than sizes, because earlier tests leave entries in both
        // caches.
        const int queries = QueryCache->Count();
        const int dicts = DictionaryCache->Count();
        TStringPointerList list;
        QString message;
        try {
            LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("NoSuchList"), false);
        } catch (const Exception& e) {
            message = e.Message;
        }
        QVERIFY2(message.startsWith(kAccessErrorPrefix), qPrintable(message));
        QCOMPARE(QueryCache->Count(), queries);
        QCOMPARE(DictionaryCache->Count(), dicts);
        QCOMPARE(list.Count(), 0);
        // A type name is a quoted value: a quote in it finds nothing instead of changing the statement.
        LoadDictionary(&list, QStringLiteral("F"), QStringLiteral("SysType_x' or '1'='1"), false);
        QCOMPARE(static_cast<TIntList*>(list.GetObject(0))->Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFieldData)
#include "tst_fielddata.moc"
