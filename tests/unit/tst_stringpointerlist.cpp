// TStringPointerList and the string-list protocol of TStrings_.
#include "Exception.h"
#include "UStringPointerList.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

// Registers TDuplicates with the meta-type system so it can be a QTest data column in
// sortedDuplicates_data.
Q_DECLARE_METATYPE(TDuplicates)

namespace {

// Snapshot of the strings in order, so QCOMPARE can compare a whole list at once and print both
// sides on failure.
QStringList Items(const TStrings_& List) { return List.ToStringArray(); }

// Clears first so the list holds exactly Strings afterwards, whatever it held before.
void Fill(TStrings_& List, const QStringList& Strings)
{
    List.Clear();
    for (const QString& s : Strings)
        List.Add(s);
}

// The message of the list error the call raises, or a note that none was raised.
template <typename Fn>
QString ErrorOf(Fn&& Call)
{
    // Only Exception is caught; any other exception type escapes and fails the test.
    try {
        Call();
    } catch (const Exception& e) {
        return e.Message;
    }
    // A sentinel unlike every expected message, so a call that should raise but does not shows up
    // plainly in the comparison output.
    return QStringLiteral("<no error>");
}

// Builds distinct fake pointer values from integers, e.g. P(3) is address 3; they are only
// compared, never dereferenced.
void* P(std::intptr_t N) { return reinterpret_cast<void*>(N); }

// Selects which list operation indexErrors calls with the row's index; the data column stores it
// as int because the enum is not registered as a meta-type.
enum IndexOp {
    OpGet,
    OpGetObject,
    OpPutObject,
    OpPut,
    OpDelete,
    OpInsert,
    // OpExchange1 passes the bad index as the first argument and OpExchange2 as the second, so
    // each argument check is covered.
    OpExchange1,
    OpExchange2,
    OpMove,
    OpCapacity
};

// Checks every adjacent pair with the list's own CompareKeys, so it follows the list's current
// case setting; lists of zero or one item count as ordered.
bool IsOrdered(const TStringPointerList& List)
{
    for (int i = 1; i < List.Count(); ++i)
        if (List.CompareKeys(List.Get(i - 1), List.Get(i)) > 0)
            return false;
    return true;
}

}  // namespace

class TestStringPointerList : public QObject {
    Q_OBJECT

private slots:
    void sortedDuplicates_data();
    void sortedDuplicates();
    void dupAcceptInsertsBeforeEqualItems();
    void indexOfIgnoresCaseUnlessCaseSensitive();
    void sortedFlagSortsAndForbidsPositionalChanges();
    void caseSensitiveChangeResorts();
    void sortKeepsPairsAndOrder();
    void customSortAndSortedListUntouched();
    void indexErrors_data();
    void indexErrors();
    void growthSteps();
    void changeEventsAndUpdates();
    void pointersAreNeverFreed();

    void textRead();
    void textWrite_data();
    void textWrite();
    void delimitedTextRead_data();
    void delimitedTextRead();
    void delimitedTextWrite_data();
    void delimitedTextWrite();
    void delimitedTextRoundTrip();
    void commaTextRestoresSettings();
    void nameValuePairs();
    void nameValueOnSortedList();
    void addStringsAssignEquals();
    void moveExchangeAndObjects();
    void enumeratorAndArrays();

    void saveNewListWritesAnsiWithoutMark();
    void loadDetectsMark_data();
    void loadDetectsMark();
    void loadWithGivenEncodingSkipsItsMark();
    void loadKeepsCutOffCharacter_data();
    void loadKeepsCutOffCharacter();
    void namedEncodingAndWriteBom();
    void filesRoundTripAndMissingFile();
};

// ---------------------------------------------------------------- sorted list rules

void TestStringPointerList::sortedDuplicates_data()
{
    QTest::addColumn<TDuplicates>("duplicates");
    QTest::addColumn<bool>("caseSensitive");
    // -2 is a further case: an index is returned but not compared, because with case sensitivity
    // its position depends on the locale.
    QTest::addColumn<int>("expectedIndex");  // of adding "fname"; -1: it raises
    QTest::addColumn<QStringList>("expected");

    // With dupIgnore, "fname" matches "FName" ignoring case, so the add returns the existing index
    // 1 and the list keeps the original spelling.
    QTest::newRow("ignore keeps first") << dupIgnore << false << 1 << QStringList{"Alpha", "FName", "Zulu"};
    // dupAccept inserts the new item before the equal one, so "fname" lands at 1 and pushes
    // "FName" to 2.
    QTest::newRow("accept inserts before") << dupAccept << false << 1 << QStringList{"Alpha", "fname", "FName", "Zulu"};
    QTest::newRow("error raises") << dupError << false << -1 << QStringList{"Alpha", "FName", "Zulu"};
    // Where the two spellings fall depends on the locale; both are kept.
    QTest::newRow("case sensitive keeps both") << dupIgnore << true << -2 << QStringList{};
}

void TestStringPointerList::sortedDuplicates()
{
    QFETCH(TDuplicates, duplicates);
    QFETCH(bool, caseSensitive);
    QFETCH(int, expectedIndex);
    QFETCH(QStringList, expected);

    TStringPointerList list;
    // Settings come before any Add so every item is placed by the same rules as it arrives.
    list.SetSorted(true);
    list.SetDuplicates(duplicates);
    list.SetCaseSensitive(caseSensitive);
    list.Add("Zulu");
    list.AddObject("FName", P(1));
    list.Add("Alpha");
    if (expectedIndex == -1) {
        QCOMPARE(ErrorOf([&] { list.AddObject("fname", P(2)); }),
                 QStringLiteral("String list does not allow duplicates"));
    } else {
        const int index = list.AddObject("fname", P(2));
        if (expectedIndex >= 0)
            QCOMPARE(index, expectedIndex);
        // Compared in lower case because under dupIgnore the returned index holds the existing
        // "FName", not the new spelling.
        QCOMPARE(list.Get(index).toLower(), QStringLiteral("fname"));
    }
    if (caseSensitive) {
        QCOMPARE(list.Count(), 4);
        QCOMPARE(list.GetObject(list.IndexOf("FName")), P(1));
        QCOMPARE(list.GetObject(list.IndexOf("fname")), P(2));
        QVERIFY(IsOrdered(list));
        return;
    }
    QCOMPARE(Items(list), expected);
    // Whatever the rule, the first item keeps its pointer.
    QCOMPARE(list.GetObject(list.IndexOf("FName") + (duplicates == dupAccept ? 1 : 0)), P(1));
}

void TestStringPointerList::dupAcceptInsertsBeforeEqualItems()
{
    TStringPointerList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    list.AddObject("b", P(1));
    list.AddObject("a", P(2));
    list.AddObject("B", P(3));
    list.AddObject("b", P(4));
    // Trace: b(1); a(2) goes before it; B(3) equals b and goes before it; the second b(4) goes
    // before both equal items, giving a, b(4), B(3), b(1).
    QCOMPARE(list.ToObjectArray(), (QList<void*>{P(2), P(4), P(3), P(1)}));
    int index = -1;
    QVERIFY(list.Find("B", index));
    QCOMPARE(index, 1);  // the first of the equal items
    // On a miss Find still sets index to the insertion point: "ab" belongs after "a" at 1, and "c"
    // after all four items at 4.
    QVERIFY(!list.Find("ab", index));
    QCOMPARE(index, 1);
    QVERIFY(!list.Find("c", index));
    QCOMPARE(index, 4);

    TStringPointerList same;
    same.SetSorted(true);
    same.SetDuplicates(dupAccept);
    for (const char* s : {"k", "K", "k", "k"})
        same.Add(s);
    QVERIFY(same.Find("K", index));
    // With all four items equal, index 0 is required: Find must report the first equal item, not
    // whichever one it happens to meet.
    QCOMPARE(index, 0);  // not merely the first equal item probed
}

void TestStringPointerList::indexOfIgnoresCaseUnlessCaseSensitive()
{
    TStringPointerList list;
    // The list is unsorted here, so IndexOf must match by scanning; case is ignored by default.
    Fill(list, {"FShopID", "FStockID", "FName"});
    QCOMPARE(list.IndexOf("fstockid"), 1);
    QCOMPARE(list.IndexOf("FSTOCKID"), 1);
    // Matching is on whole strings, never on prefixes.
    QCOMPARE(list.IndexOf("FStock"), -1);
    list.SetCaseSensitive(true);
    QCOMPARE(list.IndexOf("fstockid"), -1);
    QCOMPARE(list.IndexOf("FStockID"), 1);
}

void TestStringPointerList::sortedFlagSortsAndForbidsPositionalChanges()
{
    TStringPointerList list;
    for (const char* s : {"pear", "Apple", "fig", "banana"})
        list.AddObject(s, P(qstrlen(s)));
    list.SetSorted(true);
    // Sorting ignores case by default, so "Apple" comes first despite its capital letter.
    QCOMPARE(Items(list), (QStringList{"Apple", "banana", "fig", "pear"}));
    QCOMPARE(list.GetObject(1), P(6));  // pointers travel with their strings
    const QString sortedError = QStringLiteral("Operation not allowed on sorted list");
    // Each positional change raises the same message, and the check after them shows none of them
    // altered the list.
    QCOMPARE(ErrorOf([&] { list.Insert(0, "kiwi"); }), sortedError);
    QCOMPARE(ErrorOf([&] { list.InsertObject(0, "kiwi", nullptr); }), sortedError);
    QCOMPARE(ErrorOf([&] { list.Put(0, "kiwi"); }), sortedError);
    QCOMPARE(ErrorOf([&] { list.Move(0, 2); }), sortedError);
    QCOMPARE(Items(list), (QStringList{"Apple", "banana", "fig", "pear"}));
    list.PutObject(0, P(99));  // allowed
    QCOMPARE(list.GetObject(0), P(99));
    // Exchange is not blocked on a sorted list, so afterwards the items are out of order while
    // Sorted stays true.
    list.Exchange(0, 3);  // allowed, even though it breaks the order
    QCOMPARE(list.Get(0), QStringLiteral("pear"));
    // Clearing Sorted only lifts the restriction on positional changes; it does not reorder the
    // items.
    list.SetSorted(false);
    list.Insert(0, "kiwi");
    QCOMPARE(list.Get(0), QStringLiteral("kiwi"));
}

void TestStringPointerList::caseSensitiveChangeResorts()
{
    TStringPointerList list;
    list.SetDuplicates(dupAccept);
    list.SetSorted(true);
    // Mixed-case duplicates are all accepted, so "a", "A" and "a" compare equal and may sit in any
    // order among themselves.
    for (const char* s : {"b", "B", "a", "A", "c", "C", "a"})
        list.Add(s);
    QVERIFY(IsOrdered(list));
    // The list stays Sorted and is reordered under the case-sensitive comparison; the loop then
    // checks Find locates every item by its exact spelling.
    list.SetCaseSensitive(true);
    QVERIFY(list.Sorted());
    QVERIFY(IsOrdered(list));
    for (int i = 0; i < list.Count(); ++i) {
        int index = -1;
        QVERIFY(list.Find(list.Get(i), index));
        QCOMPARE(list.Get(index), list.Get(i));
    }
}

void TestStringPointerList::sortKeepsPairsAndOrder()
{
    // Enough items, with duplicates and runs, to exercise every branch of the quicksort.
    std::mt19937 rng(7);
    TStringPointerList list;
    for (int i = 0; i < 2000; ++i)
        list.AddObject(QStringLiteral("k%1").arg(rng() % 500), P(i + 1));
    for (int i = 0; i < 300; ++i)
        list.AddObject(QStringLiteral("k%1").arg(i), P(10000 + i));
    // Maps each unique pointer to its string before sorting, so every pair can be checked
    // afterwards.
    QHash<void*, QString> pairs;
    for (int i = 0; i < list.Count(); ++i)
        pairs.insert(list.GetObject(i), list.Get(i));
    list.Sort();
    QVERIFY(IsOrdered(list));
    QCOMPARE(list.Count(), 2300);
    for (int i = 0; i < list.Count(); ++i)
        QCOMPARE(pairs.value(list.GetObject(i)), list.Get(i));
}

void TestStringPointerList::customSortAndSortedListUntouched()
{
    TStringPointerList list;
    Fill(list, {"a", "c", "b", "d"});
    int changes = 0;
    list.SetOnChange([&](TStringPointerList*) { ++changes; });
    // Negating CompareKeys reverses the order, giving a descending sort.
    list.CustomSort([](TStringPointerList* l, int i, int j) { return -l->CompareKeys(l->Get(i), l->Get(j)); });
    QCOMPARE(Items(list), (QStringList{"d", "c", "b", "a"}));
    // The whole sort counts as one change, not one per swap.
    QCOMPARE(changes, 1);
    list.SetSorted(true);
    QCOMPARE(Items(list), (QStringList{"a", "b", "c", "d"}));
    changes = 0;
    list.Exchange(0, 3);  // no longer ordered
    list.CustomSort([](TStringPointerList* l, int i, int j) { return l->CompareKeys(l->Get(i), l->Get(j)); });
    // CustomSort leaves a list with Sorted set as it is, even though Exchange broke its order.
    QCOMPARE(Items(list), (QStringList{"d", "b", "c", "a"}));  // a sorted list is left as it is
    // Exactly one OnChange fires across the Exchange and the CustomSort together.
    QCOMPARE(changes, 1);
}

void TestStringPointerList::indexErrors_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    // The message carries the offending index, e.g. Get(3) on a three-item list gives (3).
    QTest::newRow("Get past end") << int(OpGet) << 3 << "List index out of bounds (3)";
    QTest::newRow("Get negative") << int(OpGet) << -1 << "List index out of bounds (-1)";
    QTest::newRow("GetObject") << int(OpGetObject) << 5 << "List index out of bounds (5)";
    QTest::newRow("PutObject") << int(OpPutObject) << 3 << "List index out of bounds (3)";
    QTest::newRow("Put") << int(OpPut) << 3 << "List index out of bounds (3)";
    QTest::newRow("Delete") << int(OpDelete) << 3 << "List index out of bounds (3)";
    // Insert accepts indexes up to Count, so 3 would be valid and only 4 is out of bounds.
    QTest::newRow("Insert beyond count") << int(OpInsert) << 4 << "List index out of bounds (4)";
    // Exchange(7, 8) has two bad indexes and the message names 7, so the first argument is checked
    // first.
    QTest::newRow("Exchange names first") << int(OpExchange1) << 7 << "List index out of bounds (7)";
    QTest::newRow("Exchange names second") << int(OpExchange2) << 8 << "List index out of bounds (8)";
    // Move to 3 fails on a three-item list, since the target must be an existing position, unlike
    // Insert.
    QTest::newRow("Move to past end") << int(OpMove) << 3 << "List index out of bounds (3)";
    // Capacity may not drop below Count, here 3.
    QTest::newRow("Capacity below count") << int(OpCapacity) << 2 << "List capacity out of bounds (2)";
}

void TestStringPointerList::indexErrors()
{
    QFETCH(int, op);
    QFETCH(int, index);
    QFETCH(QString, message);
    TStringPointerList list;
    // Three items a, b, c with pointers 1 to 3, so index 3 is the first one past the end.
    list.AddObject("a", P(1));
    list.AddObject("b", P(2));
    list.AddObject("c", P(3));
    const QString error = ErrorOf([&] {
        switch (IndexOp(op)) {
        case OpGet:
            list.Get(index);
            break;
        case OpGetObject:
            list.GetObject(index);
            break;
        case OpPutObject:
            list.PutObject(index, nullptr);
            break;
        case OpPut:
            list.Put(index, "x");
            break;
        case OpDelete:
            list.Delete(index);
            break;
        case OpInsert:
            list.Insert(index, "x");
            break;
        case OpExchange1:
            list.Exchange(index, 8);
            break;
        case OpExchange2:
            list.Exchange(1, index);
            break;
        case OpMove:
            list.Move(0, index);
            break;
        case OpCapacity:
            list.SetCapacity(index);
            break;
        }
    });
    QCOMPARE(error, message);
    // Nothing changed before the error.
    QCOMPARE(Items(list), (QStringList{"a", "b", "c"}));
    QCOMPARE(list.ToObjectArray(), (QList<void*>{P(1), P(2), P(3)}));
    // Inserting at Count appends.
    list.Insert(3, "d");  // the end itself is a valid insertion point
    QCOMPARE(list.Get(3), QStringLiteral("d"));
}

void TestStringPointerList::growthSteps()
{
    TStringPointerList list;
    QList<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(QString::number(i));
        if (capacities.isEmpty() || capacities.last() != list.GetCapacity())
            capacities.append(list.GetCapacity());
    }
    // Capacity grows by 4 up to 12, then by 16 up to 76, then by a quarter of the current size
    // rounded down: 76 + 19 = 95, 95 + 23 = 118.
    QCOMPARE(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // Raising capacity explicitly keeps every item in place.
    list.SetCapacity(200);
    QCOMPARE(list.GetCapacity(), 200);
    QCOMPARE(list.Get(99), QStringLiteral("99"));
    list.Clear();
    // Clear drops the storage as well, so capacity returns to 0.
    QCOMPARE(list.GetCapacity(), 0);
}

void TestStringPointerList::changeEventsAndUpdates()
{
    TStringPointerList list;
    QStringList log;
    list.SetOnChanging([&](TStringPointerList* l) { log << QStringLiteral("changing %1").arg(l->Count()); });
    list.SetOnChange([&](TStringPointerList* l) { log << QStringLiteral("change %1").arg(l->Count()); });

    // Clear on an empty list fires neither event.
    list.Clear();  // empty: nothing happens
    QVERIFY(log.isEmpty());
    list.Add("a");
    // OnChanging sees the count before the change and OnChange the count after it.
    QCOMPARE(log, (QStringList{"changing 0", "change 1"}));

    log.clear();
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.EndUpdate();
    // Inside nested BeginUpdate calls, OnChanging fires once at the first change, when the count
    // is still 1, and the inner EndUpdate fires nothing.
    QCOMPARE(log, (QStringList{"changing 1"}));
    list.EndUpdate();
    // Only the outermost EndUpdate fires OnChange, with the final count 1 since "b" replaced "a".
    QCOMPARE(log, (QStringList{"changing 1", "change 1"}));
    list.EndUpdate();  // unmatched: ignored, events keep firing
    // The unmatched EndUpdate leaves the counter at 0 rather than below it.
    QCOMPARE(list.UpdateCount(), 0);

    log.clear();
    list.SetText("x\r\ny\r\nz");  // one bracket around the whole assignment
    // SetText clears and adds three lines, yet fires one pair: changing with the old count 1, then
    // change with 3.
    QCOMPARE(log, (QStringList{"changing 1", "change 3"}));

    log.clear();
    list.SetSorted(true);  // sorting is one change
    QCOMPARE(log, (QStringList{"changing 3", "change 3"}));
}

void TestStringPointerList::pointersAreNeverFreed()
{
    // Pointers into a plain array: had the list freed any of them, this would crash.
    int records[4] = {10, 20, 30, 40};
    {
        // Constructed with true, so OwnsObjects reports true; the pointers here are addresses of a
        // stack array.
        TStringPointerList list(true);
        QVERIFY(list.OwnsObjects());
        for (int i = 0; i < 4; ++i)
            list.AddObject(QString::number(i), &records[i]);
        list.Delete(1);
        list.Put(0, "zero");
        // Delete, Put, SetCapacity and Clear each drop or replace entries while objects are owned,
        // yet the stack addresses stay untouched.
        list.SetCapacity(list.Count());
        QCOMPARE(list.GetObject(1), static_cast<void*>(&records[2]));
        list.Clear();
        list.AddObject("again", &records[3]);
    }
    // The array outlives the list, so its value is checked after the list's destructor has run.
    QCOMPARE(records[3], 40);
}

// ---------------------------------------------------------------- text forms

void TestStringPointerList::textRead()
{
    TStringPointerList list;
    // An empty list gives empty Text, with no line break.
    QCOMPARE(list.Text(), QString());
    Fill(list, {"a", "b"});
    // Each item, the last included, is followed by the line break, CR LF by default.
    QCOMPARE(list.Text(), QStringLiteral("a\r\nb\r\n"));
    list.SetLineBreak("|");
    QCOMPARE(list.Text(), QStringLiteral("a|b|"));
    // GetText hands the caller its own copy through unique_ptr; it is read back as a
    // null-terminated UTF-16 string.
    std::unique_ptr<char16_t[]> copy = list.GetText();
    QCOMPARE(QString::fromUtf16(copy.get()), QStringLiteral("a|b|"));
    // SetText splits on the current custom break; the last piece needs no break after it to become
    // an item.
    list.SetText(u"p|q");
    QCOMPARE(Items(list), (QStringList{"p", "q"}));
}

void TestStringPointerList::textWrite_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    const QString crlf = QStringLiteral("\r\n");
    // With CR LF as line break, a lone LF or CR also splits, but a CR LF pair counts once; "\n\r"
    // is LF then CR, two breaks with an empty item between.
    QTest::newRow("a LF CR b") << crlf << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("CR LF pairs") << crlf << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("lone CR") << crlf << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("blank lines") << crlf << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // A single break yields one empty item; a trailing break adds no further item after it.
    QTest::newRow("only a break") << crlf << "\r\n" << QStringList{""};
    // Empty text yields no items at all.
    QTest::newRow("empty") << crlf << "" << QStringList{};
    QTest::newRow("no final break") << crlf << "x y" << QStringList{"x y"};
    QTest::newRow("custom break") << "|"
                                  << "a|b|" << QStringList{"a", "b"};
    // A custom break splits only on itself, so the CR before the LF stays in the first item.
    QTest::newRow("custom keeps CR") << "\n"
                                     << "a\r\nb" << QStringList{"a\r", "b"};
    // A single colon is plain text; the final "::::" is two breaks, giving one empty item and
    // nothing after the last break.
    QTest::newRow("custom two-char") << "::"
                                     << "a::b:c::::" << QStringList{"a", "b:c", ""};
}

void TestStringPointerList::textWrite()
{
    QFETCH(QString, lineBreak);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    TStringPointerList list;
    // The "old" item must be gone afterwards, so SetText replaces the contents rather than
    // appending.
    Fill(list, {"old"});
    list.SetLineBreak(lineBreak);
    list.SetText(text);
    QCOMPARE(Items(list), items);
}

void TestStringPointerList::delimitedTextRead_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("expected");
    // Not strict, an item with a blank is quoted, since a blank would split it when read back.
    QTest::newRow("blank quoted") << QStringList{"x y", "z"} << false << "\"x y\",z";
    // Strict, blanks are ordinary characters and need no quotes.
    QTest::newRow("strict leaves blank") << QStringList{"x y", "z"} << true << "x y,z";
    QTest::newRow("delimiter quoted") << QStringList{"a,b", "c"} << true << "\"a,b\",c";
    // Inner quote characters are doubled and the whole item is wrapped in quotes.
    QTest::newRow("inner quote doubled") << QStringList{"say \"hi\""} << true << "\"say \"\"hi\"\"\"";
    // Not strict, a control character also forces quotes.
    QTest::newRow("control char") << QStringList{"a\tb"} << false << "\"a\tb\"";
    // Wide characters such as CJK and fullwidth digits never force quoting.
    QTest::newRow("wide chars never quote") << QStringList{"旗舰店", "１２"} << false << "旗舰店,１２";
    // A lone empty item is written as "" so it does not read back as an empty list; among other
    // items it is just nothing between delimiters.
    QTest::newRow("single empty item") << QStringList{""} << false << "\"\"";
    QTest::newRow("empty among others") << QStringList{"", "a"} << false << ",a";
    QTest::newRow("no items") << QStringList{} << false << "";
}

void TestStringPointerList::delimitedTextRead()
{
    QFETCH(QStringList, items);
    QFETCH(bool, strict);
    QFETCH(QString, expected);
    TStringPointerList list;
    list.AddStrings(items);
    list.SetStrictDelimiter(strict);
    QCOMPARE(list.DelimitedText(), expected);
}

void TestStringPointerList::delimitedTextWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("plain") << "a,b" << false << QStringList{"a", "b"};
    // Not strict, blanks around items are trimmed.
    QTest::newRow("blanks trimmed") << "  a , b " << false << QStringList{"a", "b"};
    // Not strict, a blank inside an unquoted item splits it just like the delimiter.
    QTest::newRow("blank splits") << "a b,c" << false << QStringList{"a", "b", "c"};
    QTest::newRow("strict keeps blanks") << " a b ,c" << true << QStringList{" a b ", "c"};
    QTest::newRow("quoted") << "\"x y\",z" << false << QStringList{"x y", "z"};
    QTest::newRow("quoted strict") << "\"x,y\",z" << true << QStringList{"x,y", "z"};
    QTest::newRow("doubled quote") << "\"a\"\"b\",c" << false << QStringList{"a\"b", "c"};
    // With no closing quote, everything to the end of the text is the item.
    QTest::newRow("unterminated quote") << "\"abc" << false << QStringList{"abc"};
    // A delimiter at the end adds an empty last item.
    QTest::newRow("trailing delimiter") << "a," << false << QStringList{"a", ""};
    // A delimiter followed only by blanks adds no item, since the blanks are trimmed away.
    QTest::newRow("delimiter then blank") << "a, " << false << QStringList{"a"};
    QTest::newRow("leading delimiter") << ",a" << false << QStringList{"", "a"};
    QTest::newRow("two delimiters") << "a,,b" << true << QStringList{"a", "", "b"};
    QTest::newRow("empty quotes") << "\"\"" << false << QStringList{""};
    QTest::newRow("empty text") << "" << false << QStringList{};
    // The surrogate pair stays whole in its item.
    QTest::newRow("surrogate pair") << QString::fromUtf8("x😀,y") << true << QStringList{QString::fromUtf8("x😀"), "y"};
    // A combining mark after the delimiter belongs to it and is stepped over with it.
    QTest::newRow("mark after delimiter") << QString::fromUtf8("a,\u0301b") << true << QStringList{"a", "b"};
    QTest::newRow("mark inside item") << QString::fromUtf8("e\u0301,b") << false
                                      << QStringList{QString::fromUtf8("e\u0301"), "b"};
}

void TestStringPointerList::delimitedTextWrite()
{
    QFETCH(QString, text);
    QFETCH(bool, strict);
    QFETCH(QStringList, items);
    TStringPointerList list;
    // The "old" item must be gone afterwards, so SetDelimitedText replaces the contents.
    Fill(list, {"old"});
    list.SetStrictDelimiter(strict);
    list.SetDelimitedText(text);
    QCOMPARE(Items(list), items);
}

void TestStringPointerList::delimitedTextRoundTrip()
{
    // Each item has to survive a write and read with ';' as delimiter in both modes: blanks, a
    // quote, an empty item, a leading blank, a tab and wide characters.
    const QStringList items{"plain", "with space", "comma,inside", "quote\"inside", "", " lead", "tab\there", "中文"};
    for (bool strict : {false, true}) {
        TStringPointerList list;
        list.SetStrictDelimiter(strict);
        list.SetDelimiter(';');
        list.AddStrings(items);
        const QString text = list.DelimitedText();
        TStringPointerList back;
        back.SetStrictDelimiter(strict);
        back.SetDelimiter(';');
        back.SetDelimitedText(text);
        QCOMPARE(Items(back), items);
    }
}

void TestStringPointerList::commaTextRestoresSettings()
{
    TStringPointerList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.AddStrings(QStringList{"a b", "c;d"});
    // CommaText uses a comma and double quotes whatever the list's own settings, so "c;d" needs no
    // quotes there.
    QCOMPARE(list.CommaText(), QStringLiteral("\"a b\",c;d"));
    // DelimitedText uses the list's ';' and single quote, so "c;d" must be quoted.
    QCOMPARE(list.DelimitedText(), QStringLiteral("'a b';'c;d'"));
    list.SetCommaText("x,\"y z\"");
    QCOMPARE(Items(list), (QStringList{"x", "y z"}));
    // SetCommaText reads with a comma and double quotes, then restores the list's own delimiter
    // and quote character.
    QCOMPARE(list.Delimiter(), QChar(';'));
    QCOMPARE(list.QuoteChar(), QChar('\''));
}

void TestStringPointerList::nameValuePairs()
{
    TStringPointerList list;
    Fill(list, {"FName=Shop", "NoSeparator", "FCode=1=2", "Empty="});
    QCOMPARE(list.GetName(0), QStringLiteral("FName"));
    // An item without the separator has an empty name.
    QCOMPARE(list.GetName(1), QString());
    // Name lookup ignores case, so "fname" finds "FName".
    QCOMPARE(list.GetValue("fname"), QStringLiteral("Shop"));
    // Items split at the first separator only, so the value keeps any later '='.
    QCOMPARE(list.GetValue("FCode"), QStringLiteral("1=2"));
    QCOMPARE(list.GetValue("NoSeparator"), QString());  // an item without separator has no name
    QCOMPARE(list.IndexOfName("nosep"), -1);
    QCOMPARE(list.GetValueFromIndex(2), QStringLiteral("1=2"));
    QCOMPARE(list.GetValueFromIndex(1), QString());
    // An index outside the list returns an empty string rather than raising.
    QCOMPARE(list.GetValueFromIndex(-1), QString());

    // Matching ignores case, and the item is rewritten with the name as passed, so "FNAME"
    // replaces "FName".
    list.SetValue("FNAME", "Store");  // replaces in place, with the given name
    QCOMPARE(list.Get(0), QStringLiteral("FNAME=Store"));
    list.SetValue("New", "v");
    // An absent name is appended at the end, here index 4 of five items.
    QCOMPARE(list.Get(4), QStringLiteral("New=v"));
    // Setting an empty value deletes the item.
    list.SetValue("FCode", "");
    QCOMPARE(list.IndexOfName("FCode"), -1);
    list.SetValue("Absent", "");  // nothing to delete
    QCOMPARE(list.Count(), 4);

    list.SetValueFromIndex(0, "X");
    QCOMPARE(list.Get(0), QStringLiteral("FNAME=X"));
    // -1 appends a new item with an empty name.
    list.SetValueFromIndex(-1, "tail");
    QCOMPARE(list.Get(list.Count() - 1), QStringLiteral("=tail"));
    list.SetValueFromIndex(0, "");
    // An empty value deletes item 0, so the former item 1 moves up into its place.
    QCOMPARE(list.Get(0), QStringLiteral("NoSeparator"));

    list.SetNameValueSeparator(':');
    Fill(list, {"a:1"});
    // The new separator is used for lookup, and case is still ignored.
    QCOMPARE(list.GetValue("A"), QStringLiteral("1"));
}

void TestStringPointerList::nameValueOnSortedList()
{
    TStringPointerList list;
    list.SetSorted(true);
    // On a sorted list a new pair is added in its sorted place.
    list.SetValue("b", "2");
    list.SetValue("a", "1");
    QCOMPARE(Items(list), (QStringList{"a=1", "b=2"}));  // placed in order, no blank item left
    // Changing the value of an existing name replaces the item in place, which a sorted list
    // forbids; the list stays as it was.
    QCOMPARE(ErrorOf([&] { list.SetValue("a", "9"); }), QStringLiteral("Operation not allowed on sorted list"));
    QCOMPARE(Items(list), (QStringList{"a=1", "b=2"}));
    list.SetValueFromIndex(-1, "x");
    // The new item is placed by sort order rather than at the end, here first.
    QCOMPARE(Items(list), (QStringList{"=x", "a=1", "b=2"}));
}

void TestStringPointerList::addStringsAssignEquals()
{
    // Every setting here differs from a new list's default, so each check below shows Assign
    // copies it.
    TStringPointerList source(true);
    source.SetSorted(true);
    source.SetDuplicates(dupAccept);
    source.SetCaseSensitive(true);
    source.SetDelimiter(';');
    source.SetLineBreak("\n");
    source.SetWriteBOM(false);
    source.SetDefaultEncoding(TEncoding::UTF8());
    source.AddObject("b", P(2));
    source.AddObject("a", P(1));

    TStringPointerList target;
    target.Add("old");
    // Assign replaces "old" and copies settings, strings and pointers alike.
    target.Assign(source);
    QVERIFY(target.Sorted());
    QCOMPARE(target.Duplicates(), dupAccept);
    QVERIFY(target.CaseSensitive());
    QCOMPARE(target.Delimiter(), QChar(';'));
    QCOMPARE(target.LineBreak(), QStringLiteral("\n"));
    QVERIFY(!target.WriteBOM());
    QVERIFY(target.DefaultEncoding() == TEncoding::UTF8());
    QVERIFY(target.Equals(source));
    QCOMPARE(target.ToObjectArray(), (QList<void*>{P(1), P(2)}));
    // Assigning a list to itself must not clear it first.
    target.Assign(target);  // assigning to itself keeps the items
    QCOMPARE(target.Count(), 2);

    // Sorted with dupAccept, each added copy lands beside its original.
    target.AddStrings(target);  // adding to itself doubles every item
    QCOMPARE(Items(target), (QStringList{"a", "a", "b", "b"}));
    // Four items against two, so Equals fails.
    QVERIFY(!target.Equals(source));

    TStringPointerList unsorted;
    unsorted.AddStrings(QStringList{"x", "y"}, QList<void*>{P(7), P(8)});
    QCOMPARE(unsorted.GetObject(1), P(8));
    // Mismatched lengths raise before anything is added, so the count stays 2.
    QCOMPARE(ErrorOf([&] { unsorted.AddStrings(QStringList{"z"}, QList<void*>{}); }),
             QStringLiteral("Length of Strings and Objects arrays must be equal"));
    QCOMPARE(unsorted.Count(), 2);
    unsorted.Append("X");
    TStringPointerList other;
    other.AddStrings(QStringList{"x", "y", "x"});
    // Both lists hold three items, and Equals compares them exactly although lookups elsewhere
    // ignore case.
    QVERIFY(!unsorted.Equals(other));  // exact comparison: "X" differs from "x"
}

void TestStringPointerList::moveExchangeAndObjects()
{
    TStringPointerList list;
    for (int i = 0; i < 4; ++i)
        list.AddObject(QString(QChar('a' + i)), P(i + 1));
    // Move(0, 3) takes "a" out and puts it at 3, and its pointer travels with it.
    list.Move(0, 3);
    QCOMPARE(Items(list), (QStringList{"b", "c", "d", "a"}));
    QCOMPARE(list.GetObject(3), P(1));
    // Move(3, 1) takes "a" back out and puts it at 1, shifting "c" and "d" along.
    list.Move(3, 1);
    QCOMPARE(Items(list), (QStringList{"b", "a", "c", "d"}));
    list.Exchange(0, 3);
    QCOMPARE(Items(list), (QStringList{"d", "a", "c", "b"}));
    QCOMPARE(list.ToObjectArray(), (QList<void*>{P(4), P(1), P(3), P(2)}));
    // IndexOfObject compares pointer values; an absent pointer gives -1.
    QCOMPARE(list.IndexOfObject(P(3)), 2);
    QCOMPARE(list.IndexOfObject(P(9)), -1);
    list.Delete(0);
    QCOMPARE(list.ToObjectArray(), (QList<void*>{P(1), P(3), P(2)}));
}

void TestStringPointerList::enumeratorAndArrays()
{
    TStringPointerList list;
    QStringList seen;
    // A range-for over an empty list runs zero times.
    for (const QString& s : list)
        seen << s;
    QVERIFY(seen.isEmpty());
    Fill(list, {"x", "y", "z"});
    for (const QString& s : list)
        seen << s;
    QCOMPARE(seen, (QStringList{"x", "y", "z"}));
    // MoveNext is called before the first Current; it returns true once per item and then false.
    TStrings_Enumerator e = list.GetEnumerator();
    QVERIFY(e.MoveNext());
    QCOMPARE(e.Current(), QStringLiteral("x"));
    QVERIFY(e.MoveNext());
    QVERIFY(e.MoveNext());
    QVERIFY(!e.MoveNext());
    // After the final false MoveNext, Current still gives the last item.
    QCOMPARE(e.Current(), QStringLiteral("z"));
}

// ---------------------------------------------------------------- streams and files

void TestStringPointerList::saveNewListWritesAnsiWithoutMark()
{
    TStringPointerList list;
    Fill(list, {"a", "中文"});
    // A new list defaults to ANSI, and Encoding stays null until a load sets it.
    QVERIFY(list.DefaultEncoding() == TEncoding::ANSI());
    QVERIFY(list.Encoding().IsNull());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.SaveToStream(&buffer);
    // With no encoding given or found, saving uses the default ANSI.
    QCOMPARE(buffer.data(), TEncoding::ANSI().Encode(u"a\r\n中文\r\n"));
    QVERIFY(!buffer.data().startsWith("\xEF\xBB\xBF"));
}

void TestStringPointerList::loadDetectsMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    const QString text = QStringLiteral("店\r\nb\r\n");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QByteArray("UTF-8");
    QTest::newRow("UTF-16LE mark") << TEncoding::Unicode().Preamble() + TEncoding::Unicode().Encode(text)
                                   << QByteArray("UTF-16LE");
    QTest::newRow("UTF-16BE mark") << TEncoding::BigEndianUnicode().Preamble() +
                                          TEncoding::BigEndianUnicode().Encode(text)
                                   << QByteArray("UTF-16BE");
    // Without a mark the default encoding decodes the bytes and is reported by name.
    QTest::newRow("no mark: default") << TEncoding::ANSI().Encode(text) << QByteArray("ANSI");
}

void TestStringPointerList::loadDetectsMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TStringPointerList list;
    // No encoding is given, so the mark, or its absence, chooses one.
    list.LoadFromStream(&in);
    QCOMPARE(Items(list), (QStringList{"店", "b"}));
    // Encoding() records what the load used.
    QCOMPARE(list.Encoding().Name(), encoding);
    // Saving without an encoding uses the one found, mark included.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    list.SaveToStream(&out);
    // Saving reproduces the loaded bytes exactly, mark included, so a load and save round trip
    // loses nothing.
    QCOMPARE(out.data(), bytes);
}

void TestStringPointerList::loadWithGivenEncodingSkipsItsMark()
{
    QByteArray bytes = QByteArray("\xEF\xBB\xBF") + QStringLiteral("x\r\n").toUtf8();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    in.seek(0);
    TStringPointerList list;
    // The given UTF-8 encoding matches the mark, so the mark is skipped rather than read as text.
    list.LoadFromStream(&in, TEncoding::UTF8());
    QCOMPARE(Items(list), QStringList{"x"});

    // A given encoding whose mark is absent reads the mark of another as text.
    QByteArray utf16 = TEncoding::Unicode().Preamble() + TEncoding::Unicode().Encode(u"y");
    QBuffer in16(&utf16);
    in16.open(QIODevice::ReadOnly);
    list.LoadFromStream(&in16, TEncoding::Latin1());
    // Latin1 maps each byte to one character, so both mark bytes and the zero byte of the UTF-16
    // "y" appear in the item.
    QCOMPARE(list.Get(0), QString::fromLatin1("\xFF\xFEy") + QChar(0));

    // Loading reads from the current position on.
    QByteArray tail("skip|a\r\nb");
    QBuffer part(&tail);
    part.open(QIODevice::ReadOnly);
    // Position 5 is just past "skip|", so the load starts at "a".
    part.seek(5);
    list.LoadFromStream(&part);
    QCOMPARE(Items(list), (QStringList{"a", "b"}));
}

void TestStringPointerList::loadKeepsCutOffCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("given");  // empty: found from the mark or the default
    const QByteArray utf16le = TEncoding::Unicode().Preamble() + TEncoding::Unicode().Encode(u"x\r\nab");
    const QByteArray utf16be =
        TEncoding::BigEndianUnicode().Preamble() + TEncoding::BigEndianUnicode().Encode(u"x\r\nab");
    // Each row ends in a character cut short after "ab", found from a mark, given by name, or a
    // multi-byte encoding.
    QTest::newRow("UTF-8, two of three bytes") << QByteArray("\xEF\xBB\xBFx\r\nab\xE4\xB8") << QByteArray();
    QTest::newRow("UTF-8, lead byte only") << QByteArray("\xEF\xBB\xBFx\r\nab\xF0") << QByteArray();
    QTest::newRow("UTF-16LE, odd byte") << utf16le + "\x2D" << QByteArray();
    QTest::newRow("UTF-16BE, odd byte") << utf16be + "\x4E" << QByteArray();
    QTest::newRow("UTF-16LE given by name, odd byte")
        << TEncoding::Unicode().Encode(u"x\r\nab") + "\x2D" << QByteArray("UTF-16LE");
    QTest::newRow("GBK given, lead byte only") << QByteArray("x\r\nab\xD6") << QByteArray("GBK");
    QTest::newRow("GB18030 given, two of four bytes") << QByteArray("x\r\nab\x81\x30") << QByteArray("GB18030");
}

void TestStringPointerList::loadKeepsCutOffCharacter()
{
    // The last character of a file cut short is shown as unreadable, not silently dropped.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, given);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TStringPointerList list;
    // TEncoding() means none given, so the mark or the default decides.
    list.LoadFromStream(&in, given.isEmpty() ? TEncoding() : TEncoding::FromName(given));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Get(0), QStringLiteral("x"));
    const QString last = list.Get(1);
    QVERIFY2(last.startsWith(QStringLiteral("ab")), qPrintable(last));
    // Only the text after "ab" is checked for the replacement character.
    QVERIFY2(last.mid(2).contains(QChar(QChar::ReplacementCharacter)), qPrintable(last));
}

void TestStringPointerList::namedEncodingAndWriteBom()
{
    const TEncoding gbk = TEncoding::FromName("GBK");
    // FromName gives a null encoding for an unknown name rather than raising.
    QVERIFY(!gbk.IsNull());
    QVERIFY(TEncoding::FromName("no-such-codec").IsNull());
    TStringPointerList list;
    list.Add("中文");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // An encoding passed to SaveToStream overrides the default; no mark is written for GBK here.
    list.SaveToStream(&out, gbk);
    QCOMPARE(out.data(), QByteArray("\xD6\xD0\xCE\xC4\r\n"));

    list.SetDefaultEncoding(gbk);
    QByteArray bytes("\xB5\xEA\r\n");
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // Without a mark, the default set just above decodes the bytes.
    list.LoadFromStream(&in);
    QCOMPARE(list.Get(0), QStringLiteral("店"));

    list.SetWriteBOM(false);
    QBuffer noMark;
    noMark.open(QIODevice::WriteOnly);
    // With WriteBOM off, UTF-8 output is just the encoded text and CR LF, with no mark.
    list.SaveToStream(&noMark, TEncoding::UTF8());
    QCOMPARE(noMark.data(), QByteArray("\xE5\xBA\x97\r\n"));
    list.SetDefaultEncoding(TEncoding());
    // Setting a null default falls back to ANSI.
    QVERIFY(list.DefaultEncoding() == TEncoding::ANSI());
}

void TestStringPointerList::filesRoundTripAndMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("list.txt");
    TStringPointerList list;
    Fill(list, {"第一", "second"});
    // WriteBOM is on by default, so the UTF-8 file starts with the mark.
    list.SaveToFile(path, TEncoding::UTF8());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("第一\r\nsecond\r\n").toUtf8());
    file.close();

    // The file is truncated first, so its content matches the first save.
    list.SaveToFile(path, TEncoding::UTF8());  // overwrites, does not append
    TStringPointerList back;
    // No encoding is given, so the UTF-8 mark decides.
    back.LoadFromFile(path);
    QCOMPARE(Items(back), (QStringList{"第一", "second"}));
    QCOMPARE(back.Encoding().Name(), QByteArray("UTF-8"));

    const QString missing = dir.filePath("absent.txt");
    // The error for a missing file names its path, and the list keeps its two items.
    QVERIFY(ErrorOf([&] { back.LoadFromFile(missing); }).contains(missing));
    QCOMPARE(back.Count(), 2);
}

QTEST_APPLESS_MAIN(TestStringPointerList)
#include "tst_stringpointerlist.moc"
