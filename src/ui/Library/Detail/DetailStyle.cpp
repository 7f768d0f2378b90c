/*
 * Maps the detail's text styles onto the kit's text roles and builds labels from them. Size and
 * weight are both derived from the style in one place, so fonts set on existing widgets and fonts
 * of newly made labels agree. Colours that depend on the appearance are worked out again at each
 * change.
 */
#include "ui/Library/Detail/DetailStyle.h"

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

namespace detailStyle {

namespace {
TextRole roleOf(Text style) {
    switch (style) {
    case Text::title2:
        return TextRole::title2;
    case Text::headline:
        return TextRole::headline;
    case Text::subheadline:
        return TextRole::subheadline;
    case Text::callout:
        return TextRole::callout;
    case Text::caption:
        return TextRole::caption;
    }
    // Reached only by a value outside the enum; a new style needs its own case or it is drawn as
    // body text.
    return TextRole::body;
}

double sizeOf(Text style) {
    return textRoleFont(roleOf(style)).size;
}

// Normal doubles as "no weight asked for": a headline with Normal takes the headline role's
// weight, while a headline with Bold stays Bold. A headline therefore cannot be forced to Normal
// through here.
QFont::Weight weightOf(Text style, QFont::Weight weight) {
    return style == Text::headline && weight == QFont::Normal ? textRoleFont(TextRole::headline).weight
                                                              : weight;
}

} // namespace

void apply(QWidget* widget, Text style, bool monospaced, QFont::Weight weight) {
    tsFont(widget, sizeOf(style), weightOf(style, weight),
           monospaced ? FontDesign::monospaced : FontDesign::standard);
}

QLabel* label(const QString& text, Text style, bool secondary, QWidget* parent) {
    QLabel* made = makeTextLabel(text, sizeOf(style), weightOf(style, QFont::Normal),
                                 secondary ? TextStyle::secondary : TextStyle::primary, parent);
    made->setWordWrap(true);
    // As wide as the column or card it stands in, so that it wraps at that width, and as tall as its
    // lines there (the policy keeps the height-for-width that word wrapping asks for).
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Setting a policy replaces the one that word wrapping adjusted, so the flag has to be put
    // back or the layout stops asking for the height at a given width.
    policy.setHeightForWidth(true);
    made->setSizePolicy(policy);
    return made;
}

QLabel* selectable(const QString& text, Text style, bool secondary, QWidget* parent) {
    QLabel* made = label(text, style, secondary, parent);
    // Replaces the label's interaction flags as a whole, so the mouse can select text but keyboard
    // selection and link clicks are off.
    made->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return made;
}

SymbolLabel* symbolLabel(const QString& text, const QString& symbol, Text style, QWidget* parent) {
    auto* made = new SymbolLabel(text, symbol, parent);
    made->setWordWrap(true);
    made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    apply(made, style);
    // The text sits in an inner label, which is given the font as well as the outer widget.
    apply(made->textLabel(), style);
    return made;
}

void tint(SymbolLabel* label, const QColor& brand) {
    label->setColour(TessarinePalette::textTint(brand));
    // The brand colour is captured by value and its tint computed anew each time, since the
    // readable tint depends on the appearance.
    followAppearance(label, [label, brand] { label->setColour(TessarinePalette::textTint(brand)); });
}

} // namespace detailStyle
