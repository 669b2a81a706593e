#pragma once
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TPictureButton;

// Sign-in with employee number and password; closes with 6 when the session state is filled.
class TFmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFmLogin(QWidget* parent = nullptr);
    ~TFmLogin() override;

    static const QString kPlaceholder;  // "#&%=%&#": stands for the remembered password

    QLabel* Label1;
    QLineEdit* EditUser;
    QLabel* Label2;
    QLineEdit* EditPass;
    TPictureButton* ButtonLogin;
    TPictureButton* ButtonClose;
    QLabel* LabelLoginInfo;
    QCheckBox* cbAutoLogin;
    TPictureButton* btnCheckUpdate;
    QLabel* LabelUpdateInfo;
    QLabel* LabelOuter;  // where the update check writes its messages
    QString sEncrypted_Pass;

    // The update check plugs in here: started at creation when signing in is possible,
    // told when the dialog closes, and run by the update button.
    static std::function<void(TFmLogin*)> StartUpdateCheck;
    static std::function<void(TFmLogin*)> UpdateCheckOwnerClosed;
    static std::function<void(TFmLogin*)> CheckUpdateClicked;

public slots:
    void ButtonLoginClick();
    void ButtonCloseClick();
    void btnCheckUpdateClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void FormCreate();
    bool versionBlocked();
    void signIn();
};
