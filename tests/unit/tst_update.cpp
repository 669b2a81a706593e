/*
 * Tests the update check and package install end to end against demo web servers on loopback
 * addresses, using fresh settings, program and temporary folders for each case. Each case writes
 * the list, its detached signature and the zip package into the served folder, and points Config
 * at the servers and the public key. Seams hooks replace the running version, program start and
 * program exit, so nothing is launched or ended. CheckUpdateList is tested for list parsing,
 * version comparison and the settings it writes. DownloadUpdate is tested for signature checks,
 * unpack bounds, permissions, progress and which server it uses, and UnzipStream is called
 * directly. init resets the hooks, environment and Config that the cases change.
 */
#include "Config.h"
#include "DemoWebServer.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Signature.h"
#include "TestSupport.h"
#include "Zip.h"
#include "update.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

// The update list and package against the demo web server on loopback.
namespace {
// Ini section that holds NeedMinVer, HaveNewVer and the other keys read and written through ini()
// and setIni().
const QString kSection = QStringLiteral("lumo_cy");
// The five messages below are compared exactly with what CheckUpdateList and DownloadUpdate put in
// their message argument; an empty message means the install went ahead.
const QString kNoList = QStringLiteral("无法访问网络!(读取更新列表时出错)");
const QString kLatest = QStringLiteral("当前已是最新版本!");
const QString kFound = QStringLiteral("发现有新版本!");
const QString kDownloadFailed = QStringLiteral("下载更新文件时出错!");
const QString kUnpackFailed = QStringLiteral("更新包解压出错,请重试或联系网管");

// Builds a small shell script whose first lines carry the version marker, followed by filler. The
// filler repeats with period 26 (i=0 gives 'a', i=1 gives 7919%26=15, so 'p'), so it compresses
// well and the package stays small even with large padding.
QByteArray programWithVersion(const QByteArray& version, qsizetype padding = 4000)
{
    // The marker is built from two literals joined together, followed by the version and a
    // newline.
    QByteArray p = "#!/bin/sh\n# " + QByteArray("@(#)LUMO_CY_FILE") + "_VERSION=" + version + "\n";
    for (qsizetype i = 0; i < padding; ++i)
        p += char('a' + (i * 7919 % 26));
    return p;
}

// Both helpers go through the same ini functions as the code under test, so the tests see exactly
// what it stored.
QString ini(const QString& key) { return ReadIniString(kSection, key); }
void setIni(const QString& key, const QString& value) { WriteIniString(kSection, key, value); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
    QTemporaryDir files;  // what the web servers serve
    // Started once in initTestCase on the primary address; its port becomes Config().WebPort in
    // init.
    TDemoWebServer server;
    // publicKey matches secretKey and is the configured update key. otherSecret belongs to a
    // second pair whose public half is thrown away, so anything signed with it must fail to
    // verify.
    QString publicKey, secretKey, otherSecret;
    // Recreated by init for each case, so files left by one case never reach the next.
    std::unique_ptr<QTemporaryDir> docs, data, temp;
    // Arguments passed to the start hook and exit codes passed to the end hook, in call order;
    // empty means the update never tried to switch programs.
    QList<QPair<QString, QString>> started;
    QList<int> ended;

    // The list and its detached signature by the publisher, as the real server has them.
    void serveList(const QByteArray& bytes)
    {
        // A null array removes the list and its signature, so the server has neither. An empty but
        // non-null array still writes an empty list, with a signature over it.
        write(files.filePath(QStringLiteral("lumo_cy.exe.txt")), bytes);
        write(files.filePath(QStringLiteral("lumo_cy.exe.txt.sig")),
              bytes.isNull() ? QByteArray() : Signature::Sign(bytes, secretKey));
    }
    // A null array removes the package, so a download finds nothing on the server.
    void servePackage(const QByteArray& bytes) { write(files.filePath(QStringLiteral("lumo_cy.exe.zip")), bytes); }
    // Null bytes delete the file; anything else, even empty, replaces its contents. A failed
    // QVERIFY only returns from this helper, but the test is still marked failed.
    static void write(const QString& path, const QByteArray& bytes)
    {
        if (bytes.isNull()) {
            QFile::remove(path);
            return;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The two prepends leave the program first and its signature second, followed by the extras in
    // their given order. The program gets regular-file mode 0100755, so it unpacks as executable.
    QByteArray signedPackage(const QByteArray& program, QList<TZipEntry> extra = {})
    {
        // The signature covers only the program bytes, not the other entries.
        extra.prepend({QStringLiteral("lumo_cy.exe.sig"), Signature::Sign(program, secretKey)});
        extra.prepend({QStringLiteral("lumo_cy.exe"), program, 0100755});
        return ZipEntries(extra);
    }
    // Path where an installed program is expected; the cases read, pre-seed and check it.
    QString staging() const { return ProgramFolder() + QStringLiteral("lumo_cy.exe"); }

private slots:
    // Runs once: key pairs and the main server are shared by all cases, unlike the per-case state
    // set up in init.
    void initTestCase()
    {
        QVERIFY(files.isValid());
        // A key pair is generated fresh for each run, so no key is stored with the tests.
        Signature::GenerateKeyPair(publicKey, secretKey);
        QString otherPublic;
        Signature::GenerateKeyPair(otherPublic, otherSecret);
        QVERIFY(!publicKey.isEmpty() && !otherSecret.isEmpty());
        // On failure the server's Error text is shown in the test output.
        QVERIFY2(server.Start(files.path()), qPrintable(server.Error));
    }

    void init()
    {
        // Fresh settings, program folder and temporary folder for every case.
        docs.reset();
        // The old folders are deleted before TMPDIR is unset and new ones are made, so the new
        // folders are not created inside the previous case's temporary folder.
        data.reset();
        temp.reset();
        // QTemporaryDir follows TMPDIR; with it unset, the three new folders land in the system
        // temporary folder.
        qunsetenv("TMPDIR");
        docs = std::make_unique<QTemporaryDir>();
        data = std::make_unique<QTemporaryDir>();
        temp = std::make_unique<QTemporaryDir>();
        TestSupport::UseTemporaryDocuments(*docs);
        // Settings and the program folder follow the temporary documents and XDG_DATA_HOME, so
        // each case starts with none of them.
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        // From here on, temporary files made by the code under test land in temp, which the cases
        // check is empty afterwards.
        qputenv("TMPDIR", temp->path().toUtf8());
        Config().PrimaryServer = QStringLiteral("127.0.0.1");
        Config().FallbackServer = QStringLiteral("127.0.0.3");  // nothing listens there
        Config().WebPort = server.Port();
        Config().UpdatePublicKey = publicKey;
        Seams::ResetAll();
        // Default running version; list rows compare against this unless they set their own.
        Seams::SetProgramVersionHook([] { return QStringLiteral("1.0.0.20"); });
        started.clear();
        ended.clear();
        // The start hook returns true and records its arguments without launching anything, so the
        // install path continues to the end hook.
        Seams::SetStartProgramHook([this](const QString& program, const QString& folder) {
            started.append({program, folder});
            return true;
        });
        Seams::SetEndProgramHook([this](int code) { ended << code; });
        // By default the server has no list, signature or package; each case serves what it needs.
        serveList(QByteArray());
        servePackage(QByteArray());
    }
    // Leaves no hook set after the last case.
    void cleanupTestCase() { Seams::ResetAll(); }

    // Each row serves one list and gives the running version, the expected return and message, and
    // the NeedMinVer and HaveNewVer values expected afterwards.
    void listRules_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("needMinVer");
        QTest::addColumn<QString>("haveNewVer");
        // Before every row: NeedMinVer=1.0.0.1, HaveNewVer=1.0.0.19 (kept when the list is refused).
        const QString keptMin = QStringLiteral("1.0.0.1"), keptNew = QStringLiteral("1.0.0.19");
        QTest::newRow("blank and tab in the lines")
            << QByteArray("VER 1.0.0.21\r\nMIN\t1.0.0.15\r\n") << "1.0.0.20" << true << kFound << "1.0.0.15"
            << "1.0.0.21";
        QTest::newRow("blanks and tabs anywhere")
            << QByteArray(" V E R\t1 .0.0. 21\r\nM I N 1.0.\t0.15 \r\n") << "1.0.0.20" << true << kFound << "1.0.0.15"
            << "1.0.0.21";
        QTest::newRow("one line only") << QByteArray("VER1.0.0.21") << "1.0.0.20" << true << kFound << ""
                                       << "1.0.0.21";
        QTest::newRow("further lines ignored, empty ones dropped")
            << QByteArray("VER1.0.0.21\r\n\r\n\r\nMIN1.0.0.15\r\nXYZ9.9.9.9\r\n") << "1.0.0.20" << true << kFound
            << "1.0.0.15"
            << "1.0.0.21";
        QTest::newRow("plain LF line ends")
            << QByteArray("VER1.0.0.21\nMIN1.0.0.15\n") << "1.0.0.20" << true << kFound << "1.0.0.15"
            << "1.0.0.21";
        // The label before the minimum is a byte sequence that is not ASCII; only its position as
        // the second line matters.
        QTest::newRow("three GBK label characters") << QByteArray("VER1.0.0.21\r\n\xD7\xEE\xB5\xCD\xB0\xE6 1.0.0.15")
                                                    << "1.0.0.20" << true << kFound << "1.0.0.15"
                                                    << "1.0.0.21";
        QTest::newRow("1.0.0.10 is newer than 1.0.0.9")
            << QByteArray("VER1.0.0.10") << "1.0.0.9" << true << kFound << ""
            << "1.0.0.10";
        QTest::newRow("1.0.0.9 is older than 1.0.0.10")
            << QByteArray("VER1.0.0.9") << "1.0.0.10" << false << kLatest << ""
            << "";
        QTest::newRow("same version empties HaveNewVer")
            << QByteArray("VER1.0.0.20\r\nMIN1.0.0.2") << "1.0.0.20" << false << kLatest << "1.0.0.2"
            << "";
        QTest::newRow("four characters are enough") << QByteArray("VER1") << "1.0.0.20" << false << kLatest << ""
                                                    << "";
        // Rows expecting kNoList also expect the settings seeded before the row, because a refused
        // list writes nothing.
        QTest::newRow("three characters are too few")
            << QByteArray("VER") << "1.0.0.20" << false << kNoList << keptMin << keptNew;
        QTest::newRow("empty first line")
            << QByteArray("\r\nVER1.0.0.21") << "1.0.0.20" << false << kNoList << keptMin << keptNew;
        // The UTF-8 byte-order mark puts three bytes before "VER", so the first line does not
        // start with the key.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFVER1.0.0.21") << "1.0.0.20" << false << kNoList
                                         << keptMin << keptNew;
        QTest::newRow("lower-case ver") << QByteArray("ver1.0.0.21") << "1.0.0.20" << false << kNoList << keptMin
                                        << keptNew;
        QTest::newRow("no list on the server") << QByteArray() << "1.0.0.20" << false << kNoList << keptMin << keptNew;
        // Versions the comparison cannot read: such a list is refused and changes no setting, so a
        // stored minimum never keeps the login dialog from comparing versions.
        QTest::newRow("newest not a number")
            << QByteArray("VERabc\r\nMIN1.0.0.15") << "1.0.0.20" << false << kNoList << keptMin << keptNew;
        QTest::newRow("minimum not a number")
            << QByteArray("VER1.0.0.21\r\nMIN1.0.x") << "1.0.0.20" << false << kNoList << keptMin << keptNew;
        // 4294967296 is 2^32, one more than an unsigned 32-bit piece can hold.
        QTest::newRow("piece beyond 32 bits")
            << QByteArray("VER1.0.0.4294967296") << "1.0.0.20" << false << kNoList << keptMin << keptNew;
    }
    // Seeds both settings and serves the row's list, then checks the return value, the message and
    // both settings.
    void listRules()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, running);
        QFETCH(bool, newer);
        QFETCH(QString, message);
        QFETCH(QString, needMinVer);
        QFETCH(QString, haveNewVer);
        setIni(QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.1"));
        setIni(QStringLiteral("HaveNewVer"), QStringLiteral("1.0.0.19"));
        Seams::SetProgramVersionHook([running] { return running; });
        serveList(list);
        // A non-empty start value shows that the function sets the message on every path.
        QString msg = QStringLiteral("stale");
        bool usedPrimary = false;
        QCOMPARE(CheckUpdateList(msg, usedPrimary), newer);
        QCOMPARE(msg, message);
        QCOMPARE(ini(QStringLiteral("NeedMinVer")), needMinVer);
        QCOMPARE(ini(QStringLiteral("HaveNewVer")), haveNewVer);
        // When the primary has no list, the request goes on to the fallback, which does not
        // answer, so usedPrimary ends false.
        QCOMPARE(usedPrimary, !list.isNull());  // a missing list is asked of the fallback too
    }

    // Checks that a value already stored is not written again, and that a changed value rewrites
    // only its own line.
    void settingsWrittenOnlyOnChange()
    {
        // Spaced lines would be rewritten as "key=value" by any write.
        const QString path = IniFilePath(kSection);
        // The settings folder does not exist yet in a fresh case, so it is made before the file is
        // written by hand.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray original = "[lumo_cy]\r\nNeedMinVer = 1.0.0.15\r\nHaveNewVer = 1.0.0.21\r\nuser = 8001\r\n";
        write(path, original);
        QString msg;
        bool usedPrimary = false;
        serveList("VER1.0.0.21\r\nMIN1.0.0.15\r\n");
        QVERIFY(CheckUpdateList(msg, usedPrimary));
        // Both values already match the list, so the file stays byte for byte the same, spaces
        // around "=" included.
        QCOMPARE(readAll(path), original);

        serveList("VER1.0.0.21\r\nMIN1.0.0.16\r\n");
        QVERIFY(CheckUpdateList(msg, usedPrimary));
        // Only NeedMinVer changed, so only its line is rewritten without spaces; the untouched
        // lines keep theirs.
        QCOMPARE(readAll(path),
                 QByteArray("[lumo_cy]\r\nNeedMinVer=1.0.0.16\r\nHaveNewVer = 1.0.0.21\r\nuser = 8001\r\n"));

        // Up to date with HaveNewVer already empty: nothing to write.
        const QByteArray emptied = "[lumo_cy]\r\nNeedMinVer = \r\nHaveNewVer = \r\n";
        write(path, emptied);
        serveList("VER1.0.0.20");
        QVERIFY(!CheckUpdateList(msg, usedPrimary));
        QCOMPARE(msg, kLatest);
        QCOMPARE(readAll(path), emptied);
    }

    // Checks that keys written by the test's own thread survive a worker thread that keeps
    // rewriting the settings file at the same time.
    void threadAndUiWritingLoseNoKey()
    {
        serveList("VER1.0.0.21\r\nMIN1.0.0.15\r\n");
        std::atomic<bool> stop = false;
        std::atomic<int> checks = 0;
        // The worker keeps rewriting the two keys while this thread writes others and clears them.
        std::thread worker([&] {
            while (!stop) {
                QString msg;
                bool usedPrimary = false;
                CheckUpdateList(msg, usedPrimary);
                ++checks;
            }
        });
        // 150 distinct keys are written. Every third step also clears one of the two keys the
        // worker writes: i=0 and 6 clear HaveNewVer, i=3 clears NeedMinVer.
        for (int i = 0; i < 150; ++i) {
            setIni(QStringLiteral("Key%1").arg(i), QString::number(i * 7));
            if (i % 3 == 0)
                setIni(i % 2 ? QStringLiteral("NeedMinVer") : QStringLiteral("HaveNewVer"), QString());
        }
        // Waits until the worker has finished at least five checks before stopping it.
        while (checks < 5)
            QThread::msleep(10);
        stop = true;
        worker.join();
        // Each value written by the test thread must still be there, so no write by the worker
        // dropped it.
        for (int i = 0; i < 150; ++i)
            QCOMPARE(ini(QStringLiteral("Key%1").arg(i)), QString::number(i * 7));
        QString msg;
        bool usedPrimary = false;
        // A last check after the worker stops restores both keys that the loop may have cleared.
        QVERIFY(CheckUpdateList(msg, usedPrimary));
        QCOMPARE(ini(QStringLiteral("NeedMinVer")), QStringLiteral("1.0.0.15"));
        QCOMPARE(ini(QStringLiteral("HaveNewVer")), QStringLiteral("1.0.0.21"));
    }

    void installsSignedProgram()
    {
        // 300000 bytes of filler make the download large enough to report progress more than once.
        const QByteArray program = programWithVersion("1.0.0.21", 300000);
        serveList("VER1.0.0.21\r\n");
        // Files beside the program are not covered by its signature and stay out of the program folder.
        servePackage(signedPackage(program, {{QStringLiteral("readme.txt"), "hello"},
                                             {QStringLiteral("platforms/"), QByteArray(), 040755},
                                             {QStringLiteral("platforms/libqxcb.so"), "not ours"}}));
        // A program folder an older version left open to others is closed.
        QVERIFY(QDir().mkpath(ProgramFolder()));
        // In Qt's flags 0x7755 gives owner and user full rights, and group and others read and
        // execute; after the install the folder must be owner-only.
        QVERIFY(QFile::setPermissions(ProgramFolder(), QFileDevice::Permissions(0x7755)));
        QList<QPair<int, qint64>> progress;
        QString msg = QStringLiteral("stale");
        // Progress calls are recorded as (percent, bytes received) for the checks at the end.
        DownloadUpdate(msg, [&](int percent, qint64 received) { progress.append({percent, received}); });
        QCOMPARE(msg, QString());
        // The staged program equals the signed bytes, with the mode set below.
        QCOMPARE(readAll(staging()), program);
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        const auto readAndRun =
            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(staging()).permissions(), owner | readAndRun);  // 0755
        QCOMPARE(QFileInfo(ProgramFolder()).permissions(), owner);         // 0700
        // Only the program is installed: neither its signature nor the extra files and folders
        // from the package appear in the program folder.
        QCOMPARE(QDir(ProgramFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("lumo_cy.exe")});
        // The new program is started once from the program folder, and the end hook is then called
        // with code 0.
        QCOMPARE(started, (QList<QPair<QString, QString>>{{staging(), ProgramFolder()}}));
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(QDir(temp->path()).isEmpty());  // the unpacked files are gone

        // Percentages of the announced size, rising, ending with 100.
        QVERIFY(!progress.isEmpty());
        // With the size announced by the server, each report is a percentage in 0..100, never
        // falling, and the last one is 100.
        QCOMPARE(progress.last().first, 100);
        for (qsizetype i = 0; i < progress.size(); ++i) {
            QVERIFY(progress.at(i).first >= 0 && progress.at(i).first <= 100);
            if (i > 0)
                QVERIFY(progress.at(i).first >= progress.at(i - 1).first);
        }
    }

    // Same install through a server started with --chunked. When the package size is not
    // announced, progress reports carry the received byte count instead of a percentage.
    void progressWithoutAnnouncedSize()
    {
        TDemoWebServer chunked;
        QVERIFY2(chunked.Start(files.path(), 0, {QStringLiteral("--chunked")}), qPrintable(chunked.Error));
        // Both server addresses now use the chunked server's port; init restores the main port for
        // the next case.
        Config().WebPort = chunked.Port();
        QByteArray program = programWithVersion("1.0.0.21");
        // Incompressible, so the package arrives in many pieces.
        for (int i = 0; i < 400000; ++i)
            program += char(QRandomGenerator::global()->generate());
        serveList("VER1.0.0.21\r\n");
        servePackage(signedPackage(program));
        QList<QPair<int, qint64>> progress;
        QString msg;
        DownloadUpdate(msg, [&](int percent, qint64 received) { progress.append({percent, received}); });
        QCOMPARE(msg, QString());
        QCOMPARE(readAll(staging()), program);
        // Every report but the last has percent -1 and a positive byte count; the last one is 100.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.last().first, 100);
        for (qsizetype i = 0; i + 1 < progress.size(); ++i) {
            QCOMPARE(progress.at(i).first, -1);
            QVERIFY(progress.at(i).second > 0);
        }
    }

    // The primary address has no server, so both the list and the package come from the fallback.
    void fallbackServesListAndPackage()
    {
        Config().PrimaryServer = QStringLiteral("127.0.0.2");  // nothing listens there
        Config().FallbackServer = QStringLiteral("127.0.0.1");
        const QByteArray program = programWithVersion("1.0.0.21");
        serveList("VER1.0.0.21\r\n");
        servePackage(signedPackage(program));
        QString msg;
        // Starting at true shows that CheckUpdateList clears it when the fallback answered.
        bool usedPrimary = true;
        QVERIFY(CheckUpdateList(msg, usedPrimary));
        QVERIFY(!usedPrimary);
        // An empty callback means no progress reports are wanted.
        DownloadUpdate(msg, {});
        QCOMPARE(msg, QString());
        QCOMPARE(readAll(staging()), program);
        QCOMPARE(started.size(), 1);
    }

    // The primary has the list and signature but no package, since init removed it. The fallback
    // has a package, but the download must fail rather than use it.
    void packageOnlyFromTheServerOfTheList()
    {
        // The primary has the list but no package; the fallback would have it, but is not asked.
        QTemporaryDir other;
        // Config has one WebPort for both servers, so the fallback listens on the primary's port
        // at another loopback address.
        TDemoWebServer fallback;
        QVERIFY2(
            fallback.Start(other.path(), server.Port(), {QStringLiteral("--address"), QStringLiteral("127.0.0.4")}),
            qPrintable(fallback.Error));
        Config().FallbackServer = QStringLiteral("127.0.0.4");
        serveList("VER1.0.0.21\r\n");
        write(other.filePath(QStringLiteral("lumo_cy.exe.txt")), "VER1.0.0.21\r\n");
        write(other.filePath(QStringLiteral("lumo_cy.exe.zip")), signedPackage(programWithVersion("1.0.0.21")));
        QString msg;
        DownloadUpdate(msg, {});
        QCOMPARE(msg, kDownloadFailed);
        QVERIFY(!QFileInfo::exists(staging()));
        // A failed download leaves nothing staged and starts nothing.
        QVERIFY(started.isEmpty());
    }

    // Each row gives a package, the configured public key and the expected message. Every row but
    // the last "fine" one must leave the installed program untouched.
    void refusedPackages_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        const QByteArray program = programWithVersion("1.0.0.21");
        const QByteArray signature = Signature::Sign(program, secretKey);
        const QByteArray good = signedPackage(program);
        const auto with = [&](const QList<TZipEntry>& more) { return signedPackage(program, more); };
        QByteArray changed = program;
        // Flips the lowest bit of byte 100, which lies in the filler past the version line, so
        // only the signature check can notice the change.
        changed[100] = char(changed.at(100) ^ 1);

        QTest::newRow("no signature") << ZipEntries({{QStringLiteral("lumo_cy.exe"), program}}) << publicKey
                                      << kDownloadFailed;
        QTest::newRow("signed by another key")
            << ZipEntries({{QStringLiteral("lumo_cy.exe"), program},
                           {QStringLiteral("lumo_cy.exe.sig"), Signature::Sign(program, otherSecret)}})
            << publicKey << kDownloadFailed;
        QTest::newRow("a byte changed after signing")
            << ZipEntries({{QStringLiteral("lumo_cy.exe"), changed}, {QStringLiteral("lumo_cy.exe.sig"), signature}})
            << publicKey << kDownloadFailed;
        QTest::newRow("no program in the package")
            << ZipEntries({{QStringLiteral("other.exe"), program}, {QStringLiteral("lumo_cy.exe.sig"), signature}})
            << publicKey << kDownloadFailed;
        QTest::newRow("no key configured") << good << QString() << kDownloadFailed;
        // Nothing verifies against a broken key, the list's signature neither.
        QTest::newRow("malformed key") << good << publicKey.left(20) << kNoList;
        // A body shorter than four bytes is reported as a failed download, while longer bodies
        // that are not a valid zip are reported as unpack failures.
        QTest::newRow("fewer than 4 bytes") << QByteArray("PK\x03") << publicKey << kDownloadFailed;
        QTest::newRow("no package on the server") << QByteArray() << publicKey << kDownloadFailed;
        QTest::newRow("not a zip") << QByteArray("<html>busy</html>") << publicKey << kUnpackFailed;
        QTest::newRow("truncated archive") << good.left(good.size() / 2) << publicKey << kUnpackFailed;
        // Each of the next rows adds one entry the unpacker must refuse, after a valid program and
        // signature: paths leaving the folder, absolute paths, symlink mode 0120777 and character
        // device mode 0020644.
        QTest::newRow("zip slip") << with({{QStringLiteral("../lumo_cy/lumo_cy.exe"), "evil"}}) << publicKey
                                  << kUnpackFailed;
        QTest::newRow("zip slip in a folder")
            << with({{QStringLiteral("a/../../evil"), "evil"}}) << publicKey << kUnpackFailed;
        QTest::newRow("absolute entry") << with({{QStringLiteral("/tmp/lumo-update-test-evil"), "evil"}}) << publicKey
                                        << kUnpackFailed;
        QTest::newRow("symbolic link") << with({{QStringLiteral("link"), "/etc", 0120777}}) << publicKey
                                       << kUnpackFailed;
        QTest::newRow("device") << with({{QStringLiteral("dev"), QByteArray(), 0020644}}) << publicKey << kUnpackFailed;
        // Only the program and its signature are read, into memory, within bounds.
        QList<TZipEntry> many;
        for (int i = 0; i < 15; ++i)
            many.append({QStringLiteral("f%1").arg(i), "x"});
        // Program, signature and 15 extras make 17 entries, which is refused; the next row's 14
        // extras make 16, which installs.
        QTest::newRow("too many entries") << with(many) << publicKey << kUnpackFailed;
        QTest::newRow("fifteen more entries are fine") << with(many.mid(1)) << publicKey << QString();
        // Pads the program to exactly 64 MiB plus one byte, so it exceeds the bound by one byte.
        const QByteArray huge = program + QByteArray((qint64(64) << 20) + 1 - program.size(), 'x');
        QTest::newRow("program over 64 MB") << signedPackage(huge) << publicKey << kUnpackFailed;
    }
    // Puts an old program in place, serves the row's package and checks the message. A refused
    // package must leave the old program, the folder, the temporary folder and the paths targeted
    // by the escape rows as they were.
    void refusedPackages()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, key);
        QFETCH(QString, message);
        // Only the missing-package row may use a null package; in every other row an empty package
        // would mean a broken data row.
        if (QTest::currentDataTag() != QLatin1String("no package on the server"))
            QVERIFY(!package.isEmpty());
        Config().UpdatePublicKey = key;
        // An installed program that must survive every refused download.
        QVERIFY(QDir().mkpath(ProgramFolder()));
        write(staging(), "old program");
        serveList("VER1.0.0.21\r\n");
        servePackage(package);
        QString msg;
        DownloadUpdate(msg, {});
        QCOMPARE(msg, message);
        // The one accepted row returns here, because the old program has been replaced.
        if (message.isEmpty()) {  // the bound's other side: installed
            QCOMPARE(started, (QList<QPair<QString, QString>>{{staging(), ProgramFolder()}}));
            return;
        }
        QCOMPARE(readAll(staging()), QByteArray("old program"));
        QCOMPARE(QDir(ProgramFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("lumo_cy.exe")});
        QVERIFY(started.isEmpty());
        QVERIFY(ended.isEmpty());
        QVERIFY(QDir(temp->path()).isEmpty());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/lumo-update-test-evil")));
        // The "a/../../evil" entry, if unpacked inside temp, would climb out of it; this checks
        // that it did not land in the data folder.
        QVERIFY(!QFileInfo::exists(QDir(data->path()).filePath(QStringLiteral("evil"))));
    }

    // When the list shows no newer version, DownloadUpdate stops with the up-to-date message and
    // does not fetch or install the package.
    void upToDateListStopsTheDownload()
    {
        serveList("VER1.0.0.20\r\n");
        servePackage(signedPackage(programWithVersion("1.0.0.20")));
        QString msg;
        DownloadUpdate(msg, {});
        QCOMPARE(msg, kLatest);
        QVERIFY(started.isEmpty());
        QVERIFY(!QFileInfo::exists(staging()));
    }

    void buildsDemoPackageIsAccepted()
    {
        // The package the build signs with its demo key (scripts/sign-update) passes our check.
        const QString build = qEnvironmentVariable("LUMO_BUILD_DIR");
        QFile key(build + QStringLiteral("/update-key/update.pub"));
        QVERIFY2(key.open(QIODevice::ReadOnly), "the build made no demo key");
        // Surrounding whitespace is trimmed from the key file before it is used as the configured
        // key.
        Config().UpdatePublicKey = QString::fromLatin1(key.readAll()).trimmed();
        TDemoWebServer demo;
        QVERIFY2(demo.Start(build + QStringLiteral("/demo-update")), qPrintable(demo.Error));
        Config().WebPort = demo.Port();
        // Runs as the built version, so the demo package must carry a newer one.
        Seams::SetProgramVersionHook([] { return QStringLiteral(LUMO_VERSION); });
        QString msg;
        DownloadUpdate(msg, {});
        QCOMPARE(msg, QString());
        QCOMPARE(started.size(), 1);
        const QString next = GetFileVersion(staging());
        // The staged program's marker version is newer than the built version.
        QCOMPARE(CompareVersion(next, QStringLiteral(LUMO_VERSION)), 1);
    }

    // Calls UnzipStream directly: it creates folders, overwrites existing files and writes empty
    // ones; it checks every entry before writing; it does not follow links already in the target;
    // and it enforces the total unpacked-size bound.
    void unzipStream()
    {
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("b.txt")), "old");
        const QByteArray zip = ZipEntries({{QStringLiteral("a/"), QByteArray(), 040755},
                                           {QStringLiteral("a/b/c.txt"), "deep"},
                                           {QStringLiteral("b.txt"), "new"},
                                           {QStringLiteral("empty.txt"), QByteArray("")}});
        // "a/b/" has no entry of its own; the unpacker creates it for c.txt.
        QVERIFY(UnzipStream(zip, dir.path()));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a/b/c.txt"))), QByteArray("deep"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("b.txt"))), QByteArray("new"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("empty.txt"))));

        // A refused entry after good ones: nothing at all is written.
        QTemporaryDir clean;
        // The first entry is valid, but the second one is refused, so not even good.txt may be
        // written.
        QVERIFY(!UnzipStream(ZipEntries({{QStringLiteral("good.txt"), "x"}, {QStringLiteral("../bad.txt"), "y"}}),
                             clean.path()));
        QVERIFY(QDir(clean.path()).isEmpty());

        // A link already in the folder is not followed.
        QTemporaryDir linked, outside;
        QVERIFY(QFile::link(outside.path(), linked.filePath(QStringLiteral("out"))));
        // "out" is a link to another folder made before the unpack; following it would write x.txt
        // outside the target.
        QVERIFY(!UnzipStream(ZipEntries({{QStringLiteral("out/x.txt"), "x"}}), linked.path()));
        QVERIFY(QDir(outside.path()).isEmpty());

        // Unpacked size: a few kilobytes of archive announcing more than the bound are refused
        // before anything is written; the entries count together.
        const QByteArray mib(1 << 20, '\0');
        const QByteArray bomb = ZipEntries({{QStringLiteral("a.bin"), mib}, {QStringLiteral("b.bin"), mib}});
        QVERIFY(bomb.size() < 16 * 1024);
        QTemporaryDir bounded;
        // The third argument bounds the total unpacked size. Two entries of 1 MiB sum to 2097152
        // bytes, so 2097151 is refused with nothing written.
        QVERIFY(!UnzipStream(bomb, bounded.path(), 2 * mib.size() - 1));
        QVERIFY(QDir(bounded.path()).isEmpty());
        // A bound equal to the total is accepted, so the limit is inclusive.
        QVERIFY(UnzipStream(bomb, bounded.path(), 2 * mib.size()));
        QCOMPARE(QFileInfo(bounded.filePath(QStringLiteral("b.bin"))).size(), mib.size());
    }
};

// Runs the cases under a QCoreApplication with no GUI. The moc output is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
