#include "ui/Kit/TessarinePalette.h"

#include <QGuiApplication>
#include <QPalette>

namespace TessarinePalette {

namespace {

QPalette current() {
    return QGuiApplication::palette();
}

} // namespace

QColor withOpacity(const QColor& colour, double opacity) {
    QColor result = colour;
    result.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return result;
}

QColor primary() {
    return current().color(QPalette::Active, QPalette::WindowText);
}

QColor secondary() {
    return current().color(QPalette::Active, QPalette::PlaceholderText);
}

QColor canvasTop() {
    return current().color(QPalette::Active, QPalette::Window);
}

QColor panel() {
    return current().color(QPalette::Active, QPalette::Base);
}

QColor panelMuted() {
    return withOpacity(primary(), 0.035);
}

QColor border() {
    return withOpacity(primary(), 0.07);
}

QColor green() {
    static const QColor colour(19, 140, 48);
    return colour;
}

QColor blue() {
    static const QColor colour(59, 110, 223);
    return colour;
}

QColor amber() {
    static const QColor colour(245, 173, 71);
    return colour;
}

QColor red() {
    static const QColor colour(227, 50, 58);
    return colour;
}

QColor accent() {
    return blue();
}

QColor accentMuted() {
    return withOpacity(blue(), 0.12);
}

QColor softText() {
    return secondary();
}

QColor terminalInk() {
    static const QColor colour = [] {
        const double fraction = 0.55;
        auto blend = [fraction](int channel) { return channel / 255.0 * (1 - fraction) + fraction; };
        return QColor::fromRgbF(static_cast<float>(blend(19)), static_cast<float>(blend(140)),
                                static_cast<float>(blend(48)));
    }();
    return colour;
}

} // namespace TessarinePalette
