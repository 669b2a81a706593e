#include "PictureButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TPictureButton::TPictureButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TPictureButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(2, 2, -2, -2);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QSize is = iconSize();
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    QRect textRect = area;
    if (!icon.isNull()) {
        // Picture at the leading edge, the caption centred in what is left.
        const QRect iconRect(area.left(), area.center().y() - is.height() / 2, is.width(), is.height());
        icon.paint(&p, iconRect, Qt::AlignCenter, mode);
        textRect.setLeft(iconRect.right() + 4);
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // Shrink the font until the wrapped caption fits.
    QFont f = font();
    for (int i = 0; i < 6; ++i) {
        const QRect need = QFontMetrics(f).boundingRect(textRect, flags, text);
        if (need.width() <= textRect.width() && need.height() <= textRect.height())
            break;
        if (f.pixelSize() > 0)
            f.setPixelSize(qMax(8, f.pixelSize() - 1));
        else
            f.setPointSizeF(qMax(6.0, f.pointSizeF() - 1));
    }
    p.setFont(f);
    p.drawText(textRect, flags, text);
}

QFont PixelFont(QFont base, int pixels, const QString& family)
{
    if (!family.isEmpty())
        base.setFamilies({family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    base.setPixelSize(pixels);
    return base;
}
