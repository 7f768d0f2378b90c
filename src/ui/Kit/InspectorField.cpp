/*
 * Builds a column of the label above the caller's widget, which is reparented into the field and
 * so is deleted with it.
 */
#include "ui/Kit/InspectorField.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

namespace {

// A label whose font keeps the field's letter spacing whatever size the scale gives it.
class TrackedLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // A font that replaces the old one whole, such as one from scaledFont, comes without letter
    // spacing, so the 0.8 pixels are put back when the change arrives.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange && font().letterSpacing() != 0.8) {
            QFont tracked = font();
            tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            setFont(tracked);
        }
        QLabel::changeEvent(event);
    }
};

} // namespace

InspectorField::InspectorField(const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), label_(new TrackedLabel(this)), content_(content) {
    label_->setTextFormat(Qt::PlainText);
    // The capitals are stored in the label, so text() on it returns them and not the caller's
    // spelling.
    label_->setText(label.toUpper());
    label_->setForegroundRole(QPalette::PlaceholderText);
    setTextRole(label_, TextRole::subheadline, FontDesign::standard, QFont::DemiBold);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(label_);
    // Null content is allowed: the field is then the label alone and content() returns null.
    if (content_) {
        content_->setParent(this);
        stack->addWidget(content_);
    }
}
