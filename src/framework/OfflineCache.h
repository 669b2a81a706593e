#pragma once
// The last results of the report pages, kept per user in a private SQLite file, so that a page
// still shows its figures when the shop's link is down.
#include "UExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class TStringGrid;

// A result as a page showed it: the grid's texts, columns and footer, and what its query ran with.
struct TKeptResult {
    TQuerySnapshot Query;
    int ColCount = 0;
    bool NumberedRows = false;  // column 0 numbers the rows: numbered again, not kept
    int RowCount = 0;           // data rows
    QStringList Headers;
    QVector<int> Widths;
    QVector<int> Alignments;
    QVector<bool> Wraps;
    QVector<int> SortKinds;  // TGridSortKind
    QStringList Footer;      // empty when the grid showed no footer
    // Per data row (stored order), per kept column: the UTF-8 length as a varint, then the bytes.
    QByteArray Cells;
};

// Takes what the grid shows, in its stored order (patched rows as patched). False, with nothing
// taken, when the texts would need more than MaxBytes: such a result is not kept.
bool CaptureGrid(const TStringGrid* Grid, qint64 MaxBytes, TKeptResult& Out);
// The kept texts in the grid again: same columns, texts and footer, every column read-only.
// False when the result does not hold what its shape says (nothing shown then).
bool ShowKeptResultInGrid(const TKeptResult& Result, TStringGrid* Grid);

// One SQLite file of kept results (Qt's QSQLITE driver), mode 0600 in a 0700 folder, written in
// transactions so a crash mid-write leaves the previous content. Holds at most MaxResults results
// and MaxBytes of stored (compressed) data; the oldest go first. A file that cannot be read is
// never fatal: the call fails with a note.
class TOfflineCache {
public:
    static constexpr int DefaultMaxResults = 20;
    static constexpr qint64 DefaultMaxBytes = 50LL * 1024 * 1024;

    explicit TOfflineCache(const QString& FileName, int MaxResults = DefaultMaxResults,
                           qint64 MaxBytes = DefaultMaxBytes);

    // Keeps Result under Key, in place of an earlier one. False (Note says why) when it is not
    // kept: too large, or the file cannot be written. A file that is not a cache is set aside
    // (".unreadable") and a new one begun.
    bool Store(const QString& Key, const TKeptResult& Result);
    // False when nothing is kept under Key, or (Note says so) the file cannot be read.
    bool Load(const QString& Key, TKeptResult& Result);
    // Why the last call failed, for a person; empty when nothing went wrong.
    QString Note() const { return m_note; }
    QString FileName() const { return m_file; }
    int MaxResults;
    qint64 MaxBytes;

    // The signed-in user's file in the program's own data folder.
    static QString UserFile(int UserID);
    // A key for exactly what a query was built from.
    static QString MakeKey(const QStringList& Parts);

private:
    QString m_file;
    QString m_note;
};

// Keeps Result under Key in FileName on a thread of its own, after the stores before it: the page
// goes on while the result is packed and written. A note is logged, never shown.
void StoreInBackground(const QString& FileName, const QString& Key, TKeptResult Result);
// Returns once every store begun before has finished (before a file is read; at the end).
void WaitForBackgroundStores();

// The whole result as stored, and back; false when the bytes are not a kept result.
QByteArray PackKeptResult(const TKeptResult& Result);
bool UnpackKeptResult(const QByteArray& Packed, TKeptResult& Result);
