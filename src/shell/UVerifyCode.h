#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QTimer;
class TPictureButton;

// Phone verification every 30 days: the web server texts a code, the user types it,
// the device is recorded in the workstation table. Closes with 6 only on a valid code.
class TFVerifyCode : public QDialog {
    Q_OBJECT
public:
    explicit TFVerifyCode(QWidget* parent = nullptr);

    QLabel* labInfo;
    QLabel* Label1;
    QLabel* labMobile;
    QLabel* Label2;
    QLineEdit* EditCode;
    TPictureButton* ButtonOK;
    TPictureButton* ButtonReSend;
    TPictureButton* ButtonClose;
    QLabel* LabelUpdateInfo;
    QTimer* Timer1;
    int Timer1Tag = 0;  // seconds left before "重发" may be tapped again
    QTimer* TimerCreateForm;

public slots:
    void ButtonReSendClick();
    void Timer1Timer();
    void ButtonOKClick();
    void ButtonCloseClick();

protected:
    void done(int r) override;
};

// The request path of the SMS page for a mobile number (the number is percent-encoded).
QString SmsRequestPath(const QString& mobile);
