#include "Zip.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct Entry {
    zip_uint64_t index;
    QString name;
    bool folder;
};

// A name is acceptable when it stays below the folder it is extracted into.
bool safeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // Backslashes are not separators here, but a name made on Windows may mean them as such.
    for (const QString& part : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Only plain files and folders: a link or a special file could point outside the folder.
bool plainType(zip_t* za, zip_uint64_t i)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return true;  // other systems' attributes carry no file types
    const mode_t type = mode_t(attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || type == S_IFDIR;
}

// True when no existing part of path below root is a symbolic link.
bool noLinkBelow(const QString& root, const QString& relative)
{
    QString path = root;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isSymLink())
            return false;
    }
    return true;
}

// The archive held in Stream (which must outlive it), or null when it is no readable archive.
ZipPtr openArchive(const QByteArray& Stream)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(Stream.constData(), zip_uint64_t(Stream.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    ZipPtr za(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!za)
        zip_source_free(source);
    return za;
}

// Reads an entry to its end, handing each piece to take; false on a read error (a checksum
// mismatch at the end included) or when take refuses a piece.
bool pump(zip_file_t* in, const std::function<bool(const char*, zip_int64_t)>& take)
{
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!take(buffer, n))
            return false;
    }
}

// One entry into memory, failing as soon as it passes limit (its header may understate it).
bool readEntry(zip_t* za, zip_uint64_t index, qint64 limit, QByteArray& out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(limit))
        return false;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(za, index, 0), zip_fclose);
    if (!in)
        return false;
    out = QByteArray(0, Qt::Uninitialized);
    out.reserve(qsizetype(st.size));
    const bool read = pump(in.get(), [&](const char* data, zip_int64_t n) {
        if (out.size() + n > limit)
            return false;
        out.append(data, qsizetype(n));
        return true;
    });
    return read && zip_fclose(in.release()) == 0;
}

// Budget: the bytes still allowed to be unpacked; every written byte counts against it.
bool extractFile(zip_t* za, const Entry& e, const QString& target, qint64& budget)
{
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(za, e.index, 0), zip_fclose);
    if (!in)
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = pump(in.get(), [&](const char* data, zip_int64_t n) {
        budget -= n;
        return budget >= 0 && out.write(data, n) == n;
    });
    return written && out.flush() && zip_fclose(in.release()) == 0;
}

// Entry i's name, when the entry is one we would unpack: a safe relative name, a plain file or folder.
bool checkedName(zip_t* za, zip_uint64_t i, QString& name)
{
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (!raw)
        return false;
    name = QString::fromUtf8(raw);
    return safeName(name) && plainType(za, i);
}

}  // namespace

bool UnzipStream(const QByteArray& Stream, const QString& Folder, qint64 MaxUnpacked)
{
    ZipPtr za = openArchive(Stream);
    if (!za)
        return false;

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0)
        return false;
    // Every entry is checked before the first is written: a refused archive leaves nothing behind.
    QList<Entry> entries;
    qint64 budget = MaxUnpacked;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        QString name;
        if (!checkedName(za.get(), i, name))
            return false;
        // A few kilobytes can announce gigabytes: such an archive would fill the disk.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(budget))
            return false;
        budget -= qint64(st.size);
        entries.append({i, name, name.endsWith(QLatin1Char('/'))});
    }
    budget = MaxUnpacked;

    const QString root = QDir(Folder).absolutePath();
    if (!QDir().mkpath(root))
        return false;
    for (const Entry& e : entries) {
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + e.name);
        if (!target.startsWith(root + QLatin1Char('/')) || !noLinkBelow(root, e.name))
            return false;
        if (e.folder) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !extractFile(za.get(), e, target, budget))
            return false;
    }
    return true;
}

bool ReadZipEntries(const QByteArray& Stream, const QStringList& Names, int MaxEntries, qint64 MaxEntrySize,
                    QList<QByteArray>& Out)
{
    Out = QList<QByteArray>(Names.size());
    ZipPtr za = openArchive(Stream);
    if (!za)
        return false;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || count > MaxEntries)
        return false;
    QList<qint64> found(Names.size(), -1);
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        // A package we would not unpack is not read from either.
        QString name;
        if (!checkedName(za.get(), i, name))
            return false;
        const qsizetype wanted = Names.indexOf(name);
        if (wanted < 0)
            continue;
        if (found.at(wanted) >= 0)
            return false;  // which of two copies would be the real one?
        found[wanted] = qint64(i);
    }
    for (qsizetype k = 0; k < Names.size(); ++k)
        if (found.at(k) >= 0 && !readEntry(za.get(), zip_uint64_t(found.at(k)), MaxEntrySize, Out[k]))
            return false;
    return true;
}

QByteArray ZipEntries(const QList<TZipEntry>& Entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory) {
        zip_error_fini(&error);
        return QByteArray();
    }
    zip_t* za = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!za) {
        zip_source_free(memory);
        return QByteArray();
    }
    zip_source_keep(memory);  // the archive's bytes stay readable after zip_close

    bool ok = true;
    for (const TZipEntry& e : Entries) {
        const QByteArray name = e.Name.toUtf8();
        zip_int64_t index = -1;
        if (e.Name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The data outlives zip_close (Entries is held by the caller), so no copy is needed.
            zip_source_t* data = zip_source_buffer(za, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
            if (data) {
                index = zip_file_add(za, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                if (index < 0)
                    zip_source_free(data);
            }
        }
        if (index < 0 || zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                          zip_uint32_t(e.UnixMode) << 16) != 0) {
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(za) != 0) {
        zip_discard(za);  // still ours when closing failed
        zip_source_free(memory);
        return QByteArray();
    }

    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (!zip_source_is_deleted(memory) && zip_source_stat(memory, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        zip_source_open(memory) == 0) {
        out.resize(qsizetype(st.size));
        if (zip_source_read(memory, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        zip_source_close(memory);
    }
    zip_source_free(memory);
    return out;
}
