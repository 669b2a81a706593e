#pragma once
// Asks for two values of a grid row (a shop's lower and upper stock limits).
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class TPictureButton;

class TFmInputQuery2 : public QDialog {
    Q_OBJECT
public:
    explicit TFmInputQuery2(QWidget* parent = nullptr);

    // What the values belong to (shop and product as the row shows them); hidden when empty.
    QLabel* TextSubject;
    QLabel* Textinfo1;
    QLineEdit* Edit1;
    QLabel* Textinfo2;
    QLineEdit* Edit2;
    TPictureButton* ButtonYes;
    TPictureButton* ButtonNo;

    // Accepting asks Check first, when there is one: refused, the dialog stays with the texts.
    std::function<bool(const QString& Text1, const QString& Text2)> Check;
    bool Checked = false;  // accepted through Check

    // The subject and the prompts, the dialog fitted to them.
    void SetTexts(const QString& Subject, const QString& Prompt1, const QString& Prompt2);
    void ButtonYesClick();
    // Enter in the first edit goes on to the second; Enter there accepts.
    void Edit1KeyDown();
    void Edit2KeyDown();
};

// OnDone(ARow, first text, second text) runs only when the dialog is accepted; Check as for
// ShowInputQuery. Returns whether it was accepted.
using TInputQuery2Done = std::function<void(int ARow, const QString& Text1, const QString& Text2)>;
using TInputQuery2Check = std::function<bool(const QString& Text1, const QString& Text2)>;
bool ShowInputQuery2(const QString& Caption, const QString& Prompt1, const QString& Default1, const QString& Prompt2,
                     const QString& Default2, int ARow, const TInputQuery2Done& OnDone,
                     const TInputQuery2Check& Check = {}, const QString& Subject = QString());
