#pragma once

#include <QString>

#include "ui/Kit/TextRoles.h"

class QPushButton;
class QWidget;

// A flat button that reads as a link: text (and an optional symbol before it) in the readable blue,
// no frame, a pointing hand over it. It follows light and dark appearance.
QPushButton* makeLinkButton(const QString& text, const QString& symbol, TextRole role, QWidget* parent);
