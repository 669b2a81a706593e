// Report grid binding over real query results, and the grid widget under it.
#include "DBGateway.h"
#include "Exception.h"
#include "Grid.h"
#include "PointerLists.h"
#include "PubData.h"
#include "TestSupport.h"
#include "UGridBinding.h"
#include "UStringPointerList.h"
#include "U_IntList.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {
// A definition record as ModuleField would give it.
PFieldData def(const QString& caption, int decLen = 2, bool percent = false, int footer = 0, bool visible = true,
               int width = 80, int align = 0)
{
    // Allocated with new; Page's destructor frees every definition through ClearPointerList.
    auto* d = new TFieldData;
    d->SetCaption(caption);
    d->DecLen = decLen;
    d->ShowPercent = percent;
    d->Footer = footer;
    d->Visible = visible;
    d->Width = width;
    d->Alignment = align;
    return d;
}

// Returns a zero-terminated UTF-16 copy allocated with new[]; the dictionary stores only the
// pointer, and Owned frees it with delete[].
char16_t* nameCopy(const QString& s)
{
    auto* p = new char16_t[size_t(s.size()) + 1];
    std::copy(s.utf16(), s.utf16() + s.size(), p);
    p[s.size()] = 0;
    return p;
}

// The page's grid: one fixed header row, one footer row, a frozen row-number column.
struct Page {
    // defs maps field names to definitions and is filled by each case; ShowDataSetInGrid fills
    // columns with the field name of each grid column (column 0, the row numbers, gets an empty
    // name); dicts maps a field to its TIntList.
    TStringGrid grid;
    TStringPointerList defs;
    TStringPointerList columns;
    TStringPointerList dicts;
    // Kept on the page so the result stays open until the page replaces or frees it.
    std::unique_ptr<TQuery> query;
    Page()
    {
        // One footer row, one frozen column for row numbers and one header row; with zero data
        // rows the grid starts as a header only.
        grid.SetFooterRows(1);
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        SetGridDataRowCount(&grid, 0);
        columns.SetDuplicates(dupAccept);
    }
    // Only defs is freed here; dictionaries put in dicts belong to the case that made them.
    ~Page() { ClearPointerList<TFieldData>(&defs); }
    void open(const QString& sql)
    {
        // reset frees any earlier query before the new one runs.
        query.reset(CreateQuery());
        query->SQL = sql;
        OpenQuery(query.get());
    }
    void show(const TRatioColumns& ratios = {})
    {
        ShowDataSetInGrid(query.get(), &grid, &defs, &columns, &dicts, ratios);
    }
    // The footer is the grid's last row, which holds data only while a footer is shown.
    int footerRow() const { return grid.RowCount() - 1; }
    // Reads every column, including the row-number column at 0.
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < grid.ColCount(); ++c)
            out << grid.Cells(c, r);
        return out;
    }
};

// Columns of the edited-rows case: keys, a quantity, a hidden price, money and their ratio.
void defineEdited(Page& p)
{
    // Footer 1 gives a sum and 2 an average in these cases; M is hidden but still serves as the
    // ratio's denominator; R shows a percent with decLen 4.
    p.defs.AddObject(QStringLiteral("S"), def(QStringLiteral("S"), 0));
    p.defs.AddObject(QStringLiteral("P"), def(QStringLiteral("P"), 0));
    p.defs.AddObject(QStringLiteral("N"), def(QStringLiteral("N"), 1, false, 1));
    p.defs.AddObject(QStringLiteral("M"), def(QStringLiteral("M"), 2, false, 0, false));
    p.defs.AddObject(QStringLiteral("V"), def(QStringLiteral("V"), 2, false, 1));
    p.defs.AddObject(QStringLiteral("R"), def(QStringLiteral("R"), 4, true, 2));
    p.defs.AddObject(QStringLiteral("T"), def(QStringLiteral("T"), 0));
}
}  // namespace

class TestGridBinding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        // Temporary, so the table is seen only by this session's connection.
        ExecSQL(
            QStringLiteral("create temporary table lumo_t (A int, B double, C varchar(20), D decimal(10,4), "
                           "K int, F tinyint(1), L bigint, X varchar(10))"));
        // Rows chosen for edge cases: A is 1, 2, 4 (sum 7); B is 0.1234, 0.5, NULL; C and D each
        // hold a NULL; K is 0 in the last row; X holds the non-number 'abc'.
        ExecSQL(
            QStringLiteral("insert into lumo_t values (1, 0.1234, 'x', 1.5, 3, 1, 3, '1'),"
                           "(2, 0.5, null, 2.5, 7, 0, 7, 'abc'), (4, null, 'z', null, 0, 1, 0, '2')"));
    }
    void cleanupTestCase() { ResetGateway(); }

    void noDefinitionsShowsRawFields()
    {
        Page p;
        p.open(QStringLiteral("select A, C from lumo_t order by A"));
        // A leftover caption from an earlier view, which the show below must overwrite.
        p.grid.SetCells(1, 0, QStringLiteral("caption of a view before"));
        p.show();
        QCOMPARE(p.grid.ColCount(), 3);
        // Header row, three data rows and the footer.
        QCOMPARE(p.grid.RowCount(), 1 + 3 + 1);
        QCOMPARE(p.row(1), QStringList({"1", "1", "x"}));
        QCOMPARE(p.row(2), QStringList({"2", "2", ""}));
        QCOMPARE(p.row(4), QStringList({"3", "", ""}));  // footer: the record count
        // The field names head the columns, not what an earlier view left there.
        QCOMPARE(p.row(0), QStringList({"", "A", "C"}));
        // The list has one entry per grid column, including the row-number column.
        QCOMPARE(p.columns.Count(), 3);
        QCOMPARE(p.columns.IndexOf(QStringLiteral("C")), 2);
    }

    void definedColumnsFirstHiddenDropped()
    {
        Page p;
        // Defined fields come first in definition order and the rest follow in query order: "b"
        // matches B, Missing has no field and adds no column, and the hidden D is dropped, leaving
        // BB, A and C.
        p.defs.AddObject(QStringLiteral("b"), def(QStringLiteral("BB"), 3));  // case ignored
        p.defs.AddObject(QStringLiteral("Missing"), def(QStringLiteral("M")));
        p.defs.AddObject(QStringLiteral("D"), def(QStringLiteral("DD"), 2, false, 0, false));
        p.open(QStringLiteral("select A, B, C, D from lumo_t order by A"));
        p.show();
        QCOMPARE(p.grid.ColCount(), 4);
        QCOMPARE(p.row(0), QStringList({"", "BB", "A", "C"}));
        // B is 0.1234 with three decimals, so it shows as 0.123.
        QCOMPARE(p.row(1), QStringList({"1", "0.123", "1", "x"}));
        QCOMPARE(p.row(3), QStringList({"3", "0.000", "4", "z"}));  // NULL float formats as 0
        QCOMPARE(p.columns.Count(), 4);
        QCOMPARE(p.columns.Get(0), QString());
        QCOMPARE(p.columns.IndexOf(QStringLiteral("B")), 1);
        QCOMPARE(p.columns.IndexOf(QStringLiteral("C")), 3);
        QCOMPARE(p.columns.IndexOf(QStringLiteral("D")), -1);
        // The width comes from the definition.
        QCOMPARE(p.grid.ColWidths(1), 80);
        QVERIFY(p.grid.ColReadOnly(1) && p.grid.ColReadOnly(0));
    }

    void floatFormats_data()
    {
        QTest::addColumn<bool>("defined");
        QTest::addColumn<int>("decLen");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("expected");
        // Row 1's B is 0.1234: as a percent it is 12.34, shown with decLen minus two decimals (4
        // gives 12.34%, 1 gives 12%); an undefined float gets two decimals.
        QTest::newRow("percent 4") << true << 4 << true << "12.34%";
        QTest::newRow("percent 1") << true << 1 << true << "12%";
        QTest::newRow("decimals 3") << true << 3 << false << "0.123";
        QTest::newRow("decimals 0") << true << 0 << false << "0";
        QTest::newRow("undefined") << false << 0 << false << "0.12";
    }
    void floatFormats()
    {
        QFETCH(bool, defined);
        QFETCH(int, decLen);
        QFETCH(bool, percent);
        QFETCH(QString, expected);
        Page p;
        // In the undefined case the definition goes to A, so B is shown without one.
        p.defs.AddObject(defined ? QStringLiteral("B") : QStringLiteral("A"),
                         def(QStringLiteral("x"), decLen, percent));
        p.open(QStringLiteral("select B, A from lumo_t order by A"));
        p.show();
        const int col = p.columns.IndexOf(QStringLiteral("B"));
        QCOMPARE(p.grid.Cells(col, 1), expected);
    }

    void dictionaryNames_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QStringList>("expected");  // rows 1..3
        // K is 3, 7, 0 by row: tag 1 shows code.name ("3.Shop A"), a code missing from the
        // dictionary as "7." and zero as empty; tag 0 shows the name only, so a missing code is
        // empty too.
        QTest::newRow("tag 1") << "K" << 1 << QStringList({"3.Shop A", "7.", ""});
        QTest::newRow("tag 0") << "K" << 0 << QStringList({"Shop A", "", ""});
        // F is 1, 0, 1, so only the rows with code 1 find "yes".
        QTest::newRow("flag column") << "F" << 1 << QStringList({"1.yes", "", "1.yes"});
        QTest::newRow("bigint codes") << "L" << 0 << QStringList({"Shop A", "", ""});
    }
    void dictionaryNames()
    {
        QFETCH(QString, field);
        QFETCH(int, tag);
        QFETCH(QStringList, expected);
        // The program keeps shared dictionaries to its end; this one goes with the case (after the page).
        struct Owned {
            TIntList* dict = new TIntList;
            ~Owned()
            {
                // Names were made with new[] by nameCopy, so they are freed with delete[] before
                // the list itself.
                for (int i = 0; i < dict->Count(); ++i)
                    delete[] static_cast<char16_t*>(dict->GetObject(i));
                delete dict;
            }
        } owned;
        TIntList* dict = owned.dict;
        dict->AddObject(3, nameCopy(QStringLiteral("Shop A")));
        dict->AddObject(1, nameCopy(QStringLiteral("yes")));
        // Tag selects the text form traced in the data rows.
        dict->Tag = tag;
        dict->SetSorted(true);
        Page p;
        p.defs.AddObject(QStringLiteral("A"), def(QStringLiteral("A")));
        // The dictionary is filed under the field being tested.
        p.dicts.AddObject(field, dict);
        p.open(QStringLiteral("select A, %1 from lumo_t order by A").arg(field));
        p.show();
        QVERIFY(p.dicts.Sorted());
        for (int r = 0; r < 3; ++r)
            QCOMPARE(p.grid.Cells(2, r + 1), expected[r]);
    }

    void footers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("footer");
        QTest::addColumn<int>("decLen");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("expected");
        // Averages are marked, so that no one reads them as totals.
        QTest::newRow("avg 1.5 to even") << "select 1 as V union all select 2" << 2 << 0 << false << "均 2";
        QTest::newRow("avg 2.5 to even") << "select 1 as V union all select 4" << 2 << 0 << false << "均 2";
        QTest::newRow("sum int") << "select A as V from lumo_t" << 1 << 0 << false << "7";
        // 0.1234 + 0.5 + NULL is 0.6234, shown with three decimals as 0.623.
        QTest::newRow("sum float") << "select B as V from lumo_t" << 1 << 3 << false << "0.623";
        // 0.6234 / 3 rows (the NULL counted) is 0.2078, or 20.78%.
        QTest::newRow("avg percent") << "select B as V from lumo_t" << 3 << 4 << true << "均 20.78%";
        QTest::newRow("sum decimal") << "select D as V from lumo_t" << 1 << 1 << false << "4.0";
        // A server-side sum of DECIMAL is wide: still a figure with decimals and a total.
        QTest::newRow("wide decimal") << "select sum(D) as V from lumo_t group by A" << 1 << 2 << false << "4.00";
        // The sums by A are 1.5, 2.5 and NULL; divided by 10 they average 0.4 / 3, which is
        // 13.33%.
        QTest::newRow("wide ratio") << "select sum(D) / 10 as V from lumo_t group by A" << 3 << 4 << true
                                    << "均 13.33%";
    }
    void footers()
    {
        QFETCH(QString, sql);
        QFETCH(int, footer);
        QFETCH(int, decLen);
        QFETCH(bool, percent);
        QFETCH(QString, expected);
        Page p;
        p.defs.AddObject(QStringLiteral("V"), def(QStringLiteral("V"), decLen, percent, footer));
        p.open(sql);
        p.show();
        // The footer sits just below the last data row; since data starts at row 1, its row-number
        // cell holds the count, which equals last.
        const int last = GridLastDataRow(&p.grid);
        QCOMPARE(p.grid.Cells(1, last + 1), expected);
        QCOMPARE(p.grid.Cells(0, last + 1), QString::number(last));
    }

    // A declared ratio's footer is the ratio of the two fields' totals over the same rows (also
    // of the rows a find keeps), not the average of the row ratios.
    void ratioFooters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("numerator");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("found");  // the rows holding "x" (A = 1): 1 / 3
        // Row ratios 1/3, 2/7 and none (K = 0): their average would read 20.63%.
        QTest::newRow("ratio of totals") << "select A, K, A / K as R, C from lumo_t"
                                         << "A"
                                         << "70.00%"
                                         << "33.33%";
        QTest::newRow("wide decimals") << "select cast(A as decimal(30,6)) as A, sum(K) as K, sum(A) / sum(K) as R, C "
                                          "from lumo_t group by A"
                                       << "A"
                                       << "70.00%"
                                       << "33.33%";
        // With no such numerator field, the footer falls back to the marked average of the row
        // ratios.
        QTest::newRow("numerator missing: a marked average") << "select A, K, A / K as R, C from lumo_t"
                                                             << "Gone"
                                                             << "均 20.63%"
                                                             << "均 33.33%";
        // With every K zero, the denominator total is zero and both footers stay empty.
        QTest::newRow("zero total") << "select A, 0 as K, A / K as R, C from lumo_t"
                                    << "A"
                                    << ""
                                    << "";
    }
    void ratioFooters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, numerator);
        QFETCH(QString, expected);
        QFETCH(QString, found);
        Page p;
        p.defs.AddObject(QStringLiteral("R"), def(QStringLiteral("R"), 4, true, 2));
        p.defs.AddObject(QStringLiteral("C"), def(QStringLiteral("C")));
        p.open(sql);
        p.show({{QStringLiteral("r"), numerator, QStringLiteral("K")}});
        QCOMPARE(p.grid.Cells(1, p.footerRow()), expected);
        // The find keeps only rows with "x" in a cell, here the row where C is 'x'.
        p.grid.SetFilterText(QStringLiteral("x"));
        QCOMPARE(p.grid.DataRowCount(), 1);
        QCOMPARE(p.grid.Cells(1, p.footerRow()), found);
    }

    void emptyResultHasNoFooter()
    {
        Page p;
        p.defs.AddObject(QStringLiteral("A"), def(QStringLiteral("AA"), 0, false, 1));
        p.open(QStringLiteral("select A from lumo_t where A < 0"));
        p.show();
        // Only the header row remains, and it still carries the definition's caption.
        QCOMPARE(p.grid.RowCount(), 1);
        QCOMPARE(p.grid.Cells(1, 0), QStringLiteral("AA"));
        QVERIFY(!p.grid.FooterShown());
        // With no data rows the last data row is -1.
        QCOMPARE(GridLastDataRow(&p.grid), -1);
    }

    void conversionErrorEndsTheUpdate()
    {
        Page p;
        p.defs.AddObject(QStringLiteral("X"), def(QStringLiteral("X"), 0, false, 1));
        // X reads '1', 'abc', '2', and the summed footer cannot convert 'abc'.
        p.open(QStringLiteral("select X from lumo_t order by A"));
        QString message;
        try {
            p.show();
        } catch (const Exception& e) {
            message = e.Message;
        }
        QVERIFY2(message.contains(QStringLiteral("abc")), qPrintable(message));
        // The throw must not leave the grid's update count raised.
        QCOMPARE(p.grid.UpdateCount(), 0);
    }

    // Rows shown, then a result whose footer cannot be summed: its rows never stand over the
    // totals of the rows before.
    void conversionErrorLeavesNoOldFooter()
    {
        Page p;
        p.defs.AddObject(QStringLiteral("X"), def(QStringLiteral("X"), 0, false, 1));
        p.open(QStringLiteral("select A as X from lumo_t order by A"));
        p.show();
        // The earlier footer is 1 + 2 + 4 = 7.
        QCOMPARE(p.grid.Cells(1, p.footerRow()), QStringLiteral("7"));
        p.open(QStringLiteral("select X from lumo_t order by A"));
        // The new rows are in place when the footer fails to sum.
        QVERIFY_THROWS_EXCEPTION(Exception, p.show());
        QCOMPARE(p.grid.Cells(1, 1), QStringLiteral("1"));  // the new rows
        QCOMPARE(p.grid.Cells(1, p.footerRow()), QString());
    }

    // An edited row read again takes its place: every cell and both footers follow, sorted or
    // found, and the other rows stay as they were.
    void patchedRowsAndFooters()
    {
        ExecSQL(QStringLiteral(
            "create temporary table lumo_p (S int, P int, N decimal(10,1), M decimal(10,2), T varchar(10))"));
        // V = N * M gives 20, 60 and 120; row (1, 2) is the only one whose T lacks an "a".
        ExecSQL(QStringLiteral(
            "insert into lumo_p values (1, 1, 2.0, 10, 'a'), (1, 2, 3.0, 20, 'b'), (2, 1, 4.0, 30, 'a')"));
        const QString sql = QStringLiteral("select S, P, N, M, N * M as V, N / M as R, T from lumo_p %1 order by S, P");
        Page p;
        defineEdited(p);
        p.open(sql.arg(QString()));
        const TRatioColumns ratios{{QStringLiteral("R"), QStringLiteral("N"), QStringLiteral("M")}};
        p.show(ratios);
        p.grid.SortByColumn(3, 2);                  // N descending: rows (2,1), (1,2), (1,1)
        p.grid.SetFilterText(QStringLiteral("a"));  // keeps (2,1) and (1,1)
        QCOMPARE(p.grid.DataRowCount(), 2);
        // Row 1, (2, 1), is saved so its cells can be checked after the patch.
        const QStringList untouched = p.row(1);

        // The edit makes (1, 1) N 12.5 and T 'ab', which still contains "a", so the find keeps it.
        ExecSQL(QStringLiteral("update lumo_p set N = 12.5, T = 'ab' where S = 1 and P = 1"));
        std::unique_ptr<TQuery> fresh(CreateQuery());
        fresh->SQL = sql.arg(QStringLiteral("where S = 1 and P = 1"));
        OpenQuery(fresh.get());
        // Rows are matched on the key fields S and P; one row read again replaces one shown row.
        QCOMPARE(PatchBoundRows(&p.grid, *fresh, {QStringLiteral("S"), QStringLiteral("P")}), 1);
        fresh.reset();

        // The grid against the same statement run afresh.
        Page direct;
        defineEdited(direct);
        direct.open(sql.arg(QString()));
        direct.show(ratios);
        // The patched row keeps its place instead of being re-sorted, even though N 12.5 would now
        // sort first.
        QCOMPARE(p.row(1), untouched);  // (2,1), still first
        QStringList edited = direct.row(1);
        // Run afresh, (1, 1) comes first, so its row number is 1 there but 2 here.
        edited[0] = QStringLiteral("2");  // shown second
        QCOMPARE(p.row(2), edited);
        QCOMPARE(p.row(2).mid(1, 4), QStringList({"1", "1", "12.5", "125.00"}));
        // The kept rows' footer: N 16.5, V 245.00, ratio 16.5 / 40.
        QCOMPARE(p.row(3),
                 QStringList({TStringGrid::FilterMark + QStringLiteral(" 2"), "", "", "16.5", "245.00", "41.25%", ""}));
        p.grid.SetFilterText(QString());
        QCOMPARE(p.row(p.footerRow()), direct.row(direct.footerRow()));
        // All rows: 4 + 3 + 12.5 = 19.5.
        QCOMPARE(p.row(p.footerRow())[3], QStringLiteral("19.5"));
        ExecSQL(QStringLiteral("drop temporary table lumo_p"));

        // Another statement's rows replace nothing.
        std::unique_ptr<TQuery> other(CreateQuery());
        // This result's first row has keys (1, 1) like a shown row, yet nothing is replaced, so
        // keys alone do not decide.
        other->SQL = QStringLiteral("select A as S, A as P from lumo_t");
        OpenQuery(other.get());
        QCOMPARE(PatchBoundRows(&p.grid, *other, {QStringLiteral("S"), QStringLiteral("P")}), 0);
    }

    // Texts that repeat down a column are kept once; each row still shows its own, after an
    // edit re-read some rows, sorted and found, as the statement run afresh shows them.
    void repeatedTextsThroughEditsSortAndFind()
    {
        ExecSQL(QStringLiteral("create temporary table lumo_r (S int, P int, T varchar(20), N decimal(10,2))"));
        // seq runs from 1 to 2000, so S spans 0 to 40 with 50 values of P each; every fourth T is
        // NULL, the next is empty, and the rest repeat seven texts.
        ExecSQL(QStringLiteral(
            "insert into lumo_r select seq div 50, seq mod 50, case seq mod 4 when 0 then null when 1 then '' "
            "else concat('店名', seq mod 7) end, seq mod 9 from seq_1_to_2000"));
        const QString sql = QStringLiteral("select S, P, T, N from lumo_r %1 order by S, P");
        auto define = [](Page& page) {
            page.defs.AddObject(QStringLiteral("S"), def(QStringLiteral("S"), 0));
            page.defs.AddObject(QStringLiteral("P"), def(QStringLiteral("P"), 0));
            page.defs.AddObject(QStringLiteral("T"), def(QStringLiteral("T"), 0));
            page.defs.AddObject(QStringLiteral("N"), def(QStringLiteral("N"), 2, false, 1));
        };
        Page p;
        define(p);
        p.open(sql.arg(QString()));
        p.show();
        // Rows read again: one to a text other rows have, one to a new text, one to NULL.
        ExecSQL(
            QStringLiteral("update lumo_r set T = case P when 3 then '店名2' when 4 then '新店名' else null end, "
                           "N = 100 where S = 7 and P in (3, 4, 5)"));
        std::unique_ptr<TQuery> fresh(CreateQuery());
        fresh->SQL = sql.arg(QStringLiteral("where S = 7"));
        OpenQuery(fresh.get());
        // S = 7 covers seq 350 to 399, so all 50 rows are read again and counted, changed or not.
        QCOMPARE(PatchBoundRows(&p.grid, *fresh, {QStringLiteral("S"), QStringLiteral("P")}), 50);
        fresh.reset();
        // Freed before comparing, so the grid shows only what it holds itself.
        p.query.reset();

        Page direct;
        define(direct);
        direct.open(sql.arg(QString()));
        direct.show();
        auto sameRows = [&] {
            QCOMPARE(p.grid.RowCount(), direct.grid.RowCount());
            for (int r = 1; r < p.grid.RowCount(); ++r)
                QCOMPARE(p.row(r), direct.row(r));
        };
        sameRows();
        // The summed footer must match the server's own sum after the patch.
        QCOMPARE(p.grid.Cells(4, p.footerRow()), QueryString(QStringLiteral("select sum(N) from lumo_r")));
        // Both directions, 1 then 2, on the text column T.
        for (int dir : {1, 2}) {
            p.grid.SortByColumn(3, dir);
            direct.grid.SortByColumn(3, dir);
            sameRows();
        }
        p.grid.SetFilterText(QStringLiteral("店名2"));
        direct.grid.SetFilterText(QStringLiteral("店名2"));
        sameRows();
        // The texts differ only in their final digit, so the find keeps exactly the rows whose T
        // equals that text.
        QCOMPARE(p.grid.DataRowCount(),
                 QueryInteger(QStringLiteral("select count(*) from lumo_r where T = '店名2'"), -1));
        ExecSQL(QStringLiteral("drop temporary table lumo_r"));
    }

    void gridOutlivesItsQueryAndKeepsPatchedCells()
    {
        Page p;
        p.defs.AddObject(QStringLiteral("A"), def(QStringLiteral("A"), 0, false, 1));
        p.open(QStringLiteral("select A, C from lumo_t order by A"));
        p.show();
        // Grid row 2 is A = 2, whose C was NULL.
        p.grid.SetCells(2, 2, QStringLiteral("patched"));
        // The page re-runs or frees its query; the grid still shows what it was given.
        p.query->Close();
        p.query.reset();
        QCOMPARE(p.row(1), QStringList({"1", "1", "x"}));
        QCOMPARE(p.row(2), QStringList({"2", "2", "patched"}));
        // The model omits the header row and the row-number column, so model (1, 1) is grid cell
        // (2, 2).
        QCOMPARE(p.grid.Model()->data(p.grid.Model()->index(1, 1)).toString(), QStringLiteral("patched"));
        // A new binding starts clean.
        p.open(QStringLiteral("select A, C from lumo_t order by A desc"));
        p.show();
        // Sorted descending, row 2 is again A = 2 with an empty C, so the patched text is gone.
        QCOMPARE(p.row(2), QStringList({"2", "2", ""}));
    }

    void memTableCopyAndBinding()
    {
        std::unique_ptr<TQuery> q(CreateQuery());
        q->SQL = QStringLiteral("select A, C, B from lumo_t order by A");
        OpenQuery(q.get());
        TMemTable mem;
        // A field defined beforehand is replaced by the copy, which leaves exactly the query's
        // three fields.
        mem.AddFieldDef(QStringLiteral("old"), TFieldType::ftString);
        CopyDataSetToMemTable(q.get(), &mem);
        QCOMPARE(mem.FieldCount(), 3);
        QCOMPARE(mem.FieldName(1), QStringLiteral("C"));
        // C keeps its varchar(20) size; the integer A has size 0.
        QCOMPARE(mem.FieldSize(1), 20);
        QCOMPARE(mem.FieldSize(0), 0);
        QCOMPARE(mem.RecordCount(), 3);
        QCOMPARE(mem.ValueAt(2, 0).toInt(), 4);
        // Row 1's C was NULL and stays null in the copy.
        QVERIFY(mem.ValueAt(1, 1).isNull());
        // Changed in place, then shown like a query.
        mem.SetValue(0, 0, 10);
        Page p;
        p.defs.AddObject(QStringLiteral("A"), def(QStringLiteral("A"), 0, false, 1));
        ShowDataSetInGrid(&mem, &p.grid, &p.defs, &p.columns, &p.dicts);
        // A is defined and comes first; undefined C and B follow, and B's 0.1234 shows with the
        // default two decimals.
        QCOMPARE(p.row(1), QStringList({"1", "10", "x", "0.12"}));
        // The footer sums A after the change: 10 + 2 + 4 = 16.
        QCOMPARE(p.grid.Cells(1, 4), QStringLiteral("16"));
    }

    void modelIsConsistent()
    {
        Page p;
        // The tester checks the model's signals and counts through every rebinding below,
        // including the empty one.
        QAbstractItemModelTester tester(p.grid.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        p.defs.AddObject(QStringLiteral("A"), def(QStringLiteral("A"), 0, false, 1));
        p.open(QStringLiteral("select A, B, C from lumo_t"));
        p.show();
        p.open(QStringLiteral("select A from lumo_t where A < 0"));
        p.show();
        p.open(QStringLiteral("select A, B, C, D from lumo_t"));
        p.show();
        p.grid.SetCells(1, 1, QStringLiteral("x"));
        // Only the three data rows; the header and footer are not model rows.
        QCOMPARE(p.grid.Model()->rowCount(), 3);
        QCOMPARE(p.grid.Model()->columnCount(), 4);  // the row numbers sit in the frozen column
        QCOMPARE(p.grid.Model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        // A is defined, so it comes first.
        QCOMPARE(p.grid.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    }
};

QTEST_MAIN(TestGridBinding)
#include "tst_gridbinding.moc"
