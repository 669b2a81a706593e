/*
 * Replaces a file in one step: replace creates a hidden temporary file next to the target, lets a
 * caller's fill write it, sets its mode, syncs it and renames it over the target, then syncs the
 * folder. Write fills it from memory and Copy from another file, both through WriteAll.
 */
#include "AtomicFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Runs fill on a fresh temporary file beside target and renames it over target when all went well.
template <typename Fill>
bool replace(const QString& target, unsigned mode, Fill fill)
{
    const QFileInfo info(target);
    // The same folder keeps the rename on one file system; mkstemp replaces the six X with a
    // unique suffix.
    QByteArray temp =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // The mask keeps only permission bits, since Copy passes a whole st_mode that also holds the
    // file type; the sync comes before the rename so the new name never points at unwritten data.
    bool ok = fill(fd) && ::fchmod(fd, mode_t(mode & 07777)) == 0 && ::fsync(fd) == 0;
    // Closing happens whatever went before, and a failed close also fails the whole replace.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    else
        AtomicFile::SyncFolder(info.absolutePath());
    return ok;
}
}  // namespace

namespace AtomicFile {

void SyncFolder(const QString& Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool Write(const QString& Target, const QByteArray& Data, unsigned Mode)
{
    return replace(Target, Mode, [&](int fd) { return WriteAll(fd, Data.constData(), size_t(Data.size())); });
}

bool Copy(const QString& Source, const QString& Target)
{
    const int in = ::open(QFile::encodeName(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    ok = ok && replace(Target, st.st_mode, [&](int out) {
             char buffer[256 * 1024];
             for (;;) {
                 const ssize_t n = ::read(in, buffer, sizeof buffer);
                 if (n < 0 && errno == EINTR)
                     continue;
                 if (n < 0)
                     return false;
                 if (n == 0)
                     return true;
                 if (!WriteAll(out, buffer, size_t(n)))
                     return false;
             }
         });
    ::close(in);
    return ok;
}

}  // namespace AtomicFile

bool AtomicFile::WriteAll(int Fd, const char* Data, size_t Size)
{
    while (Size > 0) {
        // A write may take fewer bytes than asked, so the loop advances by what it took.
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += n;
        Size -= size_t(n);
    }
    return true;
}
