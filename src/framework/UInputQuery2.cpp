/*
 * Works like the one-value dialog but with two edits, whose texts go together to Check and OnDone.
 * Enter in the first edit moves focus to the second, and Enter in the second accepts through
 * ButtonYesClick. That method asks Check with both texts and closes with result 6 only when it
 * passes, setting Checked. ShowInputQuery2 fills in the title, both prompts and both defaults,
 * then selects the first text. It reopens the dialog while a close reported as accepted still
 * fails Check; cancelling returns false without calling OnDone.
 */
#include "UInputQuery2.h"

#include "PictureButton.h"
#include "Seams.h"
#include "TextSize.h"
#include "UZoomDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>

TFmInputQuery2::TFmInputQuery2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmInputQuery2"));
    setWindowTitle(QStringLiteral("FmInputQuery2"));
    setFont(PixelFont(font(), ScaledLength(16)));

    // Both prompt labels are built alike: plain text, left aligned and wrapping, so a long prompt
    // breaks into lines instead of running past the dialog.
    const auto makeText = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);  // prompts may carry names from the database
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setWordWrap(true);
        return l;
    };
    TextSubject = MakeSubjectLabel(this);
    Textinfo1 = makeText("Textinfo1");
    Edit1 = MakeValueEdit(this, "Edit1");
    Textinfo2 = makeText("Textinfo2");
    Edit2 = MakeValueEdit(this, "Edit2");

    MakeYesNoButtons(this, QPoint(0, 0), QPoint(0, 0), ButtonYes, ButtonNo);
    LayOutValueDialog(this, TextSubject, {{Textinfo1, Edit1}, {Textinfo2, Edit2}}, ButtonYes, ButtonNo);

    connect(ButtonYes, &QPushButton::clicked, this, [this] { Seams::Guard([this] { ButtonYesClick(); }); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Seams::Guard([this] { Edit1KeyDown(); }); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Seams::Guard([this] { Edit2KeyDown(); }); });
    // Tab order follows the reading order: first edit, second edit, accept, cancel.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, ButtonYes);
    setTabOrder(ButtonYes, ButtonNo);
    Edit1->setFocus();
    PlaceDialog(this, QPoint(60, 260));
}

void TFmInputQuery2::SetTexts(const QString& Subject, const QString& Prompt1, const QString& Prompt2)
{
    Textinfo1->setText(PromptText(Prompt1));
    Textinfo2->setText(PromptText(Prompt2));
    SetSubjectText(this, TextSubject, Subject, {Textinfo1, Textinfo2});
}

void TFmInputQuery2::ButtonYesClick()
{
    if (Check) {
        // Refused: unlike the one-value dialog, focus is left where it was, and the dialog stays
        // open with both texts.
        if (!Check(Edit1->text(), Edit2->text()))
            return;
        Checked = true;
    }
    ButtonYes->ModalResult = 6;
    done(6);
}

// With TabFocusReason the second edit is entered as if tabbed into, so a line edit selects its
// text, ready to be typed over.
void TFmInputQuery2::Edit1KeyDown() { Edit2->setFocus(Qt::TabFocusReason); }

void TFmInputQuery2::Edit2KeyDown() { ButtonYesClick(); }

bool ShowInputQuery2(const QString& Caption, const QString& Prompt1, const QString& Default1, const QString& Prompt2,
                     const QString& Default2, int ARow, const TInputQuery2Done& OnDone, const TInputQuery2Check& Check,
                     const QString& Subject)
{
    TFmInputQuery2 dialog(DialogParent());
    dialog.setWindowTitle(Caption);
    dialog.SetTexts(Subject, Prompt1, Prompt2);
    dialog.Edit1->setText(Default1);
    dialog.Edit2->setText(Default2);
    // Only the first default is selected, since focus starts in the first edit.
    dialog.Edit1->selectAll();
    dialog.Check = Check;
    for (;;) {
        dialog.Checked = false;
        if (Seams::ExecModal(&dialog) != 6)
            return false;
        // Closed as accepted without its button (the modal seam): checked here.
        if (!Check || dialog.Checked || Check(dialog.Edit1->text(), dialog.Edit2->text()))
            break;
    }
    // OnDone is optional and receives both texts exactly as typed, first edit first.
    if (OnDone)
        OnDone(ARow, dialog.Edit1->text(), dialog.Edit2->text());
    return true;
}
