/*
 * Serves PDF page thumbnails to a view, drawing them in batches outside the main thread. A view's
 * request for a missing picture queues the row, a zero-delay timer starts `drawNext`, and
 * `drawPages` stores the results and calls `drawNext` again until the queue is empty. At most one
 * batch runs for the current document. The generation number ties each batch to its document, so a
 * late result cannot land in another document's rows.
 */
#include "library/ManualPageThumbnails.h"

#include <QTimer>

#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace library {

ManualPageThumbnails::ManualPageThumbnails(QObject* parent)
    : QAbstractListModel(parent), cancel_(std::make_unique<common::CancellationSource>()) {}

ManualPageThumbnails::~ManualPageThumbnails() {
    cancel_->cancel();
}

void ManualPageThumbnails::setDocument(std::shared_ptr<PdfReaderProcess> reader, int pageCount,
                                       qreal pixelRatio) {
    beginResetModel();
    // A batch that is already running compares this number with its own when it resumes, and
    // leaves the new document's state alone.
    ++generation_;
    cancel_->cancel();
    cancel_ = std::make_unique<common::CancellationSource>();
    reader_ = std::move(reader);
    pixelRatio_ = pixelRatio > 0 ? pixelRatio : 1.0;
    // `scheduled_` is left as it is: a timer already posted still fires, and then draws whatever
    // the new document's rows have asked for.
    drawn_ = 0;
    drawing_ = false;
    gaveUp_ = false;
    // Without a reader there are no rows, so none can be queued and `drawPages` is not started
    // with a null reader.
    const auto count = static_cast<std::size_t>(!reader_ ? 0 : std::max(pageCount, 0));
    pictures_.assign(count, QImage());
    requested_.assign(count, false);
    pending_.clear();
    endResetModel();
}

int ManualPageThumbnails::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pictures_.size());
}

QVariant ManualPageThumbnails::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::number(index.row() + 1);
    case Qt::DecorationRole:
        if (pictures_[row].isNull()) {
            request(index.row());
            return {};
        }
        return pictures_[row];
    default:
        return {};
    }
}

void ManualPageThumbnails::request(int row) const {
    const auto at = static_cast<std::size_t>(row);
    if (requested_[at]) {
        return;
    }
    // The mark stays set after the drawing, so a page that came back without a picture is not
    // queued again at each repaint.
    requested_[at] = true;
    pending_.push_back(row);
    if (!scheduled_) {
        // Rows asked for in one paint are gathered and drawn together, after the paint.
        scheduled_ = true;
        auto* self = const_cast<ManualPageThumbnails*>(this);
        QTimer::singleShot(0, self, [self] {
            self->scheduled_ = false;
            self->drawNext();
        });
    }
}

void ManualPageThumbnails::drawNext() {
    if (drawing_ || gaveUp_ || pending_.empty()) {
        return;
    }
    std::vector<int> pages;
    // With 30 rows queued, successive calls take 12, 12 and 6.
    while (!pending_.empty() && static_cast<int>(pages.size()) < batchSize) {
        pages.push_back(pending_.front());
        pending_.pop_front();
    }
    drawing_ = true;
    // The coroutine is static and gets its own copies, because the list may be destroyed or given
    // another document while it waits.
    drawPages(QPointer(this), generation_, reader_, std::move(pages), pixelRatio_, cancel_->token());
}

QCoro::Task<> ManualPageThumbnails::drawPages(QPointer<ManualPageThumbnails> self, int generation,
                                              std::shared_ptr<PdfReaderProcess> reader,
                                              std::vector<int> pages, qreal pixelRatio,
                                              common::CancellationToken cancel) {
    // The box is in device pixels: at a ratio of 2, 85 x 110 becomes 170 x 220, and setting the
    // same ratio on the picture makes it show at 85 x 110 again.
    const QSize box = (QSizeF(thumbnailSize) * pixelRatio).toSize();
    QCoro::Task<common::Outcome<std::vector<PdfPagePicture>>> drawing =
        platform::outcomeOf(platform::offThread(
            platform::WorkPool::processes(),
            [reader = std::move(reader), pages, box, cancel] { return reader->draw(pages, box, cancel); }));
    common::Outcome<std::vector<PdfPagePicture>> outcome = co_await drawing;
    // `self` must be tested first, as it is null once the list is gone. For an older generation
    // `drawing_` must not be cleared, since it may now belong to a newer batch.
    if (!self || self->generation_ != generation) {
        co_return;
    }
    self->drawing_ = false;
    if (!outcome.ok()) {
        // Stopped at the program's end: nothing more is drawn either. Not drawn in time, or refused:
        // the rows keep their page numbers.
        self->gaveUp_ = true;
        self->pending_.clear();
        co_return;
    }
    for (PdfPagePicture& drawn : outcome.value()) {
        if (drawn.page < self->rowCount() && !drawn.picture.isNull()) {
            drawn.picture.setDevicePixelRatio(pixelRatio);
            self->pictures_[static_cast<std::size_t>(drawn.page)] = std::move(drawn.picture);
            ++self->drawn_;
            const QModelIndex index = self->index(drawn.page);
            emit self->dataChanged(index, index, {Qt::DecorationRole});
        }
    }
    self->drawNext();
}

} // namespace library
