/*
 * Runs the phone-verification dialog. About 300 ms after construction, a timer asks the web server
 * to text a code to UserMobile, and a one-second timer then counts down before resending is
 * allowed. Typed input is filtered to digits. ButtonOKClick checks the code against the database;
 * on a match it records this device and closes the dialog with 6, while the exit button closes
 * with 7. The done override stops the countdown on every close.
 */
#include "UVerifyCode.h"
#include "DBGateway.h"
#include "PictureButton.h"
#include "PubData.h"
#include "PubFunc.h"
#include "ShellSql.h"
#include "SqlFormat.h"
#include "Seams.h"
#include "update.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QValidator>
#include <memory>

namespace {
// The device kind this build reports.
const char* const kDeviceKind = "WINDOWS_PPC";

// The code box keeps digits only, typed or pasted; full-width digits from a Chinese input method
// count as the digits they are.
class TDigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input instead of rejecting it: each character with a digit value is kept as its
    // ASCII digit, anything else is dropped, and the cursor moves left by the dropped characters
    // before it. For example, "1a２3" with pos 3 becomes "123" with pos 2. The state is always
    // Acceptable, so an empty box passes here and is caught in ButtonOKClick.
    State validate(QString& input, int& pos) const override
    {
        QString digits;
        int newPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            const int d = input.at(i).digitValue();
            if (d < 0)
                continue;
            digits += QChar(u'0' + d);
            if (i < pos)
                ++newPos;
        }
        input = digits;
        pos = newPos;
        return Acceptable;
    }
};

}  // namespace

QString SmsRequestPath(const QString& mobile)
{
    // Percent-encoding the number keeps characters such as '&', '=' or '+' from adding or changing
    // query parameters in the path.
    return QStringLiteral("/sms.php?step=pos_login&mobile=") + QString::fromLatin1(QUrl::toPercentEncoding(mobile));
}

TFVerifyCode::TFVerifyCode(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FVerifyCode"));
    setWindowTitle(QStringLiteral("安全验证"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(560, 300);
    setFont(PixelFont(font(), 14));
    const QFont big = PixelFont(font(), 16);

    labInfo = new QLabel(QStringLiteral("为了数据安全，每30天需要短信验证一次。"), this);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setGeometry(20, 12, 520, 36);
    labInfo->setFont(big);
    Label1 = new QLabel(QStringLiteral("您的手机号："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 58, 140, 36);
    Label1->setFont(big);
    labMobile = new QLabel(QStringLiteral("130xxxxxxxx"), this);
    labMobile->setObjectName(QStringLiteral("labMobile"));
    labMobile->setTextFormat(Qt::PlainText);
    labMobile->setGeometry(160, 58, 380, 36);
    labMobile->setFont(big);
    Label2 = new QLabel(QStringLiteral("短信验证码："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(20, 110, 140, 44);
    Label2->setFont(big);
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    EditCode->setGeometry(160, 104, 220, 52);
    EditCode->setFont(PixelFont(font(), 24));
    EditCode->setMaxLength(10);
    EditCode->setInputMethodHints(Qt::ImhDigitsOnly);
    EditCode->setValidator(new TDigitsOnly(EditCode));
    ButtonReSend = new TPictureButton(QStringLiteral("重发"), this);
    ButtonReSend->setObjectName(QStringLiteral("ButtonReSend"));
    ButtonReSend->setGeometry(396, 104, 144, 52);
    ButtonReSend->setEnabled(false);
    ButtonOK = new TPictureButton(QStringLiteral("确定"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(160, 176, 140, 56);
    ButtonClose = new TPictureButton(QStringLiteral("退出"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setGeometry(320, 176, 140, 56);
    ButtonClose->ModalResult = 7;
    for (TPictureButton* b : {ButtonReSend, ButtonOK, ButtonClose}) {
        b->setFont(PixelFont(font(), 14));
        b->setAutoDefault(true);
    }
    // Enter in the code box checks the code, as Enter signs in on the login dialog.
    ButtonOK->setDefault(true);
    LabelUpdateInfo = new QLabel(this);
    LabelUpdateInfo->setObjectName(QStringLiteral("LabelUpdateInfo"));
    LabelUpdateInfo->setTextFormat(Qt::PlainText);
    LabelUpdateInfo->setGeometry(20, 246, 520, 40);
    LabelUpdateInfo->setStyleSheet(QStringLiteral("color: #FF0000"));
    LabelUpdateInfo->setWordWrap(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    TimerCreateForm = new QTimer(this);
    TimerCreateForm->setObjectName(QStringLiteral("TimerCreateForm"));
    TimerCreateForm->setInterval(300);

    connect(Timer1, &QTimer::timeout, this, &TFVerifyCode::Timer1Timer);
    // Stopping the timer first makes it fire once, so the first code is requested a single time,
    // 300 ms after construction.
    connect(TimerCreateForm, &QTimer::timeout, this, [this] {
        TimerCreateForm->stop();
        ButtonReSendClick();
    });
    connect(ButtonReSend, &QPushButton::clicked, this, &TFVerifyCode::ButtonReSendClick);
    // Any edit clears the status line, so an old error or send message disappears as soon as the
    // user types.
    connect(EditCode, &QLineEdit::textChanged, this, [this] { LabelUpdateInfo->clear(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { Seams::Guard([this] { ButtonOKClick(); }); });
    connect(ButtonClose, &QPushButton::clicked, this, &TFVerifyCode::ButtonCloseClick);

    // FormCreate: the first code is asked for shortly after the dialog appears.
    TimerCreateForm->start();
}

void TFVerifyCode::ButtonReSendClick()
{
    // The button stays disabled whatever the answer turns out to be; only Timer1Timer enables it
    // again, after the countdown.
    ButtonReSend->setEnabled(false);
    EditCode->clear();
    LabelUpdateInfo->setText(QStringLiteral("短信发送中.."));
    bool usedPrimary = true;
    QString answer;
    if (!WebGetText(SmsRequestPath(UserMobile), usedPrimary, answer))
        LabelUpdateInfo->setText(QStringLiteral("无法打开网页发短信"));
    else if (answer.contains(QStringLiteral("\"error\":0,")))
        LabelUpdateInfo->clear();
    else
        LabelUpdateInfo->setText(
            JsonUnescape(ExtractBetween(answer, QStringLiteral("\"message\":\""), QStringLiteral("\""), false)));
    // The countdown starts even after a failed send, so a retry is possible only once it has run
    // out.
    Timer1Tag = 60;
    Timer1->start();
    // The button just pressed is disabled now: typing goes on in the code box.
    EditCode->setFocus();
}

void TFVerifyCode::Timer1Timer()
{
    // With Timer1Tag at 60 the button shows 60秒 down to 1秒 over 60 ticks. The 61st tick, about 61
    // s after the start, stops the timer and restores 重发.
    if (Timer1Tag > 0) {
        ButtonReSend->setText(QString::number(Timer1Tag) + QStringLiteral("秒"));
        --Timer1Tag;
    } else {
        Timer1->stop();
        ButtonReSend->setText(QStringLiteral("重发"));
        ButtonReSend->setEnabled(true);
    }
}

void TFVerifyCode::ButtonOKClick()
{
    const QString code = EditCode->text().trimmed();
    if (code.isEmpty()) {
        LabelUpdateInfo->setText(QStringLiteral("验证码不能为空！"));
        return;
    }
    // The mobile and the code are both escaped before being put into the template. Any returned
    // row counts as a valid code.
    std::unique_ptr<TQuery> q(CreateQuery());
    q->SQL =
        FormatTemplate(QString::fromUtf8(ShellSql::VerifyCode), {EscapeSQLString(UserMobile), EscapeSQLString(code)});
    OpenQuery(q.get());
    if (q->Eof()) {
        LabelUpdateInfo->setText(QStringLiteral("验证码无效！"));
        return;
    }
    // The device is recorded against UserID with kDeviceKind, and only after the code matched,
    // just before the dialog closes with 6.
    std::unique_ptr<TQuery> u(CreateQuery());
    u->SQL = FormatTemplate(QString::fromUtf8(ShellSql::WorkstationUpsert),
                            {EscapeSQLString(DeviceID), QString::fromLatin1(kDeviceKind), UserID});
    ExecQuery(u.get());
    done(6);
}

void TFVerifyCode::ButtonCloseClick() { done(7); }

// Every close passes through here, including Escape, because QDialog routes reject to the virtual
// done. This keeps the countdown from ticking on a closed dialog.
void TFVerifyCode::done(int r)
{
    Timer1->stop();
    QDialog::done(r);
}
