// Update packages come over plain HTTP and are read before their signature is checked: the
// updater's in-memory reader stays within its bounds, and whatever the archive holds, unpacking
// lands nothing outside the target folder, and only plain files and folders inside.
#include "FuzzSupport.h"
#include "Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QString scratchRoot()
{
    // Memory-backed when the machine has it: every input writes files.
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch(scratchRoot() + QStringLiteral("/lumo-fuzz-zip-XXXXXX"));
    if (!scratch.isValid())
        Fuzz::Fail("no scratch folder");
    const QString base = scratch.path();
    const QString target = base + QStringLiteral("/a/target");
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/a"));

    const QByteArray archive(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool ok = UnzipStream(archive, target);

    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (path == base + QStringLiteral("/a") || path == target)
            continue;
        Fuzz::Check(path.startsWith(target + QLatin1Char('/')), "an entry landed outside the target folder", path);
        Fuzz::Check(!info.isSymLink(), "a link was made", path);
        Fuzz::Check(info.isFile() || info.isDir(), "something other than a file or folder was made", path);
    }
    QList<QByteArray> read;
    if (ReadZipEntries(archive, {QStringLiteral("lumo_cy.exe"), QStringLiteral("lumo_cy.exe.sig")}, 16, 1 << 16, read))
        for (const QByteArray& entry : read)
            Fuzz::Check(entry.size() <= (1 << 16), "an entry was read past its bound");
    // A refused archive and a good one alike leave the folder the update reads from usable.
    if (ok)
        Fuzz::Check(QFileInfo(target).isDir(), "success without the target folder");
    return 0;
}
