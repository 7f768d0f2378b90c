#pragma once

#include <QWidget>
#include <functional>

#include "ui/Kit/CardPainting.h"

// A widget drawn as a rounded card. Its colours are read when it paints, so cards in the adaptive
// colours follow a change of appearance. The card is drawn once into a picture it keeps while shown
// and copied from there on each paint (CardPicture).
class CardFrame : public QWidget {
    Q_OBJECT
  public:
    using ColourSource = std::function<QColor()>;

    using Style = CardLookOf<ColourSource>;

    explicit CardFrame(Style style, QWidget* parent = nullptr);

    void setCardStyle(Style style);
    const Style& cardStyle() const { return style_; }
    QColor fillColour() const;
    QColor borderColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    Style style_;
    CardPicture picture_;
};
