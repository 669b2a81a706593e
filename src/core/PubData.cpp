/*
 * Defines the session globals and the two sorted caches that PubData.h declares. InitPubData
 * creates each cache only when it is absent and resets SessionFormat to its defaults.
 * ResetSessionForTests clears the sign-in fields but leaves the caches and SessionFormat as they
 * are.
 */
#include "PubData.h"
#include "UStringPointerList.h"

int UserID = 0;
QString UserName;
QString UserMobile;
int DeptID = 0;
QString StockName;
int UserScope = 0;
QString DeviceID;
bool NeedSmsVerify = false;
int MaxQueryMonths = 0;
int ShopCount = 0;
TFormatSettings SessionFormat;

const QString SpecCaption = QStringLiteral("规格");
const QString ManuCaption = QStringLiteral("供应商");
const QString OriManuCaption = QStringLiteral("生产厂商");

TStringPointerList* QueryCache = nullptr;
TStringPointerList* DictionaryCache = nullptr;

void InitPubData()
{
    if (!QueryCache) {
        QueryCache = new TStringPointerList();
        QueryCache->SetSorted(true);
    }
    if (!DictionaryCache) {
        DictionaryCache = new TStringPointerList();
        DictionaryCache->SetSorted(true);
    }
    SessionFormat = TFormatSettings();
}

void ResetSessionForTests()
{
    UserID = 0;
    UserName.clear();
    UserMobile.clear();
    DeptID = 0;
    StockName.clear();
    UserScope = 0;
    DeviceID.clear();
    NeedSmsVerify = false;
    MaxQueryMonths = 0;
    ShopCount = 0;
}
