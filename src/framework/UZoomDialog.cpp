/*
 * Helpers the framework's dialogs share. hostArea supplies both the size cap of a TZoomDialog and
 * the bounds PlaceDialog keeps a plain dialog inside. TZoomDialog scales its design size by the
 * text scale and takes a form into its margin-free layout, and CloseModal ends whichever dialog
 * holds a widget. The value-dialog helpers are used in order: make the subject label, edits and
 * buttons, then LayOutValueDialog places them in a grid and SetSubjectText fixes the label
 * heights, resizes the dialog and places it.
 */
#include "UZoomDialog.h"
#include "PictureButton.h"
#include "TextSize.h"

#include <QStyle>

#include "UFormZoom.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The area a dialog must stay inside: the client area of the window it opens over, else the
// screen.
QRect hostArea(const QWidget* parent)
{
    // A parent at screen position (100, 50) with size 800 x 600 gives QRect(100, 50, 800, 600) in
    // global coordinates.
    if (parent)
        return QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, TFormZoom::DesignWidth, TFormZoom::DesignHeight);
}
}  // namespace

// At a text scale of 1.25, a 640 x 442 surface asks for 800 x 553; opened over a 700 x 500 window,
// the dialog opens at 700 x 500.
TZoomDialog::TZoomDialog(const QString& caption, const QSize& clientSize, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The user's text size enlarges the whole dialog, the surface with it.
    resize((clientSize * TextScale()).boundedTo(hostArea(parent).size()));
}

void TZoomDialog::SetForm(TFormZoom* form)
{
    if (form->parentWidget() != this)
        form->setParent(this);
    // layout() is the box built in the constructor, and with no margins the form fills the dialog.
    layout()->addWidget(form);
    FForm = form;
}

void CloseModal(QWidget* w, int result)
{
    // This goes up to the top-level window, so any widget inside the dialog's form can end it.
    if (auto* dialog = qobject_cast<QDialog*>(w->window()))
        dialog->done(result);
    else
        w->window()->close();
}

// This is null when no window of the application is active, and hostArea then falls back to the
// screen.
QWidget* DialogParent() { return QApplication::activeWindow(); }

void PlaceDialog(QDialog* dialog, const QPoint& designPos)
{
    const QRect area = hostArea(dialog->parentWidget());
    const QSize size = dialog->size();
    QPoint pos = area.topLeft() + designPos;
    // area.right() + 1 - width is the last left edge that keeps the dialog inside. In an area 800
    // wide starting at 0, a 300-wide dialog asked at 600 moves to 500. A dialog wider than the
    // area is pinned to the left edge by qMax.
    pos.setX(qMax(area.left(), qMin(pos.x(), area.right() + 1 - size.width())));
    pos.setY(qMax(area.top(), qMin(pos.y(), area.bottom() + 1 - size.height())));
    dialog->move(pos);
}

QString PromptText(const QString& prompt)
{
    QString text = prompt;
    // CR LF is replaced first; replacing lone CR first would turn each CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void SetColorButtonStyle(QPushButton* button)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, QColor(0x3C, 0x8D, 0xD8));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xD0, 0xD0, 0xD0));
    button->setPalette(pal);
}

void MakeYesNoButtons(QDialog* dialog, const QPoint& yesAt, const QPoint& noAt, TPictureButton*& yes,
                      TPictureButton*& no)
{
    yes = new TPictureButton(QStringLiteral("确定"), dialog);
    yes->setObjectName(QStringLiteral("ButtonYes"));
    yes->setGeometry(QRect(yesAt, QSize(89, 41)));
    yes->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogOkButton));
    no = new TPictureButton(QStringLiteral("取消"), dialog);
    no->setObjectName(QStringLiteral("ButtonNo"));
    no->setGeometry(QRect(noAt, QSize(89, 41)));
    no->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton));
    no->ModalResult = 7;
    for (TPictureButton* b : {yes, no})
        SetColorButtonStyle(b);
    // The lambda reads ModalResult at click time. "确定" gets no handler here, so its caller
    // connects it.
    QObject::connect(no, &QPushButton::clicked, dialog, [dialog, no] { dialog->done(no->ModalResult); });
}

namespace {
// Design lengths of the value dialogs at 标准.
constexpr int kValueWidth = 240;
constexpr int kValueHeight = 44;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 44;
}  // namespace

QLabel* MakeSubjectLabel(QDialog* dialog)
{
    auto* l = new QLabel(dialog);
    l->setObjectName(QStringLiteral("TextSubject"));
    l->setTextFormat(Qt::PlainText);  // shop and product names come from the database
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { color: #1A3A6B; }"));
    l->hide();
    return l;
}

QLineEdit* MakeValueEdit(QDialog* dialog, const char* name)
{
    auto* e = new QLineEdit(dialog);
    e->setObjectName(QLatin1String(name));
    e->setFont(PixelFont(dialog->font(), ScaledLength(24)));
    e->setTextMargins(0, 0, 0, 0);
    // This is only a hint to an on-screen keyboard and does not restrict what can be typed.
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setFixedSize(ScaledLength(kValueWidth), ScaledLength(kValueHeight));
    return e;
}

void LayOutValueDialog(QDialog* dialog, QLabel* subject, const QList<QPair<QLabel*, QLineEdit*>>& rows,
                       TPictureButton* yes, TPictureButton* no)
{
    auto* grid = new QGridLayout(dialog);
    const int gap = ScaledLength(8);
    grid->setContentsMargins(ScaledLength(16), ScaledLength(10), ScaledLength(16), ScaledLength(12));
    grid->setHorizontalSpacing(ScaledLength(16));
    grid->setVerticalSpacing(gap);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    subject->setFixedWidth(ScaledLength(kValueWidth) + grid->horizontalSpacing() + ScaledLength(kButtonWidth));
    grid->addWidget(subject, 0, 0, 1, 2);
    int row = 1;
    // Each value takes two grid rows, prompt over edit: two values fill rows 1 to 4 and leave row
    // at 5.
    for (const auto& [prompt, edit] : rows) {
        prompt->setFixedWidth(ScaledLength(kValueWidth));
        grid->addWidget(prompt, row++, 0);
        grid->addWidget(edit, row++, 0);
    }
    for (TPictureButton* b : {yes, no}) {
        b->setFont(PixelFont(dialog->font(), ScaledLength(16)));
        b->setFixedSize(ScaledLength(kButtonWidth), ScaledLength(kButtonHeight));
    }
    // One value: the buttons beside its prompt and edit; two: beside each edit.
    if (rows.size() == 1) {
        grid->addWidget(yes, 1, 1, Qt::AlignBottom);
        grid->addWidget(no, 2, 1);
    } else {
        // With two values, yes stands beside the first edit (row 2) and no beside the last (row -
        // 1, here 4).
        grid->addWidget(yes, 2, 1);
        grid->addWidget(no, row - 1, 1);
    }
    // An empty subject hides the label and fits the dialog to the prompts alone.
    SetSubjectText(dialog, subject, QString(), [&] {
        QList<QLabel*> prompts;
        for (const auto& r : rows)
            prompts << r.first;
        return prompts;
    }());
}

void SetSubjectText(QDialog* dialog, QLabel* subject, const QString& text, const QList<QLabel*>& prompts)
{
    subject->setText(text);
    subject->setVisible(!text.isEmpty());
    QList<QLabel*> labels = prompts;
    labels << subject;
    for (QLabel* l : labels)
        l->setFixedHeight(qMax(1, l->heightForWidth(l->width())));
    // The layout is activated first so that adjustSize sees the new fixed heights. Placing comes
    // last because it clamps by the final size.
    if (dialog->layout())
        dialog->layout()->activate();
    dialog->adjustSize();
    PlaceDialog(dialog, QPoint(60, 260));
}
