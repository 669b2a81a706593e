#include "SelfUpdate.h"

#include "AtomicFile.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Shortcuts.h"
#include "update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

const QString kDevelopmentMarker = QStringLiteral("lumo_cy.dev-build");
const QString kShortcutName = QStringLiteral("澄岳掌上版");

namespace {
// Paths are compared as the file system sees them: Linux file names are case-sensitive, so
// two names differing in case are two files.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A missing file or one without a version marker counts as version 0.
bool newer(const QString& a, const QString& b) { return CompareVersion(GetFileVersion(a), GetFileVersion(b)) > 0; }
}  // namespace

void StartupSelfUpdate() { StartupSelfUpdateFrom(QCoreApplication::applicationFilePath()); }

void StartupSelfUpdateFrom(const QString& RunningFile)
{
    const QFileInfo running(RunningFile);
    if (QFileInfo::exists(running.absolutePath() + QLatin1Char('/') + kDevelopmentMarker))
        return;

    const QString folder = ProgramFolder();
    MakeProgramFolder();
    const QString staging = folder + QStringLiteral("lumo_cy") + QStringLiteral(".exe");
    const QString working = staging + QStringLiteral(".exe");
    const QString r = resolved(RunningFile);

    if (r == resolved(working)) {
        // Failures are of no consequence: start-up goes on without the entries.
        QString desktop, programs;
        if (GetDesktopFolder(desktop))
            CreateShortcut(staging, desktop, kShortcutName, 1);
        if (GetProgramsFolder(programs))
            CreateShortcut(staging, programs, kShortcutName, 1);
        return;
    }

    // A failed copy over the staging copy is not reported: it keeps its version.
    if (r != resolved(staging) && newer(RunningFile, staging))
        AtomicFile::Copy(RunningFile, staging);

    if (newer(staging, working)) {
        int failures = 0;
        while (!AtomicFile::Copy(staging, working)) {
            if (++failures < 3) {
                QThread::msleep(1000);
                continue;
            }
            const int answer =
                Seams::ConfirmYesNoCancel(QStringLiteral("文件正在使用,无法更新文件，请先关闭程序。\r\n是否重试?"));
            if (answer == 7) {
                Seams::EndProgram(0);
                return;
            }
            if (answer != 6)
                break;  // Cancel: go on with the old working copy
        }
    }

    // A failed start is not reported: this process ends all the same.
    Seams::StartProgram(working, folder);
    Seams::EndProgram(0);
}
