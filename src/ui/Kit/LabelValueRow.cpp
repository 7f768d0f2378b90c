/*
 * Lays out two labels in a row, top-aligned so that the title stays level with the first line of a
 * value that wraps.
 */
#include "ui/Kit/LabelValueRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

LabelValueRow::LabelValueRow(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent),
      title_(makeTextLabel(title, TextRole::callout, TextStyle::secondary, this, QFont::Medium)),
      value_(makeTextLabel(value, TextRole::callout, TextStyle::primary, this, QFont::Medium)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setWordWrap(true);
    row->addWidget(title_, 0, Qt::AlignTop);
    // The 16 pixels are the least gap between the labels; the stretch after them takes the spare
    // width and pushes the value to the trailing edge.
    row->addSpacing(16);
    row->addStretch(1);
    row->addWidget(value_, 0, Qt::AlignTop);
}

void LabelValueRow::setValue(const QString& value) {
    value_->setText(value);
}
