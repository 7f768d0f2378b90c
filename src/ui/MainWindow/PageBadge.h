#pragma once

#include <QLabel>

#include <optional>

#include "ui/Kit/ScaledType.h"
#include "ui/MainWindow/TessarinePage.h"

// The picture above the selected page of the Full presentation, fitted within 370 x 36 at the
// normal text size and grown with the text scale (its picture holds the page's title); a page
// without a picture shows nothing.
class PageBadge final : public QLabel, public TextScaleAware {
    Q_OBJECT
  public:
    explicit PageBadge(QWidget* parent = nullptr);

    void setPage(TessarinePage page);
    void textScaleChanged(double scale) override;

    // The resource path of a page's picture ("" when there is none).
    static QString resourcePath(TessarinePage page);
    // The largest size of the picture at a text scale.
    static QSizeF largestSize(double scale);

  private:
    void render(double scale);

    std::optional<TessarinePage> page_;
};
