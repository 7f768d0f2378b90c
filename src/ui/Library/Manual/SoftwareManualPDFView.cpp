#include "ui/Library/Manual/SoftwareManualPDFView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "library/LibraryFailureText.h"
#include "library/ManualPdfReaderProcess.h"
#include "platform/OffThread.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ManualReaderPresenter.h"

namespace {

// Pages asked of the reader program at once.
constexpr std::size_t picturesPerAsk = 8;

} // namespace

SoftwareManualPDFView::SoftwareManualPDFView(QWidget* parent)
    : QAbstractScrollArea(parent), cancel_(std::make_unique<common::CancellationSource>()) {
    // Around the pages: the window's own background, in light and dark. The pages are paper: white.
    const auto background = [this] {
        QPalette shown = QGuiApplication::palette();
        shown.setColor(QPalette::Base, shown.color(QPalette::Window));
        viewport()->setPalette(shown);
        viewport()->update();
    };
    background();
    followAppearance(this, background);
    viewport()->setAutoFillBackground(true);
    setTextRole(this, TextRole::body);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    const QScreen* screen = QGuiApplication::primaryScreen();
    settings_.pixelsPerPoint = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    // It sits on the page, which is paper in either appearance: it keeps the light appearance.
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), viewport());
    tryAgain_->setPalette(lightPalette());
    tryAgain_->setObjectName(manualIds::pdfTryAgain);
    tryAgain_->hide();
    connect(tryAgain_, &QPushButton::clicked, this, &SoftwareManualPDFView::tryAgainRequested);
    relayout();
}

SoftwareManualPDFView::~SoftwareManualPDFView() {
    cancel_->cancel();
}

void SoftwareManualPDFView::relayout() {
    layout_ = manualPdfGeometry::layout(pagePoints_, viewport()->size(), settings_);
    const QSize room = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, layout_.documentSize.height() - room.height()));
    verticalScrollBar()->setPageStep(std::max(room.height() - 40, 20));
    horizontalScrollBar()->setRange(0, std::max(0, layout_.documentSize.width() - room.width()));
    horizontalScrollBar()->setPageStep(std::max(room.width() - 40, 20));
    viewport()->update();
    askForPictures();
    placeTryAgain();
}

void SoftwareManualPDFView::showDocument(std::shared_ptr<library::PdfReaderProcess> reader,
                                         const std::vector<QSizeF>& pagePoints) {
    match_.reset();
    cancel_->cancel(); // a drawing for the document shown until now is dropped
    cancel_ = std::make_unique<common::CancellationSource>();
    ++generation_;
    drawing_ = false;
    stopped_ = false;
    failed_ = false;
    pictures_.clear();
    reader_ = std::move(reader);
    // The sizes come measured: the view never asks the PDF library anything.
    pagePoints_ = reader_ ? pagePoints : std::vector<QSizeF>{};
    relayout();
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
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    laidOut();
    positionChanged();
}

void SoftwareManualPDFView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        placeTryAgain(); // its text changed size with the view's
    }
}

void SoftwareManualPDFView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    relayout();
    laidOut();
}

void SoftwareManualPDFView::scrollContentsBy(int, int) {
    viewport()->update();
    askForPictures();
    placeTryAgain();
    positionChanged();
}

// "Try Again" sits under the message of the page at the reading position (within the part of it on
// screen), while the reader program has failed.
void SoftwareManualPDFView::placeTryAgain() {
    if (!tryAgain_) {
        return; // a font set while the view is being made
    }
    const int page = failed_ ? currentPageIndex() : -1;
    if (page < 0) {
        tryAgain_->hide();
        return;
    }
    const QRect shown = layout_.pages[static_cast<std::size_t>(page)]
                            .translated(-visibleArea().topLeft())
                            .intersected(viewport()->rect());
    const QSize size = tryAgain_->sizeHint();
    const QPoint centre = shown.center();
    tryAgain_->setGeometry(
        QRect(QPoint(centre.x() - size.width() / 2,
                     std::min(centre.y() + fontMetrics().height() * 3, shown.bottom() - size.height())),
              size));
    tryAgain_->show();
}

void SoftwareManualPDFView::setAutoScales(bool on) {
    if (on) {
        if (!settings_.fitsPage) {
            const int page = currentPageIndex();
            settings_.fitsPage = true;
            relayout();
            if (page >= 0) {
                goToPage(page);
            }
        }
        positionChanged();
    } else if (settings_.fitsPage) {
        setZoom(manualPdfGeometry::shownZoom(layout_, pagePoints_, std::max(currentPageIndex(), 0),
                                             settings_.pixelsPerPoint));
    }
}

void SoftwareManualPDFView::setZoom(double factor) {
    // Keep the page at the reading line in view across the change of scale.
    const int page = currentPageIndex();
    settings_.zoomFactor = std::clamp(factor, 0.1, 8.0);
    settings_.fitsPage = false;
    relayout();
    if (page >= 0) {
        goToPage(page);
    }
    positionChanged();
}

void SoftwareManualPDFView::zoomIn() {
    const int page = std::max(currentPageIndex(), 0);
    setZoom(manualPdfGeometry::shownZoom(layout_, pagePoints_, page, settings_.pixelsPerPoint) * zoomStep);
}

void SoftwareManualPDFView::zoomOut() {
    const int page = std::max(currentPageIndex(), 0);
    setZoom(manualPdfGeometry::shownZoom(layout_, pagePoints_, page, settings_.pixelsPerPoint) / zoomStep);
}

// The scroll position that shows a page from its top: the document's margin above the first page, the
// spacing above any other (not the end of the page before).
int SoftwareManualPDFView::topOf(int index) const {
    return layout_.pages[static_cast<std::size_t>(index)].top() -
           (index == 0 ? settings_.margins.top() : settings_.spacing);
}

void SoftwareManualPDFView::goToPage(int index) {
    if (index < 0 || index >= static_cast<int>(layout_.pages.size())) {
        return;
    }
    verticalScrollBar()->setValue(topOf(index));
}

void SoftwareManualPDFView::showMatch(const std::optional<library::ManualTextMatch>& match) {
    match_ = match;
    if (match_ && !match_->bounds.empty()) {
        QRectF area;
        for (const QRectF& bounds : match_->bounds) {
            area |= manualPdfGeometry::toDocument(layout_, pagePoints_, match_->page, bounds);
        }
        const int top = verticalScrollBar()->value();
        const int height = viewport()->height();
        if (area.top() < top || area.bottom() > top + height) {
            // The match's page from its top when the match shows there, else the match centred.
            const int pageTop = topOf(match_->page);
            const int target = area.bottom() < pageTop + height - 12
                                   ? pageTop
                                   : static_cast<int>(area.center().y()) - height / 2;
            verticalScrollBar()->setValue(target);
        }
    }
    viewport()->update();
}

int SoftwareManualPDFView::currentPageIndex() const {
    if (!reader_) {
        return -1;
    }
    return manualPdfGeometry::pageAt(layout_, verticalScrollBar()->value(), viewport()->height());
}

void SoftwareManualPDFView::observePosition(std::function<void()> changed) {
    positionObserver_ = std::move(changed);
}

void SoftwareManualPDFView::positionChanged() {
    if (positionObserver_) {
        positionObserver_();
    }
}

QRect SoftwareManualPDFView::visibleArea() const {
    return QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

std::vector<int> SoftwareManualPDFView::visiblePages() const {
    if (!reader_ || !isVisible() || viewport()->rect().isEmpty()) {
        return {};
    }
    return manualPdfGeometry::pagesIn(layout_, visibleArea());
}

std::vector<int> SoftwareManualPDFView::keptPages() const {
    std::vector<int> pages;
    for (const auto& [page, kept] : pictures_) {
        pages.push_back(page);
    }
    return pages;
}

// Asks, on a later turn, for the pictures the pages on screen still need; pictures of pages that
// left the screen are let go.
void SoftwareManualPDFView::askForPictures() {
    if (asking_) {
        return;
    }
    asking_ = true;
    QTimer::singleShot(0, this, [this] {
        asking_ = false;
        drawVisiblePages();
    });
}

void SoftwareManualPDFView::drawVisiblePages() {
    const std::vector<int> visible = visiblePages();
    std::erase_if(pictures_, [&visible](const auto& kept) {
        return !std::binary_search(visible.begin(), visible.end(), kept.first);
    });
    if (!reader_ || drawing_ || stopped_) {
        return;
    }
    const double ratio = viewport()->devicePixelRatioF();
    // The pages that need a picture for their size now, one box at a time (pages of one size share
    // it); one drawing at a time, and the next is asked for when it ends.
    std::vector<int> pages;
    QSize box;
    for (const int page : visible) {
        const QSize wanted = manualPdfGeometry::pictureBox(
            layout_.pages[static_cast<std::size_t>(page)].size(), ratio, library::pdfPictureLargestSide);
        const auto kept = pictures_.find(page);
        if (wanted.isEmpty() || (kept != pictures_.end() && kept->second.box == wanted)) {
            continue;
        }
        if (pages.empty()) {
            box = wanted;
        }
        if (wanted == box && pages.size() < picturesPerAsk) {
            pages.push_back(page);
        }
    }
    if (pages.empty()) {
        return;
    }
    drawing_ = true;
    const int generation = generation_;
    platform::deliver(
        this,
        platform::offThread(platform::WorkPool::processes(),
                            [reader = reader_, pages, box, cancel = cancel_->token()] {
                                return reader->draw(pages, box, cancel);
                            }),
        [this, generation, box, ratio](common::Outcome<std::vector<library::PdfPagePicture>> outcome) {
            if (generation != generation_) {
                return; // drawn for a document no longer shown
            }
            drawing_ = false;
            if (!outcome.ok()) {
                // Nothing more is asked of this document. Stopped (the program's end, the document
                // closed): nothing to say. Otherwise the reader program failed, and every page still to
                // come says so.
                stopped_ = true;
                failed_ = !library::isCancellation(outcome.error());
                viewport()->update();
                placeTryAgain();
                return;
            }
            for (library::PdfPagePicture& drawn : outcome.value()) {
                drawn.picture.setDevicePixelRatio(ratio);
                pictures_[drawn.page] = Kept{std::move(drawn.picture), box};
            }
            viewport()->update();
            drawVisiblePages(); // pages that came on screen meanwhile, or changed size
        });
}

std::vector<QRectF> SoftwareManualPDFView::shownMatchRects() const {
    std::vector<QRectF> rects;
    if (!match_ || !reader_) {
        return rects;
    }
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const QRectF& bounds : match_->bounds) {
        rects.push_back(
            manualPdfGeometry::toDocument(layout_, pagePoints_, match_->page, bounds).translated(-scroll));
    }
    return rects;
}

void SoftwareManualPDFView::drawPage(QPainter& painter, int index, const QRect& shown) {
    const auto kept = pictures_.find(index);
    if (kept != pictures_.end()) {
        // A picture drawn for another size (the view was zoomed or resized) stands in until the new
        // one comes.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              kept->second.picture.deviceIndependentSize().toSize() != shown.size());
        painter.drawImage(shown, kept->second.picture);
    } else {
        painter.fillRect(shown, Qt::white);
        painter.setPen(QColor(0x6E, 0x6E, 0x73)); // on the white page in either appearance
        painter.drawText(shown.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         pagePlaceholderText(index + 1, failed_));
    }
    painter.setPen(QColor(0, 0, 0, 40));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(shown).adjusted(-0.5, -0.5, 0.5, 0.5));
}

void SoftwareManualPDFView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = visibleArea();
    for (const int index : manualPdfGeometry::pagesIn(layout_, area)) {
        drawPage(painter, index, layout_.pages[static_cast<std::size_t>(index)].translated(-area.topLeft()));
    }
    // A picture drawn for another pixel ratio (the window moved to another screen) is drawn again.
    askForPictures();
    const std::vector<QRectF> rects = shownMatchRects();
    if (rects.empty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = TessarinePalette::amber();
    painter.setPen(QPen(highlight.darker(130), 1));
    painter.setBrush(TessarinePalette::withOpacity(highlight, 0.35));
    for (const QRectF& rect : rects) {
        painter.drawRoundedRect(rect.adjusted(-2, -1, 2, 1), 2, 2);
    }
}
