/*
 * Shows a modal dialog that asks for one text value, optionally vetted by a Check callback, and
 * hands it back together with the caller's row number. ShowInputQuery builds the dialog, fills in
 * the title, prompt, subject and default, then runs it modally in a loop. ButtonYesClick is also
 * reached by Enter in the edit; it asks Check and ends the dialog with result 6 only when Check
 * passes, marking Checked. Any other result ends the call with false, and OnDone is not called.
 */
#include "UInputQuery.h"

#include "PictureButton.h"
#include "Seams.h"
#include "TextSize.h"
#include "UZoomDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

TFmInputQuery::TFmInputQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmInputQuery"));
    setWindowTitle(QStringLiteral("FmInputQuery"));
    setFont(PixelFont(font(), ScaledLength(16)));

    TextSubject = MakeSubjectLabel(this);
    Textinfo1 = new QLabel(QStringLiteral("info:"), this);
    Textinfo1->setObjectName(QStringLiteral("Textinfo1"));
    Textinfo1->setTextFormat(Qt::PlainText);  // the prompt may carry a product name
    Textinfo1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Textinfo1->setWordWrap(true);

    Edit1 = MakeValueEdit(this, "Edit1");

    MakeYesNoButtons(this, QPoint(0, 0), QPoint(0, 0), ButtonYes, ButtonNo);
    LayOutValueDialog(this, TextSubject, {{Textinfo1, Edit1}}, ButtonYes, ButtonNo);

    connect(ButtonYes, &QPushButton::clicked, this, [this] { Seams::Guard([this] { ButtonYesClick(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Seams::Guard([this] { Edit1KeyDown(); }); });
    setTabOrder(Edit1, ButtonYes);
    setTabOrder(ButtonYes, ButtonNo);
    Edit1->setFocus();
    PlaceDialog(this, QPoint(60, 260));
}

void TFmInputQuery::SetTexts(const QString& Subject, const QString& Prompt)
{
    Textinfo1->setText(PromptText(Prompt));
    SetSubjectText(this, TextSubject, Subject, {Textinfo1});
}

void TFmInputQuery::ButtonYesClick()
{
    // Refused by Check: focus goes back to the edit and the dialog stays open with the typed text.
    // Checked records that this close already passed Check, so ShowInputQuery need not ask it
    // again.
    if (Check) {
        if (!Check(Edit1->text())) {
            Edit1->setFocus();
            return;
        }
        Checked = true;
    }
    // 6 is the result ShowInputQuery treats as accepted, and the button's ModalResult is set to
    // the same value that done() returns.
    ButtonYes->ModalResult = 6;
    done(6);
}

void TFmInputQuery::Edit1KeyDown() { ButtonYesClick(); }

bool ShowInputQuery(const QString& Caption, const QString& Prompt, const QString& Default, int ARow,
                    const TInputQueryDone& OnDone, const TInputQueryCheck& Check, const QString& Subject)
{
    TFmInputQuery dialog(DialogParent());
    dialog.setWindowTitle(Caption);
    dialog.SetTexts(Subject, Prompt);
    dialog.Edit1->setText(Default);
    dialog.Edit1->selectAll();
    dialog.Check = Check;
    for (;;) {
        // This is reset before every modal run, so only a close that went through ButtonYesClick
        // in this run counts as checked.
        dialog.Checked = false;
        if (Seams::ExecModal(&dialog) != 6)
            return false;
        // Closed as accepted without its button (the modal seam): checked here.
        if (!Check || dialog.Checked || Check(dialog.Edit1->text()))
            break;
    }
    // OnDone is optional; without it, the only result is the returned true.
    if (OnDone)
        OnDone(ARow, dialog.Edit1->text());
    return true;
}
