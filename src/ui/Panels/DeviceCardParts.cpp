/*
 * Draws an error text in a tinted frame that takes part in the layout only while there is
 * something to say. The label itself holds the text, so text() reads back what setError last
 * stored.
 */
#include "ui/Panels/DeviceCardParts.h"

#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

ErrorBox::ErrorBox(QWidget* parent)
    : CardFrame({12,
                 [] { return TessarinePalette::withOpacity(TessarinePalette::red(), 0.12); },
                 {},
                 0,
                 BorderPlacement::inside},
                parent),
      label_(makeTextLabel(QString(), TextRole::callout, TextStyle::primary, this, QFont::DemiBold)) {
    setTextColour(label_, TessarinePalette::red());
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(label_);
    // Starts hidden because the label is still empty.
    hide();
}

void ErrorBox::setError(const QString& text) {
    label_->setText(text);
    // Visibility follows the text, so passing an empty string both clears the old error and hides
    // the box.
    setVisible(!text.isEmpty());
}

QString ErrorBox::text() const {
    return label_->text();
}
