#pragma once

#include <QColor>

class QPalette;

// How the application's scroll bars look, worked out from the palette they are drawn with: a flat
// groove a shade off the window colour with a line along the side it shares with the content, a
// rounded handle, and arrow buttons. The handle and the arrows stand out from the groove by at least
// partContrast in the light and the dark palette alike, and the handle darkens (light) or lightens
// (dark) further under the pointer and while it is dragged.
namespace scrollBarLook {

// WCAG 2's contrast for the parts of a control a user must see to use it.
constexpr double partContrast = 3.0;

enum class Handle { idle, hovered, pressed };

struct Colours {
    QColor groove;
    QColor edge;
    QColor handle;
    QColor arrow;
    // Behind an arrow while it is pressed.
    QColor pressedButton;
};

// The colours for a scroll bar drawn with palette (its current group), its handle in state handle.
// A disabled bar's handle and arrows are faint.
Colours colours(const QPalette& palette, Handle handle, bool enabled);

} // namespace scrollBarLook
