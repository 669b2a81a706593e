/*
 * Tests the start-up self-update step in a temporary home folder. StartupSelfUpdateFrom takes the
 * path of the running program. It copies the program into a per-user program folder, which holds a
 * staging copy lumo_cy.exe and a working copy lumo_cy.exe.exe. Version markers decide which copy
 * replaces which. The step then starts the working copy and ends itself; when the working copy is
 * the one running, it writes desktop and menu entries instead. Before each test, init builds a
 * fresh home, points HOME and the XDG variables at it, and installs Seams hooks that record
 * program starts, program ends and questions instead of carrying them out. The last test runs the
 * real built program end to end against a local web server.
 */
#include "DemoWebServer.h"
#include "PubFunc.h"
#include "Seams.h"
#include "SelfUpdate.h"
#include "Shortcuts.h"
#include "update.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

// The start-up step in a temporary home folder: program folder, copies, desktop entries.
namespace {
// A stand-in program: a version marker and a tag telling copies of different origin apart.
QByteArray fakeProgram(const QByteArray& version, const QByteArray& tag)
{
    // A shell-script text whose comment lines carry the version marker and the tag. The marker is
    // built from two pieces at run time, so the whole marker text does not appear as one literal
    // in this program.
    return "#!/bin/sh\n# " + QByteArray("@(#)LUMO_CY_FILE") + "_VERSION=" + version + "\n# " + tag + "\n";
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which compares equal to the "none" rows.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so any path in the temporary home can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Process ids whose executable is path.
QList<qint64> processesRunning(const QString& path)
{
    QList<qint64> pids;
    // Matched against the canonical path, so a link in the temporary path still matches the target
    // that /proc shows.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // Only entries whose names are numbers are process ids; all other entries are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) == wanted)
            pids << pid;
    }
    return pids;
}
}  // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> root;
    QString home, elsewhere, folder, staging, working, desktop;
    // started holds the program and working-folder pairs recorded by the start hook, ended the
    // exit codes from the end hook, and asked the messages given to the question hook.
    QList<QPair<QString, QString>> started;
    QList<int> ended;
    QStringList asked;

    QString desktopEntry() const { return desktop + QStringLiteral("/澄岳掌上版.desktop"); }
    QString menuEntry() const { return home + QStringLiteral("/.local/share/applications/澄岳掌上版.desktop"); }

private slots:
    void init()
    {
        // The previous test's folder is removed before a new one is made.
        root.reset();
        root = std::make_unique<QTemporaryDir>();
        home = root->filePath(QStringLiteral("home"));
        elsewhere = root->filePath(QStringLiteral("downloads"));
        // The desktop folder as xdg-user-dir names it, not the default ~/Desktop.
        desktop = home + QStringLiteral("/Schreibtisch");
        QVERIFY(QDir().mkpath(desktop) && QDir().mkpath(elsewhere));
        QVERIFY(
            writeFile(home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
        // The variables must be set before ProgramFolder is called, because the folder is derived
        // from them.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        folder = ProgramFolder();
        QCOMPARE(folder, home + QStringLiteral("/.local/share/lumo_cy/"));
        staging = folder + QStringLiteral("lumo_cy.exe");
        working = folder + QStringLiteral("lumo_cy.exe.exe");

        // Hooks installed by an earlier test, such as busyWorkingCopy's question hook, are cleared
        // before the recording hooks go in.
        Seams::ResetAll();
        started.clear();
        ended.clear();
        asked.clear();
        Seams::SetStartProgramHook([this](const QString& program, const QString& workingFolder) {
            started.append({program, workingFolder});
            return true;
        });
        Seams::SetEndProgramHook([this](int code) { ended << code; });
        Seams::SetConfirmYesNoCancelHook([this](const QString& m) {
            asked << m;
            // The default answer is 2, which busyWorkingCopy's row names call Cancel.
            return 2;
        });
    }
    void cleanupTestCase() { Seams::ResetAll(); }

    void copies_data()
    {
        QTest::addColumn<QString>("runs");  // which file runs: downloads, staging or working
        QTest::addColumn<QByteArray>("running");
        QTest::addColumn<QByteArray>("stagingBefore");
        QTest::addColumn<QByteArray>("workingBefore");
        QTest::addColumn<QByteArray>("stagingAfter");
        QTest::addColumn<QByteArray>("workingAfter");
        const QByteArray d21 = fakeProgram("1.0.0.21", "download"), d19 = fakeProgram("1.0.0.19", "download");
        const QByteArray d22 = fakeProgram("1.0.0.22", "download");
        const QByteArray s20 = fakeProgram("1.0.0.20", "staging"), s21 = fakeProgram("1.0.0.21", "staging");
        const QByteArray s19 = fakeProgram("1.0.0.19", "staging"), s10 = fakeProgram("1.0.0.10", "staging");
        const QByteArray w20 = fakeProgram("1.0.0.20", "working"), w9 = fakeProgram("1.0.0.9", "working");
        // A null array means the copy is absent before, or is expected to be absent afterwards.
        const QByteArray none;
        QTest::newRow("first start from a download folder") << "downloads" << d21 << none << none << d21 << d21;
        // An older program from elsewhere leaves both copies alone, but the working copy is still
        // started.
        QTest::newRow("older copy from elsewhere changes nothing") << "downloads" << d19 << s20 << w20 << s20 << w20;
        // 22 beats the staging 20, so staging is replaced; then staging at 22 beats the working
        // 20, so the working copy is replaced too.
        QTest::newRow("newer copy from elsewhere goes through") << "downloads" << d22 << s20 << w20 << d22 << d22;
        QTest::newRow("newer staging copy replaces the working copy") << "staging" << s21 << s21 << w20 << s21 << s21;
        // Pieces compare as numbers, so 10 beats 9.
        QTest::newRow("1.0.0.10 is newer than 1.0.0.9") << "staging" << s10 << s10 << w9 << s10 << s10;
        QTest::newRow("equal staging copy leaves the working copy") << "staging" << s20 << s20 << w20 << s20 << w20;
        QTest::newRow("older staging copy leaves the working copy") << "staging" << s19 << s19 << w20 << s19 << w20;
        // The marker-less staging copy counts as 0, so the download at 19 replaces it. Staging at
        // 19 then loses to the working 20, so the working copy stays.
        QTest::newRow("a file without a version counts as 0")
            << "downloads" << d19 << QByteArray("no marker") << w20 << d19 << w20;
    }
    void copies()
    {
        QFETCH(QString, runs);
        QFETCH(QByteArray, running);
        QFETCH(QByteArray, stagingBefore);
        QFETCH(QByteArray, workingBefore);
        QFETCH(QByteArray, stagingAfter);
        QFETCH(QByteArray, workingAfter);
        const QString r = runs == QLatin1String("staging") ? staging : elsewhere + QStringLiteral("/lumo_cy.exe");
        if (!stagingBefore.isNull())
            QVERIFY(writeFile(staging, stagingBefore));
        if (!workingBefore.isNull())
            QVERIFY(writeFile(working, workingBefore));
        QVERIFY(writeFile(r, running));
        // The running file must be executable, so that a copy of it is executable as well.
        QFile::setPermissions(r, QFile::permissions(r) | QFile::ExeOwner);

        StartupSelfUpdateFrom(r);

        QCOMPARE(readAll(staging), stagingAfter);
        QCOMPARE(readAll(working), workingAfter);
        if (workingAfter == running)
            QVERIFY(QFileInfo(working).isExecutable());
        // Every row starts the working copy in the program folder exactly once, ends with code 0,
        // and asks nothing.
        QCOMPARE(started, (QList<QPair<QString, QString>>{{working, folder}}));
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(asked.isEmpty());
        // Only the working copy writes the desktop entries.
        QVERIFY(!QFileInfo::exists(desktopEntry()));
        // No temporary files are left beside the copies.
        QStringList expected{QStringLiteral("lumo_cy.exe")};
        if (!workingAfter.isNull())
            expected << QStringLiteral("lumo_cy.exe.exe");
        // QDir::Hidden also lists dot-files, so a hidden temporary file would show up here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void workingCopyWritesDesktopEntries()
    {
        QVERIFY(writeFile(staging, fakeProgram("1.0.0.20", "staging")));
        QVERIFY(writeFile(working, fakeProgram("1.0.0.20", "working")));
        // When the working copy itself runs, nothing is started or ended; only the entries are
        // written.
        StartupSelfUpdateFrom(working);
        QVERIFY(started.isEmpty());
        QVERIFY(ended.isEmpty());
        for (const QString& entry : {desktopEntry(), menuEntry()}) {
            const QString text = QString::fromUtf8(readAll(entry));
            QVERIFY2(text.startsWith(QLatin1String("[Desktop Entry]\n")), qPrintable(entry));
            QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
            QVERIFY(text.contains(QStringLiteral("\nName=澄岳掌上版\n")));
            // The entry launches the staging copy, in quotes, with the program folder as its
            // working folder.
            QVERIFY(text.contains(QStringLiteral("\nExec=\"%1\"\n").arg(staging)));
            QVERIFY(text.contains(QStringLiteral("\nPath=%1\n").arg(folder)));
            QVERIFY(QFileInfo(entry).isExecutable());
        }
        // Written again at every start: a deleted entry comes back.
        QVERIFY(QFile::remove(desktopEntry()));
        StartupSelfUpdateFrom(working);
        QVERIFY(QFileInfo::exists(desktopEntry()));

        // Without a desktop folder the menu entry is still written and start-up goes on.
        QVERIFY(QDir(desktop).removeRecursively());
        QVERIFY(QFile::remove(menuEntry()));
        StartupSelfUpdateFrom(working);
        QVERIFY(!QFileInfo::exists(desktop));
        QVERIFY(QFileInfo::exists(menuEntry()));
        QVERIFY(started.isEmpty());
    }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("path");
        QTest::newRow("blank") << "/opt/my apps/x.exe"
                               << "\"/opt/my apps/x.exe\""
                               << "/opt/my apps/";
        // Inside the quotes, each of " $ ` gets a shell backslash, and the desktop string escaping
        // then doubles that backslash, giving two backslashes before each.
        QTest::newRow("quote, dollar, back quote") << "/opt/a\"b$c`d/x"
                                                   << "\"/opt/a\\\\\"b\\\\$c\\\\`d/x\""
                                                   << "/opt/a\"b$c`d/";
        // A backslash in the path becomes four in Exec: two for the quoting inside Exec and
        // doubled again by the string escaping. Path gets only the string escaping, so two.
        QTest::newRow("backslash") << "/opt/a\\b/x"
                                   << "\"/opt/a\\\\\\\\b/x\""
                                   << "/opt/a\\\\b/";
        // % is doubled in Exec only, where it would otherwise start a field code; Path keeps a
        // single %.
        QTest::newRow("percent") << "/opt/100%/x"
                                 << "\"/opt/100%%/x\""
                                 << "/opt/100%/";
    }
    void execQuoting()
    {
        QFETCH(QString, target);
        QFETCH(QString, exec);
        QFETCH(QString, path);
        QVERIFY(CreateShortcut(target, root->path(), QStringLiteral("entry"), 1));
        const QString text = QString::fromUtf8(readAll(root->filePath(QStringLiteral("entry.desktop"))));
        QVERIFY2(text.contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nPath=") + path + QLatin1Char('\n')), qPrintable(text));
    }

    void busyWorkingCopy_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("freedOnFirstYes");
        QTest::addColumn<bool>("startsW");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Cancel starts the old working copy") << QList<int>{2} << false << true << false;
        QTest::newRow("No starts nothing") << QList<int>{7} << false << false << false;
        QTest::newRow("Yes, Yes, Cancel") << QList<int>{6, 6, 2} << false << true << false;
        QTest::newRow("Yes after the copy was freed") << QList<int>{6} << true << true << true;
    }
    void busyWorkingCopy()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, freedOnFirstYes);
        QFETCH(bool, startsW);
        QFETCH(bool, replaced);
        QVERIFY(writeFile(staging, fakeProgram("1.0.0.21", "staging")));
        // A folder where the working copy should be: no copy can replace it.
        QVERIFY(QDir().mkpath(working + QStringLiteral("/held")));
        Seams::SetConfirmYesNoCancelHook([&](const QString& m) {
            asked << m;
            // Answers are taken in the order asked; once the list runs out, the answer is 2.
            const int answer = answers.value(asked.size() - 1, 2);
            // A "Yes" in the freed row removes the blocking folder before the retry.
            if (answer == 6 && freedOnFirstYes)
                QDir(working).removeRecursively();
            return answer;
        });
        StartupSelfUpdateFrom(staging);
        // Asked once per answer: the two silent retries come first.
        QCOMPARE(asked.size(), answers.size());
        QCOMPARE(asked.first(), QStringLiteral("文件正在使用,无法更新文件，请先关闭程序。\r\n是否重试?"));
        // Every row ends the program with 0, whether or not anything was started.
        QCOMPARE(ended, QList<int>{0});
        QCOMPARE(started.size(), startsW ? 1 : 0);
        if (startsW)
            QCOMPARE(started.first().first, working);
        // While the folder still stands in place of the working copy, readAll cannot open it and
        // gives an empty array.
        QCOMPARE(readAll(working), replaced ? fakeProgram("1.0.0.21", "staging") : QByteArray());
        // QDir::Files leaves out the blocking folder itself, so only real copies are listed, and
        // no temporary file may remain.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("lumo_cy.exe")} +
                     (replaced ? QStringList{QStringLiteral("lumo_cy.exe.exe")} : QStringList{}));
    }

    void developmentMarkerSkipsEverything()
    {
        const QString r = elsewhere + QStringLiteral("/lumo_cy");
        QVERIFY(writeFile(r, fakeProgram("1.0.0.21", "build")));
        // With the development marker beside the program, nothing happens: no program folder, no
        // start, no end, no entries.
        QVERIFY(writeFile(elsewhere + QLatin1Char('/') + kDevelopmentMarker, QByteArray()));
        StartupSelfUpdateFrom(r);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(started.isEmpty());
        QVERIFY(ended.isEmpty());
        QVERIFY(!QFileInfo::exists(desktopEntry()));
    }

    void realExecutableFirstStart()
    {
        // The program itself, away from the build folder's development marker, stamped with the
        // next version as a publisher would ship it.
        const QString build = qEnvironmentVariable("LUMO_BUILD_DIR");
        const QString built = build + QStringLiteral("/src/lumo_cy");
        QVERIFY2(QFileInfo::exists(built + QStringLiteral(".dev-build")), "the build wrote no development marker");
        const QString r = elsewhere + QStringLiteral("/lumo_cy");
        QProcess stamp;
        stamp.start(build + QStringLiteral("/src/lumo_update_pack"), {QStringLiteral("stamp"), built, r});
        QVERIFY(stamp.waitForFinished(30000));
        QCOMPARE(stamp.exitCode(), 0);
        const QString next = GetFileVersion(r);
        // The stamped copy must be newer than this build, so it wins over any copy already
        // installed.
        QCOMPARE(CompareVersion(next, QStringLiteral(LUMO_VERSION)), 1);

        // The working copy's check of the update list tells which version it believes it is.
        QTemporaryDir web;
        // The update list served to the program: a VER line with the stamped version and a MIN
        // line.
        QVERIFY(writeFile(web.filePath(QStringLiteral("lumo_cy.exe.txt")),
                          "VER " + next.toLatin1() + "\r\nMIN 1.0.0.1\r\n"));
        TDemoWebServer server;
        QVERIFY2(server.Start(web.path()), qPrintable(server.Error));
        // The configuration that LUMO_CY_CONFIG hands to the child process; its WebPort is the
        // demo server's port.
        QVERIFY(writeFile(root->filePath(QStringLiteral("test.conf")),
                          "[lumo_cy]\nPrimaryServer=127.0.0.1\nFallbackServer=127.0.0.3\nDatabasePort=9\nWebPort=" +
                              QByteArray::number(server.Port()) + "\n"));
        qputenv("LUMO_DOCUMENTS_DIR", (home + QStringLiteral("/Documents")).toUtf8());
        // These seeded values are the ones the started working copy is expected to clear.
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("HaveNewVer"), QStringLiteral("1.0.0.19"));
        WriteIniString(QStringLiteral("lumo_cy"), QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.0"));

        // Read after the qputenv calls, so the child inherits this test's HOME, XDG and documents
        // folders and shares its settings file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program show its windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LUMO_CY_CONFIG"), root->filePath(QStringLiteral("test.conf")));
        QProcess first;
        first.setProcessEnvironment(env);
        first.setWorkingDirectory(elsewhere);
        // A file, not a pipe: the started working copy writes there after this process is gone.
        first.setStandardOutputFile(root->filePath(QStringLiteral("console.log")));
        first.setStandardErrorFile(root->filePath(QStringLiteral("console.log")), QIODevice::Append);
        // The file runs from the downloads folder, where there is no development marker.
        first.start(r, {});
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // Both copies must be byte-for-byte the stamped program.
        const QByteArray program = readAll(r);
        QCOMPARE(readAll(staging), program);
        QCOMPARE(readAll(working), program);
        QVERIFY(QFileInfo(working).isExecutable());

        // The working copy was started: it writes the desktop entries, then opens the sign-in,
        // whose background check takes the list: without a publisher key, not its minimum (the
        // one kept is cleared).
        const auto done = [&] {
            return QFileInfo::exists(desktopEntry()) && QFileInfo::exists(menuEntry()) &&
                   ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("NeedMinVer")).isEmpty();
        };
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 30 seconds while the working copy starts up.
        while (!done() && waited.elapsed() < 30000)
            QThread::msleep(100);
        // Working-copy processes are killed before any assertion, so a failure cannot leave them
        // running; exactly one is expected.
        const QList<qint64> pids = processesRunning(working);
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        // On failure, the children's console output is shown as the message.
        QVERIFY2(done(), readAll(root->filePath(QStringLiteral("console.log"))).constData());
        QVERIFY(QString::fromUtf8(readAll(desktopEntry())).contains(QStringLiteral("\nExec=\"%1\"\n").arg(staging)));
        QCOMPARE(pids.size(), 1);
        // It runs as the stamped version: the list's version is not newer than itself.
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("HaveNewVer")), QString());
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
