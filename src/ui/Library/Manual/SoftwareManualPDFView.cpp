#include "ui/Library/Manual/SoftwareManualPDFView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarinePalette.h"

SoftwareManualPDFView::SoftwareManualPDFView(QWidget* parent) : QPdfView(parent) {
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitInView);
    setDocumentMargins(QMargins(6, 6, 6, 6));
    setPageSpacing(3);
    // Around the pages: the window's own background, in light and dark.
    const auto background = [this] {
        QPalette shown = QGuiApplication::palette();
        shown.setColor(QPalette::Dark, shown.color(QPalette::Window));
        setPalette(shown);
    };
    background();
    followAppearance(this, background);
    setFrameShape(QFrame::NoFrame);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { positionChanged(); });
    connect(this, &QPdfView::zoomFactorChanged, this, [this] { positionChanged(); });
    connect(this, &QPdfView::zoomModeChanged, this, [this] { positionChanged(); });
}

manualPdfGeometry::Settings SoftwareManualPDFView::settings() const {
    manualPdfGeometry::Settings settings;
    settings.fitsPage = zoomMode() == ZoomMode::FitInView;
    settings.zoomFactor = zoomFactor();
    const QScreen* screen = QGuiApplication::primaryScreen();
    settings.pixelsPerPoint = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    settings.margins = documentMargins();
    settings.spacing = pageSpacing();
    return settings;
}

manualPdfGeometry::Layout SoftwareManualPDFView::pageLayout() const {
    return manualPdfGeometry::layout(pagePoints_, viewport()->size(), settings());
}

void SoftwareManualPDFView::showDocument(QPdfDocument* shown, const std::vector<QSizeF>& pagePoints) {
    match_.reset();
    // The sizes come measured: asking the PDF library here would wait for its lock on the main thread.
    pagePoints_ = shown ? pagePoints : std::vector<QSizeF>{};
    setDocument(shown);
    viewport()->update();
}

void SoftwareManualPDFView::whenLaidOut(std::function<void()> callback) {
    whenLaidOut_ = std::move(callback);
    if (whenLaidOut_) {
        QTimer::singleShot(0, this, [this] { laidOut(); });
    }
}

// Runs a pending callback once the view is on screen with a size, on a later turn (after the
// layout that made it so); otherwise it waits for the next resize or show.
void SoftwareManualPDFView::laidOut() {
    if (!whenLaidOut_ || !isVisible() || viewport()->rect().isEmpty()) {
        return;
    }
    // The timer belongs to the view: it never fires once the view is gone.
    QTimer::singleShot(0, this, [this] {
        if (!whenLaidOut_ || !isVisible() || viewport()->rect().isEmpty()) {
            return;
        }
        std::function<void()> callback = std::exchange(whenLaidOut_, {});
        callback();
    });
}

void SoftwareManualPDFView::resizeEvent(QResizeEvent* event) {
    QPdfView::resizeEvent(event);
    laidOut();
    positionChanged();
}

void SoftwareManualPDFView::showEvent(QShowEvent* event) {
    QPdfView::showEvent(event);
    laidOut();
}

void SoftwareManualPDFView::setAutoScales(bool on) {
    if (on) {
        setZoomMode(ZoomMode::FitInView);
    } else if (zoomMode() != ZoomMode::Custom) {
        setZoom(zoomFactor());
    }
}

void SoftwareManualPDFView::setZoom(double factor) {
    // Keep the page at the reading line in view across the change of scale.
    const int page = currentPageIndex();
    setZoomFactor(std::clamp(factor, 0.1, 8.0));
    setZoomMode(ZoomMode::Custom);
    if (page >= 0) {
        goToPage(page);
    }
}

void SoftwareManualPDFView::zoomIn() {
    const auto layout = pageLayout();
    const int page = std::max(currentPageIndex(), 0);
    setZoom(manualPdfGeometry::shownZoom(layout, pagePoints_, page, settings().pixelsPerPoint) * zoomStep);
}

void SoftwareManualPDFView::zoomOut() {
    const auto layout = pageLayout();
    const int page = std::max(currentPageIndex(), 0);
    setZoom(manualPdfGeometry::shownZoom(layout, pagePoints_, page, settings().pixelsPerPoint) / zoomStep);
}

// The scroll position that shows a page from its top: the document's margin above the first page, the
// spacing above any other (not the end of the page before).
int SoftwareManualPDFView::topOf(const manualPdfGeometry::Layout& layout, int index) const {
    return layout.pages[static_cast<std::size_t>(index)].top() -
           (index == 0 ? documentMargins().top() : pageSpacing());
}

void SoftwareManualPDFView::goToPage(int index) {
    const auto layout = pageLayout();
    if (index < 0 || index >= static_cast<int>(layout.pages.size())) {
        return;
    }
    // The view sets its scroll range from the same layout when it is next laid out: set it now so the
    // value is not clipped to the old range.
    verticalScrollBar()->setRange(0, std::max(0, layout.documentSize.height() - viewport()->height()));
    verticalScrollBar()->setValue(layout.pages[static_cast<std::size_t>(index)].top() -
                                  documentMargins().top());
}

void SoftwareManualPDFView::showMatch(const std::optional<library::ManualTextMatch>& match) {
    match_ = match;
    if (match_ && !match_->bounds.empty()) {
        const auto layout = pageLayout();
        QRectF area;
        for (const QRectF& bounds : match_->bounds) {
            area |= manualPdfGeometry::toDocument(layout, pagePoints_, match_->page, bounds);
        }
        const int top = verticalScrollBar()->value();
        const int height = viewport()->height();
        if (area.top() < top || area.bottom() > top + height) {
            // The match's page from its top when the match shows there, else the match centred.
            const int pageTop = topOf(layout, match_->page);
            const int target = area.bottom() < pageTop + height - 12
                                   ? pageTop
                                   : static_cast<int>(area.center().y()) - height / 2;
            verticalScrollBar()->setRange(0, std::max(0, layout.documentSize.height() - height));
            verticalScrollBar()->setValue(target);
        }
    }
    viewport()->update();
}

int SoftwareManualPDFView::currentPageIndex() const {
    if (!document()) {
        return -1;
    }
    return manualPdfGeometry::pageAt(pageLayout(), verticalScrollBar()->value(), viewport()->height());
}

void SoftwareManualPDFView::observePosition(std::function<void()> changed) {
    positionObserver_ = std::move(changed);
}

void SoftwareManualPDFView::positionChanged() {
    if (positionObserver_) {
        positionObserver_();
    }
}

std::vector<QRectF> SoftwareManualPDFView::shownMatchRects() const {
    std::vector<QRectF> rects;
    if (!match_ || !document()) {
        return rects;
    }
    const auto layout = pageLayout();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const QRectF& bounds : match_->bounds) {
        rects.push_back(
            manualPdfGeometry::toDocument(layout, pagePoints_, match_->page, bounds).translated(-scroll));
    }
    return rects;
}

void SoftwareManualPDFView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
    const std::vector<QRectF> rects = shownMatchRects();
    if (rects.empty()) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = TessarinePalette::amber();
    painter.setPen(QPen(highlight.darker(130), 1));
    painter.setBrush(TessarinePalette::withOpacity(highlight, 0.35));
    for (const QRectF& rect : rects) {
        painter.drawRoundedRect(rect.adjusted(-2, -1, 2, 1), 2, 2);
    }
}
