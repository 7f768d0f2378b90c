/*
 * Loads, decodes and paints one thumbnail tile. setArtwork() turns the source and asset into a
 * request key; a changed key cancels the running load, raises generation_ and starts the load()
 * coroutine, which fetches the bytes, has them decoded and hands the result to finish().
 * paintEvent() works from the state these leave behind: image_ when there is one, else the symbol,
 * the caption and, during a load, the spinner. Two guards keep late answers out: the cancellation
 * token, and the generation number that finish() compares.
 */
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <exception>

#include "Companion/CompanionLibraryAccess.h"
#include "library/SoftwareLibraryArtworkCache.h"
#include "platform/OffThread.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/SoftwareLibraryCategoryStyle.h"

namespace {

constexpr qreal cornerRadius = 9;
constexpr int imagePadding = 5;
constexpr int placeholderPadding = 16;
constexpr int placeholderSpacing = 12;
constexpr int symbolSize = 48;
constexpr int spinnerSize = 16;
constexpr int spinnerPadding = 8;

// The decoded thumbnail of an answer's bytes, worked out on a worker; none when it does not decode
// within the limits.
QCoro::Task<std::optional<QImage>> decoded(QByteArray data) {
    QCoro::Task<std::optional<QImage>> decoding =
        platform::valueOf(platform::offThread(platform::WorkPool::compute(), [data = std::move(data)] {
            return library::SoftwareLibraryArtworkCache::image(data);
        }));
    co_return co_await decoding;
}

} // namespace

SoftwareLibraryArtworkView::SoftwareLibraryArtworkView(QWidget* parent)
    : QWidget(parent), spinner_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setTextRole(this, TextRole::caption, FontDesign::standard, QFont::Medium);
    spinner_->setInterval(80);
    // Twelve steps of 80 ms make a full turn in just under a second. Only a strip at the bottom is
    // repainted: on a 200 by 150 tile it runs from x 84 to 116 and y 118 to 150, which covers the
    // spokes drawn between y 126 and 142.
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update(QRect(width() / 2 - spinnerSize, height() - spinnerSize - 2 * spinnerPadding, 2 * spinnerSize,
                     spinnerSize + 2 * spinnerPadding));
    });
    updateAccessibility();
}

SoftwareLibraryArtworkView::~SoftwareLibraryArtworkView() {
    // A suspended load() can outlive the tile: the token tells it to stop, and its QPointer has
    // become null.
    cancelLoad();
}

artworkTile::Showing SoftwareLibraryArtworkView::showing() const {
    if (!image_.isNull()) {
        return artworkTile::Showing::image;
    }
    return loading_ ? artworkTile::Showing::loading : artworkTile::Showing::placeholder;
}

void SoftwareLibraryArtworkView::setArtwork(std::shared_ptr<const ArtworkSource> source,
                                            std::optional<library::SoftwareLibraryAsset> asset,
                                            const QString& softwareType) {
    // Worked out before source and asset are moved into the members below.
    const std::optional<QString> key =
        artworkTile::requestKey(asset ? &*asset : nullptr, source ? source->companion.get() : nullptr);
    // The type affects only the symbol, the caption and the accessible name, so it is handled
    // apart from the key and never restarts a load.
    if (softwareType != softwareType_) {
        softwareType_ = softwareType;
        placeholder_ = QPixmap();
        update();
    }
    source_ = std::move(source);
    asset_ = std::move(asset);
    // The new source is kept even so; a load still running holds its own shared pointer to the old
    // one.
    if (key == key_) {
        updateAccessibility();
        return;
    }
    // A new key: the image goes at once and a new load starts; answers of older loads are dropped.
    key_ = key;
    cancelLoad();
    image_ = QImage();
    scaled_ = QPixmap();
    loading_ = false;
    const quint64 generation = ++generation_;
    if (asset_ && source_ && (source_->companion || source_->cache)) {
        // loading_, the spinner and cancel_ are set before load() is called, because the coroutine
        // runs at once up to its first real wait and finish() resets all three.
        loading_ = true;
        spinner_->start();
        cancel_ = std::make_unique<common::CancellationSource>();
        load(QPointer<SoftwareLibraryArtworkView>(this), generation, source_, *asset_, cancel_->token());
    }
    updateAccessibility();
    update();
    emit showingChanged();
}

void SoftwareLibraryArtworkView::cancelLoad() {
    // Leaves loading_ and generation_ alone; a caller that goes on using the tile must set them,
    // as setArtwork() does.
    if (cancel_) {
        cancel_->cancel();
        cancel_.reset();
    }
    spinner_->stop();
}

QCoro::Task<> SoftwareLibraryArtworkView::load(QPointer<SoftwareLibraryArtworkView> self, quint64 generation,
                                               std::shared_ptr<const ArtworkSource> source,
                                               library::SoftwareLibraryAsset asset,
                                               common::CancellationToken cancel) {
    QByteArray data;
    bool answered = false;
    // Every failure leaves the placeholder: the tile says nothing about why there is no picture.
    try {
        // The companion wins when both are set. Its request is not given the token, so an answer
        // that comes after a cancel is sorted out by the checks further down.
        if (source->companion) {
            QCoro::Task<CompanionLibraryResponse> asking =
                source->companion->libraryRequest(artworkTile::thumbnailRequest(asset));
            CompanionLibraryResponse response = co_await asking;
            if (!response.errorMessage && response.assetData) {
                data = std::move(*response.assetData);
                answered = true;
            }
        } else {
            QCoro::Task<QByteArray> fetching =
                source->cache->thumbnail(asset, source->cacheDirectory, cancel);
            data = co_await fetching;
            answered = true;
        }
    } catch (const std::exception&) {
        answered = false;
    }
    std::optional<QImage> image;
    // The tile may have been deleted or given another key during the wait, so decoding is skipped
    // when nobody would show the result.
    if (answered && self && self->generation_ == generation && !cancel.isCancelled()) {
        QCoro::Task<std::optional<QImage>> decoding = decoded(std::move(data));
        image = co_await decoding;
    }
    // Checked again because decoding was another wait. A failed load arrives here too, with no
    // image, so that finish() ends the loading state; a cancelled one does not, as whoever
    // cancelled has already dealt with the tile.
    if (self && !cancel.isCancelled()) {
        self->finish(generation, std::move(image));
    }
}

void SoftwareLibraryArtworkView::finish(quint64 generation, std::optional<QImage> image) {
    if (generation != generation_) {
        return; // an answer for a key the tile no longer shows
    }
    loading_ = false;
    spinner_->stop();
    cancel_.reset();
    // Without an image nothing needs clearing: setArtwork() emptied image_ when this load began,
    // so the placeholder stays.
    if (image) {
        image_ = std::move(*image);
        scaled_ = QPixmap();
    }
    updateAccessibility();
    update();
    emit showingChanged();
}

void SoftwareLibraryArtworkView::updateAccessibility() {
    // Reads the members as they are now, so it has to run after image_, loading_, asset_ and
    // softwareType_ have changed.
    const artworkTile::Showing now = showing();
    setAccessibleName(artworkTile::accessibleLabel(now, asset_ ? &*asset_ : nullptr, softwareType_));
    setAccessibleDescription(artworkTile::accessibleValue(now));
}

void SoftwareLibraryArtworkView::changeEvent(QEvent* event) {
    // The symbol has its tint drawn in, so a new palette needs a new pixmap. Its new cache key
    // then makes drawPanel() redraw the kept picture as well.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        placeholder_ = QPixmap();
    }
    QWidget::changeEvent(event);
}

void SoftwareLibraryArtworkView::drawPanel(QPainter& painter, const QPixmap& content, QPointF contentAt) {
    const QColor panel = TessarinePalette::withOpacity(TessarinePalette::primary(), 0.07);
    // A remade pixmap has another cacheKey(), so comparing keys notices new content without
    // looking at pixels. Size and pixel ratio are not compared here but passed to of().
    if (panel != picturePanel_ || content.cacheKey() != pictureContent_ || contentAt != pictureContentAt_) {
        picturePanel_ = panel;
        pictureContent_ = content.cacheKey();
        pictureContentAt_ = contentAt;
        picture_.release();
    }
    const QPixmap& drawn =
        picture_.of(size(), devicePixelRatioF(), [this, &panel, &content, contentAt](QPainter& onPicture) {
            onPicture.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
            onPicture.fillPath(shape, panel);
            onPicture.drawPixmap(contentAt, content);
        });
    painter.drawPixmap(0, 0, drawn);
}

void SoftwareLibraryArtworkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (!image_.isNull()) {
        const QSize room = rect().adjusted(imagePadding, imagePadding, -imagePadding, -imagePadding).size();
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels, then tagged with the ratio so that it draws at logical size. On
        // a 200 by 150 tile at ratio 2 the room is 190 by 140, or 380 by 280 device pixels; a 400
        // by 300 image becomes 373 by 280, shown as 186.5 by 140 at (6.75, 5).
        const QSize target = image_.size().scaled(room * ratio, Qt::KeepAspectRatio);
        if (scaled_.isNull() || scaled_.size() != target) {
            scaled_ =
                QPixmap::fromImage(image_.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(ratio);
        }
        const QSizeF shown = QSizeF(scaled_.size()) / ratio;
        drawPanel(painter, scaled_, QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2));
        return;
    }

    // The category's symbol over its caption, centred.
    if (placeholder_.isNull()) {
        using namespace SoftwareLibraryCategoryStyle;
        QColor tinted = colour(tint(softwareType_));
        tinted = TessarinePalette::withOpacity(tinted, 0.7);
        placeholder_ =
            TessarineSymbols::pixmap(symbol(softwareType_), symbolSize, tinted, devicePixelRatioF());
    }
    const QString text = artworkTile::caption(softwareType_);
    QFont font = this->font();
    const int room = std::max(0, width() - 2 * placeholderPadding);
    const QFontMetrics full(font);
    // A font has its size in pixels or in points, and the other getter returns -1, so each unit
    // has its own branch. A caption that is too wide is shrunk once, 13 pixels becoming 10, and
    // elided below if it still does not fit.
    if (full.horizontalAdvance(text) > room && font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * 0.8)));
    } else if (full.horizontalAdvance(text) > room && font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 0.8);
    }
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    // With a height of 150 and a text height of 16 the stack is 48 + 12 + 16 = 76, so the symbol
    // starts at y 37 and the caption at y 97.
    const int stack = symbolSize + placeholderSpacing + textHeight;
    const int top = (height() - stack) / 2;
    drawPanel(painter, placeholder_, QPointF((width() - symbolSize) / 2, top));
    painter.setFont(font);
    painter.setPen(TessarinePalette::secondary());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    painter.drawText(QRect(placeholderPadding, top + symbolSize + placeholderSpacing, room, textHeight),
                     Qt::AlignCenter, shown);

    if (loading_) {
        // A small indeterminate indicator at the bottom centre: twelve spokes, the newest darkest.
        const QPointF centre(width() / 2.0, height() - spinnerPadding - spinnerSize / 2.0);
        for (int spoke = 0; spoke < 12; ++spoke) {
            // Steps since this spoke was the newest. At step 2, spoke 2 has age 0 and full ink,
            // spoke 1 has age 1 and 12/13 of it, and spoke 3 has age 11 and 2/13. Dividing by 13
            // keeps the oldest spoke faintly visible.
            const int age = (spinnerStep_ - spoke + 12) % 12;
            QColor ink = TessarinePalette::secondary();
            ink.setAlphaF(ink.alphaF() * (1.0 - age / 13.0));
            painter.save();
            painter.translate(centre);
            painter.rotate(spoke * 30.0);
            painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -spinnerSize / 4.0), QPointF(0, -spinnerSize / 2.0));
            painter.restore();
        }
    }
}
