#include "ui/Kit/LabelValueRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/Kit/TextLabels.h"

LabelValueRow::LabelValueRow(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent), title_(makeTextLabel(title, 12, QFont::Medium, TextStyle::secondary, this)),
      value_(makeTextLabel(value, 12, QFont::Medium, TextStyle::primary, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setWordWrap(true);
    row->addWidget(title_, 0, Qt::AlignTop);
    row->addSpacing(16);
    row->addStretch(1);
    row->addWidget(value_, 0, Qt::AlignTop);
}

void LabelValueRow::setValue(const QString& value) {
    value_->setText(value);
}
