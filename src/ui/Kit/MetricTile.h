#pragma once

#include <QColor>

#include "ui/Kit/CardFrame.h"

class QLabel;
class ShrinkingLabel;
class SymbolImage;

// A tinted tile of one statistic: the title's symbol in a small tinted square, the value, the title.
class MetricTile : public CardFrame {
    Q_OBJECT
  public:
    MetricTile(const QString& title, const QString& value, const QColor& tint, QWidget* parent = nullptr);

    void setValue(const QString& value);
    // Tints the card, the symbol's square and the symbol (a new appearance's colour).
    void setTint(const QColor& tint);
    QString value() const;
    QColor tint() const { return tint_; }
    SymbolImage* icon() const { return icon_; }
    ShrinkingLabel* valueLabel() const { return value_; }
    QLabel* titleLabel() const { return title_; }

  private:
    QColor tint_;
    CardFrame* square_;
    SymbolImage* icon_;
    ShrinkingLabel* value_;
    QLabel* title_;
};
