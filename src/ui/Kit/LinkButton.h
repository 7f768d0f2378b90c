#pragma once

#include <QString>

class QPushButton;
class QWidget;

// A flat button that reads as a link: text (and an optional symbol before it) in the readable blue,
// no frame, a pointing hand over it. It follows light and dark appearance.
QPushButton* makeLinkButton(const QString& text, const QString& symbol, double size, QWidget* parent);
