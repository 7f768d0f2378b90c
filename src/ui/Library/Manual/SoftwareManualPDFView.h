#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/CancellationToken.h"
#include "library/ManualReaderSurface.h"
#include "ui/Library/Manual/ManualPdfGeometry.h"

class QPushButton;

// The PDF view of the manual reader: pages one below the other, scrolling continuously, fitted to
// the view or zoomed; the current find match is highlighted over the page. The pages are laid out
// from their sizes, measured when the manual was opened, and drawn from pictures the document's PDF
// reader program draws at the view's scale and pixel ratio: only the pages on screen are asked for,
// and their pictures are kept while they stay on screen. A page shows a blank sheet while its
// picture comes, and a message when the reader program fails or does not answer in time, with
// "Try Again" on the page at the reading position; the view never waits for it. It tells the manual model
// when it has first been laid out on screen and whenever its reading position or scale changes.
class SoftwareManualPDFView : public QAbstractScrollArea, public library::ManualPdfSurface {
    Q_OBJECT

  public:
    static constexpr double zoomStep = 1.25;

    explicit SoftwareManualPDFView(QWidget* parent = nullptr);
    ~SoftwareManualPDFView() override;

    void zoomIn();
    void zoomOut();
    // Where the pages lie now (document coordinates).
    const manualPdfGeometry::Layout& pageLayout() const { return layout_; }
    // The highlighted match in viewport coordinates (empty without one).
    std::vector<QRectF> shownMatchRects() const;
    // The pages on screen now, and those whose picture is kept (each drawn for the page's size now or
    // an earlier one).
    std::vector<int> visiblePages() const;
    std::vector<int> keptPages() const;
    // The reader program failed to draw pages of this document: they show why instead.
    bool readerFailed() const { return failed_; }

  signals:
    // "Try Again" was pressed on a page the failed reader program did not draw.
    void tryAgainRequested();

  public:
    // library::ManualPdfSurface
    void showDocument(std::shared_ptr<library::PdfReaderProcess> reader,
                      const std::vector<QSizeF>& pagePoints) override;
    library::PdfReaderProcess* shownReader() const override { return reader_.get(); }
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
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Kept {
        QImage picture;
        QSize box; // the pixels it was drawn for
    };

    void relayout();
    void laidOut();
    void positionChanged();
    void setZoom(double factor);
    int topOf(int index) const;
    QRect visibleArea() const;
    void askForPictures();
    void drawVisiblePages();
    void drawPage(QPainter& painter, int index, const QRect& shown);
    void placeTryAgain();

    manualPdfGeometry::Settings settings_;
    manualPdfGeometry::Layout layout_;
    std::vector<QSizeF> pagePoints_;
    std::shared_ptr<library::PdfReaderProcess> reader_;
    // Cancelled when the document changes or the view goes.
    std::unique_ptr<common::CancellationSource> cancel_;
    int generation_ = 0;
    std::map<int, Kept> pictures_;
    bool drawing_ = false;
    bool asking_ = false;
    bool stopped_ = false;
    bool failed_ = false;
    std::function<void()> whenLaidOut_;
    std::function<void()> positionObserver_;
    std::optional<library::ManualTextMatch> match_;
    QPushButton* tryAgain_ = nullptr;
};
