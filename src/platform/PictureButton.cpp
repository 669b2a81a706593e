#include "PictureButton.h"
#include "TextWrap.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TPictureButton::TPictureButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // Enter presses a button only in dialogs that ask for it (their default button).
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

QStringList TPictureButton::CaptionLines(int* pixelSize) const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return captionLayout(opt, pixelSize);
}

QRect TPictureButton::captionRect(const QStyleOptionButton& opt) const
{
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(2, 2, -2, -2);
    if (!icon().isNull())
        area.setLeft(area.left() + iconSize().width() + 4);
    return area;
}

// The caption breaks only at its blanks and dashes; the font shrinks until it fits.
QStringList TPictureButton::captionLayout(const QStyleOptionButton& opt, int* pixelSize) const
{
    const QRect area = captionRect(opt);
    QFont f = font();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    QStringList lines;
    for (;; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        bool fits = true;
        lines = WrapAtBlanks(text(), fm, area.width(), &fits);
        if ((fits && lines.size() * fm.lineSpacing() <= area.height()) || px <= 8)
            break;
    }
    if (pixelSize)
        *pixelSize = px;
    return lines;
}

void TPictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QStyleOptionButton bevel = opt;
    bevel.text.clear();
    bevel.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, bevel);

    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(2, 2, -2, -2);
    if (!icon().isNull()) {
        // Picture at the leading edge, the caption centred in what is left.
        const QSize is = iconSize();
        const QRect iconRect(area.left(), area.center().y() - is.height() / 2, is.width(), is.height());
        icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    int px = 0;
    const QStringList lines = captionLayout(opt, &px);
    QFont f = font();
    f.setPixelSize(px);
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QFontMetrics fm(f);
    const QRect textRect = captionRect(opt);
    int y = textRect.center().y() - lines.size() * fm.lineSpacing() / 2;
    for (const QString& line : lines) {
        p.drawText(QRect(textRect.left(), y, textRect.width(), fm.lineSpacing()), Qt::AlignCenter, line);
        y += fm.lineSpacing();
    }

    // The style marks keyboard focus only after Tab was used; a handheld user moved here by the
    // form (the remembered-password case) must see which button Enter presses.
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 3, 3);
    }
}

QFont PixelFont(QFont base, int pixels, const QString& family)
{
    if (!family.isEmpty())
        base.setFamilies({family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    base.setPixelSize(pixels);
    return base;
}
