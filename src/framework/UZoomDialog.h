#pragma once
// What the framework's dialogs share: the modal window around a zoomable form, closing with a
// modal result, placement inside the main window and the coloured button style.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>

class QLabel;
class QLineEdit;
class QPushButton;
class TFormZoom;
class TPictureButton;

// The modal window of a zoomable form (the condition editor, the pick dialog): the dialog
// carries the caption and the modal result and goes through the modal seam; the form fills it.
// The window opens at the form's designed client size, made smaller where the window it opens
// over (or the screen) is smaller, so it always fits.
class TZoomDialog : public QDialog {
    Q_OBJECT
public:
    TZoomDialog(const QString& caption, const QSize& clientSize, QWidget* parent = nullptr);
    // The dialog takes the form over; it is destroyed with the dialog.
    void SetForm(TFormZoom* form);
    TFormZoom* Form() const { return FForm; }

private:
    TFormZoom* FForm = nullptr;
};

// Ends the modal dialog that shows w with the given result (6 accepted). A form shown on its own
// is just closed.
void CloseModal(QWidget* w, int result);

// The window a dialog opens over: the active window, when there is one.
QWidget* DialogParent();

// Puts a plain dialog at a design position inside the window it opens over (on the screen when
// there is none), moved in where it would stick out.
void PlaceDialog(QDialog* dialog, const QPoint& designPos);

// A prompt as a label shows it: the pages write CR LF line breaks, a label breaks at LF.
QString PromptText(const QString& prompt);

// The coloured look of the dialogs' buttons.
void SetColorButtonStyle(QPushButton* button);

// The "确定" and "取消" picture buttons of the input dialogs at their design places; "取消"
// closes the dialog with 7.
void MakeYesNoButtons(QDialog* dialog, const QPoint& yesAt, const QPoint& noAt, TPictureButton*& yes,
                      TPictureButton*& no);

// The value dialogs (修改): every part a finger taps is at least 40 px and grows with the text
// size. The subject line names what is edited (plain text, hidden when empty); the value edit
// takes numbers; the layout puts each prompt over its edit, the buttons beside them.
QLabel* MakeSubjectLabel(QDialog* dialog);
QLineEdit* MakeValueEdit(QDialog* dialog, const char* name);
void LayOutValueDialog(QDialog* dialog, QLabel* subject, const QList<QPair<QLabel*, QLineEdit*>>& rows,
                       TPictureButton* yes, TPictureButton* no);
// Sets the subject and fits the dialog to it and to the prompts' texts.
void SetSubjectText(QDialog* dialog, QLabel* subject, const QString& text, const QList<QLabel*>& prompts);
