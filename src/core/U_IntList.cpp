/*
 * Implements TIntList, a growable array of integer and pointer pairs held in a vector whose size
 * is the capacity, with FCount marking how many slots are in use. Changes to items are wrapped in
 * FireChanging and FireChange, which call the handlers only while FUpDateCount is zero and a
 * handler is set. When Sorted is on, Add places each value by the binary search in Find and
 * applies the Duplicates rule, while Put and Insert refuse to run. Sorting goes through the shared
 * ListQuickSort with a comparison callback. Streams hold a little-endian 32-bit count followed by
 * the values; pointers are not saved.
 */
#include "U_IntList.h"

#include "Exception.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

[[noreturn]] void ListError(const char* Message) { throw Exception(QString::fromLatin1(Message)); }

// Compares rather than subtracts, so values of opposite sign, such as INT_MAX against -1, cannot
// overflow.
int CompareValues(TIntList* List, int Index1, int Index2)
{
    const qint32 a = List->Get(Index1);
    const qint32 b = List->Get(Index2);
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Orders by address read as a signed integer; SortObjects uses this.
int ComparePointers(TIntList* List, int Index1, int Index2)
{
    const auto a = reinterpret_cast<std::intptr_t>(List->GetObject(Index1));
    const auto b = reinterpret_cast<std::intptr_t>(List->GetObject(Index2));
    return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

TIntList::TIntList() = default;

TIntList::~TIntList()
{
    FOnChange = nullptr;
    FOnChanging = nullptr;
}

void TIntList::FireChange()
{
    if (FUpDateCount == 0 && FOnChange)
        FOnChange(this);
}

void TIntList::FireChanging()
{
    if (FUpDateCount == 0 && FOnChanging)
        FOnChanging(this);
}

qint32 TIntList::Get(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw Exception(QString::asprintf("List index Error(TIntList.Get %d/%d)", Index, FCount));
    return FList[size_t(Index)].FInteger;
}

void* TIntList::GetObject(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw Exception(QString::asprintf("List index Error(TIntList.GetObject %d/%d)", Index, FCount));
    return FList[size_t(Index)].FObject;
}

// Refused on a sorted list because a replaced value could break the ascending order that Find
// searches.
void TIntList::Put(int Index, qint32 Value)
{
    if (FSorted)
        ListError("Cannont insert to sorted list");
    if (Index < 0 || Index >= FCount)
        ListError("List index Error(TIntList.Put)");
    FireChanging();
    FList[size_t(Index)].FInteger = Value;
    FireChange();
}

void TIntList::PutObject(int Index, void* AObject)
{
    if (Index < 0 || Index >= FCount)
        ListError("List index Error(TIntList.PutObject)");
    FireChanging();
    FList[size_t(Index)].FObject = AObject;
    FireChange();
}

// The capacity may not fall below FCount, so items in use are never cut off.
void TIntList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < FCount)
        throw Exception(QString::asprintf("List capacity out of bounds (%d)", NewCapacity));
    if (NewCapacity == FCapacity)
        return;
    ResizeListStorage(FList, FCapacity, NewCapacity);
}

// Starting empty, the capacity grows 0, 4, 8, 12, 28, 44, 60, 76, 95.
void TIntList::Grow() { SetCapacity(FCapacity + ListGrowDelta(FCapacity)); }

// Callers must pass 0..FCount. memmove can shift the tail up one slot because TIntItem holds only
// an integer and a pointer; Grow runs first so the extra slot exists.
void TIntList::InsertItem(int Index, qint32 Value, void* AObject)
{
    FireChanging();
    if (FCount == FCapacity)
        Grow();
    TIntItem* items = FList.data();
    if (Index < FCount)
        std::memmove(items + Index + 1, items + Index, size_t(FCount - Index) * sizeof(TIntItem));
    items[Index] = TIntItem{Value, AObject};
    ++FCount;
    FireChange();
}

// Assumes ascending order and does not check Sorted. With dupAccept the search keeps going left to
// the first equal item; otherwise it stops at the first equal item it probes. When nothing
// matches, Index is the insertion point: searching [1,3,5] for 4 probes 3 and then 5, ending with
// Index 2.
bool TIntList::Find(qint32 Value, int& Index) const
{
    bool found = false;
    int low = 0;
    int high = FCount - 1;
    const TIntItem* items = FList.data();
    while (low <= high) {
        const int i = (low + high) >> 1;
        const qint32 v = items[i].FInteger;
        if (v < Value) {
            low = i + 1;
        } else {
            high = i - 1;
            if (v == Value) {
                found = true;
                if (FDuplicates != dupAccept)
                    low = i;
            }
        }
    }
    Index = low;
    return found;
}

// An unsorted list appends at the end. A sorted list inserts at Find's position, so under
// dupAccept a new value goes before the equal values already there. Under dupIgnore, -1 is
// returned and nothing changes.
int TIntList::Add(qint32 Value)
{
    int index = FCount;
    if (FSorted && Find(Value, index)) {
        switch (FDuplicates) {
        case dupIgnore:
            return -1;
        case dupError:
            // ListError never returns, so this case does not fall through.
            ListError("Cannot add integer because if already exists");
        case dupAccept:
            break;
        }
    }
    InsertItem(index, Value, nullptr);
    return index;
}

// The pointer is attached after insertion, so the handlers fire twice. When Add gives -1, the
// pointer is dropped.
int TIntList::AddObject(qint32 Value, void* AObject)
{
    const int index = Add(Value);
    if (index != -1)
        PutObject(index, AObject);
    return index;
}

void TIntList::Insert(int Index, qint32 Value)
{
    if (FSorted)
        ListError("Cannont insert to sorted list");
    if (Index < 0 || Index > FCount)
        ListError("List index Error(TIntList.Insert)");
    InsertItem(Index, Value, nullptr);
}

// An out-of-range index gives -1 instead of an exception.
int TIntList::InsertObject(int Index, qint32 Value, void* AObject)
{
    if (Index < 0 || Index > FCount)
        return -1;
    InsertItem(Index, Value, AObject);
    return Index;
}

// The freed last slot is reset so that slots past FCount stay zeroed.
void TIntList::Delete(int Index)
{
    if (Index < 0 || Index >= FCount)
        ListError("List index Error(TIntList.Delete)");
    FireChanging();
    --FCount;
    TIntItem* items = FList.data();
    if (Index < FCount)
        std::memmove(items + Index, items + Index + 1, size_t(FCount - Index) * sizeof(TIntItem));
    items[FCount] = TIntItem{};
    FireChange();
}

void TIntList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= FCount || Index2 < 0 || Index2 >= FCount)
        ListError("List index Error");
    FireChanging();
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
    FireChange();
}

// Releases the storage itself, so the capacity drops to 0. An empty list returns at once and sends
// no notification.
void TIntList::Clear()
{
    if (FCount == 0)
        return;
    FireChanging();
    FCount = 0;
    std::vector<TIntItem>().swap(FList);
    FCapacity = 0;
    FireChange();
}

// A sorted list uses Find; an unsorted one is scanned from the front, giving the first match.
int TIntList::IndexOf(qint32 Value) const
{
    if (FSorted) {
        int index = 0;
        return Find(Value, index) ? index : -1;
    }
    const TIntItem* items = FList.data();
    for (int i = 0; i < FCount; ++i)
        if (items[i].FInteger == Value)
            return i;
    return -1;
}

// Index is set to the item nearest to Value (the lower one on a tie). The result is
// the position when Value is present, else -1 when the item found is not above
// Value and 0 when it is above it. An empty list gives Index 0 and result 0.
int TIntList::FindNear(qint32 Value, int& Index) const
{
    if (!FSorted)
        ListError("Not sorted!");
    if (FCount == 0) {
        Index = 0;
        return 0;
    }
    const TIntItem* items = FList.data();
    int low = 0;
    int high = FCount - 1;
    int middle = 0;
    while (low <= high) {
        middle = (low + high) >> 1;
        const qint32 v = items[middle].FInteger;
        if (v == Value) {
            Index = middle;
            return middle;
        }
        if (v < Value)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The nearest item sits beside the last probe; differences in 64 bits cannot overflow.
    const int from = std::max(middle - 1, 0);
    const int to = std::min(middle + 1, FCount - 1);
    // For [10,20,30], searching for 24 probes 20 and then 30 and stops with middle 2. The
    // distances are 4 and 6, so Index is 1 and the result is -1. Searching for 26 gives Index 2
    // and result 0.
    Index = from;
    qint64 best = qAbs(qint64(items[from].FInteger) - Value);
    for (int i = from + 1; i <= to; ++i) {
        const qint64 d = qAbs(qint64(items[i].FInteger) - Value);
        if (d < best) {
            best = d;
            Index = i;
        }
    }
    return items[Index].FInteger > Value ? 0 : -1;
}

void TIntList::Sort() { CustomSort(CompareValues); }

void TIntList::SortObjects() { CustomSort(ComparePointers); }

// A Sorted list is left alone because it already keeps ascending order; Asc sets the direction
// only for unsorted lists.
void TIntList::CustomSort(const TIntListSortCompare& Compare)
{
    if (FSorted || FCount < 2)
        return;
    FireChanging();
    QuickSort(0, FCount - 1, Compare, FAsc);
    FireChange();
}

// For descending order the sign is mapped rather than negated, so even INT_MIN from a custom
// Compare is reversed.
void TIntList::QuickSort(int L, int R, const TIntListSortCompare& Compare, bool Ascending)
{
    ListQuickSort(
        L, R,
        [&](int i, int p) {
            const int c = Compare(this, i, p);
            return Ascending ? c : (c > 0 ? -1 : c < 0 ? 1 : 0);
        },
        [&](int i, int j) { std::swap(FList[size_t(i)], FList[size_t(j)]); });
}

void TIntList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    // A sorted list is searched in ascending order, so it is sorted ascending
    // whatever Asc says; Asc only directs the explicit sorts.
    if (Value && FCount > 1) {
        FireChanging();
        QuickSort(0, FCount - 1, CompareValues, true);
        FireChange();
    }
    FSorted = Value;
}

// Items pass through AddObject, so a sorted target reorders them and applies Duplicates. Under
// dupIgnore a repeated value and its pointer are dropped.
void TIntList::Assign(const TIntList& Source)
{
    if (&Source == this)
        return;  // clearing first would lose the items
    Clear();
    for (int i = 0; i < Source.FCount; ++i)
        AddObject(Source.FList[size_t(i)].FInteger, Source.FList[size_t(i)].FObject);
}

// Each pointer is cut to 32 bits. The items keep no pointer, and Add applies the sort and
// duplicate rules.
void TIntList::Assign_(const QList<void*>* List)
{
    if (!List)
        return;
    Clear();
    for (void* p : *List)
        Add(qint32(reinterpret_cast<std::intptr_t>(p)));
}

// The whole buffer is built first and written in one call. For [5,7] it is 12 bytes: the count 2,
// then 5, then 7, each 4 bytes little-endian.
void TIntList::SaveToStream(QIODevice* Stream) const
{
    QByteArray bytes(qsizetype(4) * (FCount + 1), Qt::Uninitialized);
    char* out = bytes.data();
    qToLittleEndian<qint32>(FCount, out);
    for (int i = 0; i < FCount; ++i)
        qToLittleEndian<qint32>(FList[size_t(i)].FInteger, out + 4 * (i + 1));
    if (!Stream || Stream->write(bytes) != bytes.size())
        throw Exception(QStringLiteral("写入数据流失败：%1").arg(Stream ? Stream->errorString() : QString()));
}

// Clearing comes first, so any failure leaves the list empty. A count of zero or less reads no
// values. The values then go through Add, so Sorted and Duplicates apply.
void TIntList::LoadFromStream(QIODevice* Stream)
{
    Clear();
    if (!Stream)
        throw Exception(QStringLiteral("读取数据流失败：没有数据流"));
    const QByteArray head = Stream->read(4);
    if (head.size() < 4)
        throw Exception(QStringLiteral("读取数据流失败：数据不完整"));
    const qint32 count = qFromLittleEndian<qint32>(head.constData());
    // Read everything before adding, in chunks so a damaged count cannot demand a
    // huge block; a short stream leaves the list empty.
    std::vector<qint32> values;
    constexpr qint32 chunk = 65536;
    for (qint32 done = 0; done < count;) {
        const qint32 want = std::min(chunk, count - done);
        const QByteArray data = Stream->read(qint64(want) * 4);
        if (data.size() < qsizetype(want) * 4)
            throw Exception(QStringLiteral("读取数据流失败：数据不完整"));
        for (qint32 k = 0; k < want; ++k)
            values.push_back(qFromLittleEndian<qint32>(data.constData() + 4 * k));
        done += want;
    }
    for (qint32 v : values)
        Add(v);
}

void TIntList::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("无法打开文件“%1”：%2").arg(FileName, file.errorString()));
    LoadFromStream(&file);
}

// Truncate replaces any old contents. Flushing makes write errors surface here as an exception,
// before QFile's destructor closes the file.
void TIntList::SaveToFile(const QString& FileName) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("无法创建文件“%1”：%2").arg(FileName, file.errorString()));
    SaveToStream(&file);
    if (!file.flush())
        throw Exception(QStringLiteral("写入文件“%1”失败：%2").arg(FileName, file.errorString()));
}
