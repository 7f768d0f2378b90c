/*
 * Supplies the interface colours and the arithmetic that keeps text readable on them. Adaptive
 * colours are read from the application palette at each call, so a caller that stores one must
 * fetch it again after a palette change. textTint joins the two halves: it flattens the
 * translucent surfaces with composite, then lets readableOn search for a shade that contrasts with
 * all of them.
 */
#include "ui/Kit/TessarinePalette.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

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

QColor composite(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    // The result is opaque: the alpha of under is ignored, so a translucent under must be
    // flattened first.
    auto mix = [a](double top, double bottom) { return static_cast<float>(top * a + bottom * (1 - a)); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

double relativeLuminance(const QColor& colour) {
    auto linear = [](double channel) {
        // Undoes the sRGB curve, because the weights below apply to linear light. They add up to
        // 1, so white gives 1.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The 0.05 terms also prevent division by zero for black: white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableOn(const QColor& ink, std::initializer_list<QColor> backgrounds) {
    if (backgrounds.size() == 0) {
        return ink;
    }
    // The darkest background picks the direction. At the 0.18 limit both ends still pass: white
    // gives 1.05 / 0.23, about 4.57, and black 0.23 / 0.05 = 4.6.
    double darkest = 1;
    for (const QColor& background : backgrounds) {
        darkest = std::min(darkest, relativeLuminance(background));
    }
    // Light backgrounds take darker text, dark ones lighter text; the mix keeps the ink's hue.
    const QColor target = darkest > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    auto readsEverywhere = [&backgrounds](const QColor& candidate) {
        return std::all_of(backgrounds.begin(), backgrounds.end(), [&candidate](const QColor& background) {
            return contrastRatio(candidate, background) >= textContrast;
        });
    };
    QColor opaque = ink;
    opaque.setAlphaF(1);
    for (int step = 0; step <= 40; ++step) {
        // Step 0 is the ink itself, so a readable ink keeps its colour; each further step mixes in
        // 2.5 % more of the target.
        QColor candidate = composite(withOpacity(target, step / 40.0), opaque);
        if (readsEverywhere(candidate)) {
            return candidate;
        }
    }
    // Reached when no step passes everywhere. With black and white backgrounds together the target
    // is white, whose contrast on the white one is just 1.
    return target;
}

QColor textTint(const QColor& brand) {
    const QColor canvas = canvasTop();
    const QColor card = composite(panelMuted(), canvas);
    // A card inside a card (a drive row on its section) is a shade deeper again.
    const QColor innerCard = composite(panelMuted(), card);
    // Luminance ignores alpha, so this tint is laid on each surface before it is compared.
    const QColor tint = withOpacity(brand, 0.12);
    return readableOn(brand, {canvas, panel(), card, innerCard, composite(tint, card),
                              composite(tint, innerCard), composite(tint, panel())});
}

QColor onAccent() {
    return Qt::white;
}

QColor terminalBackground() {
    static const QColor colour(24, 24, 26);
    return colour;
}

QColor primary() {
    // The Active group is named explicitly, so the colour stays the same when a window loses
    // focus.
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
    // Derived from the text colour, so the wash darkens a light canvas and lightens a dark one.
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
        // Channel 19 becomes 19 / 255 * 0.45 + 0.55, about 0.58. The channels repeat those of
        // green(), so the two must be changed together.
        const double fraction = 0.55;
        auto blend = [fraction](int channel) { return channel / 255.0 * (1 - fraction) + fraction; };
        return QColor::fromRgbF(static_cast<float>(blend(19)), static_cast<float>(blend(140)),
                                static_cast<float>(blend(48)));
    }();
    return colour;
}

} // namespace TessarinePalette
