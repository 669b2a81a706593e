#pragma once
#include "TextReplace.h"
#include <QDateTime>
#include <QString>
#include <QStringList>

class TToast;

// The settings file lives in the user's documents folder (LUMO_DOCUMENTS_DIR overrides it).
QString DocumentsFolder();
// documents/Section/Section.ini
QString IniFilePath(const QString& section);
QString ReadIniString(const QString& section, const QString& key);
void WriteIniString(const QString& section, const QString& key, const QString& value);

// -1, 0 or 1; raises a conversion error for a piece that is not a decimal integer.
int CompareVersion(const QString& a, const QString& b);
// True when CompareVersion takes the text: dot-separated decimal integers (empty pieces skipped).
bool IsVersionText(const QString& v);
// Version of an executable as four numbers; empty file name: the running program.
// Another file's version is read from the marker the build embeds, without running it.
QString GetFileVersion(const QString& fileName);
// The same version marker read from a program held in memory; empty when it carries none.
QString VersionInBytes(const QByteArray& program);

void ShowToast(TToast* toast, const QString& text);

QDateTime StrToDateTimeOrNow(const QString& text);
QDateTime ServerNow();

QString TextBeforeDot(const QString& text);
// A decimal 32-bit integer: an optional sign and ASCII digits, nothing else (no blanks, no NUL).
// QString::toInt stops reading at a NUL and reports success, so "1001<NUL>x" would read as 1001.
// On false, value is left as it was.
bool TryStrToInt(const QString& text, int& value);
// Last occurrence of c in the NUL-terminated text, or nullptr.
const QChar* FindLastChar(const QChar* text, QChar c);
// System time in milliseconds since 1601-01-01 00:00 UTC.
qint64 NowMilliseconds();

QString ExtractBetween(const QString& text, const QString& startMark, const QString& endMark, bool needEnd);
QString JsonUnescape(const QString& text);
