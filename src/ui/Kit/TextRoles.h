#pragma once

#include <QFont>
#include <optional>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextLabels.h"

class QWidget;

// The one vocabulary of text roles every window sizes its texts with. Each role is a base size and
// weight at text scale 1.0; a widget given a role follows the window's text scale (tsFont).
enum class TextRole {
    largeTitle,
    title,
    figure, // a large value on a tile
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

// The sizes of symbols (a glyph beside or above a text, a button's icon), following the text scale as
// texts do. A button's icon that is given none is as large as the style's (TessarineStyle), which
// follows the scale too.
enum class SymbolSize {
    small,     // beside a headline
    medium,    // beside a tile's value; a toolbar's symbol
    large,     // above an empty state's title
    extraLarge // alone on an empty page
};

struct TextRoleFont {
    double size;
    QFont::Weight weight;
};

// The base size and weight of a role.
TextRoleFont textRoleFont(TextRole role);
// The role's font at a text scale, for texts a widget draws itself.
QFont roleFont(TextRole role, double scale, FontDesign design = FontDesign::standard,
               std::optional<QFont::Weight> weight = std::nullopt);
// Gives the widget the role's scaled font, following later scale changes; `weight` replaces the
// role's own weight (a bold caption, a regular headline).
void setTextRole(QWidget* widget, TextRole role, FontDesign design = FontDesign::standard,
                 std::optional<QFont::Weight> weight = std::nullopt);
// Gives the widget the role's font at the normal text size, kept whatever the window's text scale:
// for the few texts whose size the design fixes (a drive row, a caption beside fixed-size buttons).
// The same for labels made with a role: a plain-text label (never rich text) in the role's font.
QLabel* makeTextLabel(const QString& text, TextRole role, TextStyle style, QWidget* parent = nullptr,
                      std::optional<QFont::Weight> weight = std::nullopt);
SteadyLabel* makeSteadyLabel(const QString& text, TextRole role, TextStyle style, QWidget* parent = nullptr,
                             std::optional<QFont::Weight> weight = std::nullopt);
// Gives a symbol its size, following the text scale: a symbol on its own (SymbolImage) is drawn at
// it; a widget that draws symbols beside its text (a button's icon) draws them at it when its text
// follows the scale, and at the normal size when its text keeps a fixed size.
void setSymbolSize(QWidget* widget, SymbolSize size);
double symbolPointSize(SymbolSize size);
void setFixedTextRole(QWidget* widget, TextRole role, FontDesign design = FontDesign::standard,
                      std::optional<QFont::Weight> weight = std::nullopt);
