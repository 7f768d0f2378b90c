#pragma once

#include <Qt>
#include <functional>

class QLineEdit;

// Runs `action` (with the modifiers held) when Return or Enter is pressed in `field`, and keeps the
// key in the field: a line field passes Return on, so inside a dialog it would also press the
// dialog's default button and close it.
void handleReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action);

// Runs `action` when Escape is pressed in `field` while `takes()` holds, and keeps the key in the
// field then, ahead of the window's or dialog's own Escape (which closes it); otherwise Escape goes on
// as usual. So a first Escape clears a search or closes a find bar, and the next one closes the window.
void handleEscapeInField(QLineEdit* field, std::function<bool()> takes, std::function<void()> action);
