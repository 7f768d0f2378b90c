/*
 * Translates text roles and symbol sizes into numbers and passes them to the font and label
 * functions that take plain sizes. textRoleFont is the one place where a role gets its size and
 * weight, so a change there reaches the fonts and labels made by role alike. A caller's weight,
 * when given, replaces the role's, while the size cannot be overridden here.
 */
#include "ui/Kit/TextRoles.h"

#include <QLabel>

TextRoleFont textRoleFont(TextRole role) {
    switch (role) {
    case TextRole::largeTitle:
        return {26, QFont::Normal};
    case TextRole::title:
        return {22, QFont::Normal};
    case TextRole::figure:
        return {20, QFont::DemiBold};
    case TextRole::title2:
        return {17, QFont::Normal};
    case TextRole::title3:
        return {15, QFont::Normal};
    case TextRole::headline:
        return {13, QFont::DemiBold};
    case TextRole::body:
        return {13, QFont::Normal};
    case TextRole::callout:
        return {12, QFont::Normal};
    case TextRole::subheadline:
        return {11, QFont::Normal};
    case TextRole::footnote:
        return {10, QFont::Normal};
    case TextRole::caption:
        return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumerators, which then reads as body text. Leaving out
    // a default case lets compilers warn when a new role has no entry.
    return {13, QFont::Normal};
}

QFont roleFont(TextRole role, double scale, FontDesign design, std::optional<QFont::Weight> weight) {
    const TextRoleFont font = textRoleFont(role);
    return scaledFont(font.size, weight.value_or(font.weight), design, scale);
}

// Differs from setFixedTextRole only in the last call: tsFont follows the window's text scale,
// fixedFont does not.
void setTextRole(QWidget* widget, TextRole role, FontDesign design, std::optional<QFont::Weight> weight) {
    const TextRoleFont font = textRoleFont(role);
    tsFont(widget, font.size, weight.value_or(font.weight), design);
}

void setFixedTextRole(QWidget* widget, TextRole role, FontDesign design,
                      std::optional<QFont::Weight> weight) {
    const TextRoleFont font = textRoleFont(role);
    fixedFont(widget, font.size, weight.value_or(font.weight), design);
}

QLabel* makeTextLabel(const QString& text, TextRole role, TextStyle style, QWidget* parent,
                      std::optional<QFont::Weight> weight) {
    const TextRoleFont font = textRoleFont(role);
    // Five arguments with a size and a weight select the overload from TextLabels, so this does
    // not call itself.
    return makeTextLabel(text, font.size, weight.value_or(font.weight), style, parent);
}

SteadyLabel* makeSteadyLabel(const QString& text, TextRole role, TextStyle style, QWidget* parent,
                             std::optional<QFont::Weight> weight) {
    const TextRoleFont font = textRoleFont(role);
    return makeSteadyLabel(text, font.size, weight.value_or(font.weight), style, parent);
}

double symbolPointSize(SymbolSize size) {
    switch (size) {
    case SymbolSize::small:
        return 16;
    case SymbolSize::medium:
        return 18;
    case SymbolSize::large:
        return 28;
    case SymbolSize::extraLarge:
        return 36;
    }
    // A value outside the enumerators is treated as medium.
    return 18;
}

void setSymbolSize(QWidget* widget, SymbolSize size) {
    if (qobject_cast<QLabel*>(widget)) {
        // A symbol on its own is drawn as large as its font.
        tsFont(widget, symbolPointSize(size), QFont::Normal);
    } else {
        setSymbolBaseSide(widget, symbolPointSize(size));
    }
}
