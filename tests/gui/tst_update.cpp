/*
 * Drives the login dialog's update flow against a local demo web server that serves whatever files
 * the cases write into a temporary folder: a version list, its detached signature and a zip
 * holding a signed program. Each case writes the files it needs and builds a TFmLogin. It then
 * clicks the update button, calls the click handler or the progress callback directly, or waits
 * for the background check thread, and compares the label, the button caption, the stored settings
 * and the calls captured by the hooks. init points the configuration at the demo server and the
 * test key pair, gives each case fresh document and data folders, and replaces the version, start,
 * end, error and clock seams, so no program is really started or exited. ResetUpdateCheckForTests
 * is called between steps so that a check left over from one case or dialog cannot write into
 * another's settings.
 */
#include "Config.h"
#include "DemoWebServer.h"
#include "PictureButton.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Signature.h"
#include "TestSupport.h"
#include "ULogin.h"
#include "Zip.h"
#include "update.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The update button, the progress label and the background check in the login dialog.
namespace {
// Settings section read and written through WriteIniString, ReadIniString and IniFilePath.
const QString kSection = QStringLiteral("lumo_cy");
// The click handler branches on these two captions; any other caption makes a click do nothing, as
// otherCaptionDoesNothing checks.
const QString kCheck = QStringLiteral("检查更新");
const QString kUpdate = QStringLiteral("立即更新");

// A fake program whose bytes carry a version marker line followed by 5000 filler bytes; the update
// path compares this embedded version with the list's, which is how the "old" and "running" rows
// get refused.
QByteArray programWithVersion(const QByteArray& version)
{
    return "#!/bin/sh\n# " + QByteArray("@(#)LUMO_CY_FILE") + "_VERSION=" + version + "\n" + QByteArray(5000, 'p');
}

QColor textColour(QLabel* label)
{
    // Polishing first applies the widget's style before the palette is read, so a colour set by
    // the style is seen here.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}
}  // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT
    QTemporaryDir files;
    // Started once for the whole run on the folder of `files`; its port goes into the
    // configuration in each init.
    TDemoWebServer server;
    // The publisher's key pair, made once; publicKey is configured in each init and secretKey
    // signs the good lists and packages.
    QString publicKey, secretKey;
    // Recreated for every case so that settings written by one case are gone in the next.
    std::unique_ptr<QTemporaryDir> docs, data;
    // Filled by the start, end and error hooks; cleared in init.
    QList<QString> started;
    QList<int> ended;
    QStringList errors;
    // What the now hook returns; cases move it forward to control the progress throttling.
    QDateTime clock;

    void serve(const QString& name, const QByteArray& bytes)
    {
        // The old file is removed first, so a null byte array means nothing is served under that
        // name; an empty but non-null array would still write an empty file.
        const QString path = files.filePath(name);
        QFile::remove(path);
        if (bytes.isNull())
            return;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The list with its detached signature (by default the publisher's, as the real server has it).
    void serveList(const QByteArray& bytes) { serveList(bytes, bytes.isNull() ? QByteArray() : listSignature(bytes)); }
    // A null signature removes the .sig file, so the list is served unsigned.
    void serveList(const QByteArray& bytes, const QByteArray& signature)
    {
        serve(QStringLiteral("lumo_cy.exe.txt"), bytes);
        serve(QStringLiteral("lumo_cy.exe.txt.sig"), signature);
    }
    QByteArray listSignature(const QByteArray& list) { return Signature::Sign(list, secretKey); }
    void servePackage(const QByteArray& bytes) { serve(QStringLiteral("lumo_cy.exe.zip"), bytes); }
    // The program is stored with mode 0100755, a regular executable file, next to a signature of
    // its bytes; the secret chooses whose signature it is.
    QByteArray signedPackage(const QByteArray& program, const QString& secret)
    {
        return ZipEntries({{QStringLiteral("lumo_cy.exe"), program, 0100755},
                           {QStringLiteral("lumo_cy.exe.sig"), Signature::Sign(program, secret)}});
    }

private slots:
    void initTestCase()
    {
        Signature::GenerateKeyPair(publicKey, secretKey);
        QVERIFY2(server.Start(files.path()), qPrintable(server.Error));
        // The hooks are installed before any dialog is built.
        InstallUpdateHooks();
    }
    void init()
    {
        // The old folders are removed before the new ones are made.
        docs.reset();
        data.reset();
        docs = std::make_unique<QTemporaryDir>();
        data = std::make_unique<QTemporaryDir>();
        TestSupport::UseTemporaryDocuments(*docs);
        // Redirects the per-user data location to this case's folder, so settings never land in
        // the real home folder.
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        Config().PrimaryServer = QStringLiteral("127.0.0.1");
        Config().FallbackServer = QStringLiteral("127.0.0.3");
        Config().WebPort = server.Port();
        Config().UpdatePublicKey = publicKey;
        Seams::ResetAll();
        Seams::SetProgramVersionHook([] { return QStringLiteral("1.0.0.20"); });
        started.clear();
        ended.clear();
        errors.clear();
        // Records the program and reports success without launching anything.
        Seams::SetStartProgramHook([this](const QString& program, const QString&) {
            started << program;
            return true;
        });
        Seams::SetEndProgramHook([this](int code) { ended << code; });
        Seams::SetErrorHook([this](const QString& m) { errors << m; });
        clock = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
        Seams::SetNowHook([this] { return clock; });
        // By default neither list nor package is served; each case serves what it needs.
        serveList(QByteArray());
        servePackage(QByteArray());
        // A check of an earlier case must not write into this one's settings.
        ResetUpdateCheckForTests();
    }
    void cleanup() { ResetUpdateCheckForTests(); }
    void cleanupTestCase()
    {
        Seams::ResetAll();
        // Static hooks on TFmLogin are cleared so nothing later calls into this destroyed test
        // object.
        TFmLogin::StartUpdateCheck = nullptr;
        TFmLogin::UpdateCheckOwnerClosed = nullptr;
        TFmLogin::CheckUpdateClicked = nullptr;
    }

    void updateButton_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("list");
        // good, foreign (other key), old and running (older versions, well signed), broken (not a zip), none
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("captionAfter");
        QTest::addColumn<bool>("installs");
        QTest::addColumn<QString>("error");
        const QByteArray newer = "VER1.0.0.21\r\nMIN1.0.0.1\r\n";
        QTest::newRow("check: up to date") << kCheck << QByteArray("VER1.0.0.20") << "none"
                                           << "当前已是最新版本!" << kCheck << false << "";
        QTest::newRow("check: no list") << kCheck << QByteArray() << "none"
                                        << "无法访问网络!(读取更新列表时出错)" << kCheck << false << "";
        // A successful install leaves the label empty, sets the update caption, starts the staged
        // program and ends with code 0.
        QTest::newRow("check: newer, installs") << kCheck << newer << "good"
                                                << "" << kUpdate << true << "";
        // The check finds the newer version and switches the caption, but a package signed with
        // another key is reported as a download error.
        QTest::newRow("check: newer, foreign signature") << kCheck << newer << "foreign"
                                                         << "下载更新文件时出错!" << kUpdate << false << "";
        QTest::newRow("check: newer, package missing") << kCheck << newer << "none"
                                                       << "下载更新文件时出错!" << kUpdate << false << "";
        // A list whose versions are not numbers is refused like a missing one (nothing stored).
        QTest::newRow("check: unreadable version is refused")
            << kCheck << QByteArray("VERabc") << "none"
            << "无法访问网络!(读取更新列表时出错)" << kCheck << false << "";
        QTest::newRow("update: installs") << kUpdate << newer << "good"
                                          << "" << kUpdate << true << "";
        // A well-signed program of another version than the list names is a replay: refused.
        const QString wrongVersion = QStringLiteral("更新包的版本与更新列表不符,已拒绝安装");
        QTest::newRow("update: old program under a raised list")
            << kUpdate << QByteArray("VER99.0.0.0\r\nMIN1.0.0.1\r\n") << "old" << wrongVersion << kUpdate << false
            << "";
        QTest::newRow("check: program of the running version")
            << kCheck << newer << "running" << wrongVersion << kUpdate << false << "";
        // An HTML body served as the zip gives the unzip error.
        QTest::newRow("update: not a zip") << kUpdate << newer << "broken"
                                           << "更新包解压出错,请重试或联系网管" << kUpdate << false << "";
        QTest::newRow("update: up to date after all") << kUpdate << QByteArray("VER1.0.0.20") << "none"
                                                      << "当前已是最新版本!" << kUpdate << false << "";
        // A non-numeric minimum refuses the whole list, with the same message as a missing one.
        QTest::newRow("update: unreadable minimum is refused")
            << kUpdate << QByteArray("VER1.0.0.21\r\nMINabc") << "none"
            << "无法访问网络!(读取更新列表时出错)" << kUpdate << false << "";
    }
    void updateButton()
    {
        QFETCH(QString, caption);
        QFETCH(QByteArray, list);
        QFETCH(QString, package);
        QFETCH(QString, label);
        QFETCH(QString, captionAfter);
        QFETCH(bool, installs);
        QFETCH(QString, error);
        const QByteArray program = programWithVersion("1.0.0.21");
        // A fresh key pair per row supplies the foreign signature.
        QString otherPublic, otherSecret;
        Signature::GenerateKeyPair(otherPublic, otherSecret);
        if (package == QLatin1String("good"))
            servePackage(signedPackage(program, secretKey));
        else if (package == QLatin1String("foreign"))
            servePackage(signedPackage(program, otherSecret));
        else if (package == QLatin1String("old"))
            servePackage(signedPackage(programWithVersion("1.0.0.19"), secretKey));
        else if (package == QLatin1String("running"))
            servePackage(signedPackage(programWithVersion("1.0.0.20"), secretKey));
        else if (package == QLatin1String("broken"))
            servePackage("<html>busy</html>");
        serveList(list);

        TFmLogin dlg;
        // Building the dialog starts the background check; it is verified to exist, then reset so
        // that only the click acts.
        QVERIFY(UpdateCheckThread());
        ResetUpdateCheckForTests();  // this case is about the button alone
        dlg.btnCheckUpdate->setText(caption);
        dlg.LabelUpdateInfo->setText(QStringLiteral("before"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The assertions follow the click directly, so the whole download and install is expected
        // to be done when the handler returns.
        QTest::mouseClick(dlg.btnCheckUpdate, Qt::LeftButton);

        QCOMPARE(dlg.LabelUpdateInfo->text(), label);
        // Every row of this test expects the label in red, whatever its text.
        QCOMPARE(textColour(dlg.LabelUpdateInfo), QColor(Qt::red));
        QCOMPARE(dlg.btnCheckUpdate->text(), captionAfter);
        QVERIFY(dlg.btnCheckUpdate->isEnabled());
        // The busy cursor must be restored after both success and failure.
        QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
        // The package is unpacked into the program folder under its own name; only an install
        // leaves that file, hands it to the start hook and ends with code 0.
        const QString staging = ProgramFolder() + QStringLiteral("lumo_cy.exe");
        QCOMPARE(started, installs ? QList<QString>{staging} : QList<QString>{});
        QCOMPARE(ended, installs ? QList<int>{0} : QList<int>{});
        QCOMPARE(QFileInfo::exists(staging), installs);
    }

    void errorsGoToTheErrorDisplay_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        // "检查更新" counts an error as not newer; "立即更新" shows the message as far as it got.
        QTest::newRow("check") << kCheck << "";
        QTest::newRow("update") << kUpdate << "";
    }
    // Serves a newer list, then replaces the settings file with a folder so that storing the
    // versions fails.
    void errorsGoToTheErrorDisplay()
    {
        QFETCH(QString, caption);
        QFETCH(QString, label);
        serveList("VER1.0.0.21\r\nMIN1.0.0.1\r\n");
        TFmLogin dlg;
        ResetUpdateCheckForTests();
        // A settings "file" that is a folder cannot be read, so storing the versions raises.
        QFile::remove(IniFilePath(kSection));
        QVERIFY(QDir().mkpath(IniFilePath(kSection)));
        dlg.btnCheckUpdate->setText(caption);
        dlg.LabelUpdateInfo->setText(QStringLiteral("before"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.btnCheckUpdate, Qt::LeftButton);
        QCOMPARE(dlg.LabelUpdateInfo->text(), label);
        QVERIFY(dlg.btnCheckUpdate->isEnabled());
        // The check caption swallows the failure and reports nothing; the update caption reports
        // exactly one error, which names the settings path.
        if (caption == kCheck) {
            QCOMPARE(errors, QStringList());
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.at(0).contains(IniFilePath(kSection)), qPrintable(errors.at(0)));
        }
        QVERIFY(started.isEmpty());
    }

    // A list that would lock sign-in out is taken only with the publisher's signature, and
    // never with a minimum above its newest version; a refused one stores nothing.
    void forgedListIsNoList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("signature");  // good, none, foreign (other key), other (of another list)
        QTest::addColumn<bool>("keyed");         // UpdatePublicKey set
        QTest::addColumn<bool>("taken");
        const QByteArray lockout = "VER1.0.0.20\r\nMIN1.0.0.20\r\n";
        QTest::newRow("signed") << lockout << "good" << true << true;
        QTest::newRow("no signature") << lockout << "none" << true << false;
        QTest::newRow("signed by another key") << lockout << "foreign" << true << false;
        // A valid signature, but of other bytes, so it does not match this list.
        QTest::newRow("signature of another list") << lockout << "other" << true << false;
        // With no public key configured, the unsigned list is accepted, yet the stored minimum
        // ends up empty instead of taking the list's.
        QTest::newRow("no key: unsigned list taken, its minimum not") << lockout << "none" << false << true;
        // A minimum above the newest version is refused even when it is well signed.
        QTest::newRow("minimum above the newest")
            << QByteArray("VER1.0.0.20\r\nMIN1.0.0.99\r\n") << "good" << true << false;
        QTest::newRow("no key: minimum above the newest")
            << QByteArray("VER1.0.0.20\r\nMIN1.0.0.99\r\n") << "none" << false << false;
    }
    void forgedListIsNoList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, signature);
        QFETCH(bool, keyed);
        QFETCH(bool, taken);
        QString otherPublic, otherSecret;
        Signature::GenerateKeyPair(otherPublic, otherSecret);
        QByteArray sig;
        if (signature == QLatin1String("good"))
            sig = listSignature(list);
        else if (signature == QLatin1String("foreign"))
            sig = Signature::Sign(list, otherSecret);
        else if (signature == QLatin1String("other"))
            sig = listSignature("VER1.0.0.20\r\n");
        serveList(list, sig);
        if (!keyed)
            Config().UpdatePublicKey.clear();
        // A stored minimum is seeded so a refused list can be seen to leave it untouched.
        WriteIniString(kSection, QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.1"));

        TFmLogin dlg;
        ResetUpdateCheckForTests();
        dlg.btnCheckUpdateClick();
        QCOMPARE(dlg.LabelUpdateInfo->text(),
                 taken ? QStringLiteral("当前已是最新版本!") : QStringLiteral("无法访问网络!(读取更新列表时出错)"));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("NeedMinVer")), !taken  ? QStringLiteral("1.0.0.1")
                                                                        : keyed ? QStringLiteral("1.0.0.20")
                                                                                : QString());
        QVERIFY(dlg.ButtonLogin->isEnabled());
    }

    void otherCaptionDoesNothing()
    {
        TFmLogin dlg;
        ResetUpdateCheckForTests();  // its check found no list and wrote nothing
        // The list is served only after the reset, so only the click could have stored anything
        // from it.
        serveList("VER1.0.0.21\r\n");
        dlg.btnCheckUpdate->setText(QStringLiteral("其他"));
        dlg.LabelUpdateInfo->setText(QStringLiteral("before"));
        dlg.btnCheckUpdateClick();
        QCOMPARE(dlg.LabelUpdateInfo->text(), QStringLiteral("before"));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("HaveNewVer")), QString());
    }

    void manualCheckRaisesTheMinimum()
    {
        serveList("VER1.0.0.21\r\nMIN1.0.0.21\r\n");  // and no package
        TFmLogin dlg;
        ResetUpdateCheckForTests();
        QVERIFY(dlg.ButtonLogin->isEnabled());
        dlg.btnCheckUpdateClick();
        QCOMPARE(dlg.LabelUpdateInfo->text(), QStringLiteral("下载更新文件时出错!"));
        QVERIFY(!dlg.ButtonLogin->isEnabled());
        QCOMPARE(dlg.ButtonLogin->text(), QStringLiteral("失效"));
    }

    void progressLabel_data()
    {
        QTest::addColumn<QList<int>>("afterMs");   // time of each call after the first
        QTest::addColumn<QList<int>>("percents");  // -1: no announced size
        QTest::addColumn<QStringList>("shown");    // label after each call
        const QString d = QStringLiteral("正在下载更新..");
        QTest::newRow("first call shows") << QList<int>{0} << QList<int>{7} << QStringList{d + "7%"};
        // Traced: 0 ms shows 1%; 100 and 500 are within 500 ms of it and dropped, so a gap of
        // exactly 500 is not enough; 501 shows 4% and becomes the new reference; 900 is only 399
        // later and dropped; 1002 is 501 later and shows 6%.
        QTest::newRow("calls within 500 ms are dropped")
            << QList<int>{0, 100, 500, 501, 900, 1002} << QList<int>{1, 2, 3, 4, 5, 6}
            << QStringList{d + "1%", d + "1%", d + "1%", d + "4%", d + "4%", d + "6%"};
        // Completion has no exception to the throttle: 100% at 200 ms is dropped.
        QTest::newRow("100 at the end may be dropped")
            << QList<int>{0, 200} << QList<int>{99, 100} << QStringList{d + "99%", d + "99%"};
        // Without an announced size the bytes received are shown in kilobytes: 1024 bytes show 1KB
        // and 2048*1024 show 2048KB.
        QTest::newRow("no announced size: kilobytes received")
            << QList<int>{0, 600} << QList<int>{-1, -1} << QStringList{d + "1KB", d + "2048KB"};
    }
    void progressLabel()
    {
        QFETCH(QList<int>, afterMs);
        QFETCH(QList<int>, percents);
        QFETCH(QStringList, shown);
        TFmLogin dlg;
        ResetUpdateCheckForTests();
        // Far from any earlier case's last shown time.
        static int day = 0;
        // day is static, so each row moves the clock one day further than the row before and never
        // back to an earlier time.
        clock = clock.addDays(++day);
        const QDateTime start = clock;
        for (int i = 0; i < afterMs.size(); ++i) {
            clock = start.addMSecs(afterMs.at(i));
            // The third argument is the bytes received: 1024 on the first call and 2048*1024 on
            // every later one.
            callback_percent(&dlg, percents.at(i), i == 0 ? 1024 : 2048 * 1024);
            QCOMPARE(dlg.LabelUpdateInfo->text(), shown.at(i));
        }
    }

    void backgroundCheck_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("colour");
        // Only a newer version is shown in red; up to date and a missing list are shown in black.
        QTest::newRow("newer") << QByteArray("VER1.0.0.21") << "发现有新版本!" << QColor(Qt::red);
        QTest::newRow("up to date") << QByteArray("VER1.0.0.20") << "当前已是最新版本!" << QColor(Qt::black);
        QTest::newRow("no list") << QByteArray() << "无法访问网络!(读取更新列表时出错)" << QColor(Qt::black);
    }
    void backgroundCheck()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, message);
        QFETCH(QColor, colour);
        serveList(list);
        TFmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        TThreadCheckUpdate* check = UpdateCheckThread();
        QVERIFY(check);
        // The thread keeps a pointer to the dialog that started it.
        QCOMPARE(check->OwnerForm.data(), &dlg);
        QTRY_VERIFY(check->isFinished());
        // The thread writes into LabelOuter, which must be the dialog's update label.
        QCOMPARE(dlg.LabelOuter, dlg.LabelUpdateInfo);
        QCOMPARE(dlg.LabelUpdateInfo->text(), message);
        QCOMPARE(textColour(dlg.LabelUpdateInfo), colour);
        QCOMPARE(dlg.btnCheckUpdate->text(), kCheck);  // the button is left alone

        // Once per run: a second dialog starts no second check.
        TFmLogin second;
        // The same thread is returned for the second dialog, so no new one was started.
        QCOMPARE(UpdateCheckThread(), check);
        if (QTest::currentDataTag() == QLatin1String("newer")) {
            // What the first check stored shows in the next dialog.
            QCOMPARE(second.LabelUpdateInfo->text(), QStringLiteral("有新版本,请点击更新"));
            QCOMPARE(second.btnCheckUpdate->text(), kUpdate);
        }
    }

    void nothingShownOnceClosedOrHidden_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("closed before the answer") << true;
        QTest::newRow("never shown") << false;
    }
    void nothingShownOnceClosedOrHidden()
    {
        QFETCH(bool, close);
        TDemoWebServer slow;
        // A 1500 ms delay lets the dialog be closed, or never shown, before the answer comes back.
        QVERIFY2(slow.Start(files.path(), 0, {QStringLiteral("--delay"), QStringLiteral("1500")}),
                 qPrintable(slow.Error));
        Config().WebPort = slow.Port();
        serveList("VER1.0.0.21");
        TFmLogin dlg;
        TThreadCheckUpdate* check = UpdateCheckThread();
        QVERIFY(check);
        if (close) {
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            QTest::mouseClick(dlg.ButtonClose, Qt::LeftButton);
            // The close button ends the dialog with result 7 and marks the running check as
            // owner-closed.
            QCOMPARE(dlg.result(), 7);
            QVERIFY(check->OwnerClosed);
        }
        QVERIFY(!check->isFinished());  // the answer is still on its way
        QTRY_VERIFY_WITH_TIMEOUT(check->isFinished(), 20000);
        // Delivers anything the finished thread may have queued before the label is checked.
        QCoreApplication::processEvents();
        QCOMPARE(dlg.LabelUpdateInfo->text(), QString());
        // The check itself was done: the settings hold its result.
        QCOMPARE(ReadIniString(kSection, QStringLiteral("HaveNewVer")), QStringLiteral("1.0.0.21"));
    }

    void noCheckWhenSigningInIsBlocked()
    {
        // A stored minimum above the running version blocks sign-in, and then no background check
        // is started.
        WriteIniString(kSection, QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.21"));
        TFmLogin dlg;
        QVERIFY(!dlg.ButtonLogin->isEnabled());
        QCOMPARE(UpdateCheckThread(), nullptr);
    }

    void screenshot()
    {
        serveList("VER1.0.0.21");
        TFmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTRY_VERIFY(UpdateCheckThread()->isFinished());
        dlg.btnCheckUpdate->setText(kUpdate);
        dlg.btnCheckUpdate->setEnabled(false);
        // A year ahead puts this call well clear of the 500 ms throttle from earlier progress
        // calls.
        clock = clock.addYears(1);  // well after the progress cases
        callback_percent(&dlg, 37);
        QCOMPARE(dlg.LabelUpdateInfo->text(), QStringLiteral("正在下载更新..37%"));
        const QString out =
            qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) + QStringLiteral("/screenshot-update.png");
        QVERIFY(dlg.grab().save(out));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_update.moc"
