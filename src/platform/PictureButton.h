#pragma once
#include <QPushButton>

// A push button with a picture, an integer tag (a module number, say) and the modal result
// its dialog closes with when the button's handler finishes the dialog.
class TPictureButton : public QPushButton {
    Q_OBJECT
public:
    explicit TPictureButton(const QString& text, QWidget* parent = nullptr);
    int Tag = 0;
    int ModalResult = 0;
};
