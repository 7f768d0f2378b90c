#pragma once

#include <QFont>
#include <optional>

#include "ui/Kit/ScaledType.h"

class QWidget;

// The one vocabulary of text roles every window sizes its texts with. Each role is a base size and
// weight at text scale 1.0; a widget given a role follows the window's text scale (tsFont).
enum class TextRole {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

struct TextRoleFont {
    double size;
    QFont::Weight weight;
};

// The base size and weight of a role.
TextRoleFont textRoleFont(TextRole role);
// Gives the widget the role's scaled font, following later scale changes; `weight` replaces the
// role's own weight (a bold caption, a regular headline).
void setTextRole(QWidget* widget, TextRole role, FontDesign design = FontDesign::standard,
                 std::optional<QFont::Weight> weight = std::nullopt);
// Gives the widget the role's font at the normal text size, kept whatever the window's text scale:
// for the few texts whose size the design fixes (a drive row, a caption beside fixed-size buttons).
void setFixedTextRole(QWidget* widget, TextRole role, FontDesign design = FontDesign::standard,
                      std::optional<QFont::Weight> weight = std::nullopt);
