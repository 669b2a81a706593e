#pragma once
// Asks for one value of a grid row (the daily sales plan).
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class TPictureButton;

class TFmInputQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFmInputQuery(QWidget* parent = nullptr);

    // What the value belongs to (shop, product, day as the row shows them); hidden when empty.
    QLabel* TextSubject;
    QLabel* Textinfo1;
    QLineEdit* Edit1;
    TPictureButton* ButtonYes;
    TPictureButton* ButtonNo;

    // Accepting asks Check first, when there is one: refused, the dialog stays with the text.
    std::function<bool(const QString& Text)> Check;
    bool Checked = false;  // accepted through Check

    // The subject and the prompt, the dialog fitted to them.
    void SetTexts(const QString& Subject, const QString& Prompt);
    void ButtonYesClick();
    // Enter accepts.
    void Edit1KeyDown();
};

// OnDone(ARow, typed text) runs only when the dialog is accepted; ARow is handed back
// unchanged, the text exactly as typed. Check (optional) is asked before the dialog counts as
// accepted; it says why it refuses, and the dialog then stays open with what was typed.
// Subject names what is edited, shown above the prompt. Returns whether it was accepted.
using TInputQueryDone = std::function<void(int ARow, const QString& Text)>;
using TInputQueryCheck = std::function<bool(const QString& Text)>;
bool ShowInputQuery(const QString& Caption, const QString& Prompt, const QString& Default, int ARow,
                    const TInputQueryDone& OnDone, const TInputQueryCheck& Check = {},
                    const QString& Subject = QString());
