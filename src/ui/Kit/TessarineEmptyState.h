#pragma once

#include "ui/Kit/CardFrame.h"

class QLabel;

// A card that says there is nothing to show yet: a large symbol, a title and a centred detail.
class TessarineEmptyState : public CardFrame {
    Q_OBJECT
  public:
    TessarineEmptyState(const QString& symbol, const QString& title, const QString& detail,
                        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

  private:
    QLabel* image_;
    QLabel* title_;
    QLabel* detail_;
};
