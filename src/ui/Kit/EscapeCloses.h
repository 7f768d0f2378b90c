#pragma once

class QWidget;

// Escape closes the window, as Ctrl+W does. An open menu, popup or sheet of the window takes Escape
// first, so Escape only ever closes the innermost thing open.
void closeOnEscape(QWidget* window);
