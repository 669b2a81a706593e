/*
 * Runs the sign-in dialog. At creation it applies a minimum-version lock, may start the update
 * check, and restores the remembered number, auto-login flag and password from the lumo_cy
 * settings section. Enter or the sign-in button leads to signIn, which runs the Login statement
 * and checks the account, the device and the mobile number. Only when all checks pass does it fill
 * the session values (UserID, DeptID, UserScope, NeedSmsVerify and so on) and close with 6. A
 * remembered password appears in the field as kPlaceholder while its encoded form waits in
 * sEncrypted_Pass. The update check is reached only through three static hooks, and any of them
 * may be empty.
 */
#include "ULogin.h"
#include "Config.h"
#include "DBGateway.h"
#include "Encodings.h"
#include "Exception.h"
#include "OfflineCache.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "ShellSql.h"
#include "SqlFormat.h"
#include "Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <memory>

// signIn compares the trimmed field text with this value. If they are equal it uses
// sEncrypted_Pass; any other text is encoded as typed.
const QString TFmLogin::kPlaceholder = QStringLiteral("#&%=%&#");
// These three hooks start out empty, and every call site checks for an empty function before
// calling.
std::function<void(TFmLogin*)> TFmLogin::StartUpdateCheck;
std::function<void(TFmLogin*)> TFmLogin::UpdateCheckOwnerClosed;
std::function<void(TFmLogin*)> TFmLogin::CheckUpdateClicked;

namespace {
// Every settings read and write in this file uses this section.
const QString kSection = QStringLiteral("lumo_cy");

}  // namespace

TFmLogin::TFmLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmLogin"));
    setWindowTitle(QStringLiteral("登录窗口"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(618, 213);
    setFont(PixelFont(font(), 14));

    Label1 = new QLabel(QStringLiteral("工号："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 90, 44);
    Label1->setFont(PixelFont(font(), 18));
    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditUser->setGeometry(106, 12, 240, 50);
    EditUser->setFont(PixelFont(font(), 24));
    EditUser->setInputMethodHints(Qt::ImhDigitsOnly);

    Label2 = new QLabel(QStringLiteral("密码："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 74, 90, 44);
    Label2->setFont(PixelFont(font(), 18));
    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setGeometry(106, 70, 240, 50);
    EditPass->setFont(PixelFont(font(), 24));
    EditPass->setEchoMode(QLineEdit::Password);
    // Ten characters is the limit; the seven-character placeholder fits.
    EditPass->setMaxLength(10);

    ButtonLogin = new TPictureButton(QStringLiteral("登录"), this);
    ButtonLogin->setObjectName(QStringLiteral("ButtonLogin"));
    ButtonLogin->setGeometry(364, 12, 116, 56);
    ButtonLogin->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ButtonClose = new TPictureButton(QStringLiteral("退出"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setGeometry(490, 12, 116, 56);
    ButtonClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // 7 matches ButtonCloseClick's done(7). Sync_Login treats any result other than 6 as a failed
    // sign-in and ends the program.
    ButtonClose->ModalResult = 7;
    for (TPictureButton* b : {ButtonLogin, ButtonClose})
        b->setFont(PixelFont(font(), 14));
    // Enter signs in, also when the form has put the focus on "登录" (remembered password);
    // on a focused "退出" Enter exits.
    ButtonLogin->setAutoDefault(true);
    ButtonClose->setAutoDefault(true);
    ButtonLogin->setDefault(true);

    cbAutoLogin = new QCheckBox(QStringLiteral("记住密码(2天内)      "), this);
    cbAutoLogin->setObjectName(QStringLiteral("cbAutoLogin"));
    cbAutoLogin->setGeometry(364, 74, 242, 40);
    cbAutoLogin->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 22px; height: 22px; }"));
    btnCheckUpdate = new TPictureButton(QStringLiteral("检查更新"), this);
    btnCheckUpdate->setObjectName(QStringLiteral("btnCheckUpdate"));
    btnCheckUpdate->setGeometry(490, 172, 116, 40);
    btnCheckUpdate->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    LabelLoginInfo = new QLabel(this);
    LabelLoginInfo->setObjectName(QStringLiteral("LabelLoginInfo"));
    LabelLoginInfo->setTextFormat(Qt::PlainText);  // messages may quote the server
    LabelLoginInfo->setGeometry(16, 120, 492, 52);
    LabelLoginInfo->setWordWrap(true);
    LabelLoginInfo->setFont(PixelFont(font(), 18));  // as large as the field labels: it says what to do next
    LabelLoginInfo->setStyleSheet(QStringLiteral("color: #FF0000"));
    LabelUpdateInfo = new QLabel(this);
    LabelUpdateInfo->setObjectName(QStringLiteral("LabelUpdateInfo"));
    LabelUpdateInfo->setTextFormat(Qt::PlainText);
    LabelUpdateInfo->setGeometry(16, 176, 466, 28);
    LabelUpdateInfo->setFont(PixelFont(font(), 16));
    LabelUpdateInfo->setStyleSheet(QStringLiteral("color: #FF0000"));
    LabelOuter = LabelUpdateInfo;

    // Any edit clears a stale error message.
    connect(EditUser, &QLineEdit::textChanged, this, [this] { LabelLoginInfo->clear(); });
    connect(EditPass, &QLineEdit::textChanged, this, [this] { LabelLoginInfo->clear(); });
    // The click runs through Seams::Guard, the same wrapper FormCreate uses so that a settings
    // error does not stop the dialog.
    connect(ButtonLogin, &QPushButton::clicked, this, [this] { Seams::Guard([this] { ButtonLoginClick(); }); });
    connect(ButtonClose, &QPushButton::clicked, this, &TFmLogin::ButtonCloseClick);
    connect(btnCheckUpdate, &QPushButton::clicked, this, [this] { Seams::Guard([this] { btnCheckUpdateClick(); }); });
    // See eventFilter: Enter in the number field moves on, and Enter in the password field signs
    // in.
    EditUser->installEventFilter(this);
    EditPass->installEventFilter(this);

    setTabOrder(EditUser, EditPass);
    setTabOrder(EditPass, ButtonLogin);
    EditUser->setFocus();
    // Runs last because it reads the widgets built above and may move the focus away from
    // EditUser.
    FormCreate();
}

TFmLogin::~TFmLogin() = default;

// Disables the sign-in button, relabels it 失效 and returns true when the stored NeedMinVer ranks
// above the running version according to CompareVersion. It is called at creation and again on
// every attempt, and nothing in this file enables the button again.
bool TFmLogin::versionBlocked()
{
    const QString own = GetFileVersion(QString());
    // A minimum locks only with a publisher key: then an update signed by it can lift the lock.
    if (Config().UpdatePublicKey.isEmpty())
        return false;
    if (CompareVersion(ReadIniString(kSection, QStringLiteral("NeedMinVer")), own) > 0) {
        ButtonLogin->setEnabled(false);
        ButtonLogin->setText(QStringLiteral("失效"));
        return true;
    }
    return false;
}

void TFmLogin::FormCreate()
{
    LabelOuter = LabelUpdateInfo;
    const QString own = GetFileVersion(QString());
    // A broken version text in the settings must not keep the dialog from opening.
    Seams::Guard([this] { versionBlocked(); });
    // The button is tested after the guarded call, so if the check throws before disabling it,
    // signing in stays possible and the update check starts.
    if (ButtonLogin->isEnabled() && StartUpdateCheck)
        StartUpdateCheck(this);
    Seams::Guard([&] {
        // A newer version only changes the labels; unlike NeedMinVer it does not block signing in.
        if (CompareVersion(ReadIniString(kSection, QStringLiteral("HaveNewVer")), own) > 0) {
            LabelUpdateInfo->setStyleSheet(QStringLiteral("color: #FF0000"));
            LabelUpdateInfo->setText(QStringLiteral("有新版本,请点击更新"));
            btnCheckUpdate->setText(QStringLiteral("立即更新"));
        }
    });

    sEncrypted_Pass.clear();
    bool ok = false;
    // The box is ticked only when AutoLogin parses as a base-10 integer other than 0; empty text
    // or "1x" leaves it unticked.
    const int autoLogin = ReadIniString(kSection, QStringLiteral("AutoLogin")).toInt(&ok, 10);
    cbAutoLogin->setChecked(ok && autoLogin != 0);

    const QString user = ReadIniString(kSection, QStringLiteral("user")).trimmed();
    // With no stored user the focus stays on EditUser and no password is restored.
    if (user.isEmpty())
        return;
    EditUser->setText(user);
    QString remembered;
    const QString pass = ReadIniString(kSection, QStringLiteral("Pass"));
    if (!pass.isEmpty())
        remembered = ReadRememberedPassword(pass, Seams::Now(), Config().RememberedPasswordKey);
    // The ticked box and a non-empty remembered value are both needed; otherwise the user has to
    // type the password.
    if (cbAutoLogin->isChecked() && !remembered.isEmpty()) {
        EditPass->setText(kPlaceholder);
        sEncrypted_Pass = remembered;
        // With the focus on the sign-in button, Enter signs in with the remembered password,
        // because the constructor made it auto-default.
        ButtonLogin->setFocus();
    } else {
        EditPass->setFocus();
    }
}

// Both Enter cases return true, so the dialog's default button does not also fire and start a
// second sign-in.
bool TFmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == EditUser) {
                EditPass->setFocus();
                return true;
            }
            if (watched == EditPass) {
                Seams::Guard([this] { ButtonLoginClick(); });
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && watched == EditPass) {
        // Typing replaces the placeholder rather than adding to it.
        QTimer::singleShot(0, EditPass, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// 7 is the exit result. done passes it on after telling the update hook.
void TFmLogin::ButtonCloseClick() { done(7); }

void TFmLogin::btnCheckUpdateClick()
{
    if (CheckUpdateClicked)
        CheckUpdateClicked(this);
}

// Qt routes accept, reject and Escape through done, so the update hook hears of every close before
// the dialog goes.
void TFmLogin::done(int r)
{
    if (UpdateCheckOwnerClosed)
        UpdateCheckOwnerClosed(this);
    QDialog::done(r);
}

// Enter in the password field calls this directly, so the enabled test here guards that path too.
void TFmLogin::ButtonLoginClick()
{
    if (!ButtonLogin->isEnabled())
        return;
    if (versionBlocked())
        return;
    LabelLoginInfo->clear();
    // The device ID cannot be empty because it is the hardware key in the Login statement's
    // workstation join.
    DeviceID = Seams::DeviceId();
    if (DeviceID.isEmpty()) {
        LabelLoginInfo->setText(QStringLiteral("无法读取当前手机的识别码。请给APP启用电话权限后再登录。"));
        return;
    }
    signIn();
}

// Checks the returned row in order: account enabled, device not banned, an 11-character mobile
// number. Only when all three pass does it fill the session values, write the settings and derive
// the offline key. MaxQueryMonths is read afterwards on every attempt, whether it failed or not.
void TFmLogin::signIn()
{
    const QString p = EditPass->text().trimmed();
    const bool typed = p != kPlaceholder;
    // A typed password is encoded here; the remembered one is already in encoded form.
    const QString enc = typed ? EncodePassword(p) : sEncrypted_Pass;
    // Quotes and semicolons are dropped from the number before it is parsed.
    const QString cleaned =
        ReplaceMany(EditUser->text().trimmed(), {QStringLiteral("'"), QStringLiteral("\""), QStringLiteral(";")},
                    {QString(), QString(), QString()}, rfReplaceAll);
    // Digits only, else no account (-1): toInt stops at a NUL, so "8001<NUL>..." would sign in as 8001.
    int no = -1;
    TryStrToInt(cleaned.trimmed(), no);

    // The device ID and the encoded password are escaped; the number goes in as an integer.
    const QString sql =
        FormatTemplate(QString::fromUtf8(ShellSql::Login), {no, EscapeSQLString(DeviceID), EscapeSQLString(enc)});
    LabelLoginInfo->setText(QStringLiteral("登录进行中.."));
    // Lets the 登录进行中 text paint before the query blocks.
    QApplication::processEvents();
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL = sql;
    OpenQuery(q.get());

    bool signedIn = false;
    // No row means the number or the password is wrong; the statement cannot tell which.
    if (q->Eof()) {
        LabelLoginInfo->setText(QStringLiteral("户名密码不正确!"));
    } else {
        UserMobile = q->FieldByName(QStringLiteral("FMobile")).AsString();
        if (!q->FieldByName(QStringLiteral("FIsInvocation")).AsBoolean()) {
            LabelLoginInfo->setText(QStringLiteral("您的账号已被禁用!请联系网管。"));
        } else if (q->FieldByName(QStringLiteral("FIsUse")).AsInteger() == -1) {
            LabelLoginInfo->setText(QStringLiteral("此设备(手机等)已被禁止登录!请联系网管。"));
        } else if (UserMobile.size() != 11) {
            LabelLoginInfo->setText(QStringLiteral("您的账号仍没设置手机号!请联系网管。"));
        } else {
            UserID = q->FieldByName(QStringLiteral("FID")).AsInteger();
            UserName = q->FieldByName(QStringLiteral("FName")).AsString();
            DeptID = q->FieldByName(QStringLiteral("FDeptID")).AsInteger();
            StockName = q->FieldByName(QStringLiteral("FStockName")).AsString();
            const TField isShop = q->FieldByName(QStringLiteral("FIsShop"));
            // A missing stock row or a shop gives 3, a single shop. Department 0 or a parent ID of
            // 9999 gives 0, headquarters. Otherwise the scope is 2 when some shop lies directly
            // under the department and 1 when none does; scopeRow in the main window turns the
            // scope into a filter.
            if (isShop.IsNull() || isShop.AsBoolean()) {
                UserScope = 3;
            } else if (DeptID == 0) {
                UserScope = 0;
                StockName = QStringLiteral("总部");
            } else if (q->FieldByName(QStringLiteral("FParentID")).AsInteger() == 9999) {
                UserScope = 0;
            } else {
                UserScope =
                    QueryInteger(FormatTemplate(QString::fromUtf8(ShellSql::ShopBelow), {DeptID}), -1) == -1 ? 1 : 2;
            }
            // Counts all shops, not only those in the user's scope.
            ShopCount = QueryInteger(QString::fromUtf8(ShellSql::ShopCount), 0);
            // The number is stored as typed and trimmed, without the quote and semicolon removal
            // done above.
            WriteIniString(kSection, QStringLiteral("user"), EditUser->text().trimmed());
            WriteIniString(kSection, QStringLiteral("AutoLogin"),
                           cbAutoLogin->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            // The password is kept only when the user asked for it; an unticked box forgets an
            // older one. A remembered sign-in keeps the stored time stamp.
            if (!cbAutoLogin->isChecked())
                WriteIniString(kSection, QStringLiteral("Pass"), QString());
            else if (typed)
                WriteIniString(kSection, QStringLiteral("Pass"),
                               MakeRememberedPassword(Seams::Now(), enc, Config().RememberedPasswordKey));
            const TField verified = q->FieldByName(QStringLiteral("FProgUpdateTime"));
            // SMS verification is needed when this device has no recorded update time or the last
            // one is more than 30 days old.
            NeedSmsVerify = verified.IsNull() || Seams::Now().addDays(-30) > verified.AsDateTime();
            // The key of his offline copies: from the password as checked here (a remembered
            // sign-in has only that form), derived behind the dialog, never written anywhere.
            OfflineSignIn(UserID, enc);
            // The dialog closes with 6 only below, after the parameter check.
            ButtonLogin->ModalResult = 6;
            signedIn = true;
        }
    }
    // -1 means no value came back. EndProgram then runs even after a good sign-in, and the dialog
    // does not close with 6.
    MaxQueryMonths = QueryInteger(QString::fromUtf8(ShellSql::MaxQueryMonths), -1);
    if (MaxQueryMonths == -1) {
        Seams::EndProgram(0);
        return;
    }
    if (signedIn)
        done(6);
}
