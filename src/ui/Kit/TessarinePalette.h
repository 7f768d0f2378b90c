#pragma once

#include <QColor>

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

} // namespace TessarinePalette
