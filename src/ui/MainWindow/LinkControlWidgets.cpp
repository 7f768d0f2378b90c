/*
 * Builds parentless rows and fields, and a card style, for link views to place in their own
 * layouts.
 */
#include "ui/MainWindow/LinkControlWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/MainWindow/MainWindowStyle.h"

namespace LinkControlWidgets {

// Any pointer passed in as value is overwritten. The row owns the label, so the pointer is valid
// only as long as the row is.
QWidget* labelValueRow(const QString& title, QLabel*& value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(MainWindowStyle::secondaryTextSheet());
    value = new QLabel;
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {titleLabel, value}) {
        label->setFont(MainWindowStyle::font(12, QFont::Medium));
    }
    layout->addWidget(titleLabel);
    layout->addSpacing(16);
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

QWidget* inspectorField(const QString& label, QWidget* content) {
    auto* field = new QWidget;
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* caption = new QLabel(label.toUpper());
    QFont font = MainWindowStyle::font(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    caption->setStyleSheet(MainWindowStyle::secondaryTextSheet());
    layout->addWidget(caption);
    layout->addWidget(content);
    return field;
}

void frameAsLinkCard(QWidget& card) {
    // Without this attribute a QWidget subclass may not paint the background its style sheet sets.
    card.setAttribute(Qt::WA_StyledBackground);
    // The selector is built from the object name, so the name must be set before this call.
    // Selecting by name keeps the frame off the card's children.
    card.setStyleSheet(QStringLiteral("#%1 { %2 }").arg(card.objectName(), MainWindowStyle::cardSheet()));
}

} // namespace LinkControlWidgets
