/*
 * Lays out and draws a read-only text inside a sunken, padded frame, shrinking the font until the
 * wrapped text fits. DisplayLines does the layout and paintEvent draws exactly what it returns, so
 * a caller asking for the lines sees what is on screen. setPlainText only stores the text and asks
 * for a repaint.
 */
#include "Memo.h"
#include "TextWrap.h"

#include <QPainter>

namespace {
constexpr int kPadding = 4;
constexpr int kMinPixels = 10;
}  // namespace

TMemo::TMemo(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TMemo::setPlainText(const QString& text)
{
    m_text = text;
    update();
}

QStringList TMemo::DisplayLines(int* pixelSize) const
{
    const QRect area = contentsRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    QFont f = font();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    QStringList lines;
    // Each pass is one pixel smaller. For example, a 16 px font that wraps to 5 lines of 20 px
    // spacing (100 px) in a 90 px area fails, so 15 px is tried next. At 10 px the loop stops
    // whether or not the text fits.
    for (;; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        bool fits = true;
        lines = WrapAtBlanks(m_text, fm, area.width(), &fits);
        if ((fits && lines.size() * fm.lineSpacing() <= area.height()) || px <= kMinPixels)
            break;
    }
    if (pixelSize)
        *pixelSize = px;
    return lines;
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    int px = 0;
    const QStringList lines = DisplayLines(&px);
    QFont f = font();
    f.setPixelSize(px);
    QPainter p(this);
    p.setFont(f);
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(f);
    QRect area = contentsRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // At the 10 px floor the lines can still overrun the area, so drawing is clipped to the padded
    // rectangle.
    p.setClipRect(area);
    int y = area.top();
    for (const QString& line : lines) {
        p.drawText(QRect(area.left(), y, area.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}
