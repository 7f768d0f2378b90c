#pragma once

#include <QFont>
#include <optional>

class QWidget;

// Scaled type and control sizes. A window root sets its text scale with setTextScale(); every widget
// below it that was given a base font size (tsFont) or a base control size (tsControlSize) follows the
// scale at once, also when it joins the window later. Sizes are device-independent pixels.

enum class FontDesign { standard, rounded, serif, monospaced };

// The ladder of control sizes, smallest first.
enum class ControlSize { mini, small, regular, large, extraLarge };

// round(size x scale), halves away from zero.
int scaledPointSize(double size, double scale);

// The system font of the scaled size with weight and design.
QFont scaledFont(double size, QFont::Weight weight, FontDesign design, double scale);

// The control size a base size becomes at a scale: one place up from 1.3, two from 1.6, never past
// extra large.
ControlSize scaledControlSize(ControlSize base, double scale);

// What a control size means for a Qt control: its text size and its minimum height.
struct ControlMetrics {
    int fontPixelSize;
    int minimumHeight;
};
ControlMetrics controlMetrics(ControlSize size);
// Small and mini controls are drawn compact.
inline bool isCompact(ControlSize size) {
    return size == ControlSize::small || size == ControlSize::mini;
}

// The text scale a widget sees: the nearest scale set on it or an ancestor, else the application's.
double textScale(const QWidget* widget);
// Sets the scale of root's whole tree and re-applies every scaled font and control size in it.
void setTextScale(QWidget* root, double scale);
// The scale of every window that does not set one of its own (1.0 until set), and re-applies it in
// every window: a window made later (About, Settings, the library, a sheet) starts at it.
void setApplicationTextScale(double scale);
double applicationTextScale();

// Gives widget the font of size x scale with weight and design, following later scale changes.
void tsFont(QWidget* widget, double size, QFont::Weight weight, FontDesign design = FontDesign::standard);
// Gives widget the font of size with weight and design at the normal text size, kept whatever the
// window's scale (a later tsFont lets it follow again).
void fixedFont(QWidget* widget, double size, QFont::Weight weight, FontDesign design = FontDesign::standard);
// Whether widget's font keeps its size at every scale (fixedFont).
bool hasFixedFont(const QWidget* widget);
// Gives widget the control size base raised for the scale, following later scale changes.
void tsControlSize(QWidget* widget, ControlSize base);
// Makes a TextScaleAware widget hear its scale now and whenever it joins another tree or shows, as
// tsFont does for a font: a view built before its window sets the scale still starts at it.
void followTextScale(QWidget* widget);
// The size at scale 1.0 that tsFont gave the widget; none for a widget whose font does not follow.
std::optional<double> scaledBaseSize(const QWidget* widget);
// The base control size tsControlSize gave the widget; none when it was given none.
std::optional<ControlSize> baseControlSize(const QWidget* widget);
// The control size widget has now (its scaled base), regular when none was given.
ControlSize controlSize(const QWidget* widget);

// How much the symbols a widget draws beside its text (a button's icon, a tab's) are enlarged: the
// text scale when the widget's text follows it (its own scaled font or control size, or the font it
// takes from the nearest ancestor that has one), 1 when that text keeps a fixed or literal size.
double symbolScale(const QWidget* widget);
// The side of those symbols: the widget's own base side (symbolBaseSide) or else `base`, times
// symbolScale, rounded as fonts are.
int symbolSide(const QWidget* widget, int base);
// Gives the symbols the widget draws beside its text a base side of its own at text scale 1.0 in
// place of the style's; the widget's icon then follows the text scale as its text does.
void setSymbolBaseSide(QWidget* widget, double side);
std::optional<double> symbolBaseSide(const QWidget* widget);

// Widgets whose layout depends on the scale (beyond fonts) implement this; setTextScale calls it.
class TextScaleAware {
  public:
    virtual ~TextScaleAware() = default;
    virtual void textScaleChanged(double scale) = 0;
};
