#pragma once
#include <QPushButton>
#include <QStringList>

class QStyleOptionButton;

// A push button with a picture, an integer tag (a module number, say) and the modal result
// its dialog closes with when the button's handler finishes the dialog. Long captions wrap
// onto further lines at their blanks and dashes instead of being cut off; the focused button
// carries a focus mark.
class TPictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit TPictureButton(const QString& text, QWidget* parent = nullptr);
    int Tag = 0;
    int ModalResult = 0;

    // The caption's lines as drawn at the current size and their font's pixel size.
    QStringList CaptionLines(int* pixelSize = nullptr) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect captionRect(const QStyleOptionButton& opt) const;
    QStringList captionLayout(const QStyleOptionButton& opt, int* pixelSize) const;
};

// Font sizes of the forms are given in device-independent pixels.
QFont PixelFont(QFont base, int pixels, const QString& family = QString());
