/*
 * A modal read-only text viewer: a memo above a fixed-height panel with one OK button that ends
 * the dialog with 6. ShowText builds one over the active window, sets its caption and text and
 * runs it modally.
 */
#include "UText.h"

#include "PictureButton.h"
#include "Seams.h"
#include "UZoomDialog.h"

#include <QPlainTextEdit>
#include <QScroller>
#include <QStyle>
#include <QVBoxLayout>

TFmText::TFmText(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmText"));
    setWindowTitle(QStringLiteral("FmText"));
    resize(492, 332);
    setFont(PixelFont(font(), 16));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // A finger drags the text along; the memo is only read.
    QScroller::grabGesture(Memo1->viewport(), QScroller::TouchGesture);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(68);
    ButtonYes = new TPictureButton(QStringLiteral("确定"), Panel1);
    ButtonYes->setObjectName(QStringLiteral("ButtonYes"));
    ButtonYes->setGeometry(191, 11, 89, 41);
    ButtonYes->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    SetColorButtonStyle(ButtonYes);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Stretch 1 gives the memo every extra pixel, while the panel keeps its fixed 68.
    lay->addWidget(Memo1, 1);
    lay->addWidget(Panel1);

    connect(ButtonYes, &QPushButton::clicked, this, [this] { Seams::Guard([this] { ButtonYesClick(); }); });
    // This runs after the resize above, since PlaceDialog clamps the position by the dialog's
    // size.
    PlaceDialog(this, QPoint(60, 260));
}

void TFmText::ButtonYesClick() { done(6); }

void ShowText(const QString& Caption, const QString& Text)
{
    TFmText dialog(DialogParent());
    dialog.setWindowTitle(Caption);
    dialog.Memo1->setPlainText(Text);
    Seams::ExecModal(&dialog);
}
