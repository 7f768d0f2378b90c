#pragma once

#include <QProxyStyle>

class QWidget;

// The application's widget style: Fusion, with the symbols that widgets draw beside their texts (on
// buttons, tabs, menus, lists) as large as their text, so they grow with the window's text scale and
// keep their size where the text keeps its size (symbolScale).
class TessarineStyle : public QProxyStyle {
    Q_OBJECT
  public:
    TessarineStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
