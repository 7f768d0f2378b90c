#pragma once

#include <Qt>
#include <functional>

class QLineEdit;

// Runs `action` (with the modifiers held) when Return or Enter is pressed in `field`, and keeps the
// key in the field: a line field passes Return on, so inside a dialog it would also press the
// dialog's default button and close it.
void handleReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action);
