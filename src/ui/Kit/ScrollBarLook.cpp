#include "ui/Kit/ScrollBarLook.h"

#include <QPalette>

namespace scrollBarLook {

namespace {

// The window colour moved amount (0 to 1) of the way towards the text colour: the same mix is darker
// in a light palette and lighter in a dark one.
QColor towardsText(const QPalette& palette, double amount) {
    const QColor from = palette.color(QPalette::Window);
    const QColor to = palette.color(QPalette::WindowText);
    const auto mix = [amount](int a, int b) { return static_cast<int>(a + (b - a) * amount + 0.5); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

Colours colours(const QPalette& palette, Handle handle, bool enabled) {
    Colours look;
    look.groove = towardsText(palette, 0.03);
    look.edge = towardsText(palette, 0.12);
    look.pressedButton = towardsText(palette, 0.16);
    if (!enabled) {
        look.handle = towardsText(palette, 0.2);
        look.arrow = towardsText(palette, 0.3);
        return look;
    }
    switch (handle) {
    case Handle::idle:
        look.handle = towardsText(palette, 0.53);
        break;
    case Handle::hovered:
        look.handle = towardsText(palette, 0.64);
        break;
    case Handle::pressed:
        look.handle = towardsText(palette, 0.74);
        break;
    }
    look.arrow = towardsText(palette, 0.74);
    return look;
}

} // namespace scrollBarLook
