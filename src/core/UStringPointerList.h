#pragma once
// Keyed string lists: TStrings_ carries the whole string-list protocol over a few
// virtual primitives; TStringPointerList stores strings each with one raw pointer.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A text encoding for loading and saving. A default-constructed one is "none".
class TEncoding {
public:
    TEncoding() = default;

    // The system locale's code page; no byte-order mark.
    static TEncoding ANSI();
    static TEncoding UTF8();              // mark EF BB BF
    static TEncoding Unicode();           // UTF-16 little-endian, mark FF FE
    static TEncoding BigEndianUnicode();  // UTF-16 big-endian, mark FE FF
    static TEncoding Latin1();
    // Any converter Qt knows by this name (e.g. "GBK"); none when unknown.
    static TEncoding FromName(const QByteArray& Name, const QByteArray& Preamble = {});

    bool IsNull() const { return !m_valid; }
    QByteArray Name() const { return m_label; }
    QByteArray Preamble() const { return m_preamble; }
    QString Decode(QByteArrayView Bytes) const;
    QByteArray Encode(QStringView Text) const;

    friend bool operator==(const TEncoding& A, const TEncoding& B)
    {
        return A.m_valid == B.m_valid && A.m_builtin == B.m_builtin && A.m_codec == B.m_codec &&
               A.m_preamble == B.m_preamble;
    }

private:
    bool m_valid = false;
    std::optional<QStringConverter::Encoding> m_builtin;
    QByteArray m_codec;  // converter name when not built in
    QByteArray m_label;
    QByteArray m_preamble;
};

// How much both lists grow when full: by 4 while small, 16 up to 64 items, then a quarter.
inline int ListGrowDelta(int capacity) { return capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4; }

// The quicksort both lists use: middle item as pivot, followed when swapped. The smaller
// part is recursed into and the larger one looped over: same order, shallow stack.
// Compare(i, p) < 0 puts item i before the pivot item p; Swap(i, j) exchanges two items.
template <class Compare, class Swap>
void ListQuickSort(int L, int R, const Compare& compare, const Swap& swap)
{
    while (L < R) {
        int i = L;
        int j = R;
        int p = (L + R) >> 1;
        do {
            // The bounds only matter for a comparison that contradicts itself.
            while (i < R && compare(i, p) < 0)
                ++i;
            while (j > L && compare(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    swap(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - L < R - i) {
            if (L < j)
                ListQuickSort(L, j, compare, swap);
            L = i;
        } else {
            if (i < R)
                ListQuickSort(i, R, compare, swap);
            R = j;
        }
    }
}

// Sets a list's storage to exactly the new capacity (not the vector's own doubling).
template <class Storage>
void ResizeListStorage(Storage& list, int& capacity, int newCapacity)
{
    if (newCapacity > capacity)
        list.reserve(size_t(newCapacity));
    list.resize(size_t(newCapacity));
    if (newCapacity < capacity)
        list.shrink_to_fit();
    capacity = newCapacity;
}

class TStrings_;

// Walks a list from before its first item.
class TStrings_Enumerator {
public:
    explicit TStrings_Enumerator(const TStrings_* Strings) : FStrings(Strings) {}
    bool MoveNext();
    QString Current() const;

private:
    const TStrings_* FStrings;
    int FIndex = -1;
};

// Drives a range-for with the enumerator; the end is reached when MoveNext fails.
class TStrings_Iterator {
public:
    struct Sentinel {};
    explicit TStrings_Iterator(const TStrings_* Strings) : FEnum(Strings) { FValid = FEnum.MoveNext(); }
    QString operator*() const { return FEnum.Current(); }
    TStrings_Iterator& operator++()
    {
        FValid = FEnum.MoveNext();
        return *this;
    }
    bool operator==(Sentinel) const { return !FValid; }

private:
    TStrings_Enumerator FEnum;
    bool FValid = false;
};

class TStrings_ {
public:
    enum TStringsDefinedFlag : unsigned {
        sdDelimiter = 1,
        sdQuoteChar = 2,
        sdNameValueSeparator = 4,
        sdLineBreak = 8,
        sdStrictDelimiter = 16,
    };
    using TStringsDefined = unsigned;

    TStrings_();
    virtual ~TStrings_();
    TStrings_(const TStrings_&) = delete;
    TStrings_& operator=(const TStrings_&) = delete;

    // Primitives and overridable operations.
    virtual QString Get(int Index) const = 0;
    virtual int GetCapacity() const;
    virtual int Count() const = 0;
    virtual void* GetObject(int Index) const;
    virtual QString GetTextStr() const;
    virtual void Put(int Index, const QString& S);
    virtual void PutObject(int Index, void* AObject);
    virtual void SetCapacity(int NewCapacity);
    virtual void AssignEncoding(const TEncoding& Value);
    virtual void SetTextStr(const QString& Value);
    virtual void UpdateStateChanged(bool Updating);
    virtual int CompareKeys(const QString& S1, const QString& S2) const;
    virtual int Add(const QString& S);
    virtual int AddObject(const QString& S, void* AObject);
    virtual void AddStrings(const TStrings_& Strings);
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual void Exchange(int Index1, int Index2);
    // Text as a newly allocated zero-terminated copy.
    virtual std::unique_ptr<char16_t[]> GetText() const;
    virtual int IndexOf(const QString& S) const;
    virtual int IndexOfName(const QString& Name) const;
    virtual int IndexOfObject(const void* AObject) const;
    virtual void Insert(int Index, const QString& S) = 0;
    virtual void InsertObject(int Index, const QString& S, void* AObject);
    virtual void LoadFromFile(const QString& FileName);
    virtual void LoadFromFile(const QString& FileName, const TEncoding& Encoding);
    virtual void LoadFromStream(QIODevice* Stream);
    virtual void LoadFromStream(QIODevice* Stream, const TEncoding& Encoding);
    virtual void Move(int CurIndex, int NewIndex);
    virtual void SaveToFile(const QString& FileName) const;
    virtual void SaveToFile(const QString& FileName, const TEncoding& Encoding) const;
    virtual void SaveToStream(QIODevice* Stream) const;
    virtual void SaveToStream(QIODevice* Stream, const TEncoding& Encoding) const;
    // Text from a zero-terminated string.
    virtual void SetText(const char16_t* Text);

    virtual void Assign(const TStrings_& Source);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    void Append(const QString& S) { Add(S); }
    void AddStrings(const QStringList& Strings);
    void AddStrings(const QStringList& Strings, const QList<void*>& Objects);
    bool Equals(const TStrings_& Strings) const;

    QString Text() const { return GetTextStr(); }
    void SetText(const QString& Value) { SetTextStr(Value); }
    QString DelimitedText() const;
    void SetDelimitedText(const QString& Value);
    QString CommaText() const;
    void SetCommaText(const QString& Value);

    QString GetName(int Index) const;
    QString GetValue(const QString& Name) const;
    void SetValue(const QString& Name, const QString& Value);
    QString GetValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const QString& Value);

    QStringList ToStringArray() const;
    QList<void*> ToObjectArray() const;

    TStrings_Enumerator GetEnumerator() const { return TStrings_Enumerator(this); }
    TStrings_Iterator begin() const { return TStrings_Iterator(this); }
    TStrings_Iterator::Sentinel end() const { return {}; }

    QChar Delimiter() const;
    void SetDelimiter(QChar Value);
    QChar QuoteChar() const;
    void SetQuoteChar(QChar Value);
    QChar NameValueSeparator() const;
    void SetNameValueSeparator(QChar Value);
    QString LineBreak() const;
    void SetLineBreak(const QString& Value);
    bool StrictDelimiter() const;
    void SetStrictDelimiter(bool Value);

    TEncoding DefaultEncoding() const { return FDefaultEncoding; }
    void SetDefaultEncoding(const TEncoding& Value);
    TEncoding Encoding() const { return FEncoding; }
    bool WriteBOM() const { return FWriteBOM; }
    void SetWriteBOM(bool Value) { FWriteBOM = Value; }

protected:
    [[noreturn]] static void Error(const char* Message, int Data);
    [[noreturn]] static void Error(const char* Message);
    // Locale-aware comparison shared by the lists.
    static int LocaleCompareText(const QString& S1, const QString& S2);
    static int LocaleCompareStr(const QString& S1, const QString& S2);

private:
    TEncoding FEncoding;
    mutable TStringsDefined FDefined = 0;
    TEncoding FDefaultEncoding;
    mutable QChar FDelimiter;
    mutable QString FLineBreak;
    mutable QChar FQuoteChar;
    mutable QChar FNameValueSeparator;
    mutable bool FStrictDelimiter = false;
    int FUpdateCount = 0;
    bool FWriteBOM = true;
};

class TStringPointerList;
struct TStringPointerItem {
    QString FString;
    void* FObject = nullptr;
};
using TStringPointerListSortCompare = std::function<int(TStringPointerList* List, int Index1, int Index2)>;
using TStringPointerListNotify = std::function<void(TStringPointerList* Sender)>;

// Ordered strings each carrying one pointer, optionally sorted. The pointers are
// never freed by the list, whatever OwnsObjects says: their owners free them.
class TStringPointerList : public TStrings_ {
public:
    TStringPointerList();
    explicit TStringPointerList(bool OwnsObjects);
    ~TStringPointerList() override;

    void Assign(const TStrings_& Source) override;
    QString Get(int Index) const override;
    int GetCapacity() const override { return FCapacity; }
    void SetCapacity(int NewCapacity) override;
    int Count() const override { return FCount; }
    void* GetObject(int Index) const override;
    void Put(int Index, const QString& S) override;
    void PutObject(int Index, void* AObject) override;
    void UpdateStateChanged(bool Updating) override;
    int CompareKeys(const QString& S1, const QString& S2) const override;
    int Add(const QString& S) override;
    int AddObject(const QString& S, void* AObject) override;
    void Clear() override;
    void Delete(int Index) override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const QString& S) const override;
    void Insert(int Index, const QString& S) override;
    void InsertObject(int Index, const QString& S, void* AObject) override;
    void Move(int CurIndex, int NewIndex) override;

    virtual void FireChange();
    virtual void FireChanging();
    virtual void InsertAt(int Index, const QString& S, void* AObject);
    virtual bool Find(const QString& S, int& Index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringPointerListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    bool OwnsObjects() const { return FOwnsObject; }
    void SetOwnsObjects(bool Value) { FOwnsObject = Value; }

    const TStringPointerListNotify& OnChange() const { return FOnChange; }
    void SetOnChange(TStringPointerListNotify Handler) { FOnChange = std::move(Handler); }
    const TStringPointerListNotify& OnChanging() const { return FOnChanging; }
    void SetOnChanging(TStringPointerListNotify Handler) { FOnChanging = std::move(Handler); }

private:
    void Grow();
    void CheckIndex(int Index) const;
    void SortRange(int L, int R, const TStringPointerListSortCompare& Compare);

    std::vector<TStringPointerItem> FList;  // its size is the capacity
    int FCount = 0;
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    TStringPointerListNotify FOnChange;
    TStringPointerListNotify FOnChanging;
    bool FOwnsObject = false;
};
