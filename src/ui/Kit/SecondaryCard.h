#pragma once

#include "ui/Kit/CardFrame.h"

class QVBoxLayout;

// A plain card in the muted panel colours holding a vertical stack of content.
class SecondaryCard : public CardFrame {
    Q_OBJECT
  public:
    explicit SecondaryCard(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return stack_; }
    void addContent(QWidget* widget);

  private:
    QVBoxLayout* stack_;
};
