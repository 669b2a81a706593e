/*
 * Tests the phone verification dialog TFVerifyCode against a test database, and in one case
 * against a demo web server started as a child process. It covers the countdown, the code checks,
 * the workstation row, input filtering and the SMS request path. init runs before every test and
 * resets the shared state the dialog reads: the seams, the mobile, user and device globals, and
 * Config's servers and web port, which it aims at a closed loopback port. Codes are written
 * straight into web_verifycode with a dateline set back by a given number of seconds, so age rules
 * can be tested without waiting. Most tests stop TimerCreateForm at once so that only the steps
 * they drive run; firstRequestAndCountdown leaves it running.
 */
#include "Config.h"
#include "DBGateway.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "TestSupport.h"
#include "UVerifyCode.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <memory>

// Phone verification against the demo database; the SMS page is the demo web server.
class TestVerifyCode : public QObject {
    Q_OBJECT
    const QString device = QStringLiteral("verify-test-device-00000000000001");
    const QString mobile = QStringLiteral("13800000001");

    // The dateline is the database's own unix time minus secondsAgo, so ages follow the database
    // clock; for example 3600 * 24 + 60 gives 86460 seconds, one minute past a full day.
    void addCode(const QString& code, int secondsAgo)
    {
        ExecSQL(
            QStringLiteral(
                "insert into web_verifycode (mobile, verifycode, dateline) values ('%1', '%2', unix_timestamp()-%3)")
                .arg(mobile, code)
                .arg(secondsAgo));
    }
    // Reads the device's login count, passing -1 as the fallback for when no workstation row
    // exists; codeChecks uses that to expect a first count of 1.
    int loginCount()
    {
        return QueryInteger(QStringLiteral("select FLoginCount from workstation where FHardware='%1'").arg(device), -1);
    }
    // Web requests go nowhere: nothing listens on these addresses.
    void unreachableWeb()
    {
        // Both the primary and the fallback server point at loopback, so neither can reach another
        // host.
        Config().PrimaryServer = QStringLiteral("127.0.0.1");
        Config().FallbackServer = QStringLiteral("127.0.0.1");
        // listen() without a port takes any free one; once probe is destroyed at the end of this
        // helper nothing listens there, so web requests find no server.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        Config().WebPort = probe.serverPort();  // closed again when probe goes
    }

private slots:
    void initTestCase()
    {
        InitPubData();
        // Stops the whole run with a message when the test database is not set up.
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
        // Rows already there for this mobile or device are removed so login counts and code
        // lookups start clean.
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='%1'").arg(mobile));
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
    }
    void init()
    {
        // Every test starts from default seams; the hook turns any error message the program
        // reports into a failure of the running test.
        Seams::ResetAll();
        Seams::SetErrorHook([](const QString& m) { QFAIL(qPrintable(m)); });
        // These globals give the dialog its number, its user and the workstation row it updates.
        UserMobile = mobile;
        UserID = 1;
        DeviceID = device;
        // Redone for every test, so the port set by smsThroughDemoWebServer does not carry over.
        unreachableWeb();
    }
    void cleanupTestCase()
    {
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='%1'").arg(mobile));
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
    }

    // The resend button starts disabled; after the dialog's own request fails against the closed
    // port, the countdown runs with Timer1Tag at 60.
    void firstRequestAndCountdown()
    {
        TFVerifyCode dlg;
        QVERIFY(!dlg.ButtonReSend->isEnabled());
        // Asked for without a tap, shortly after creation; the web server is unreachable here.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.LabelUpdateInfo->text(), QStringLiteral("无法打开网页发短信"), 5000);
        // The countdown starts even though sending failed.
        QVERIFY(dlg.Timer1->isActive());
        QCOMPARE(dlg.Timer1Tag, 60);
        QVERIFY(!dlg.ButtonReSend->isEnabled());
        dlg.Timer1->stop();  // drive the ticks by hand
        QStringList seen;
        // Tick 1 shows 60秒 and tick 60 shows 1秒, the button staying disabled throughout.
        for (int i = 0; i < 60; ++i) {
            dlg.Timer1Timer();
            seen << dlg.ButtonReSend->text();
        }
        QCOMPARE(seen.first(), QStringLiteral("60秒"));
        QCOMPARE(seen.at(59), QStringLiteral("1秒"));
        QVERIFY(!dlg.ButtonReSend->isEnabled());
        // The 61st tick ends the countdown: the text returns to 重发, the button is enabled and
        // Timer1 stops.
        dlg.Timer1Timer();
        QCOMPARE(dlg.ButtonReSend->text(), QStringLiteral("重发"));
        QVERIFY(dlg.ButtonReSend->isEnabled());
        QVERIFY(!dlg.Timer1->isActive());
        // Tapping "重发" leaves the user in the code box, ready to type the new code.
        dlg.ButtonReSend->setFocus();
        QTest::mouseClick(dlg.ButtonReSend, Qt::LeftButton);
        // The click disables the button again at once, as at creation.
        QVERIFY(!dlg.ButtonReSend->isEnabled());
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.EditCode));
    }

    // Each row fills the code box, submits by a tap on ButtonOK or by Return, then expects the
    // info label text and the dialog result; only rows with result 6 expect the workstation row to
    // change.
    void codeChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("enter");  // Enter in the code box instead of a tap on "确定"
        QTest::newRow("empty") << ""
                               << "验证码不能为空！" << 0 << false;
        // Blanks alone are answered like an empty box.
        QTest::newRow("blanks only, Enter") << "   "
                                            << "验证码不能为空！" << 0 << true;
        QTest::newRow("wrong") << "999999"
                               << "验证码无效！" << 0 << false;
        // 222222 is 86460 seconds old, past a day, so it gets the same message as an unknown code.
        QTest::newRow("older than a day") << "222222"
                                          << "验证码无效！" << 0 << false;
        // Quotes in the code get the same invalid message as any unknown code.
        QTest::newRow("quote in code") << "1'\"2"
                                       << "验证码无效！" << 0 << false;
        // Blanks around a valid code do not stop it matching.
        QTest::newRow("padded valid") << "  111111 "
                                      << "" << 6 << false;
        QTest::newRow("valid, Enter") << "111111"
                                      << "" << 6 << true;
        // 333333 is five hours old and a newer code exists, yet it is accepted: any code under a
        // day old counts, not only the latest.
        QTest::newRow("earlier valid code") << "333333"
                                            << "" << 6 << false;
    }
    void codeChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, result);
        QFETCH(bool, enter);
        // Every row starts with the same three codes, five hours, one day and a minute, and ten
        // seconds old.
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='%1'").arg(mobile));
        addCode(QStringLiteral("333333"), 3600 * 5);
        addCode(QStringLiteral("222222"), 3600 * 24 + 60);
        addCode(QStringLiteral("111111"), 10);
        const int before = loginCount();
        TFVerifyCode dlg;
        dlg.TimerCreateForm->stop();
        dlg.EditCode->setText(typed);
        if (enter) {
            dlg.show();
            QTest::keyClick(dlg.EditCode, Qt::Key_Return);
        } else
            QTest::mouseClick(dlg.ButtonOK, Qt::LeftButton);
        QCOMPARE(dlg.LabelUpdateInfo->text(), message);
        QCOMPARE(dlg.result(), result);
        if (result == 6) {
            // A first success creates the row with count 1; later ones add one, so a count of 3
            // before expects 4.
            QCOMPARE(loginCount(), before == -1 ? 1 : before + 1);
            // FProgUpdateTime must have been set within the last minute, measured in seconds by
            // the database itself.
            const int age = QueryInteger(
                QStringLiteral(
                    "select timestampdiff(second, FProgUpdateTime, now()) from workstation where FHardware='%1'")
                    .arg(device),
                -1);
            QVERIFY(age >= 0 && age < 60);
        } else {
            QCOMPARE(loginCount(), before);
        }
    }

    // Two successful checks on one device, by user 1 then user 3, with the same code: the code is
    // accepted twice, the row keeps creator 1, records 3 as modifier, counts 2 logins and holds
    // WINDOWS_PPC in FExplain.
    void upsertKeepsCreator()
    {
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
        addCode(QStringLiteral("444444"), 5);
        for (int user : {1, 3}) {
            UserID = user;
            TFVerifyCode dlg;
            dlg.TimerCreateForm->stop();
            dlg.EditCode->setText(QStringLiteral("444444"));
            dlg.ButtonOKClick();
            QCOMPARE(dlg.result(), 6);
        }
        QCOMPARE(
            QueryToText(QStringLiteral(
                            "select FCreateMan, FModiMan, FLoginCount, FExplain from workstation where FHardware='%1'")
                            .arg(device),
                        false),
            QStringLiteral("1\t3\t2\tWINDOWS_PPC\r\n"));
    }

    // Typing twelve digits keeps the first ten, typing clears whatever the info label held, and
    // ButtonClose ends the dialog with result 7.
    void codeBoxLimits()
    {
        TFVerifyCode dlg;
        dlg.TimerCreateForm->stop();
        dlg.LabelUpdateInfo->setText(QStringLiteral("x"));
        QTest::keyClicks(dlg.EditCode, QStringLiteral("123456789012"));
        QCOMPARE(dlg.EditCode->text(), QStringLiteral("1234567890"));
        QCOMPARE(dlg.LabelUpdateInfo->text(), QString());
        QTest::mouseClick(dlg.ButtonClose, Qt::LeftButton);
        QCOMPARE(dlg.result(), 7);
    }

    // Typed key by key or inserted at once as a paste, only digits stay; full-width digits are
    // kept as their ASCII forms, so １２３４５６ becomes 123456, while blanks, letters, dashes and
    // quotes are dropped.
    void codeBoxTakesDigitsOnly_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("typed letters and blanks") << "12a 3-4" << false << "1234";
        QTest::newRow("pasted with blanks") << "  111111 " << true << "111111";
        QTest::newRow("full-width digits") << QStringLiteral("１２３４５６") << true << "123456";
        QTest::newRow("quote pasted") << "1'\"2" << true << "12";
    }
    void codeBoxTakesDigitsOnly()
    {
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, kept);
        TFVerifyCode dlg;
        dlg.TimerCreateForm->stop();
        // insert() is how a paste is modelled; the rows expect it to be filtered just like typing.
        if (pasted)
            dlg.EditCode->insert(input);
        else
            QTest::keyClicks(dlg.EditCode, input);
        QCOMPARE(dlg.EditCode->text(), kept);
    }

    // The unknown number's "*" only marks that some message is expected; that message is checked
    // by its first character, not compared.
    void smsThroughDemoWebServer_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("known number") << mobile << "";
        QTest::newRow("unknown number") << "13999999999"
                                        << "*";
    }
    void smsThroughDemoWebServer()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        // The demo web server binary is taken from the build directory named by LUMO_BUILD_DIR.
        const QString web = qEnvironmentVariable("LUMO_BUILD_DIR") + QStringLiteral("/demo/lumo_demo_web");
        QVERIFY2(QFileInfo::exists(web), qPrintable(web));
        // Takes a free loopback port and closes it again so the server can bind to it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        // The temporary directory holds the password file, the server's log and its files, and is
        // removed when the test ends.
        QTemporaryDir tmp;
        QFile pw(tmp.filePath(QStringLiteral("pw")));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        // The database password reaches the server through this file rather than on its command
        // line.
        pw.write(Config().DatabasePassword.toUtf8());
        pw.close();
        QProcess server;
        server.start(web, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db-port"),
                           QString::number(Config().DatabasePort), QStringLiteral("--db-user"), Config().DatabaseUser,
                           QStringLiteral("--db-name"), Config().DatabaseName, QStringLiteral("--db-password-file"),
                           pw.fileName(), QStringLiteral("--log"), tmp.filePath(QStringLiteral("codes.log")),
                           QStringLiteral("--files"), tmp.path()});
        QVERIFY(server.waitForStarted());
        // The dialog now sends to the demo server instead of the closed port from init.
        Config().WebPort = port;
        // waitForStarted only means the process has launched, so this pause gives the server time
        // to start listening.
        QTest::qWait(300);
        UserMobile = number;
        // With the number's old codes gone, the newest row afterwards is the one this request
        // made.
        ExecSQL(QStringLiteral("delete from web_verifycode where mobile='%1'").arg(number));
        TFVerifyCode dlg;
        dlg.TimerCreateForm->stop();
        // The server is stopped right after this call, so the test expects the request to be
        // complete when ButtonReSendClick returns.
        dlg.ButtonReSendClick();
        server.terminate();
        server.waitForFinished();
        if (message.isEmpty()) {
            QCOMPARE(dlg.LabelUpdateInfo->text(), QString());
            // Reads back the code the server stored and enters it as the user would, expecting the
            // check to pass.
            const QString code = QueryString(
                QStringLiteral("select verifycode from web_verifycode where mobile='%1' order by dateline desc limit 1")
                    .arg(number));
            QVERIFY(!code.isEmpty());
            dlg.EditCode->setText(code);
            dlg.ButtonOKClick();
            QCOMPARE(dlg.result(), 6);
        } else {
            // The server's Chinese reason, decoded from its escapes.
            const QString shown = dlg.LabelUpdateInfo->text();
            // 0x4E00 is where the CJK Unified Ideographs block starts, so this checks that the
            // label begins with a Chinese character.
            QVERIFY2(!shown.isEmpty() && shown.at(0).unicode() >= 0x4E00, qPrintable(shown));
        }
    }

    void requestPathEncodesTheNumber()
    {
        // Characters that would change the query are percent-encoded, & as %26, = as %3D and a
        // blank as %20, so the number stays one parameter.
        QCOMPARE(SmsRequestPath(QStringLiteral("13800000001")),
                 QStringLiteral("/sms.php?step=pos_login&mobile=13800000001"));
        QCOMPARE(SmsRequestPath(QStringLiteral("1&x=2 3")),
                 QStringLiteral("/sms.php?step=pos_login&mobile=1%26x%3D2%203"));
    }

    // Fills the dialog with sample texts, shows it and saves a picture under LUMO_BUILD_DIR, or
    // the current directory when that is unset.
    void screenshot()
    {
        TFVerifyCode dlg;
        dlg.TimerCreateForm->stop();
        dlg.labMobile->setText(mobile + QStringLiteral(" (如果不正确请联系网管)"));
        dlg.LabelUpdateInfo->setText(QStringLiteral("验证码无效！"));
        dlg.ButtonReSend->setText(QStringLiteral("42秒"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.grab().save(qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) +
                                QStringLiteral("/screenshot-verify.png")));
    }
};

// QTEST_MAIN creates the application object the dialog's widgets need.
QTEST_MAIN(TestVerifyCode)
#include "tst_verifycode.moc"
