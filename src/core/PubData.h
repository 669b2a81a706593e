#pragma once
#include <QString>

class TStringPointerList;

// Format settings used to parse date-time texts; the platform's own settings stay untouched.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("yy-MM-dd");
    QString LongDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortTimeFormat = QStringLiteral("hh:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss.zzz");
};

// Session state: filled once by sign-in, read everywhere.
extern int UserID;
extern QString UserName;
extern QString UserMobile;
extern int DeptID;
extern QString StockName;
extern int UserScope;  // 0 head office, 1 large area, 2 small area, 3 shop
extern QString DeviceID;
extern bool NeedSmsVerify;
extern int MaxQueryMonths;
extern int ShopCount;
extern TFormatSettings SessionFormat;

extern const QString SpecCaption;
extern const QString ManuCaption;
extern const QString OriManuCaption;

// Process-wide dictionary caches (sorted name lists); live until the program ends.
extern TStringPointerList* QueryCache;
extern TStringPointerList* DictionaryCache;

// Start-up of the shared data: caches and formats. Safe to call more than once.
void InitPubData();
// Back to the state before sign-in (tests only: the program never signs out).
void ResetSessionForTests();
