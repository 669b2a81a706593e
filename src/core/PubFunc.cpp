/*
 * Provides shared helpers: settings-file paths and ini reads and writes under the documents
 * folder, version text parsing and comparison, reading the embedded version marker from a program,
 * date-time parsing with the session formats, and small text utilities. CompareVersion and
 * IsVersionText both split text with versionPieces and read each piece with TryStrToInt, so they
 * accept the same text. GetFileVersion and VersionInBytes both scan with versionInChunk for the
 * marker that Seams embeds. StrToDateTimeOrNow, and ServerNow through it, fall back to Seams::Now
 * when nothing parses.
 */
#include "PubFunc.h"
#include "DBGateway.h"
#include "Exception.h"
#include "IniFile.h"
#include "PubData.h"
#include "Seams.h"
#include "Toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <climits>
#include <sys/stat.h>

QString DocumentsFolder()
{
    // A non-empty LUMO_DOCUMENTS_DIR wins. Otherwise the platform documents location is used, and
    // the home folder when the platform reports none.
    const QString env = qEnvironmentVariable("LUMO_DOCUMENTS_DIR");
    if (!env.isEmpty())
        return env;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs;
}

QString IniFilePath(const QString& section)
{
    QString base = section;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // For example, section "Stock.cfg" gives base "Stock" and the path
    // documents/Stock.cfg/Stock.ini. Because the test is dot > 0, a name that starts with its only
    // dot is kept whole.
    if (dot > 0)
        base.truncate(dot);
    return QDir(DocumentsFolder()).filePath(section + QLatin1Char('/') + base + QStringLiteral(".ini"));
}

namespace {
// The settings folder, made when missing and private to its owner, also when an older version
// made it 0755. Someone else's folder cannot be changed; a write then says why it failed.
bool makeSettingsFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return true;
}
}  // namespace

QString ReadIniString(const QString& section, const QString& key)
{
    const QString path = IniFilePath(section);
    // A folder that cannot be made reads as an empty string instead of raising.
    if (!makeSettingsFolder(path))
        return QString();
    return IniFile::Read(path, section, key);
}

void WriteIniString(const QString& section, const QString& key, const QString& value)
{
    const QString path = IniFilePath(section);
    // Saying nothing would let the caller believe the value is kept.
    if (!makeSettingsFolder(path))
        throw Exception(QStringLiteral("无法创建设置文件夹 %1, 设置未保存。").arg(QFileInfo(path).absolutePath()));
    IniFile::Write(path, section, key, value);
}

namespace {
QStringList versionPieces(const QString& v)
{
    QStringList out;
    // For example, "1. 2..3" splits into "1", " 2", "" and "3". Leading blanks are dropped and the
    // empty piece is skipped, giving 1, 2 and 3.
    for (const QString& p : v.split(QLatin1Char('.'))) {
        int i = 0;
        while (i < p.size() && p.at(i) == QLatin1Char(' '))
            ++i;
        if (i < p.size())
            out << p.mid(i);
    }
    return out;
}

// A piece as CompareVersion reads it: a decimal 32-bit integer (a larger one is a conversion
// error), blanks around it allowed. Not toInt, which stops at a NUL and reports success.
bool readVersionPiece(const QString& piece, int& v) { return TryStrToInt(piece.trimmed(), v); }

int versionNumber(const QString& piece)
{
    int v = 0;
    if (!readVersionPiece(piece, v))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(piece));
    return v;
}
}  // namespace

bool IsVersionText(const QString& v)
{
    int number = 0;
    for (const QString& piece : versionPieces(v))
        if (!readVersionPiece(piece, number))
            return false;
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // The check runs on every digit, so a long digit string cannot overflow qint64. INT_MAX +
        // 1 still passes here so that "-2147483648" can be read.
        if (v > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    // This rejects "+2147483648", which got through the per-digit check.
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = int(v);
    return true;
}

int CompareVersion(const QString& a, const QString& b)
{
    QStringList pa = versionPieces(a), pb = versionPieces(b);
    while (pa.size() < pb.size())
        pa << QStringLiteral("0");
    while (pb.size() < pa.size())
        pb << QStringLiteral("0");
    for (int i = 0; i < pa.size(); ++i) {
        // Pieces are converted only up to the first difference, so a bad piece after it raises
        // nothing.
        const int x = versionNumber(pa.at(i)), y = versionNumber(pb.at(i));
        if (x < y)
            return -1;
        if (x > y)
            return 1;
    }
    return 0;
}

namespace {
// Built at run time so that this search text itself is not found in the file.
QByteArray versionMarker() { return QByteArray("@(#)LUMO_CY_FILE") + QByteArray("_VERSION="); }

QString versionInChunk(const QByteArray& chunk)
{
    // The pattern wants four dot-separated groups of one to five digits followed by a line feed.
    // That is at most 24 characters, which fits in the 32 bytes read after the marker.
    static const QRegularExpression re(QStringLiteral("^\\d{1,5}(\\.\\d{1,5}){3}\n"));
    const QByteArray marker = versionMarker();
    // Every occurrence is tried, so a marker text that is not followed by a version does not hide
    // a later one.
    for (qsizetype at = chunk.indexOf(marker); at >= 0; at = chunk.indexOf(marker, at + 1)) {
        const QString v = QString::fromLatin1(chunk.mid(at + marker.size(), 32));
        const QRegularExpressionMatch m = re.match(v);
        if (m.hasMatch())
            return m.captured(0).trimmed();
    }
    return QString();
}
}  // namespace

QString GetFileVersion(const QString& fileName)
{
    if (fileName.isEmpty())
        return Seams::ProgramVersion();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Read in overlapping chunks so a marker across a chunk boundary is still found.
    const qsizetype overlap = versionMarker().size() + 32;
    QByteArray chunk;
    while (!f.atEnd()) {
        chunk = chunk.right(overlap) + f.read(1 << 20);
        const QString v = versionInChunk(chunk);
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

QString VersionInBytes(const QByteArray& program) { return versionInChunk(program); }

void ShowToast(TToast* toast, const QString& text)
{
    if (!toast)
        return;
    // The style is fixed: five seconds on screen, 14-point text on one unwrapped line, width
    // fitted to the text, on an opaque black box.
    toast->DisplayTime = 5000;
    toast->FitWidthToText = true;
    toast->WordWrap = false;
    toast->BoxColor = QColor::fromRgba(0xFF000000);
    toast->TextColor = QColor::fromRgba(0xFFF0F8FF);
    toast->FontSize = 14;
    toast->TextAlign = Qt::AlignLeading;
    toast->ShowText(text);
}

namespace {
// Qt reads "yy" as 19yy. A two-digit year stands for the year within 50 years of now
// (from 50 years back to 49 ahead), so the text and the format are widened to four digits
// before parsing. Only fixed-width fields may come before the year in the format.
void widenTwoDigitYear(QString& text, QString& format)
{
    qsizetype at = 0;
    // at is the position in text that matches position i in format. It stays correct only while
    // every field before the year has a fixed width.
    for (qsizetype i = 0; i < format.size();) {
        const QStringView rest = QStringView(format).mid(i);
        if (rest.startsWith(QLatin1String("yyyy")))
            return;
        if (rest.startsWith(QLatin1String("yy"))) {
            // If there are not two digits where the year should be, nothing is changed and the
            // parser is left to reject the text.
            if (at + 2 > text.size() || !text.at(at).isDigit() || !text.at(at + 1).isDigit())
                return;
            // For example, with a threshold of 1975, "30" first gives 1930, which is below it, so
            // it becomes 2030. "80" gives 1980 and stays.
            const int threshold = Seams::Now().date().year() - 50;
            int year = threshold / 100 * 100 + text.mid(at, 2).toInt();
            if (year < threshold)
                year += 100;
            text.replace(at, 2, QString::number(year));
            format.replace(i, 2, QStringLiteral("yyyy"));
            return;
        }
        if (rest.startsWith(QLatin1String("MM")) || rest.startsWith(QLatin1String("dd"))) {
            if (rest.size() > 2 && rest.at(2) == rest.at(0))
                return;  // MMM, ddd: names, not two digits
            i += 2;
            at += 2;
            continue;
        }
        // Any other letter or a quoted literal may have a variable width, so the text position is
        // no longer known and nothing is widened.
        if (rest.at(0).isLetter() || rest.at(0) == QLatin1Char('\''))
            return;
        ++i;
        ++at;
    }
}
}  // namespace

QDateTime StrToDateTimeOrNow(const QString& text)
{
    const QString trimmed = text.trimmed();
    const TFormatSettings& f = SessionFormat;
    // The long date format is tried before the short one. For each date format, every time format
    // is tried before the date alone, and the first valid parse wins.
    const QStringList dates = {f.LongDateFormat, f.ShortDateFormat};
    const QStringList times = {f.LongTimeFormat, QStringLiteral("hh:mm:ss"), f.ShortTimeFormat, QStringLiteral("h:mm"),
                               QStringLiteral("h:mm:ss")};
    for (QString d : dates) {
        QString s = trimmed;
        // d is a fresh copy on each turn, so widening it leaves the list unchanged.
        widenTwoDigitYear(s, d);
        for (const QString& t : times) {
            const QDateTime dt = QDateTime::fromString(s, d + QLatin1Char(' ') + t);
            if (dt.isValid())
                return dt;
        }
        const QDate day = QDate::fromString(s, d);
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    // Text that is empty or does not parse gives the current time, never an invalid value.
    return Seams::Now();
}

// The server's clock is read with a query. An answer that does not parse with the session formats
// gives the local Now instead.
QDateTime ServerNow() { return StrToDateTimeOrNow(QueryString(QStringLiteral("Select Now()"))); }

QString TextBeforeDot(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // No dot gives an empty string, not the whole text: "abc" gives "", and "a.b.c" gives "a".
    return dot < 0 ? QString() : text.left(dot);
}

const QChar* FindLastChar(const QChar* text, QChar c)
{
    if (!text)
        return nullptr;
    const QChar* end = text;
    // The loop walks to the NUL first and then scans backwards, so the first hit is the last
    // occurrence.
    while (!end->isNull())
        ++end;
    for (const QChar* p = end; p != text;) {
        --p;
        if (*p == c)
            return p;
    }
    return nullptr;
}

qint64 NowMilliseconds()
{
    // Milliseconds between 1601-01-01 and 1970-01-01.
    return QDateTime::currentMSecsSinceEpoch() + 11644473600000LL;
}

QString ExtractBetween(const QString& text, const QString& startMark, const QString& endMark, bool needEnd)
{
    const qsizetype at = text.indexOf(startMark);
    if (at < 0)
        return QString();
    // For example, with text "a[b[c]d" and marks "[" and "]": the first "[" is at 1 and the end
    // mark is found at 5, giving "b[c". The loop below then strips up to each later "[", leaving
    // "c".
    const qsizetype start = at + startMark.size();
    qsizetype end = text.size();
    if (!endMark.isEmpty()) {
        const qsizetype e = text.indexOf(endMark, start);
        if (e < 0) {
            // When the end mark is not found, needEnd decides between an empty result and the rest
            // of the text.
            if (needEnd)
                return QString();
        } else {
            end = e;
        }
    }
    QString result = text.mid(start, end - start);
    if (!startMark.isEmpty()) {
        qsizetype k;
        while ((k = result.indexOf(startMark)) >= 0)
            result.remove(0, k + startMark.size());
    }
    return result;
}

QString JsonUnescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n &&
            (text.at(i + 1) == QLatin1Char('u') || text.at(i + 1) == QLatin1Char('U'))) {
            ushort v = 0;
            bool cut = false;
            for (int k = 0; k < 4; ++k) {
                const qsizetype j = i + 2 + k;
                if (j >= n) {
                    cut = true;
                    break;
                }
                const ushort d = text.at(j).unicode();
                const ushort digit = (d >= '0' && d <= '9') ? ushort(d - '0') : ushort((d & 0x0F) + 9);
                v = ushort(v * 16 + digit);
            }
            // Text that ends inside the four digits gives one NUL character, and i += 5 then moves
            // past the end, which stops the loop.
            out += cut ? QChar(0) : QChar(v);
            i += 5;
            continue;
        }
        out += c;
    }
    return out;
}
