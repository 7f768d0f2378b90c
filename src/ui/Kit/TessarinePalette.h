#pragma once

#include <QColor>
#include <initializer_list>

class QPalette;

// The named colours of every window. The adaptive ones (canvasTop, panel, panelMuted, border, softText,
// primary, secondary) follow the application's current light or dark palette; the brand colours are
// fixed sRGB colours.
namespace TessarinePalette {

QColor canvasTop();
QColor panel();
QColor panelMuted();
QColor border();
QColor green();
QColor blue();
QColor amber();
QColor red();
QColor accent();
QColor accentMuted();
QColor softText();
// The ink of the /Z terminal: the brand green blended 55 % towards white.
QColor terminalInk();

// The platform's primary and secondary foreground styles.
QColor primary();
QColor secondary();

// colour with its alpha multiplied by opacity.
QColor withOpacity(const QColor& colour, double opacity);

// Reading contrast (WCAG 2). Text must reach textContrast against whatever it stands on.
constexpr double textContrast = 4.5;
// `over` laid on the opaque colour `under`, as it shows on screen.
QColor composite(const QColor& over, const QColor& under);
// Relative luminance of an opaque colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& colour);
// Contrast ratio of two opaque colours, 1 to 21, whichever is lighter.
double contrastRatio(const QColor& a, const QColor& b);
// `ink` (opaque) moved towards black on light backgrounds, or towards white on dark ones, just far
// enough to reach textContrast on every background given (opaque colours).
QColor readableOn(const QColor& ink, std::initializer_list<QColor> backgrounds);
// A brand colour (red, green, blue, amber) as text in the current appearance: readable on the
// canvas, the panel, a muted card (also one inside another) and the colour's own faint tint (pills,
// error boxes, a drive's tile).
QColor textTint(const QColor& brand);
// Text on an accent-filled control (the selected page tab, the chosen segment).
QColor onAccent();
// The /Z terminal's card: dark in both appearances, under terminalInk.
QColor terminalBackground();

} // namespace TessarinePalette
