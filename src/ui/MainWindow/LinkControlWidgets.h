#pragma once

#include <QLabel>
#include <QWidget>

// Small building blocks of the link controls: a "Status" row and a labelled field.
namespace LinkControlWidgets {

// A row with `title` in the secondary colour on the left and a value label on the right; returns
// the row and hands back its value label.
QWidget* labelValueRow(const QString& title, QLabel*& value);
// `label` in capitals over `content`.
QWidget* inspectorField(const QString& label, QWidget* content);
// The rounded, muted frame of a link view.
void frameAsLinkCard(QWidget& card);

} // namespace LinkControlWidgets
