#pragma once

#include "ui/Kit/CardFrame.h"

class ShrinkingLabel;
class SymbolLabel;

// A small card of one labelled value; the value shrinks to 0.7 of its size rather than wrap.
class DashboardMetricBadge : public CardFrame {
    Q_OBJECT
  public:
    DashboardMetricBadge(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    SymbolLabel* labelView() const { return label_; }
    ShrinkingLabel* valueLabel() const { return value_; }

  private:
    SymbolLabel* label_;
    ShrinkingLabel* value_;
};
