#include "ui/Kit/TessarineStyle.h"

#include <QStyleFactory>
#include <QWidget>

#include "ui/Kit/ScaledType.h"

TessarineStyle::TessarineStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TessarineStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ButtonIconSize:
    case PM_SmallIconSize:
    case PM_TabBarIconSize:
    case PM_ToolBarIconSize:
    case PM_ListViewIconSize: {
        // The side at the normal text size. Asked without the widget: Fusion derives some of these
        // from the small icon size through this style, which would scale them twice.
        const int base = QProxyStyle::pixelMetric(metric, option, nullptr);
        return widget ? symbolSide(widget, base) : base;
    }
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
