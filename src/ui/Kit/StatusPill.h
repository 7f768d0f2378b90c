#pragma once

#include <QColor>

#include "ui/Kit/CardFrame.h"

class SymbolLabel;

// A short state text ("Receiving", "Idle", "Error") with its symbol, tinted with a colour.
class StatusPill : public CardFrame {
    Q_OBJECT
  public:
    StatusPill(const QString& text, const QColor& colour, QWidget* parent = nullptr);

    void setState(const QString& text, const QColor& colour);
    QString text() const;
    QColor colour() const { return colour_; }
    SymbolLabel* label() const { return label_; }

    // The symbol for a pill text: exact match, "checkmark.circle" for any other text.
    static QString symbolFor(const QString& text);

  private:
    QColor colour_;
    SymbolLabel* label_;
};
