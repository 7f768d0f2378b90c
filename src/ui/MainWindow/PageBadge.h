#pragma once

#include <QLabel>

#include <optional>

#include "ui/MainWindow/TessarinePage.h"

// The picture above the selected page of the Full presentation, fitted within 370 x 36 at every
// text size (a picture, not a text: its accessible name says the page's title); a page without a
// picture shows nothing.
class PageBadge final : public QLabel {
    Q_OBJECT
  public:
    explicit PageBadge(QWidget* parent = nullptr);

    void setPage(TessarinePage page);

    // The resource path of a page's picture ("" when there is none).
    static QString resourcePath(TessarinePage page);
    // The frame the picture is fitted within.
    static constexpr QSizeF largestSize{370, 36};

  private:
    void render();

    std::optional<TessarinePage> page_;
};
