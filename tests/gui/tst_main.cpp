/*
 * Drives the main window TFmMain offscreen against the test database. Each test signs in a demo
 * employee by setting the session globals, builds the window, and checks what its rights, sign-in
 * flow, yesterday summary, captions, module buttons, pinch zoom and exit button produce. init
 * gives every test fresh temporary documents and resets the seams. It then routes program end,
 * errors and the device id into hooks, so an ending program only records its code and any reported
 * error fails the test. Modal dialogs are answered through the modal hook, and deferred work is
 * run or counted through the post queue's functions.
 */
#include "Config.h"
#include "DBGateway.h"
#include "PictureButton.h"
#include "PostQueue.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "TestSupport.h"
#include "Toast.h"
#include "ULogin.h"
#include "UMain.h"
#include "UVerifyCode.h"

#include <QLabel>
#include <QLineEdit>
#include "Memo.h"
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Test fixture whose fields hold the per-test documents directory, the codes passed to the
// end-program hook, and the fixed device id the device hook returns.
class TestMain : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> docs;
    // Each code the end-program hook received in the current test, in order; init clears it, so
    // tests can compare it with an empty list or with {0}.
    QList<int> endCodes;
    // Returned by the device id hook; signInFlow deletes this device's workstation row before and
    // after it runs, so its first sign-in asks for verification.
    const QString device = QStringLiteral("main-test-device-000000000000001");

    // Puts the session into the state a sign-in as employee id leaves: it resets the session, then
    // copies name and department from the Employee row, with 0 as the fallback passed to
    // QueryInteger.
    void signInAs(int id)
    {
        ResetSessionForTests();
        UserID = id;
        UserName = QueryString(QStringLiteral("select FName from Employee where FID=%1").arg(id));
        DeptID = QueryInteger(QStringLiteral("select FDeptID from Employee where FID=%1").arg(id), 0);
    }
    // Object names of the enabled picture buttons on the start tab, sorted so the comparison does
    // not depend on child order.
    QStringList enabledButtons(TFmMain& w)
    {
        QStringList names;
        for (TPictureButton* b : w.TabItem1->findChildren<TPictureButton*>())
            if (b->isEnabled())
                names << b->objectName();
        names.sort();
        return names;
    }

private slots:
    // Loads the shared data first, then switches to the test database; without a test
    // configuration the whole case fails at once.
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void init()
    {
        // A new directory per test, so settings saved by one test cannot reach the next; the
        // previous directory goes when the unique_ptr is replaced.
        docs = std::make_unique<QTemporaryDir>();
        TestSupport::UseTemporaryDocuments(*docs);
        Seams::ResetAll();
        endCodes.clear();
        // Records exit codes instead of ending the test process.
        Seams::SetEndProgramHook([this](int code) { endCodes << code; });
        // Any error the program reports fails the current test with its message.
        Seams::SetErrorHook([](const QString& m) { QFAIL(qPrintable(m)); });
        Seams::SetDeviceIdHook([this] { return device; });
        // Nothing answers web requests in these tests.
        QTcpServer probe;
        // The server listens on a free local port and then goes out of scope, leaving a port with
        // nothing listening, so web requests the window makes find no service.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        Config().WebPort = probe.serverPort();
    }
    // OpenModule is a static hook; clearing it keeps the recorder from moduleButtonsOpenModules,
    // which captures a local list, from outliving that test.
    void cleanup() { TFmMain::OpenModule = nullptr; }

    // Each row pairs an employee id with the sorted names expected to be enabled after SetRights;
    // btnClose is in every row, and employee 8 gets only it.
    void rights_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QStringList>("enabled");
        const QStringList all = {
            "btnClose",         "btnProduct",     "btnSalePlan_EveryGoods", "btnSalePlan_EveryGoodsTJ",
            "btnShopProdOutTJ", "btnShopSalesMX", "btnStockLowerUpperNum",  "btnYesterday"};
        QTest::newRow("everything") << 1 << all;
        QTest::newRow("some modules") << 5
                                      << QStringList{"btnClose", "btnProduct", "btnSalePlan_EveryGoodsTJ",
                                                     "btnShopProdOutTJ", "btnYesterday"};
        QTest::newRow("none") << 8 << QStringList{"btnClose"};
    }
    void rights()
    {
        QFETCH(int, user);
        QFETCH(QStringList, enabled);
        signInAs(user);
        TFmMain w;
        // Before SetRights only the close button is enabled, whatever the user's rights.
        QCOMPARE(enabledButtons(w), QStringList{"btnClose"});
        w.SetRights();
        QCOMPARE(enabledButtons(w), enabled);
        QCOMPARE(w.LabelWelcome->text(), QStringLiteral("Welcome!") + UserName);
        // The title carries the user id, the name and the department, with a fixed text in place
        // of the number when DeptID is 0.
        QCOMPARE(w.windowTitle(), QStringLiteral("澄岳掌上版 %1 %2 所在门店或部门:%3")
                                      .arg(user)
                                      .arg(UserName, DeptID == 0 ? QStringLiteral("总部") : QString::number(DeptID)));
    }

    // Stores module 48's sign in lower case and checks that user 2 still gets the shop sales
    // button. The original sign is restored, escaped, before the assertion, so a failing check
    // does not leave the database changed.
    void rightsIgnoreLetterCase()
    {
        const QString sign = QueryString(QStringLiteral("select FSign from module where FID=48"));
        ExecSQL(QStringLiteral("update module set FSign='fmshopsalesmx' where FID=48"));
        signInAs(2);
        TFmMain w;
        w.SetRights();
        ExecSQL(QStringLiteral("update module set FSign='%1' where FID=48").arg(EscapeSQLString(sign)));
        QVERIFY(w.btnShopSalesMX->isEnabled());
    }

    // With scope 3 the statement filters on the shop in DeptID. The day before 2026-03-02 08:00 is
    // 2026-03-01, bounded from its start up to 23:59:59.999.
    void yesterdayStatementForAShop()
    {
        UserScope = 3;
        DeptID = 12;
        StockName = QStringLiteral("旗舰店");
        const QString sql = TFmMain::YesterdayStatement(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        QVERIFY(sql.contains(QStringLiteral(
            "where '2026-03-01' <= t1.FDate and t1.FDate <= '2026-03-01 23:59:59.999' and t1.FOutTypeID=6 and t1.FStockID=12 \r\n")));
        QVERIFY(sql.contains(QStringLiteral("'%')as 售额去年同比")));
        // The shop filter appears in three places of the statement.
        QCOMPARE(sql.count(QStringLiteral("and t1.FOutTypeID=6 and t1.FStockID=12")), 3);
        QCOMPARE(TFmMain::ScopeText(),
                 QStringLiteral("您的默认查询范围是12.旗舰店门店\r\n(如果要修改默认查询范围，请联系网管)    "));
        // Scope 0 drops the shop filter entirely.
        UserScope = 0;
        QVERIFY(!TFmMain::YesterdayStatement(QDateTime::currentDateTime()).contains(QStringLiteral("FStockID")));
    }

    void yesterdaysSales()
    {
        // The demo data always holds yesterday's sales.
        signInAs(4);
        // Scope 3, with the shop name looked up in bicstock for the employee's department.
        UserScope = 3;
        StockName = QueryString(QStringLiteral("select FName from bicstock where FID=%1").arg(DeptID));
        TFmMain w;
        w.bLogined = true;  // shown without the sign-in: nothing is posted once signed in
        w.show();
        // Enabled by hand, since SetRights is not called here.
        w.btnYesterday->setEnabled(true);
        QTest::mouseClick(w.btnYesterday, Qt::LeftButton);
        const QString memo = w.MemoYesterday->toPlainText();
        QVERIFY2(memo.startsWith(QStringLiteral("昨天含税成本:")), qPrintable(memo));
        for (const char* name :
             {"销售金额:", "毛利:", "毛利率:", "折扣金额:", "售出种数:", "售额去年同比:", "上月环比:"})
            QVERIFY2(memo.contains(QString::fromUtf8(name)), name);
        // The figures are laid out without tab characters.
        QVERIFY(!memo.contains(QLatin1Char('\t')));
        QVERIFY(w.LabelYesterday->text().startsWith(QStringLiteral("查询时间:")));
        QVERIFY(w.Toast1->Text().startsWith(QStringLiteral("查询完成，见下表。\r\n您的默认查询范围是")));
        QVERIFY(w.Toast1->isVisible());
        QCOMPARE(w.Toast1->findChild<QLabel*>()->font().pixelSize(), 14);  // pixels, as the forms
        // The figures break only at the blanks between them, at the memo's own font size.
        int px = 0;
        // DisplayLines gives the wrapped lines and reports the pixel size it used through px: here
        // two to four lines at 16 px, whose blank-joined text equals the memo.
        const QStringList lines = w.MemoYesterday->DisplayLines(&px);
        QVERIFY2(lines.size() > 1 && lines.size() <= 4, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.join(QLatin1Char(' ')), memo.trimmed());
        QCOMPARE(px, 16);
        QCOMPARE(w.LabelYesterday->font().pixelSize(), 16);
        // Saves a screenshot in LUMO_BUILD_DIR, or in the working directory when that is unset;
        // the test fails if the file cannot be written.
        QVERIFY(w.grab().save(qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) +
                              QStringLiteral("/screenshot-yesterday.png")));
        // A day without sales: the sums are empty.
        Seams::SetNowHook([] { return QDateTime(QDate(2001, 1, 2), QTime(9, 0)); });
        // With the clock moved to 2001-01-02 the query covers 2001-01-01, which has no sales, so
        // the labels are followed by empty values.
        QTest::mouseClick(w.btnYesterday, Qt::LeftButton);
        QVERIFY2(w.MemoYesterday->toPlainText().startsWith(QStringLiteral("昨天含税成本: 销售金额: ")),
                 qPrintable(w.MemoYesterday->toPlainText()));
    }

    // Dialog results handed back by the modal hook: 6 lets the hook fill in and confirm the
    // dialog, and any other value is returned as it stands. Only the first row ends signed in; the
    // others expect the program to end with code 0.
    void signInFlow_data()
    {
        QTest::addColumn<int>("loginResult");
        QTest::addColumn<int>("verifyResult");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in and verified") << 6 << 6 << true;
        QTest::newRow("login cancelled") << 7 << 0 << false;
        QTest::newRow("verification cancelled") << 6 << 7 << false;
    }
    void signInFlow()
    {
        QFETCH(int, loginResult);
        QFETCH(int, verifyResult);
        QFETCH(bool, signedIn);
        // Without a workstation row for the device, the sign-in asks for verification.
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
        ResetSessionForTests();
        QStringList shown;
        // Answers each modal dialog in place of a user and records its object name; a dialog that
        // is not the login is handled as the verification dialog.
        Seams::SetModalHook([&](QDialog* d) {
            shown << d->objectName();
            if (auto* login = qobject_cast<TFmLogin*>(d)) {
                if (loginResult != 6)
                    return loginResult;
                login->EditUser->setText(QStringLiteral("8004"));
                login->EditPass->setText(QStringLiteral("123456"));
                login->ButtonLoginClick();
                return login->result();
            }
            auto* verify = qobject_cast<TFVerifyCode*>(d);
            if (verifyResult != 6)
                return verifyResult;
            verify->TimerCreateForm->stop();
            // A code row for the signed-in user's mobile, stamped with the current time, so the
            // typed 5150 matches it.
            ExecSQL(
                QStringLiteral(
                    "insert into web_verifycode (mobile, verifycode, dateline) values ('%1', '5150', unix_timestamp())")
                    .arg(UserMobile));
            verify->EditCode->setText(QStringLiteral("5150"));
            verify->ButtonOKClick();
            // What the main window showed as the number.
            shown << verify->labMobile->text();
            return verify->result();
        });
        TFmMain w;
        w.show();
        // The QTRY macros spin the event loop, letting the sign-in that show posts run.
        QTRY_VERIFY(!shown.isEmpty());
        // Waits until the sign-in has either completed or the program has asked to end.
        QTRY_VERIFY(w.bLogined == signedIn && (signedIn || !endCodes.isEmpty()));
        QCOMPARE(endCodes, signedIn ? QList<int>{} : QList<int>{0});
        if (signedIn) {
            QCOMPARE(shown,
                     (QStringList{"FmLogin", "FVerifyCode", UserMobile + QStringLiteral(" (如果不正确请联系网管)")}));
            QVERIFY(w.btnShopSalesMX->isEnabled());
            QVERIFY(!w.btnProduct->isEnabled());  // the shop manager has no product module
            QVERIFY(!w.ImageLogo->pixmap().isNull());
            QVERIFY(!w.Image2Bar->pixmap().isNull());
            w.TabControl1->setCurrentIndex(0);
            QVERIFY(w.grab().save(qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) +
                                  QStringLiteral("/screenshot-main.png")));
            // A second sign-in of this device within 30 days needs no verification.
            ResetSessionForTests();
            shown.clear();
            // A fresh window after a session reset; the workstation row left by the first sign-in
            // means only the login dialog shows.
            TFmMain again;
            again.show();
            QTRY_VERIFY(again.bLogined);
            QCOMPARE(shown, QStringList{"FmLogin"});
        }
        // Removes the device's row again, so later runs start unverified.
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
    }

    // The window shown again while the login dialog is open (minimised and restored) must not
    // open a second login dialog in the first one's event loop: sign-in is posted once per run.
    void signInIsPostedOnce()
    {
        ResetSessionForTests();
        int logins = 0;
        TFmMain w;
        Seams::SetModalHook([&](QDialog* d) {
            auto* login = qobject_cast<TFmLogin*>(d);
            if (!login)
                return 6;  // the phone verification
            if (++logins > 1)
                return 7;  // "退出" on a second dialog would end the program
            // Hiding and showing the window while the login is open, then running a nested loop
            // for 200 ms, gives any sign-in that show might post the chance to open a second
            // dialog.
            w.hide();
            w.show();
            QEventLoop dialogLoop;
            QTimer::singleShot(200, &dialogLoop, &QEventLoop::quit);
            dialogLoop.exec();
            login->EditUser->setText(QStringLiteral("8004"));
            login->EditPass->setText(QStringLiteral("123456"));
            login->ButtonLoginClick();
            return login->result();
        });
        w.show();
        QTRY_VERIFY(w.bLogined);
        QTest::qWait(100);
        QCOMPARE(logins, 1);
        QCOMPARE(endCodes, QList<int>{});
        // Nothing is left waiting in the deferred queue after the sign-in.
        QCOMPARE(DeferredQueueLength(), 0);
    }

    // Captions break at their blanks and dashes only; the start text shows all four lines.
    void startPageTexts()
    {
        TFmMain w;
        for (TPictureButton* b : w.TabItem1->findChildren<TPictureButton*>()) {
            int px = 0;
            const QStringList lines = b->CaptionLines(&px);
            // Both sides are simplified, so blanks dropped at the breaks do not count.
            QCOMPARE(lines.join(QLatin1Char(' ')).simplified(), b->text().simplified());
            // No caption is shrunk below 12 px.
            QVERIFY2(px >= 12, qPrintable(b->objectName()));
        }
        // The break falls after the dash, which stays on the first line.
        QCOMPARE(w.btnSalePlan_EveryGoods->CaptionLines(), (QStringList{"各店销售计划 -", "每日各商品"}));
        int px = 0;
        // The memo's start text fills four lines at 16 px.
        QCOMPARE(w.MemoYesterday->DisplayLines(&px).size(), 4);
        QCOMPARE(px, 16);
    }

    void moduleButtonsOpenModules()
    {
        signInAs(1);
        TFmMain w;
        QList<int> opened;
        // Records the module id each button asks for instead of opening pages.
        TFmMain::OpenModule = [&](TFmMain*, int id) { opened << id; };
        w.SetRights();
        // Before sign-in completes a tap only starts the sign-in again.
        QTest::mouseClick(w.btnProduct, Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        // The tap posts a sign-in to the deferred queue; answering its dialog with 7 ends the
        // program with code 0.
        QCOMPARE(DeferredQueueLength(), 1);
        Seams::SetModalHook([](QDialog*) { return 7; });
        ProcessDeferredQueue();
        QCOMPARE(endCodes, QList<int>{0});
        // Once marked signed in, each tap passes its module id to OpenModule: 48, 71, 1, 179, 180
        // and 101 in click order.
        w.bLogined = true;
        for (TPictureButton* b : {w.btnShopSalesMX, w.btnShopProdOutTJ, w.btnProduct, w.btnSalePlan_EveryGoods,
                                  w.btnSalePlan_EveryGoodsTJ, w.btnStockLowerUpperNum})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(opened, (QList<int>{48, 71, 1, 179, 180, 101}));
        // After the taps the toast shows the opening text.
        QCOMPARE(w.Toast1->Text(), QStringLiteral("正在打开..."));
    }

    void pinchThenResize()
    {
        TFmMain w;
        w.bLogined = true;  // no sign-in on show
        w.resize(1000, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool handled = false;
        // A pinch reported at 200 on begin and 400 on end marks the gesture handled and scales the
        // layout to 4/3 of WorkRect in each direction.
        w.FormGesture({TFormZoom::igiZoom, TFormZoom::gfBegin, 200}, handled);
        w.FormGesture({TFormZoom::igiZoom, TFormZoom::gfEnd, 400}, handled);
        QVERIFY(handled);
        QCOMPARE(w.LayoutSize(), QSize(qRound(w.WorkRect.width() * 4.0 / 3), qRound(w.WorkRect.height() * 4.0 / 3)));
        // A resize shows the page at its plain size again; the factor is kept for the next pinch.
        w.resize(900, 500);
        // Waits until the layout matches the new client size.
        QTRY_COMPARE(w.LayoutSize(), w.rect().size());
        QCOMPARE(w.fZoom_All, 4.0 / 3);
    }

    // Tapping close without a sign-in ends the program with code 0.
    void exitButton()
    {
        TFmMain w;
        QTest::mouseClick(w.btnClose, Qt::LeftButton);
        QCOMPARE(endCodes, QList<int>{0});
    }
};

// Creates the application and runs each private slot of TestMain as a test.
QTEST_MAIN(TestMain)
#include "tst_main.moc"
