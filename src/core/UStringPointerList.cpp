/*
 * TStrings_ supplies the shared list behaviour (name=value pairs, searching, moving, bulk adds,
 * copying and update nesting) entirely through the virtual Count, Get, GetObject, Insert, Delete
 * and PutObject. TStringPointerList implements these on an array of string-and-pointer items,
 * FCount of them in use out of FCapacity slots, and can keep the items sorted under a chosen
 * duplicate policy. Each of its changes is bracketed by FireChanging and FireChange, which call
 * the handlers only while no update is open; the outermost BeginUpdate and EndUpdate fire them
 * once each instead. Comparisons go through CompareKeys and a per-thread locale collator.
 */
#include "UStringPointerList.h"
#include "StringsUpdateScope.h"

#include "Exception.h"

#include <QCollator>

#include <cstring>
#include <exception>
#include <new>

namespace {
// Message texts for Error; the first and the last take the offending number through %d.
const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SListCapacityError = "List capacity out of bounds (%d)";

const QCollator& Collator(bool CaseSensitive)
{
    // One per thread: QCollator initialises lazily and is not safe to share.
    thread_local const QCollator sensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local const QCollator insensitive = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return CaseSensitive ? sensitive : insensitive;
}

}  // namespace

// ---------------------------------------------------------------- enumerator

bool TStrings_Enumerator::MoveNext()
{
    // Advances only while another item exists, so the index never passes Count() - 1; Current
    // reads the item through Get.
    if (FIndex < FStrings->Count() - 1) {
        ++FIndex;
        return true;
    }
    return false;
}

QString TStrings_Enumerator::Current() const { return FStrings->Get(FIndex); }

// ---------------------------------------------------------------- TStrings_

TStrings_::TStrings_() : FDefaultEncoding(TEncoding::ANSI()) {}

TStrings_::~TStrings_() = default;

// Both Error forms always throw an Exception; in this one, Message is a printf pattern that takes
// Data.
void TStrings_::Error(const char* Message, int Data) { throw Exception(QString::asprintf(Message, Data)); }

void TStrings_::Error(const char* Message) { throw Exception(QString::fromLatin1(Message)); }

// Case-insensitive comparison by the thread's collator, while LocaleCompareStr is the
// case-sensitive one; both return negative, zero or positive as QCollator does.
int TStrings_::LocaleCompareText(const QString& S1, const QString& S2) { return Collator(false).compare(S1, S2); }

int TStrings_::LocaleCompareStr(const QString& S1, const QString& S2) { return Collator(true).compare(S1, S2); }

// The base list reports its count as its capacity and ignores SetCapacity; TStringPointerList
// tracks a real capacity.
int TStrings_::GetCapacity() const { return Count(); }

// A list without objects reports null for every slot and drops objects given to PutObject.
void* TStrings_::GetObject(int) const { return nullptr; }

// Replacing an item here is a delete and a reinsert at the same index, with the object taken out
// first and put back so it stays with the slot.
void TStrings_::Put(int Index, const QString& S)
{
    void* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
}

void TStrings_::PutObject(int, void*) {}

void TStrings_::SetCapacity(int) {}

void TStrings_::UpdateStateChanged(bool) {}

// The base comparison ignores case; TStringPointerList overrides it to honour CaseSensitive.
int TStrings_::CompareKeys(const QString& S1, const QString& S2) const { return LocaleCompareText(S1, S2); }

int TStrings_::Add(const QString& S)
{
    // Adds at the end, so the returned index is the old count.
    const int index = Count();
    Insert(index, S);
    return index;
}

int TStrings_::AddObject(const QString& S, void* AObject)
{
    const int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings_::InsertObject(int Index, const QString& S, void* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings_::BeginUpdate()
{
    // Notify before counting, so the list still reports the change that starts.
    if (FUpdateCount == 0)
        UpdateStateChanged(true);
    ++FUpdateCount;
}

void TStrings_::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;  // an unmatched EndUpdate must not leave the count negative
    --FUpdateCount;
    // The end of the outermost update reports the state change once more, so a list can fire one
    // change for the whole batch.
    if (FUpdateCount == 0)
        UpdateStateChanged(false);
}

void TStrings_::AddStrings(const TStrings_& Strings)
{
    TUpdateScope scope(this);
    if (&Strings == this) {
        // Adding to itself would read items it has just shifted.
        const QStringList strings = ToStringArray();
        const QList<void*> objects = ToObjectArray();
        // Appending from the snapshots doubles the list, with each copy keeping its item's object.
        for (qsizetype i = 0; i < strings.size(); ++i)
            AddObject(strings[i], objects[i]);
        return;
    }
    const int count = Strings.Count();
    for (int i = 0; i < count; ++i)
        AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TStrings_::AddStrings(const QStringList& Strings)
{
    TUpdateScope scope(this);
    for (const QString& s : Strings)
        Add(s);
}

void TStrings_::AddStrings(const QStringList& Strings, const QList<void*>& Objects)
{
    // Lists of different lengths raise before anything is added.
    if (Strings.size() != Objects.size())
        throw Exception(QStringLiteral("Length of Strings and Objects arrays must be equal"));
    for (qsizetype i = 0; i < Strings.size(); ++i)
        AddObject(Strings[i], Objects[i]);
}

void TStrings_::Assign(const TStrings_& Source)
{
    if (&Source == this)
        return;  // clearing first would lose the items
    TUpdateScope scope(this);
    Clear();
    // Settings are copied together with their FDefined bits, so a setting unset in Source stays
    // unset here and takes its default on first read.
    FDefaultEncoding = Source.FDefaultEncoding;
    FDefined = Source.FDefined;
    FEncoding = Source.FEncoding;
    FNameValueSeparator = Source.FNameValueSeparator;
    FQuoteChar = Source.FQuoteChar;
    FDelimiter = Source.FDelimiter;
    FLineBreak = Source.FLineBreak;
    FStrictDelimiter = Source.FStrictDelimiter;
    FWriteBOM = Source.FWriteBOM;
    // The items then come in through AddStrings, together with their objects.
    AddStrings(Source);
}

bool TStrings_::Equals(const TStrings_& Strings) const
{
    // Items are compared with exact string equality, not CompareKeys, so lists that differ only in
    // case are not equal.
    const int count = Count();
    if (count != Strings.Count())
        return false;
    for (int i = 0; i < count; ++i)
        if (Get(i) != Strings.Get(i))
            return false;
    return true;
}

void TStrings_::Exchange(int Index1, int Index2)
{
    TUpdateScope scope(this);
    // Each slot's string and object are saved before the slot is overwritten, so both swap as a
    // pair.
    const QString s = Get(Index1);
    void* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
}

void TStrings_::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // Both indexes are checked first: failing after the delete would lose the item.
    const int count = Count();
    if (CurIndex < 0 || CurIndex >= count)
        Error(SListIndexError, CurIndex);
    if (NewIndex < 0 || NewIndex >= count)
        Error(SListIndexError, NewIndex);
    TUpdateScope scope(this);
    const QString s = Get(CurIndex);
    void* o = GetObject(CurIndex);
    // The object pointer is cleared in its old slot before the delete and handed to InsertObject
    // at the new place, so the item arrives with it.
    PutObject(CurIndex, nullptr);
    Delete(CurIndex);
    // After the delete, NewIndex counts among the remaining items: moving 0 to 2 in a, b, c gives
    // b, c, a.
    InsertObject(NewIndex, s, o);
}

int TStrings_::IndexOf(const QString& S) const
{
    const int count = Count();
    // A linear search with CompareKeys that returns the first match.
    for (int i = 0; i < count; ++i)
        if (CompareKeys(Get(i), S) == 0)
            return i;
    return -1;
}

int TStrings_::IndexOfName(const QString& Name) const
{
    const QChar sep = NameValueSeparator();
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        const QString s = Get(i);
        // The name is the part before the first separator, and items without a separator never
        // match. With = as separator, "k=v=w" has the name k and the value v=w.
        const qsizetype p = s.indexOf(sep);
        if (p >= 0 && CompareKeys(s.left(p), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings_::IndexOfObject(const void* AObject) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

QString TStrings_::GetName(int Index) const
{
    const QString s = Get(Index);
    const qsizetype p = s.indexOf(NameValueSeparator());
    return p >= 0 ? s.left(p) : QString();
}

QString TStrings_::GetValue(const QString& Name) const
{
    const int i = IndexOfName(Name);
    // A missing name and a name with an empty value both give empty text.
    return i >= 0 ? GetValueFromIndex(i) : QString();
}

void TStrings_::SetValue(const QString& Name, const QString& Value)
{
    const int i = IndexOfName(Name);
    // An empty value removes the pair, so a name is never stored with nothing after its separator.
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString item = Name + NameValueSeparator() + Value;
    // A new pair is added whole, so a sorted list places it and keeps no blank item.
    if (i < 0)
        Add(item);
    else
        Put(i, item);
}

QString TStrings_::GetValueFromIndex(int Index) const
{
    // A negative index gives empty text without any index check.
    if (Index < 0)
        return QString();
    const QString s = Get(Index);
    const qsizetype p = s.indexOf(NameValueSeparator());
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStrings_::SetValueFromIndex(int Index, const QString& Value)
{
    if (Value.isEmpty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    // With no index, a pair with an empty name is added as "=value"; otherwise the item keeps its
    // own name and only its value is replaced.
    if (Index < 0)
        Add(NameValueSeparator() + Value);
    else
        Put(Index, GetName(Index) + NameValueSeparator() + Value);
}

QStringList TStrings_::ToStringArray() const
{
    QStringList result;
    const int count = Count();
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(Get(i));
    return result;
}

QList<void*> TStrings_::ToObjectArray() const
{
    QList<void*> result;
    const int count = Count();
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(GetObject(i));
    return result;
}

// ---------------------------------------------------------------- TStringPointerList

// Items are shifted with memmove: QString is relocatable, and the slots beyond the
// count always hold empty items that own nothing.
static_assert(QTypeInfo<QString>::isRelocatable);

TStringPointerList::TStringPointerList() = default;

TStringPointerList::TStringPointerList(bool OwnsObjects) : FOwnsObject(OwnsObjects) {}

TStringPointerList::~TStringPointerList()
{
    FOnChange = nullptr;
    FOnChanging = nullptr;
    FCount = 0;
    FCapacity = 0;
}

void TStringPointerList::Assign(const TStrings_& Source)
{
    if (&Source == this)
        return;
    // Sorting, case sensitivity and the duplicate policy are copied only from another
    // TStringPointerList, before the items, so a sorted target places the items by the source's
    // rules.
    if (auto* list = dynamic_cast<const TStringPointerList*>(&Source)) {
        FCaseSensitive = list->FCaseSensitive;
        FDuplicates = list->FDuplicates;
        FSorted = list->FSorted;
    }
    TStrings_::Assign(Source);
}

void TStringPointerList::CheckIndex(int Index) const
{
    // Valid indexes run from 0 to FCount - 1; anything else raises the index error carrying the
    // index.
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
}

QString TStringPointerList::Get(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FString;
}

void* TStringPointerList::GetObject(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FObject;
}

void TStringPointerList::SetCapacity(int NewCapacity)
{
    // The capacity cannot drop below the count.
    if (NewCapacity < FCount)
        Error(SListCapacityError, NewCapacity);
    if (NewCapacity == FCapacity)
        return;
    ResizeListStorage(FList, FCapacity, NewCapacity);
}

// The growth step depends on the current capacity through ListGrowDelta.
void TStringPointerList::Grow() { SetCapacity(FCapacity + ListGrowDelta(FCapacity)); }

void TStringPointerList::Put(int Index, const QString& S)
{
    // A sorted list refuses Put, because a new string could break the order.
    if (FSorted)
        Error(SSortedListError);
    CheckIndex(Index);
    // Handlers fire around the write only while no update is open.
    FireChanging();
    FList[size_t(Index)].FString = S;
    FireChange();
}

void TStringPointerList::PutObject(int Index, void* AObject)
{
    CheckIndex(Index);
    FireChanging();
    FList[size_t(Index)].FObject = AObject;
    FireChange();
}

void TStringPointerList::UpdateStateChanged(bool Updating)
{
    // BeginUpdate calls this while its count is still 0, and EndUpdate calls it after the count
    // returns to 0, so each outermost update fires FireChanging once and FireChange once.
    if (Updating)
        FireChanging();
    else
        FireChange();
}

void TStringPointerList::FireChange()
{
    if (UpdateCount() == 0 && FOnChange)
        FOnChange(this);
}

void TStringPointerList::FireChanging()
{
    if (UpdateCount() == 0 && FOnChanging)
        FOnChanging(this);
}

int TStringPointerList::CompareKeys(const QString& S1, const QString& S2) const
{
    return FCaseSensitive ? LocaleCompareStr(S1, S2) : LocaleCompareText(S1, S2);
}

bool TStringPointerList::Find(const QString& S, int& Index) const
{
    // A binary search over a list the caller keeps sorted by CompareKeys. Index receives the
    // position of the match, or where S would be inserted. Under dupAccept the search goes on to
    // the left after a match and ends on the first equal item; under the other policies it stops
    // on the match it hits. Example: searching b in a, b, b, c under dupAccept ends with Index 1,
    // and searching bb in a, c gives false with Index 1.
    bool found = false;
    int low = 0;
    int high = FCount - 1;
    while (low <= high) {
        const int i = (low + high) >> 1;
        const int c = CompareKeys(FList[size_t(i)].FString, S);
        if (c < 0) {
            low = i + 1;
        } else {
            high = i - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    low = i;
            }
        }
    }
    Index = low;
    return found;
}

int TStringPointerList::Add(const QString& S) { return AddObject(S, nullptr); }

int TStringPointerList::AddObject(const QString& S, void* AObject)
{
    // An unsorted list appends at FCount, and a sorted list inserts where Find points. When S is
    // already there, dupIgnore returns the existing index without inserting, dupError raises, and
    // dupAccept inserts before the first equal item.
    int index = FCount;
    if (FSorted && Find(S, index)) {
        switch (FDuplicates) {
        case dupIgnore:
            return index;
        case dupError:
            Error(SDuplicateString);
        case dupAccept:
            break;
        }
    }
    // InsertAt is called directly because InsertObject rejects sorted lists.
    InsertAt(index, S, AObject);
    return index;
}

void TStringPointerList::InsertAt(int Index, const QString& S, void* AObject)
{
    FireChanging();
    // A full array grows before the shift, so the slot at FCount exists.
    if (FCount == FCapacity)
        Grow();
    TStringPointerItem* items = FList.data();
    // Items from Index upward move one slot higher, the top one into the empty slot at FCount.
    if (Index < FCount)
        std::memmove(static_cast<void*>(items + Index + 1), static_cast<const void*>(items + Index),
                     size_t(FCount - Index) * sizeof(TStringPointerItem));
    // The old bytes of this slot now live one further up; construct over them.
    new (items + Index) TStringPointerItem{S, AObject};
    ++FCount;
    FireChange();
}

void TStringPointerList::Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }

void TStringPointerList::InsertObject(int Index, const QString& S, void* AObject)
{
    if (FSorted)
        Error(SSortedListError);
    // Index may equal FCount, which appends.
    if (Index < 0 || Index > FCount)
        Error(SListIndexError, Index);
    InsertAt(Index, S, AObject);
}

void TStringPointerList::Delete(int Index)
{
    CheckIndex(Index);
    FireChanging();
    TStringPointerItem* items = FList.data();
    items[Index].~TStringPointerItem();  // the string goes, the pointer is only dropped
    --FCount;
    if (Index < FCount)
        std::memmove(static_cast<void*>(items + Index), static_cast<const void*>(items + Index + 1),
                     size_t(FCount - Index) * sizeof(TStringPointerItem));
    // The vacated top slot holds bytes now owned by the item below it, so an empty item is
    // constructed over it instead of destroying it; this keeps every slot past the count empty.
    new (items + FCount) TStringPointerItem();
    FireChange();
}

void TStringPointerList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    FireChanging();
    // Whole items are swapped, so each string keeps its object.
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
    FireChange();
}

void TStringPointerList::Move(int CurIndex, int NewIndex)
{
    // Moving an item to its own place is allowed even on a sorted list; the base Move checks both
    // indexes before touching anything.
    if (CurIndex != NewIndex && FSorted)
        Error(SSortedListError);
    TStrings_::Move(CurIndex, NewIndex);
}

void TStringPointerList::Clear()
{
    // An empty list fires no handlers.
    if (FCount == 0)
        return;
    FireChanging();
    FCount = 0;
    // Swapping with an empty array releases the storage, which matches the capacity reset to 0.
    std::vector<TStringPointerItem>().swap(FList);
    FCapacity = 0;
    FireChange();
}

int TStringPointerList::IndexOf(const QString& S) const
{
    // A sorted list uses the binary search; with duplicates accepted it returns the first equal
    // item.
    if (FSorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < FCount; ++i)
        if (CompareKeys(FList[size_t(i)].FString, S) == 0)
            return i;
    return -1;
}

void TStringPointerList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    if (Value)
        Sort();  // still unsorted here, so the sort runs
    FSorted = Value;
}

void TStringPointerList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    // A sorted list is re-sorted under the new comparison by switching sorting off and on again,
    // since Sort does nothing while FSorted is set.
    if (FSorted) {
        SetSorted(false);
        SetSorted(true);
    }
}

void TStringPointerList::Sort()
{
    // Compares the strings at two indexes through CompareKeys, so the order honours case
    // sensitivity.
    CustomSort([](TStringPointerList* List, int Index1, int Index2) {
        return List->CompareKeys(List->FList[size_t(Index1)].FString, List->FList[size_t(Index2)].FString);
    });
}

void TStringPointerList::CustomSort(const TStringPointerListSortCompare& Compare)
{
    // Does nothing on a sorted list or on fewer than two items; handlers fire once around the
    // whole sort.
    if (FSorted || FCount < 2)
        return;
    FireChanging();
    SortRange(0, FCount - 1, Compare);
    FireChange();
}

void TStringPointerList::SortRange(int L, int R, const TStringPointerListSortCompare& Compare)
{
    // ListQuickSort sees the items only through two callbacks: one compares the items at two
    // indexes through Compare, and the other swaps whole items so each string keeps its object.
    ListQuickSort(
        L, R, [&](int i, int p) { return Compare(this, i, p); },
        [&](int i, int j) { std::swap(FList[size_t(i)], FList[size_t(j)]); });
}
