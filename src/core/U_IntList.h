#pragma once
// Ordered 32-bit integers each carrying one raw pointer; the in-memory form of a
// dictionary (code -> display name). The list never frees what its pointers point to.
#include "UStringPointerList.h"  // TDuplicates

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class QIODevice;

struct TIntItem {
    qint32 FInteger = 0;
    void* FObject = nullptr;
};

class TIntList;
using TIntListSortCompare = std::function<int(TIntList* List, int Index1, int Index2)>;
using TIntListNotify = std::function<void(TIntList* Sender)>;

class TIntList {
public:
    TIntList();
    virtual ~TIntList();
    TIntList(const TIntList&) = delete;
    TIntList& operator=(const TIntList&) = delete;

    virtual void Assign(const TIntList& Source);
    virtual void FireChange();
    virtual void FireChanging();
    virtual int AddObject(qint32 Value, void* AObject);
    virtual bool Find(qint32 Value, int& Index) const;
    virtual void Sort();
    virtual void SortObjects();
    virtual void CustomSort(const TIntListSortCompare& Compare);
    virtual void LoadFromFile(const QString& FileName);
    virtual void LoadFromStream(QIODevice* Stream);
    virtual void SaveToFile(const QString& FileName) const;

    void SaveToStream(QIODevice* Stream) const;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int NewCapacity);

    qint32 Get(int Index) const;
    void Put(int Index, qint32 Value);
    void* GetObject(int Index) const;
    void PutObject(int Index, void* AObject);

    int Add(qint32 Value);
    void Insert(int Index, qint32 Value);
    int InsertObject(int Index, qint32 Value, void* AObject);
    void Delete(int Index);
    void Exchange(int Index1, int Index2);
    void Clear();
    int IndexOf(qint32 Value) const;
    // Nearest item on a sorted list; see the .cpp for the result codes.
    int FindNear(qint32 Value, int& Index) const;
    // Each pointer of the list taken as an integer; nothing when none is given.
    void Assign_(const QList<void*>* List);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool Asc() const { return FAsc; }
    void SetAsc(bool Value) { FAsc = Value; }

    const TIntListNotify& OnChange() const { return FOnChange; }
    void SetOnChange(TIntListNotify Handler) { FOnChange = std::move(Handler); }
    const TIntListNotify& OnChanging() const { return FOnChanging; }
    void SetOnChanging(TIntListNotify Handler) { FOnChanging = std::move(Handler); }

    int Tag = 0;  // free for the owner

private:
    void Grow();
    void InsertItem(int Index, qint32 Value, void* AObject);
    void QuickSort(int L, int R, const TIntListSortCompare& Compare, bool Ascending);

    int FUpDateCount = 0;
    int FCount = 0;
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    TIntListNotify FOnChange;
    TIntListNotify FOnChanging;
    bool FAsc = true;
    std::vector<TIntItem> FList;  // its size is the capacity
};
