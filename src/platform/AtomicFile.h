#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>

// Replacing program files so that a crash or a full disk never leaves a half-written one:
// the new content goes to a temporary file in the target's folder, is synced, gets its
// permissions and is renamed over the target, and the folder is synced. On failure the target is unchanged and the
// temporary file is gone.
namespace AtomicFile {
// Writes all of Data to the descriptor, going on after interrupted writes; false (errno set) on
// an error.
bool WriteAll(int Fd, const char* Data, size_t Size);
// Writes Data as Target with the given permission bits (e.g. 0755).
bool Write(const QString& Target, const QByteArray& Data, unsigned Mode);
// Copies Source over Target, keeping Source's permission bits.
bool Copy(const QString& Source, const QString& Target);
// Syncs a folder, so that a rename done in it survives a power cut. Best effort: some file
// systems refuse to sync a folder, and the rename is done either way.
void SyncFolder(const QString& Folder);
}  // namespace AtomicFile
