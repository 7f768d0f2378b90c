#include "library/ManualPageThumbnails.h"

#include <QPdfDocument>
#include <QTimer>

#include "platform/OffThread.h"

namespace library {

ManualPageThumbnails::ManualPageThumbnails(QObject* parent) : QAbstractListModel(parent) {}

void ManualPageThumbnails::setDocument(const QString& path, int pageCount, qreal pixelRatio) {
    beginResetModel();
    ++generation_;
    path_ = path;
    pixelRatio_ = pixelRatio > 0 ? pixelRatio : 1.0;
    drawn_ = 0;
    drawing_ = false;
    const auto count = static_cast<std::size_t>(path.isEmpty() ? 0 : std::max(pageCount, 0));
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
    if (drawing_ || pending_.empty()) {
        return;
    }
    std::vector<int> pages;
    while (!pending_.empty() && static_cast<int>(pages.size()) < batchSize) {
        pages.push_back(pending_.front());
        pending_.pop_front();
    }
    drawing_ = true;
    drawPages(QPointer(this), generation_, path_, std::move(pages), pixelRatio_);
}

QCoro::Task<> ManualPageThumbnails::drawPages(QPointer<ManualPageThumbnails> self, int generation,
                                              QString path, std::vector<int> pages, qreal pixelRatio) {
    using Drawn = std::vector<std::pair<int, QImage>>;
    QCoro::Task<common::Outcome<Drawn>> drawing =
        platform::outcomeOf(platform::offThread(platform::WorkPool::files(), [path, pages, pixelRatio] {
            Drawn drawn;
            QPdfDocument document;
            if (document.load(path) != QPdfDocument::Error::None) {
                return drawn;
            }
            for (const int page : pages) {
                const QSizeF points = document.pagePointSize(page);
                if (points.isEmpty()) {
                    continue;
                }
                const QSize box = points.scaled(QSizeF(thumbnailSize), Qt::KeepAspectRatio).toSize();
                QImage picture = document.render(page, box * pixelRatio);
                picture.setDevicePixelRatio(pixelRatio);
                drawn.emplace_back(page, std::move(picture));
            }
            return drawn;
        }));
    common::Outcome<Drawn> outcome = co_await drawing;
    if (!self || self->generation_ != generation) {
        co_return;
    }
    self->drawing_ = false;
    if (outcome.ok()) {
        for (auto& [page, picture] : outcome.value()) {
            if (page < self->rowCount() && !picture.isNull()) {
                self->pictures_[static_cast<std::size_t>(page)] = std::move(picture);
                ++self->drawn_;
                const QModelIndex index = self->index(page);
                emit self->dataChanged(index, index, {Qt::DecorationRole});
            }
        }
    }
    self->drawNext();
}

} // namespace library
