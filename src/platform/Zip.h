#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Extracts every entry of a zip archive held in memory into Folder, keeping relative paths and
// overwriting existing files. False when the archive cannot be opened or an entry cannot be
// extracted. Entries only ever land inside Folder: an archive with an absolute name, a ".."
// component, a symbolic link, a device, fifo or socket entry is refused as a whole before
// anything is written.
bool UnzipStream(const QByteArray& Stream, const QString& Folder);

// One entry of an archive to build. A name ending in "/" is a folder; UnixMode carries the
// file type and permission bits as stored in the archive (a link holds its target as Data).
struct TZipEntry {
    QString Name;
    QByteArray Data;
    quint32 UnixMode = 0100644;
};
// Builds an archive in memory (the publisher's packaging tool); empty on failure.
QByteArray ZipEntries(const QList<TZipEntry>& Entries);
