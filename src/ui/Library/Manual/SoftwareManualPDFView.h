#pragma once

#include <QPdfView>
#include <functional>
#include <optional>
#include <vector>

#include "library/ManualReaderSurface.h"
#include "ui/Library/Manual/ManualPdfGeometry.h"

// The PDF view of the manual reader: pages one below the other, scrolling continuously, fitted to
// the view or zoomed; the current find match is highlighted over the page. It tells the manual model
// when it has first been laid out on screen and whenever its reading position or scale changes.
class SoftwareManualPDFView : public QPdfView, public library::ManualPdfSurface {
    Q_OBJECT

  public:
    static constexpr double zoomStep = 1.25;

    explicit SoftwareManualPDFView(QWidget* parent = nullptr);

    void zoomIn();
    void zoomOut();
    // Where the pages lie now (document coordinates).
    manualPdfGeometry::Layout pageLayout() const;
    // The highlighted match in viewport coordinates (empty without one).
    std::vector<QRectF> shownMatchRects() const;

    // library::ManualPdfSurface
    void showDocument(QPdfDocument* document, const std::vector<QSizeF>& pagePoints) override;
    QPdfDocument* shownDocument() const override { return document(); }
    void whenLaidOut(std::function<void()> callback) override;
    void setAutoScales(bool on) override;
    void goToPage(int index) override;
    void showMatch(const std::optional<library::ManualTextMatch>& match) override;
    int currentPageIndex() const override;
    void observePosition(std::function<void()> changed) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    manualPdfGeometry::Settings settings() const;
    void laidOut();
    void positionChanged();
    void setZoom(double factor);
    int topOf(const manualPdfGeometry::Layout& layout, int index) const;

    std::vector<QSizeF> pagePoints_;
    std::function<void()> whenLaidOut_;
    std::function<void()> positionObserver_;
    std::optional<library::ManualTextMatch> match_;
};
