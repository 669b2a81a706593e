// TIntList: the dictionary list of integer codes.
#include "Exception.h"
#include "U_IntList.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

// Registers TDuplicates so it can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TDuplicates)

namespace {

// Reads every item through Get, so index checks and the current order are both exercised.
QList<qint32> Values(const TIntList& List)
{
    QList<qint32> result;
    for (int i = 0; i < List.Count(); ++i)
        result.append(List.Get(i));
    return result;
}

// Uses Add, so a sorted list places each value by its own order and duplicate rule instead of
// keeping the given order.
void Fill(TIntList& List, const QList<qint32>& Values)
{
    for (qint32 v : Values)
        List.Add(v);
}

// Returns the Exception's message, or a marker no real message uses, so a test can compare the
// outcome with a single QCOMPARE.
template <typename Fn>
QString ErrorOf(Fn&& Call)
{
    try {
        Call();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("<no error>");
}

// Makes distinct fake object pointers from numbers; they are only stored and compared, never
// dereferenced.
void* P(std::intptr_t N) { return reinterpret_cast<void*>(N); }

// Chooses which call errors() makes; data rows carry it as an int.
enum IndexOp {
    OpGet,
    OpGetObject,
    OpPut,
    OpPutObject,
    OpInsert,
    OpDelete,
    OpExchange,
    OpSortedInsert,
    OpSortedPut,
    OpFindNear,
    OpCapacity
};

}  // namespace

class TestIntList : public QObject {
    Q_OBJECT

private slots:
    void sortedAdd_data();
    void sortedAdd();
    void duplicatesSurviveSorting();
    void findAndIndexOf();
    void findNear_data();
    void findNear();
    void sortDirectionsAndObjects();
    void sortKeepsPairs();
    void errors_data();
    void errors();
    void insertObjectOutOfRange();
    void growthAndClear();
    void changeEvents();
    void assignAndAssign_();
    void saveFormat();
    void loadRoundTripAndSortedTarget();
    void shortStreams_data();
    void shortStreams();
    void files();
};

// For dupIgnore the contested add returns -1 and changes nothing; for dupAccept it returns 1,
// before the existing 5.
void TestIntList::sortedAdd_data()
{
    QTest::addColumn<TDuplicates>("duplicates");
    QTest::addColumn<int>("result");  // of AddObject(5, P(2)); -2: it raises
    QTest::addColumn<QList<qint32>>("values");
    QTest::newRow("ignore") << dupIgnore << -1 << QList<qint32>{1, 5, 9};
    QTest::newRow("accept before equal") << dupAccept << 1 << QList<qint32>{1, 5, 5, 9};
    QTest::newRow("error") << dupError << -2 << QList<qint32>{1, 5, 9};
}

void TestIntList::sortedAdd()
{
    QFETCH(TDuplicates, duplicates);
    QFETCH(int, result);
    QFETCH(QList<qint32>, values);
    TIntList list;
    list.SetSorted(true);
    list.SetDuplicates(duplicates);
    // Both return 0: 9 goes into the empty list, then 5 sorts before it.
    QCOMPARE(list.AddObject(9, P(9)), 0);
    QCOMPARE(list.AddObject(5, P(1)), 0);
    // Add stores no object, so slot 0 ends up holding nullptr.
    QCOMPARE(list.Add(1), 0);
    if (result == -2)
        QCOMPARE(ErrorOf([&] { list.AddObject(5, P(2)); }),
                 QStringLiteral("Cannot add integer because if already exists"));
    else
        QCOMPARE(list.AddObject(5, P(2)), result);
    QCOMPARE(Values(list), values);
    // The item that was there keeps its pointer; a new one sits before it.
    QCOMPARE(list.GetObject(list.Count() - 2), P(1));
    // Only an accepted duplicate adds an item, at index 1 with P(2).
    if (duplicates == dupAccept)
        QCOMPARE(list.GetObject(1), P(2));
    QCOMPARE(list.GetObject(0), nullptr);
}

// Duplicates already present survive SetSorted, even though a sorted list's Add may drop them
// under the default rule.
void TestIntList::duplicatesSurviveSorting()
{
    TIntList list;
    Fill(list, {5, 3, 5});
    list.SetSorted(true);
    QCOMPARE(Values(list), (QList<qint32>{3, 5, 5}));
    // 4 lands at index 1, between 3 and the two 5s.
    QCOMPARE(list.Add(4), 1);
    QCOMPARE(Values(list), (QList<qint32>{3, 4, 5, 5}));
    list.SetSorted(false);
    QCOMPARE(list.Add(0), 4);  // unsorted again: appended
}

// Unsorted lookups scan from the start; sorted ones also report where a missing value would go.
void TestIntList::findAndIndexOf()
{
    TIntList list;
    Fill(list, {30, -7, 10, 10, 20});
    QCOMPARE(list.IndexOf(10), 2);  // unsorted: first from the start
    QCOMPARE(list.IndexOf(99), -1);
    list.SetSorted(true);  // -7 10 10 20 30
    QCOMPARE(list.IndexOf(-7), 0);
    QCOMPARE(list.IndexOf(30), 4);
    QCOMPARE(list.IndexOf(11), -1);
    int index = -1;
    QVERIFY(!list.Find(15, index));
    // 15 is missing; index 3 is where it would go, before 20.
    QCOMPARE(index, 3);
    QVERIFY(!list.Find(std::numeric_limits<qint32>::min(), index));
    QCOMPARE(index, 0);
    QVERIFY(!list.Find(std::numeric_limits<qint32>::max(), index));
    // A value above all items gives Count, here 5.
    QCOMPARE(index, 5);
    list.SetDuplicates(dupAccept);
    QVERIFY(list.Find(10, index));
    // With dupAccept, Find lands on the first of the equal 10s, at index 1 rather than 2.
    QCOMPARE(index, 1);  // the first of the equal items
}

// As the rows show, an exact match returns its own index; otherwise the result is -1 when the
// nearest item lies below the value, and 0 when it lies above or the list is empty.
void TestIntList::findNear_data()
{
    QTest::addColumn<QList<qint32>>("values");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    const QList<qint32> four{1, 5, 10, 20};
    QTest::newRow("7 nearer 5") << four << 7 << 1 << -1;
    QTest::newRow("9 nearer 10") << four << 9 << 2 << 0;
    QTest::newRow("10 exact") << four << 10 << 2 << 2;
    QTest::newRow("1 exact at 0") << four << 1 << 0 << 0;
    QTest::newRow("below all") << four << -100 << 0 << 0;
    QTest::newRow("above all") << four << 1000 << 3 << -1;
    QTest::newRow("tie takes lower") << QList<qint32>{4, 8} << 6 << 0 << -1;
    QTest::newRow("single") << QList<qint32>{4} << 6 << 0 << -1;
    QTest::newRow("empty") << QList<qint32>{} << 6 << 0 << 0;
    // In 32 bits max - min would wrap to -1 and make the far item look nearest.
    QTest::newRow("no overflow") << QList<qint32>{std::numeric_limits<qint32>::min(), 0}
                                 << std::numeric_limits<qint32>::max() << 1 << -1;
}

void TestIntList::findNear()
{
    QFETCH(QList<qint32>, values);
    QFETCH(qint32, value);
    QFETCH(int, index);
    QFETCH(int, result);
    TIntList list;
    list.SetSorted(true);
    Fill(list, values);
    // Starting from -99 proves FindNear writes the index even for an empty list, where it sets 0.
    int found = -99;
    QCOMPARE(list.FindNear(value, found), result);
    QCOMPARE(found, index);
}

void TestIntList::sortDirectionsAndObjects()
{
    TIntList list;
    Fill(list, {1, 3, 2});
    list.SetAsc(false);
    list.Sort();
    QCOMPARE(Values(list), (QList<qint32>{3, 2, 1}));
    list.SetAsc(true);
    list.Sort();
    QCOMPARE(Values(list), (QList<qint32>{1, 2, 3}));

    TIntList byObject;
    byObject.AddObject(1, P(30));
    byObject.AddObject(2, P(-5));
    byObject.AddObject(3, P(10));
    // Pointers as signed numbers order P(-5), P(10), P(30), giving values 2, 3, 1.
    byObject.SortObjects();  // pointers compared as signed numbers
    QCOMPARE(Values(byObject), (QList<qint32>{2, 3, 1}));
    // The comparator subtracts remainders: 2 gives 0, while 3 and 1 give 1, so only the position
    // of 2 is fixed.
    byObject.CustomSort([](TIntList* l, int i, int j) { return (l->Get(i) % 2) - (l->Get(j) % 2); });
    QCOMPARE(byObject.Get(0), 2);  // the one even value first

    // A list made sorted is ascending even when Asc is false: lookups rely on it.
    TIntList descending;
    descending.SetAsc(false);
    Fill(descending, {2, 9, 4});
    // Making the list sorted reorders it ascending at once.
    descending.SetSorted(true);
    QCOMPARE(Values(descending), (QList<qint32>{2, 4, 9}));
    QCOMPARE(descending.IndexOf(9), 2);
    descending.Sort();  // sorted lists are left alone
    QCOMPARE(Values(descending), (QList<qint32>{2, 4, 9}));
}

// Fixed seed 11 makes the run repeatable: 3000 values in -350..349 force many equal keys, and each
// item has a unique non-null pointer.
void TestIntList::sortKeepsPairs()
{
    std::mt19937 rng(11);
    for (bool asc : {true, false}) {
        TIntList list;
        list.SetAsc(asc);
        for (int i = 0; i < 3000; ++i)
            list.AddObject(qint32(rng() % 700) - 350, P(i + 1));
        QHash<void*, qint32> pairs;
        for (int i = 0; i < list.Count(); ++i)
            pairs.insert(list.GetObject(i), list.Get(i));
        list.Sort();
        for (int i = 0; i < list.Count(); ++i) {
            // Each pointer must still carry the value it had before sorting.
            QCOMPARE(pairs.value(list.GetObject(i)), list.Get(i));
            if (i > 0)
                QVERIFY(asc ? list.Get(i - 1) <= list.Get(i) : list.Get(i - 1) >= list.Get(i));
        }
    }
}

// Each index is the first invalid one: Get, Put and Delete reject 3 on three items, Insert accepts
// up to Count and rejects 4, and capacity 2 is below the count of 3.
void TestIntList::errors_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    QTest::newRow("Get shows index and count") << int(OpGet) << 5 << "List index Error(TIntList.Get 5/3)";
    QTest::newRow("Get negative") << int(OpGet) << -1 << "List index Error(TIntList.Get -1/3)";
    QTest::newRow("GetObject") << int(OpGetObject) << 3 << "List index Error(TIntList.GetObject 3/3)";
    QTest::newRow("Put") << int(OpPut) << 3 << "List index Error(TIntList.Put)";
    QTest::newRow("PutObject") << int(OpPutObject) << -1 << "List index Error(TIntList.PutObject)";
    QTest::newRow("Insert") << int(OpInsert) << 4 << "List index Error(TIntList.Insert)";
    QTest::newRow("Delete") << int(OpDelete) << 3 << "List index Error(TIntList.Delete)";
    QTest::newRow("Exchange") << int(OpExchange) << 3 << "List index Error";
    QTest::newRow("Insert on sorted") << int(OpSortedInsert) << 0 << "Cannont insert to sorted list";
    QTest::newRow("Put on sorted") << int(OpSortedPut) << 0 << "Cannont insert to sorted list";
    QTest::newRow("FindNear unsorted") << int(OpFindNear) << 0 << "Not sorted!";
    QTest::newRow("Capacity below count") << int(OpCapacity) << 2 << "List capacity out of bounds (2)";
}

// Beyond the message, every failing call must leave the values and objects untouched.
void TestIntList::errors()
{
    QFETCH(int, op);
    QFETCH(int, index);
    QFETCH(QString, message);
    TIntList list;
    list.AddObject(7, P(1));
    list.AddObject(8, P(2));
    list.AddObject(9, P(3));
    // 7, 8 and 9 are already ascending, so making the list sorted does not move them.
    if (op == OpSortedInsert || op == OpSortedPut)
        list.SetSorted(true);
    int near = 0;
    const QString error = ErrorOf([&] {
        switch (IndexOp(op)) {
        case OpGet:
            list.Get(index);
            break;
        case OpGetObject:
            list.GetObject(index);
            break;
        case OpPut:
            list.Put(index, 1);
            break;
        case OpPutObject:
            list.PutObject(index, nullptr);
            break;
        case OpInsert:
            list.Insert(index, 1);
            break;
        case OpDelete:
            list.Delete(index);
            break;
        case OpExchange:
            list.Exchange(0, index);
            break;
        case OpSortedInsert:
            list.Insert(index, 1);
            break;
        case OpSortedPut:
            list.Put(index, 1);
            break;
        case OpFindNear:
            list.FindNear(8, near);
            break;
        case OpCapacity:
            list.SetCapacity(index);
            break;
        }
    });
    QCOMPARE(error, message);
    QCOMPARE(Values(list), (QList<qint32>{7, 8, 9}));
    QCOMPARE(list.GetObject(2), P(3));
}

// InsertObject reports a bad index by returning -1 instead of raising.
void TestIntList::insertObjectOutOfRange()
{
    TIntList list;
    Fill(list, {1, 2});
    QCOMPARE(list.InsertObject(3, 5, P(5)), -1);
    QCOMPARE(list.InsertObject(-1, 5, P(5)), -1);
    QCOMPARE(list.Count(), 2);
    // An index equal to Count appends.
    QCOMPARE(list.InsertObject(2, 5, P(5)), 2);
    list.SetSorted(true);
    QCOMPARE(list.InsertObject(0, 9, P(9)), 0);  // not checked against the order
    QCOMPARE(Values(list), (QList<qint32>{9, 1, 2, 5}));
    list.PutObject(1, P(11));  // allowed on a sorted list
    QCOMPARE(list.GetObject(1), P(11));
    list.Delete(0);
    // After Delete the list is 1 (P(11)), 2, 5; Exchange swaps objects along with values, so P(11)
    // moves to index 2.
    list.Exchange(0, 2);
    QCOMPARE(Values(list), (QList<qint32>{5, 2, 1}));
    QCOMPARE(list.GetObject(2), P(11));
}

void TestIntList::growthAndClear()
{
    TIntList list;
    QList<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(i);
        if (capacities.isEmpty() || capacities.last() != list.Capacity())
            capacities.append(list.Capacity());
    }
    // The steps seen are +4 up to 12, then +16 up to 76, then a quarter of the capacity: 76 + 19 =
    // 95 and 95 + 23 = 118.
    QCOMPARE(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    list.Clear();
    QCOMPARE(list.Count(), 0);
    // Clear releases capacity as well as items.
    QCOMPARE(list.Capacity(), 0);
    list.Tag = 1;
    QCOMPARE(list.Tag, 1);
}

void TestIntList::changeEvents()
{
    TIntList list;
    QStringList log;
    list.SetOnChanging([&](TIntList* l) { log << QStringLiteral("changing %1").arg(l->Count()); });
    list.SetOnChange([&](TIntList* l) { log << QStringLiteral("change %1").arg(l->Count()); });
    list.Clear();
    // Clearing an empty list fires neither event.
    QVERIFY(log.isEmpty());
    list.AddObject(3, P(1));  // the add and the pointer are two changes
    list.Add(1);
    list.Sort();
    list.Delete(0);
    list.Clear();
    // Changing handlers see the count before each change and change handlers see it after; Sort
    // also fires a pair.
    QCOMPARE(log, (QStringList{"changing 0", "change 1", "changing 1", "change 1", "changing 1", "change 2",
                               "changing 2", "change 2", "changing 2", "change 1", "changing 1", "change 0"}));
}

void TestIntList::assignAndAssign_()
{
    TIntList source;
    source.AddObject(3, P(3));
    source.AddObject(1, P(1));
    source.AddObject(3, P(33));
    TIntList target;
    // Assign replaces 100 with the source's pairs, adding them under the target's rules.
    target.SetSorted(true);  // applies its own order and duplicate rule
    target.Add(100);
    target.Assign(source);
    QCOMPARE(Values(target), (QList<qint32>{1, 3}));
    // The first 3 keeps P(3); the later 3 with P(33) is dropped as a duplicate.
    QCOMPARE(target.GetObject(1), P(3));
    QVERIFY(!source.Sorted());
    // Assigning a list to itself leaves it unchanged.
    source.Assign(source);
    QCOMPARE(Values(source), (QList<qint32>{3, 1, 3}));

    TIntList fromPointers;
    fromPointers.Add(42);
    // A null source leaves the list as it was.
    fromPointers.Assign_(nullptr);
    QCOMPARE(Values(fromPointers), QList<qint32>{42});
    const QList<void*> pointers{P(5), P(-2)};
    // Pointer values become the integers, replacing 42, and every object slot is null.
    fromPointers.Assign_(&pointers);
    QCOMPARE(Values(fromPointers), (QList<qint32>{5, -2}));
    QCOMPARE(fromPointers.GetObject(0), nullptr);
}

void TestIntList::saveFormat()
{
    TIntList list;
    list.AddObject(3, P(1));
    list.Add(-1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.SaveToStream(&buffer);
    // A 32-bit count, then each value as 4 little-endian bytes; objects are not written, and -1 is
    // stored as ffffffff.
    QCOMPARE(buffer.data(), QByteArray::fromHex("02000000"
                                                "03000000"
                                                "ffffffff"));
    TIntList empty;
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    empty.SaveToStream(&none);
    // An empty list writes just a zero count.
    QCOMPARE(none.data(), QByteArray(4, '\0'));
}

void TestIntList::loadRoundTripAndSortedTarget()
{
    TIntList list;
    // 0x12345678 has four distinct bytes, so a byte-order mistake would show; the repeated -5
    // tests the duplicate rule below.
    Fill(list, {0x12345678, -5, 7, -5});
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    list.SaveToStream(&buffer);
    buffer.seek(0);
    TIntList back;
    back.Add(99);
    // Loading replaces the existing 99, and the loaded items carry no objects.
    back.LoadFromStream(&buffer);
    QCOMPARE(Values(back), Values(list));
    QCOMPARE(back.GetObject(0), nullptr);

    buffer.seek(0);
    TIntList sorted;
    sorted.SetSorted(true);  // duplicate rule applies: the second -5 is dropped
    sorted.LoadFromStream(&buffer);
    QCOMPARE(Values(sorted), (QList<qint32>{-5, 7, 0x12345678}));
}

void TestIntList::shortStreams_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Every row ends before the data it announces; the last one claims 0x7fffffff values but
    // supplies one.
    QTest::newRow("no count") << QByteArray::fromHex("0200");
    QTest::newRow("fewer values than announced") << QByteArray::fromHex(
        "03000000"
        "01000000"
        "02000000");
    QTest::newRow("value cut short") << QByteArray::fromHex(
        "01000000"
        "0100");
    QTest::newRow("huge count") << QByteArray::fromHex(
        "ffffff7f"
        "01000000");
}

void TestIntList::shortStreams()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TIntList list;
    Fill(list, {8, 9});
    // Any error message is accepted; only that loading fails matters here.
    QVERIFY(ErrorOf([&] { list.LoadFromStream(&buffer); }) != QStringLiteral("<no error>"));
    QCOMPARE(list.Count(), 0);  // never part of the data, never the old items
}

void TestIntList::files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("codes.bin");
    TIntList list;
    Fill(list, {1, 2, 3});
    list.SaveToFile(path);
    list.Delete(0);
    // Saving truncates, so the file holds 2, 3 rather than both lists.
    list.SaveToFile(path);  // overwritten, not appended
    TIntList back;
    back.LoadFromFile(path);
    QCOMPARE(Values(back), (QList<qint32>{2, 3}));
    // A missing file raises an Exception that names the path.
    QVERIFY(ErrorOf([&] { back.LoadFromFile(dir.filePath("absent.bin")); }).contains("absent.bin"));
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestIntList)
#include "tst_intlist.moc"
