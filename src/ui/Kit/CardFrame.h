#pragma once

#include <QWidget>
#include <functional>

#include "ui/Kit/CardPainting.h"

// A widget drawn as a rounded card. Its colours are read when it paints, so cards in the adaptive
// colours follow a change of appearance.
class CardFrame : public QWidget {
    Q_OBJECT
  public:
    using ColourSource = std::function<QColor()>;

    struct Style {
        qreal radius = 10;
        ColourSource fill;
        ColourSource border;
        qreal lineWidth = 1;
        BorderPlacement placement = BorderPlacement::inside;
    };

    explicit CardFrame(Style style, QWidget* parent = nullptr);

    void setCardStyle(Style style);
    const Style& cardStyle() const { return style_; }
    QColor fillColour() const;
    QColor borderColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Style style_;
};
