#pragma once

#include <QProxyStyle>

#include "ui/Kit/CardPainting.h"

class QStyleOptionSlider;
class QWidget;

// The application's widget style: Fusion, with the symbols that widgets draw beside their texts (on
// buttons, tabs, menus, lists) as large as their text, so they grow with the window's text scale and
// keep their size where the text keeps its size (symbolScale).
//
// Scroll bars are drawn flat from the palette (ScrollBarLook) in Fusion's geometry: Fusion fills their
// groove and handle with gradients, which Qt's raster engine splits over its thread pool and waits
// for whenever the bar is taller than about a hundred pixels, on every repaint of a scrolling list.
// Here the groove and the buttons are plain opaque fills and the rounded handle is drawn from a kept
// picture of its corners.
class TessarineStyle : public QProxyStyle {
    Q_OBJECT
  public:
    TessarineStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

  private:
    void drawScrollBar(const QStyleOptionSlider& bar, QPainter& painter, const QWidget* widget) const;

    // The handle's corners, kept between paints (drawn again when its colour or the pixel ratio
    // changes). The style draws on the main thread only.
    mutable CardPicture handle_;
};
