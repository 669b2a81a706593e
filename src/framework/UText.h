#pragma once
// Shows a read-only text (product availability by shop).
#include <QDialog>

class QPlainTextEdit;
class TPictureButton;

class TFmText : public QDialog {
    Q_OBJECT
public:
    explicit TFmText(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QWidget* Panel1;
    TPictureButton* ButtonYes;

    void ButtonYesClick();
};

void ShowText(const QString& Caption, const QString& Text);
