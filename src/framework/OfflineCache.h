#pragma once
// The last results of the report pages, kept per user in a private SQLite file, so that a page
// still shows its figures when the shop's link is down.
#include "UExport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class TStringGrid;
class TOfflineKey;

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
// transactions so a crash mid-write leaves the previous content. Each result is sealed with the
// employee's key of this run and stored under a keyed name: the file holds no name, figure or
// condition in the clear, and without that key nothing is read. Holds at most MaxResults results
// and MaxBytes of stored data, the oldest going first, none older than MaxDays; deleted rows are
// overwritten (secure_delete). A file that cannot be read is never fatal: the call fails with a note.
class TOfflineCache {
public:
    static constexpr int DefaultMaxResults = 20;
    static constexpr qint64 DefaultMaxBytes = 50LL * 1024 * 1024;

    // MaxDays from the settings and Now from the clock, both as they are at construction.
    TOfflineCache(const QString& FileName, std::shared_ptr<const TOfflineKey> Key, int MaxResults = DefaultMaxResults,
                  qint64 MaxBytes = DefaultMaxBytes);

    // Keeps Result under Key, in place of an earlier one. False (Note says why) when it is not
    // kept: no key, too large, or the file cannot be written. A file that is not a cache, or was
    // sealed by another key, is set aside (".unreadable") and a new one begun; the earlier
    // version's plain file is overwritten and removed.
    bool Store(const QString& Key, const TKeptResult& Result);
    // False when nothing is kept under Key for this key: none kept, sealed by another key, past
    // its age, or (Note says so) the file or the row cannot be read.
    bool Load(const QString& Key, TKeptResult& Result);
    // Why the last call failed, for a person; empty when nothing went wrong.
    QString Note() const { return m_note; }
    QString FileName() const { return m_file; }
    void SetKey(std::shared_ptr<const TOfflineKey> Key) { m_key = std::move(Key); }
    int MaxResults;
    qint64 MaxBytes;
    int MaxDays;    // 0: nothing is kept or read
    QDateTime Now;  // ages are counted to this time

    // The program's data folder, and the signed-in user's file in it.
    static QString Folder();
    static QString UserFile(int UserID);
    // A key for exactly what a query was built from.
    static QString MakeKey(const QStringList& Parts);
    // Every user's file in Folder: results older than MaxDays deleted, copies set aside longer
    // than that removed, the earlier version's plain files overwritten and removed.
    static void Sweep(const QString& Folder, int MaxDays, const QDateTime& Now);

private:
    QString m_file;
    std::shared_ptr<const TOfflineKey> m_key;
    QString m_note;
};

// Work on the files runs on a thread of its own, one piece after the other, so the page goes on
// meanwhile; notes are logged, never shown.

// At sign-in: the employee's key derived from his password (as the sign-in checks it) and the
// salt in his file, held in memory for this run. Replaces the key of an earlier sign-in.
void OfflineSignIn(int UserID, const QString& Password);
// The key wiped (after the stores under way); also at the program's end.
void OfflineSignOut();
// UserID's key of this run, once derived; null when he has not signed in in this run.
std::shared_ptr<const TOfflineKey> OfflineKeyOf(int UserID);
// At start-up: TOfflineCache::Sweep over the program's folder with the configured age.
void SweepOfflineCopiesInBackground();
// Keeps Result under Key in FileName with UserID's key, after the work before it.
void StoreInBackground(const QString& FileName, int UserID, const QString& Key, TKeptResult Result);
// Returns once every piece of work begun before has finished (before a file is read; at the end).
void WaitForBackgroundStores();

// The whole result as stored (before sealing), and back; false when the bytes are not a kept result.
QByteArray PackKeptResult(const TKeptResult& Result);
bool UnpackKeptResult(const QByteArray& Packed, TKeptResult& Result);
