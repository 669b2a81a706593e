#include "Config.h"
#include "DBGateway.h"
#include "Encodings.h"
#include "OfflineCache.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "Seams.h"
#include "Signature.h"
#include "TestSupport.h"
#include "ULogin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Sign-in against the demo database: accounts 8001..8008 with password 123456.
class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> docs;
    QList<int> endCodes;
    const QDateTime t0 = QDateTime(QDate(2026, 12, 15), QTime(9, 0));

    std::unique_ptr<TFmLogin> attempt(const QString& user, const QString& pass)
    {
        auto dlg = std::make_unique<TFmLogin>();
        dlg->EditUser->setText(user);
        dlg->EditPass->setText(pass);
        QTest::mouseClick(dlg->ButtonLogin, Qt::LeftButton);
        return dlg;
    }
    void writeSettings(const QString& key, const QString& value)
    {
        WriteIniString(QStringLiteral("lumo_cy"), key, value);
    }

private slots:
    void initTestCase()
    {
        InitPubData();
        QVERIFY2(TestSupport::UseTestDatabase(), "no test configuration (run through make test)");
    }
    void init()
    {
        docs = std::make_unique<QTemporaryDir>();
        TestSupport::UseTemporaryDocuments(*docs);
        ResetSessionForTests();
        OfflineSignOut();
        endCodes.clear();
        Seams::ResetAll();
        Seams::SetEndProgramHook([this](int code) { endCodes << code; });
        Seams::SetDeviceIdHook([] { return QStringLiteral("login-test-device-0000000000000001"); });
        Seams::SetErrorHook([](const QString& m) { QFAIL(qPrintable(m)); });
    }
    void cleanupTestCase() { Seams::ResetAll(); }

    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("login-test-device-0000000000000001");
        QTest::newRow("wrong password") << "8001"
                                        << "654321" << ok << "户名密码不正确!";
        QTest::newRow("not a number") << "abc"
                                      << "123456" << ok << "户名密码不正确!";
        QTest::newRow("disabled") << "8006"
                                  << "123456" << ok << "您的账号已被禁用!请联系网管。";
        QTest::newRow("banned device") << "8001"
                                       << "123456"
                                       << "0000000000000000000000000000dead"
                                       << "此设备(手机等)已被禁止登录!请联系网管。";
        QTest::newRow("no mobile") << "8007"
                                   << "123456" << ok << "您的账号仍没设置手机号!请联系网管。";
        QTest::newRow("no device id") << "8001"
                                      << "123456"
                                      << ""
                                      << "无法读取当前手机的识别码。请给APP启用电话权限后再登录。";
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, device);
        QFETCH(QString, message);
        Seams::SetDeviceIdHook([device] { return device; });
        auto dlg = attempt(user, pass);
        QCOMPARE(dlg->LabelLoginInfo->text(), message);
        QCOMPARE(dlg->result(), 0);
        QCOMPARE(UserID, 0);
        QVERIFY(endCodes.isEmpty());
        // No key for offline copies either (the demo's employees are 1 to 8).
        for (int id = 1; id <= 8; ++id)
            QVERIFY(!OfflineKeyOf(id));
        // Typing again clears the message.
        dlg->EditPass->setText(QStringLiteral("x"));
        QCOMPARE(dlg->LabelLoginInfo->text(), QString());
    }

    void scopes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("dept");
        QTest::addColumn<QString>("stockName");
        QTest::newRow("head office") << "8001" << 0 << 0 << "总部";
        QTest::newRow("large area") << "8002" << 1 << 11 << "";
        QTest::newRow("small area") << "8003" << 2 << 101 << "";
        QTest::newRow("shop") << "8004" << 3 << 1001 << "";
        QTest::newRow("department under 9999") << "8005" << 0 << 9901 << "信息部";
        QTest::newRow("quotes and semicolon removed") << "8'0;0\"1" << 0 << 0 << "总部";
    }
    void scopes()
    {
        QFETCH(QString, user);
        QFETCH(int, scope);
        QFETCH(int, dept);
        QFETCH(QString, stockName);
        auto dlg = attempt(user, QStringLiteral("123456"));
        QCOMPARE(dlg->result(), 6);
        QCOMPARE(UserScope, scope);
        QCOMPARE(DeptID, dept);
        if (!stockName.isEmpty())
            QCOMPARE(StockName, stockName);
        else
            QCOMPARE(StockName, QueryString(QStringLiteral("select FName from bicstock where FID=%1").arg(dept)));
        QCOMPARE(UserMobile.size(), 11);
        QCOMPARE(ShopCount, QueryInteger(QStringLiteral("select count(*) from bicstock where FIsShop=1"), 0));
        QVERIFY(ShopCount > 0);
        QCOMPARE(MaxQueryMonths, QueryInteger(QStringLiteral("select FValue from sysparameter where FID=60"), -1));
        QVERIFY(NeedSmsVerify);  // this device has never been verified
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("user")), user);
        QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("AutoLogin")), QStringLiteral("0"));
    }

    void missingDepartmentIsAShopScope()
    {
        ExecSQL(QStringLiteral("delete from Employee where FNo=8999"));
        ExecSQL(
            QStringLiteral("insert into Employee (FID, FNo, FName, FPwd, FIsInvocation, FDeptID, FMobile) "
                           "values (8999, 8999, 'x', '147150153156159162', 1, 777777, '13800008999')"));
        auto dlg = attempt(QStringLiteral("8999"), QStringLiteral("123456"));
        ExecSQL(QStringLiteral("delete from Employee where FNo=8999"));
        QCOMPARE(dlg->result(), 6);
        QCOMPARE(UserScope, 3);
        QCOMPARE(DeptID, 777777);
    }

    void recentVerificationSkipsSms()
    {
        const QString device = QStringLiteral("login-test-device-verified-recently");
        Seams::SetDeviceIdHook([device] { return device; });
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
        ExecSQL(QStringLiteral("insert into workstation (FHardware, FExplain, FProgUpdateTime, FEmplID, FLoginCount) "
                               "values ('%1', 'WINDOWS_PPC', now() - interval 29 day, 1, 1)")
                    .arg(device));
        auto dlg = attempt(QStringLiteral("8001"), QStringLiteral("123456"));
        QCOMPARE(dlg->result(), 6);
        QVERIFY(!NeedSmsVerify);
        ExecSQL(QStringLiteral("update workstation set FProgUpdateTime = now() - interval 31 day where FHardware='%1'")
                    .arg(device));
        ResetSessionForTests();
        auto again = attempt(QStringLiteral("8001"), QStringLiteral("123456"));
        QCOMPARE(again->result(), 6);
        QVERIFY(NeedSmsVerify);
        ExecSQL(QStringLiteral("delete from workstation where FHardware='%1'").arg(device));
    }

    void rememberedPassword_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("filled");
        QTest::newRow("47 hours") << 47 << true << true;
        QTest::newRow("49 hours") << 49 << true << false;
        QTest::newRow("box not ticked") << 1 << false << false;
    }
    void rememberedPassword()
    {
        QFETCH(int, hours);
        QFETCH(bool, autoLogin);
        QFETCH(bool, filled);
        // A typed sign-in at t0 remembers the password.
        Seams::SetNowHook([this] { return t0; });
        // A password remembered earlier is forgotten by a sign-in with the box unticked.
        const QString earlier = MakeRememberedPassword(t0.addSecs(-3600), EncodePassword(QStringLiteral("123456")),
                                                       Config().RememberedPasswordKey);
        writeSettings(QStringLiteral("Pass"), earlier);
        {
            TFmLogin first;
            first.EditUser->setText(QStringLiteral("8001"));
            first.EditPass->setText(QStringLiteral("123456"));
            first.cbAutoLogin->setChecked(autoLogin);
            QTest::mouseClick(first.ButtonLogin, Qt::LeftButton);
            QCOMPARE(first.result(), 6);
        }
        // The sign-in leaves the key of his offline copies; a copy kept with it.
        TKeptResult copy;
        copy.ColCount = copy.RowCount = 1;
        copy.Headers = QStringList{QStringLiteral("门店")};
        copy.Widths = {64};
        copy.Alignments = {1};
        copy.Wraps = {false};
        copy.SortKinds = {0};
        copy.Cells = QByteArray("\x0c") + QStringLiteral("人民路店").toUtf8();
        QVERIFY(OfflineKeyOf(UserID));
        TOfflineCache kept(TOfflineCache::UserFile(UserID), OfflineKeyOf(UserID));
        QVERIFY2(kept.Store(QStringLiteral("k"), copy), qPrintable(kept.Note()));
        // Kept only with the user's consent, in the format older versions read.
        const QString stored = ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("Pass"));
        QCOMPARE(stored, autoLogin ? MakeRememberedPassword(t0, EncodePassword(QStringLiteral("123456")),
                                                            Config().RememberedPasswordKey)
                                   : QString());
        Seams::SetNowHook([this, hours] { return t0.addSecs(hours * 3600); });
        TFmLogin dlg;
        dlg.show();
        QCOMPARE(dlg.EditUser->text(), QStringLiteral("8001"));
        QCOMPARE(dlg.cbAutoLogin->isChecked(), autoLogin);
        QCOMPARE(dlg.EditPass->text(), filled ? TFmLogin::kPlaceholder : QString());
        QCOMPARE(dlg.focusWidget(),
                 filled ? static_cast<QWidget*>(dlg.ButtonLogin) : static_cast<QWidget*>(dlg.EditPass));
        if (filled) {
            // The user only presses Enter: the focused "登录" signs in.
            ResetSessionForTests();
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
            QCOMPARE(dlg.result(), 6);
            QCOMPARE(UserID, 1);
            // The remembered password gives the same key: the copy opens.
            TOfflineCache again(TOfflineCache::UserFile(UserID), OfflineKeyOf(UserID));
            TKeptResult back;
            QVERIFY2(again.Load(QStringLiteral("k"), back), qPrintable(again.Note()));
            QCOMPARE(back.Cells, copy.Cells);
            // Signing in with the remembered password keeps its time stamp.
            QCOMPARE(ReadIniString(QStringLiteral("lumo_cy"), QStringLiteral("Pass")), stored);
        }
    }

    void placeholderWithoutRememberedPasswordFails()
    {
        auto dlg = attempt(QStringLiteral("8001"), TFmLogin::kPlaceholder);
        QCOMPARE(dlg->LabelLoginInfo->text(), QStringLiteral("户名密码不正确!"));
    }

    void versionGate()
    {
        Seams::SetProgramVersionHook([] { return QStringLiteral("1.0.0.20"); });
        writeSettings(QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.21"));
        const QString key = Config().UpdatePublicKey;
        const auto restoreKey = qScopeGuard([key] { Config().UpdatePublicKey = key; });
        // Without a publisher key no update could lift a lock: a stored minimum locks nothing.
        Config().UpdatePublicKey.clear();
        {
            TFmLogin dlg;
            QVERIFY(dlg.ButtonLogin->isEnabled());
            QCOMPARE(dlg.ButtonLogin->text(), QStringLiteral("登录"));
        }
        QString secret, publicKey;
        Signature::GenerateKeyPair(publicKey, secret);
        Config().UpdatePublicKey = publicKey;
        {
            TFmLogin dlg;
            QVERIFY(!dlg.ButtonLogin->isEnabled());
            QCOMPARE(dlg.ButtonLogin->text(), QStringLiteral("失效"));
        }
        writeSettings(QStringLiteral("NeedMinVer"), QStringLiteral("1.0.0.20"));
        writeSettings(QStringLiteral("HaveNewVer"), QStringLiteral("1.0.1"));
        TFmLogin dlg;
        QVERIFY(dlg.ButtonLogin->isEnabled());
        QCOMPARE(dlg.LabelUpdateInfo->text(), QStringLiteral("有新版本,请点击更新"));
        QCOMPARE(dlg.btnCheckUpdate->text(), QStringLiteral("立即更新"));
        // The update check raises the minimum while the dialog is open: the next press stops.
        writeSettings(QStringLiteral("NeedMinVer"), QStringLiteral("2.0"));
        dlg.EditUser->setText(QStringLiteral("8001"));
        dlg.EditPass->setText(QStringLiteral("123456"));
        dlg.ButtonLoginClick();
        QVERIFY(!dlg.ButtonLogin->isEnabled());
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(UserID, 0);
    }

    void missingSystemParameterEndsProgram()
    {
        const int months = QueryInteger(QStringLiteral("select FValue from sysparameter where FID=60"), -1);
        QVERIFY(months != -1);
        ExecSQL(QStringLiteral("update sysparameter set FID=-60 where FID=60"));
        auto dlg = attempt(QStringLiteral("8001"), QStringLiteral("654321"));  // a failed attempt too
        ExecSQL(QStringLiteral("update sysparameter set FID=60 where FID=-60"));
        QCOMPARE(endCodes, QList<int>{0});
        QCOMPARE(dlg->result(), 0);
    }

    void exitButton()
    {
        TFmLogin dlg;
        QTest::mouseClick(dlg.ButtonClose, Qt::LeftButton);
        QCOMPARE(dlg.result(), 7);
    }

    void enterKeys()
    {
        TFmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.EditUser->setFocus();
        dlg.EditUser->setText(QStringLiteral("8001"));
        QTest::keyClick(dlg.EditUser, Qt::Key_Return);
        QTRY_COMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.EditPass));
        QTest::keyClicks(dlg.EditPass, QStringLiteral("123456"));
        QTest::keyClick(dlg.EditPass, Qt::Key_Return);
        QCOMPARE(dlg.result(), 6);
    }

    // The message label holds two lines of 492 x 52; no control covers another.
    void layout()
    {
        TFmLogin dlg;
        QCOMPARE(dlg.size(), QSize(618, 213));
        QCOMPARE(dlg.LabelLoginInfo->size(), QSize(492, 52));
        const QList<QWidget*> controls = {dlg.Label1,         dlg.EditUser,       dlg.Label2,         dlg.EditPass,
                                          dlg.ButtonLogin,    dlg.ButtonClose,    dlg.LabelLoginInfo, dlg.cbAutoLogin,
                                          dlg.btnCheckUpdate, dlg.LabelUpdateInfo};
        for (QWidget* a : controls) {
            QVERIFY2(dlg.rect().contains(a->geometry()), qPrintable(a->objectName()));
            for (QWidget* b : controls)
                if (a != b)
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + QLatin1Char('/') + b->objectName()));
        }
    }

    // The form moves the focus to "登录" by itself, so the style's keyboard-only focus frame never
    // shows; the button marks its focus all the same.
    void focusedButtonIsMarked()
    {
        TFmLogin dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.ButtonLogin->setFocus();
        QTRY_VERIFY(dlg.ButtonLogin->hasFocus());
        const QImage focused = dlg.ButtonLogin->grab().toImage();
        dlg.EditPass->setFocus();
        QTRY_VERIFY(!dlg.ButtonLogin->hasFocus());
        QVERIFY(dlg.ButtonLogin->isDefault());
        QVERIFY(dlg.ButtonLogin->grab().toImage() != focused);
    }

    void screenshot()
    {
        TFmLogin dlg;
        dlg.EditUser->setText(QStringLiteral("8001"));
        dlg.EditPass->setText(QStringLiteral("123456"));
        dlg.LabelLoginInfo->setText(QStringLiteral("户名密码不正确!"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QString out =
            qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) + QStringLiteral("/screenshot-login.png");
        QVERIFY(dlg.grab().save(out));
        // A remembered password: the focus is on "登录", the message takes both lines.
        Seams::SetNowHook([this] { return t0; });
        writeSettings(QStringLiteral("user"), QStringLiteral("8001"));
        writeSettings(QStringLiteral("AutoLogin"), QStringLiteral("1"));
        writeSettings(QStringLiteral("Pass"), MakeRememberedPassword(t0, EncodePassword(QStringLiteral("123456")),
                                                                     Config().RememberedPasswordKey));
        TFmLogin remembered;
        remembered.LabelLoginInfo->setText(QStringLiteral("无法读取当前手机的识别码。请给APP启用电话权限后再登录。"));
        remembered.show();
        QVERIFY(QTest::qWaitForWindowActive(&remembered));
        QTRY_VERIFY(remembered.ButtonLogin->hasFocus());
        QVERIFY(remembered.grab().save(qEnvironmentVariable("LUMO_BUILD_DIR", QStringLiteral(".")) +
                                       QStringLiteral("/screenshot-login-remembered.png")));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
