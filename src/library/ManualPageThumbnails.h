#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "common/CancellationToken.h"
#include "library/ManualPdfReaderProcess.h"

namespace library {

// The page thumbnails of a PDF manual as a list: one row per page, its number as the display text
// and, once drawn, its picture as the decoration. Pictures are drawn by the document's PDF reader
// program, a few pages at a time and only for the rows a view asks for, so no page is drawn in this
// process and nothing here waits on the PDF library's lock. A drawing still running for an earlier
// document is stopped, and what it drew is dropped. When the reader program does not draw a batch
// (it overstepped its deadline or a limit), the document's remaining pages keep their numbers
// without pictures: a file that holds the reader once would hold it for every batch. Main thread
// only.
class ManualPageThumbnails : public QAbstractListModel {
    Q_OBJECT

  public:
    // The box every thumbnail fits in, keeping the page's proportions.
    static constexpr QSize thumbnailSize{85, 110};
    static constexpr int batchSize = 12;

    explicit ManualPageThumbnails(QObject* parent = nullptr);
    ~ManualPageThumbnails() override;

    // The pages of the document `reader` draws (none: no rows); pictures are drawn for `pixelRatio`.
    void setDocument(std::shared_ptr<PdfReaderProcess> reader, int pageCount, qreal pixelRatio = 1.0);
    // Pictures drawn so far for the current document.
    int drawnCount() const { return drawn_; }
    // The reader program failed to draw a batch of the current document: no more are asked for.
    bool gaveUp() const { return gaveUp_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void request(int row) const;
    void drawNext();
    static QCoro::Task<> drawPages(QPointer<ManualPageThumbnails> self, int generation,
                                   std::shared_ptr<PdfReaderProcess> reader, std::vector<int> pages,
                                   qreal pixelRatio, common::CancellationToken cancel);

    // Cancelled when the document changes or the list goes: the reader program is stopped at once.
    std::unique_ptr<common::CancellationSource> cancel_;
    std::shared_ptr<PdfReaderProcess> reader_;
    qreal pixelRatio_ = 1.0;
    int generation_ = 0;
    int drawn_ = 0;
    bool drawing_ = false;
    bool gaveUp_ = false;
    std::vector<QImage> pictures_;
    // Rows asked for and not yet drawn, in the order asked (data() is const, as views call it).
    mutable std::vector<bool> requested_;
    mutable std::deque<int> pending_;
    mutable bool scheduled_ = false;
};

} // namespace library
