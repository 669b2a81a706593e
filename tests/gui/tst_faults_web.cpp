// Faults of the web server, served by the demo web server on loopback: empty answers, errors,
// garbage, answers too large to take into memory, and answers that stop halfway. Each ends in
// bounded time with the message of the step that failed, and nothing of it is stored.
#include "Config.h"
#include "DemoWebServer.h"
#include "HttpClient.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "TestSupport.h"
#include "UVerifyCode.h"
#include "update.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

namespace {
// Section name under which init writes, and updateList reads back, the two version settings.
const QString kSection = QStringLiteral("lumo_cy");
// Text that CheckUpdateList must leave in msg for every refused update list, whatever the fault
// was.
const QString kNoList = QStringLiteral("无法访问网络!(读取更新列表时出错)");
// Expected DownloadUpdate message when the package answer is empty, has an error status or stalls.
const QString kDownload = QStringLiteral("下载更新文件时出错!");
// Expected DownloadUpdate message when the package arrives whole but its bytes cannot be unpacked,
// as in the garbage row.
const QString kUnpack = QStringLiteral("更新包解压出错,请重试或联系网管");
// Label text the verify-code dialog must show after an error status or an oversized answer to the
// resend request.
const QString kNoSms = QStringLiteral("无法打开网页发短信");
// Paths the demo server publishes the two update files under; passing one of them with
// --fault-path confines a fault to that file.
const QString kListPath = QStringLiteral("/lumo_cy/lumo_cy.exe.txt");
const QString kPackagePath = QStringLiteral("/lumo_cy/lumo_cy.exe.zip");
const QByteArray kNewerList("VER9.9.9.9\r\nMIN1.0.0.5\r\n");

// The generator is rebuilt from a fixed seed on every call, so equal sizes give equal bytes and a
// shorter call is a prefix of a longer one, e.g. garbage(3000) is the first 3000 bytes of
// garbage(5000).
QByteArray garbage(int size)
{
    QByteArray b(size, '\0');
    QRandomGenerator r(20261215);  // the same bytes every run
    for (char& c : b)
        c = char(r.bounded(256));
    return b;
}

// Truncate makes a shorter text replace a longer one entirely; a failed open or short write
// records a test failure, and the macro returns only from this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
}  // namespace

// Per test, serve starts the one demo server over m_files and cleanup stops it; m_docs and m_data
// keep documents and program data out of the real user folders.
class TestFaultsWeb : public QObject {
    Q_OBJECT
    QTemporaryDir m_docs;
    QTemporaryDir m_files;
    QTemporaryDir m_data;  // the program folder lives here
    TDemoWebServer m_web;

    // The demo web server with these update files (a null text: no such file) and options.
    void serve(const QByteArray& list, const QByteArray& package, const QStringList& options)
    {
        // Both files are removed first, so a null text leaves no file behind from an earlier row;
        // an empty but non-null QByteArray("") writes a zero-length file, which is how the
        // empty-answer rows are made.
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("lumo_cy.exe.txt"), list},
                                          std::pair{QStringLiteral("lumo_cy.exe.zip"), package}}) {
            QFile::remove(m_files.filePath(name));
            if (!bytes.isNull())
                writeFile(m_files.filePath(name), bytes);
        }
        // The port in use is read back with Port() into Config().WebPort, so the code under test
        // reaches this server as its primary.
        QVERIFY2(m_web.Start(m_files.path(), 0, options), qPrintable(m_web.Error));
        Config().WebPort = m_web.Port();
    }

private slots:
    // Setting XDG_DATA_HOME here, before any test runs, places the program folder that the package
    // test inspects inside m_data.
    void initTestCase()
    {
        InitPubData();
        TestSupport::UseTemporaryDocuments(m_docs);
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // Nothing listens on the fallback address: a failure there is immediate.
        Config().PrimaryServer = QStringLiteral("127.0.0.1");
        Config().FallbackServer = QStringLiteral("127.0.0.3");
        // The faults here are the transport's: without a key an unsigned list counts, so a list
        // is refused for what the server does to it, not for its missing signature.
        Config().UpdatePublicKey.clear();
    }
    // Runs before every row: the start and end hooks do nothing real, and the two version settings
    // are rewritten, so updateList can prove a refused list left them unchanged.
    void init()
    {
        Seams::ResetAll();
        Seams::SetProgramVersionHook([] { return QStringLiteral("1.0.0.20"); });
        Seams::SetStartProgramHook([](const QString&, const QString&) { return true; });
        Seams::SetEndProgramHook([](int) {});
        WriteIniString(kSection, QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.1"));
        WriteIniString(kSection, QStringLiteral("HaveNewVer"), QStringLiteral("1.0.0.19"));
    }
    void cleanup() { m_web.Stop(); }
    void cleanupTestCase() { Seams::ResetAll(); }

    void updateList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("atLeastMs");  // the read time-out of the primary, when it must run out
        // A valid newer list padded with 2 << 20 = 2,097,152 spaces, refused only for its size,
        // both when the length is announced and when it is sent chunked.
        const QByteArray huge = kNewerList + QByteArray(2 << 20, ' ');
        QTest::newRow("empty answer") << QByteArray("") << QStringList() << 0;
        QTest::newRow("status 500") << kNewerList << QStringList{"--status", "500"} << 0;
        QTest::newRow("garbage") << garbage(4096) << QStringList() << 0;
        QTest::newRow("garbage after VER") << QByteArray("VER\x01\x7F\xFE\r\nMIN#!") << QStringList() << 0;
        QTest::newRow("2 MB, size announced") << huge << QStringList() << 0;
        QTest::newRow("2 MB, size not announced") << huge << QStringList{"--chunked"} << 0;
        // The only row that must wait: its answer stops after 5 bytes, so the 8000 ms read
        // time-out must pass, giving a window of 8000 to 13000 ms.
        QTest::newRow("stalls after 5 bytes") << kNewerList << QStringList{"--stall-after", "5"} << 8000;
    }
    void updateList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, options);
        QFETCH(int, atLeastMs);
        // A null package text publishes no zip file; only the list is fetched here.
        serve(list, QByteArray(), options);
        QString msg;
        bool usedPrimary = true;
        QElapsedTimer t;
        t.start();
        QVERIFY(!CheckUpdateList(msg, usedPrimary));
        const qint64 took = t.elapsed();
        QCOMPARE(msg, kNoList);
        // Rows with atLeastMs 0 must fail within 5 seconds, including the attempt at the fallback
        // address.
        QVERIFY2(took >= atLeastMs && took < atLeastMs + 5000, qPrintable(QString::number(took)));
        // A refused list changes no setting.
        QCOMPARE(ReadIniString(kSection, QStringLiteral("NeedMinVer")), QStringLiteral("1.0.0.1"));
        QCOMPARE(ReadIniString(kSection, QStringLiteral("HaveNewVer")), QStringLiteral("1.0.0.19"));
        qInfo("update list, %s: \"%s\" after %lld ms", QTest::currentDataTag(), qPrintable(msg), took);
    }

    void package_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("atLeastMs");
        // Without --fault-path the status or stall options would hit the list too, and the run
        // would stop at the list step with kNoList.
        const QStringList onPackage{"--fault-path", kPackagePath};
        QTest::newRow("empty answer") << QByteArray("") << QStringList() << kDownload << 0;
        QTest::newRow("status 500") << garbage(5000) << onPackage + QStringList{"--status", "500"} << kDownload << 0;
        // No fault is injected: the download succeeds and only unpacking the random bytes fails.
        QTest::newRow("garbage") << garbage(5000) << QStringList() << kUnpack << 0;
        QTest::newRow("stalls after 1000 bytes")
            << garbage(200000) << onPackage + QStringList{"--stall-after", "1000"} << kDownload << 3000;
    }
    void package()
    {
        QFETCH(QByteArray, package);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QFETCH(int, atLeastMs);
        serve(kNewerList, package, options);
        bool started = false;
        // Records any attempt to start the updated program; the assignment both sets started and
        // returns true.
        Seams::SetStartProgramHook([&](const QString&, const QString&) { return started = true; });
        const QString installed = ProgramFolder() + QStringLiteral("lumo_cy.exe");
        QString msg;
        QElapsedTimer t;
        t.start();
        DownloadUpdate(msg, {});
        const qint64 took = t.elapsed();
        QCOMPARE(msg, message);
        QVERIFY2(took >= atLeastMs && took < atLeastMs + 5000, qPrintable(QString::number(took)));
        QVERIFY(!started);
        // A failed update must not leave an installed program file in the program folder.
        QVERIFY(!QFile::exists(installed));
        qInfo("update package, %s: \"%s\" after %lld ms", QTest::currentDataTag(), qPrintable(msg), took);
    }

    // The limit holds whether or not the server announces the size; an answer of exactly the
    // limit still comes through.
    void answerSizeLimit_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        // The body is 300000 bytes: a limit of 299999 is one byte short and refused, a limit of
        // 300000 equals the size and passes.
        QTest::newRow("announced, over") << false << qint64(299999) << false;
        QTest::newRow("announced, at the limit") << false << qint64(300000) << true;
        QTest::newRow("not announced, over") << true << qint64(299999) << false;
        QTest::newRow("not announced, at the limit") << true << qint64(300000) << true;
    }
    void answerSizeLimit()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        const QByteArray bytes = garbage(300000);
        serve(kNewerList, bytes, chunked ? QStringList{"--chunked"} : QStringList());
        qint64 seen = 0;
        // Fetches the package directly with two 3000 ms time-outs, a progress callback that keeps
        // the latest received count, and the size limit.
        const THttpResult r = HttpGet(
            QStringLiteral("http://127.0.0.1:%1%2").arg(m_web.Port()).arg(kPackagePath), 3000, 3000,
            [&](qint64 received, qint64) { seen = received; }, limit);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.tooLarge, !ok);
        // A refused answer yields an empty body, never a truncated prefix of the package.
        QCOMPARE(r.body, ok ? bytes : QByteArray());
        // Progress never reported more received bytes than the limit, in either transfer mode.
        QVERIFY(seen <= limit);
        QCOMPARE(r.error.isEmpty(), ok);
    }

    void smsAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("label");
        // Only an error status and an oversized answer produce kNoSms; an empty or unreadable
        // answer clears the label without a message.
        QTest::newRow("sent") << QByteArray("{\"error\":0,\"message\":\"ok\"}") << QStringList() << QString();
        QTest::newRow("empty answer") << QByteArray("") << QStringList() << QString();
        QTest::newRow("status 500") << QByteArray("{\"error\":0,\"message\":\"ok\"}") << QStringList{"--status", "500"}
                                    << kNoSms;
        // replace works in place on the temporary and returns it, so the served bytes contain no
        // double-quote character.
        QTest::newRow("garbage") << garbage(3000).replace('"', 'x') << QStringList() << QString();
        QTest::newRow("2 MB") << "{\"error\":0,\"message\":\"" + QByteArray(2 << 20, 'x') + "\"}" << QStringList()
                              << kNoSms;
    }
    void smsAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, options);
        QFETCH(QString, label);
        const QString file = m_files.filePath(QStringLiteral("sms-answer.json"));
        writeFile(file, answer);
        // The answer file is handed to the server by path; no package is published.
        serve(kNewerList, QByteArray(), options + QStringList{"--sms-answer", file});
        UserMobile = QStringLiteral("13800000001");
        TFVerifyCode dlg;
        // A non-empty start value proves ButtonReSendClick rewrote the label, even when the
        // expected text is empty.
        dlg.LabelUpdateInfo->setText(QStringLiteral("stale"));
        dlg.ButtonReSendClick();
        QCOMPARE(dlg.LabelUpdateInfo->text(), label);
        // The countdown starts whatever the answer, so the user can ask again later.
        QVERIFY(dlg.Timer1->isActive());
        // During the countdown the resend button stays disabled.
        QVERIFY(!dlg.ButtonReSend->isEnabled());
    }
};

QTEST_MAIN(TestFaultsWeb)
#include "tst_faults_web.moc"
