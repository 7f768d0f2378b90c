#pragma once

#include <QLabel>

#include "ui/MainWindow/TessarinePage.h"

// The picture above the selected page of the Full presentation, fitted within 370 x 36; a page
// without a picture shows nothing.
class PageBadge final : public QLabel {
    Q_OBJECT
  public:
    explicit PageBadge(QWidget* parent = nullptr);

    void setPage(TessarinePage page);

    // The resource path of a page's picture ("" when there is none).
    static QString resourcePath(TessarinePage page);
};
