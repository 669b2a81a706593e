/*
 * Shows a plain-text message in a rounded box centred over the parent: it fades in, holds, then
 * fades out and hides. One opacity animation serves both fades, and its finished handler uses the
 * end value to tell which fade ended. A new ShowText cuts short any fade or hold and starts from
 * the current opacity. The event filter on the parent re-centres the box whenever the parent
 * resizes while it shows.
 */
#include "Toast.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

TToast::TToast(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Toast1"));
    // Clicks and touches pass through to the controls beneath the box.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 10, 16, 10);
    lay->addWidget(m_label);
    auto* effect = new QGraphicsOpacityEffect(this);
    // Starts fully transparent, so the first ShowText fades in from 0.
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_fade->stop();
        m_fade->setDuration(FadeOutTime);
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        m_fade->start();
    });
    // An end value of 0 means the fade-out ended, so the box hides; otherwise the fade-in ended,
    // and the box holds for DisplayTime.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_fade->endValue().toDouble() == 0.0)
            hide();
        else
            m_hold->start(DisplayTime);
    });
    if (parent)
        parent->installEventFilter(this);
    hide();
}

QString TToast::Text() const { return m_label->text(); }

void TToast::ShowText(const QString& text)
{
    // Style fields are read on each show, so changes to them apply from the next message.
    QFont f = font();
    f.setPixelSize(FontSize);  // pixels, as every form's fonts
    m_label->setFont(f);
    m_label->setWordWrap(WordWrap);
    m_label->setAlignment(TextAlign | Qt::AlignVCenter);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, TextColor);
    m_label->setPalette(pal);
    m_label->setText(text);
    place();
    raise();
    show();
    m_hold->stop();
    m_fade->stop();
    m_fade->setDuration(FadeInTime);
    // Starting from the current opacity avoids a flash: a box at 0.4 partway through fading out
    // rises from 0.4.
    m_fade->setStartValue(static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->opacity());
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void TToast::place()
{
    // 32 and 20 add back the layout margins on both sides (16 + 16, 10 + 10).
    QSize hint = m_label->sizeHint() + QSize(32, 20);
    int w = FitWidthToText ? hint.width() : BoxWidth;
    int h = qMax(BoxHeight, hint.height());
    if (parentWidget()) {
        // Only the width is clamped to the parent; a tall box can overflow it.
        w = qMin(w, parentWidget()->width());
        move((parentWidget()->width() - w) / 2, (parentWidget()->height() - h) / 2);
    }
    resize(w, h);
}

void TToast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(BoxColor);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
}

bool TToast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}
