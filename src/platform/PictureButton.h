#pragma once
#include <QPushButton>

// A push button with a picture, an integer tag (a module number, say) and the modal result
// its dialog closes with when the button's handler finishes the dialog. Long captions wrap
// onto further lines instead of being cut off.
class TPictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit TPictureButton(const QString& text, QWidget* parent = nullptr);
    int Tag = 0;
    int ModalResult = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Font sizes of the forms are given in device-independent pixels.
QFont PixelFont(QFont base, int pixels, const QString& family = QString());
