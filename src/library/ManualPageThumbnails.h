#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <deque>
#include <vector>

namespace library {

// The page thumbnails of a PDF manual as a list: one row per page, its number as the display text
// and, once drawn, its picture as the decoration. Pictures are drawn off the main thread, a few
// pages at a time and only for the rows a view asks for, from a document of their own; a picture
// drawn for an earlier document is dropped. Main thread only.
class ManualPageThumbnails : public QAbstractListModel {
    Q_OBJECT

  public:
    // The box every thumbnail fits in, keeping the page's proportions.
    static constexpr QSize thumbnailSize{85, 110};
    static constexpr int batchSize = 12;

    explicit ManualPageThumbnails(QObject* parent = nullptr);

    // The pages of the PDF file at `path` (none: no rows); pictures are drawn for `pixelRatio`.
    void setDocument(const QString& path, int pageCount, qreal pixelRatio = 1.0);
    // Pictures drawn so far for the current document.
    int drawnCount() const { return drawn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void request(int row) const;
    void drawNext();
    static QCoro::Task<> drawPages(QPointer<ManualPageThumbnails> self, int generation, QString path,
                                   std::vector<int> pages, qreal pixelRatio);

    QString path_;
    qreal pixelRatio_ = 1.0;
    int generation_ = 0;
    int drawn_ = 0;
    bool drawing_ = false;
    std::vector<QImage> pictures_;
    // Rows asked for and not yet drawn, in the order asked (data() is const, as views call it).
    mutable std::vector<bool> requested_;
    mutable std::deque<int> pending_;
    mutable bool scheduled_ = false;
};

} // namespace library
