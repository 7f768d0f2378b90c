#pragma once

#include <QString>
#include <optional>

#include "ui/Kit/CardFrame.h"

class QLabel;
class QVBoxLayout;
class SymbolLabel;

// A section card: its title with the title's symbol, an optional detail line, then its content.
class DashboardSection : public CardFrame {
    Q_OBJECT
  public:
    DashboardSection(const QString& eyebrow, const QString& title,
                     std::optional<QString> detail = std::nullopt, QWidget* parent = nullptr);

    // The card's body: add the content here.
    QVBoxLayout* contentLayout() const { return content_; }
    // Adds one widget to the body.
    void addContent(QWidget* widget);

    // Kept with the card, not drawn.
    QString eyebrow() const { return eyebrow_; }
    SymbolLabel* titleLabel() const { return title_; }
    // Null when the detail is absent or empty.
    QLabel* detailLabel() const { return detail_; }

  private:
    QString eyebrow_;
    SymbolLabel* title_;
    QLabel* detail_ = nullptr;
    QVBoxLayout* content_;
};
