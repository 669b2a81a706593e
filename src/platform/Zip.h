#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Extracts every entry of a zip archive held in memory into Folder, keeping relative paths and
// overwriting existing files. False when the archive cannot be opened or an entry cannot be
// extracted. Entries only ever land inside Folder: an archive with an absolute name, a ".."
// component, a symbolic link, a device, fifo or socket entry is refused as a whole before
// anything is written. The entries together may unpack to MaxUnpacked bytes at most: an archive
// that announces more is refused before anything is written, one whose entries turn out longer
// than announced fails as soon as the bound is passed.
constexpr qint64 kUnzipLimit = qint64(1) << 30;
bool UnzipStream(const QByteArray& Stream, const QString& Folder, qint64 MaxUnpacked = kUnzipLimit);

// Reads the entries named in Names from an archive held in memory straight into memory (Out in
// the same order; a missing entry is a null array); nothing touches the disk. False when the
// archive cannot be read, holds more than MaxEntries entries, any entry has a name or type
// UnzipStream would refuse, a named entry occurs twice, or a named entry is longer than
// MaxEntrySize, as announced or as it turns out while reading.
bool ReadZipEntries(const QByteArray& Stream, const QStringList& Names, int MaxEntries, qint64 MaxEntrySize,
                    QList<QByteArray>& Out);

// One entry of an archive to build. A name ending in "/" is a folder; UnixMode carries the
// file type and permission bits as stored in the archive (a link holds its target as Data).
struct TZipEntry {
    QString Name;
    QByteArray Data;
    quint32 UnixMode = 0100644;
};
// Builds an archive in memory (the publisher's packaging tool); empty on failure.
QByteArray ZipEntries(const QList<TZipEntry>& Entries);
