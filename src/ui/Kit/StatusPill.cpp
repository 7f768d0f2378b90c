/*
 * Shows a state text and its symbol in a rounded card whose fill, border and label derive from one
 * colour. The constructor lays out the label and then goes through setState(), which changes text,
 * symbol, tint and card together, so the parts cannot disagree.
 */
#include "ui/Kit/StatusPill.h"

#include <QHBoxLayout>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"

StatusPill::StatusPill(const QString& text, const QColor& colour, QWidget* parent)
    : CardFrame({}, parent), colour_(colour), label_(new SymbolLabel(text, symbolFor(text), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 6, 9, 6);
    row->addWidget(label_);
    setTextRole(label_, TextRole::callout, FontDesign::standard, QFont::Medium);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setState(text, colour);
    // The text tint depends on the appearance.
    followAppearance(this, [this] { label_->setColour(TessarinePalette::textTint(colour_)); });
}

void StatusPill::setState(const QString& text, const QColor& colour) {
    // Kept untinted: the appearance callback reads it through this and works out the tint again,
    // so it uses the latest colour and not the one given to the constructor.
    colour_ = colour;
    label_->setText(text);
    label_->setSymbol(symbolFor(text));
    label_->setColour(TessarinePalette::textTint(colour));
    // The two functions capture the colour by value, so each new state has to set a new card
    // style.
    setCardStyle({8, [colour] { return TessarinePalette::withOpacity(colour, 0.08); },
                  [colour] { return TessarinePalette::withOpacity(colour, 0.16); }, 1,
                  BorderPlacement::inside});
    setAccessibleName(text);
}

QString StatusPill::text() const {
    return label_->text();
}

QString StatusPill::symbolFor(const QString& text) {
    // The comparison is exact and case-sensitive: "error" would fall through to the checkmark.
    if (text == QLatin1String("Error")) {
        return QStringLiteral("exclamationmark.circle.fill");
    }
    if (text == QLatin1String("Stopped")) {
        return QStringLiteral("stop.circle");
    }
    if (text == QLatin1String("Idle")) {
        return QStringLiteral("pause.circle");
    }
    if (text == QLatin1String("Receiving") || text == QLatin1String("Receiving MIDI File")) {
        return QStringLiteral("arrow.down.circle");
    }
    if (text == QLatin1String("Playing MIDI File") || text == QLatin1String("Raw MIDI")) {
        return QStringLiteral("play.circle");
    }
    return QStringLiteral("checkmark.circle");
}
