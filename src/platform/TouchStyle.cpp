/*
 * A proxy over the current platform style enlarges touch targets; ApplyTouchStyle installs it once
 * and gives menus and message boxes larger pixel fonts.
 */
#include "TouchStyle.h"

#include "PictureButton.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {
constexpr int kFinger = 40;

class TTouchStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // Separators keep their size; other menu rows grow 24 pixels wider and at least 44
            // high.
            if (!item || item->menuItemType != QStyleOptionMenuItem::Separator)
                s = s.expandedTo(QSize(s.width() + 24, kFinger + 4));
        } else if (type == CT_PushButton && widget && qobject_cast<const QMessageBox*>(widget->window())) {
            s = s.expandedTo(QSize(96, kFinger + 4));
        }
        return s;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarScrollButtonWidth)
            return kFinger + 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
}  // namespace

void ApplyTouchStyle(QApplication* app)
{
    // A second call returns here, so proxies are never stacked.
    if (dynamic_cast<TTouchStyle*>(app->style()))
        return;
    // The proxy is built from the current style's name, wrapping a fresh instance of that platform
    // style.
    app->setStyle(new TTouchStyle(app->style()->name()));
    app->setFont(PixelFont(app->font(), 18), "QMenu");
    app->setFont(PixelFont(app->font(), 16), "QMessageBox");
}
