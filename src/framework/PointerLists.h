#pragma once
#include "UStringPointerList.h"

#include <QList>
#include <QString>
#include <QVector>

// Lists hold raw pointers to records their owner allocated; these free the records and empty
// the list. The record type is named at the call, so each record is destroyed as what it is.
template <class T>
void ClearPointerList(TStringPointerList* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        delete static_cast<T*>(list->GetObject(i));
    list->Clear();
}

template <class T>
void ClearPointerTList(QList<T*>& list)
{
    for (T* p : list)
        delete p;
    list.clear();
}

inline void ClearStringArray(QVector<QString>& array)
{
    for (QString& s : array)
        s.clear();
    array.clear();
    array.squeeze();
}
