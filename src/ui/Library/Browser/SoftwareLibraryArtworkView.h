#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "common/CancellationToken.h"
#include "library/SoftwareLibraryAsset.h"
#include "ui/Kit/CardPainting.h"
#include "ui/Library/Browser/ArtworkTilePresenter.h"

class CompanionLibraryAccess;
class QTimer;

namespace library {
class SoftwareLibraryArtworkCache;
}

// Where the tiles of a window get their thumbnails: the companion access pinned to the catalog
// revision on screen, or, without one, the artwork cache and its folder.
struct ArtworkSource {
    std::shared_ptr<CompanionLibraryAccess> companion;
    library::SoftwareLibraryArtworkCache* cache = nullptr;
    QString cacheDirectory;
};

// A catalog asset's thumbnail in a rounded panel, or the category's symbol and caption while there is
// none (no asset, still loading, or a failed load: failures are silent). The thumbnail is asked for when
// the request key changes and decoded on a worker; an answer for an older key is dropped, so a stale
// answer never replaces a newer one. The panel with the thumbnail or the category's symbol is drawn
// once into a kept picture, so a tile moved by a scroll is drawn again with copies only.
class SoftwareLibraryArtworkView : public QWidget {
    Q_OBJECT
  public:
    explicit SoftwareLibraryArtworkView(QWidget* parent = nullptr);
    ~SoftwareLibraryArtworkView() override;

    // What to show. Showing the same request key again keeps the image (or the load) there is.
    void setArtwork(std::shared_ptr<const ArtworkSource> source,
                    std::optional<library::SoftwareLibraryAsset> asset, const QString& softwareType);

    artworkTile::Showing showing() const;
    const std::optional<QString>& requestKey() const { return key_; }
    const QImage& image() const { return image_; }
    const QString& softwareType() const { return softwareType_; }

  signals:
    // The tile began or ended a load, or its image changed.
    void showingChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    static QCoro::Task<> load(QPointer<SoftwareLibraryArtworkView> self, quint64 generation,
                              std::shared_ptr<const ArtworkSource> source,
                              library::SoftwareLibraryAsset asset, common::CancellationToken cancel);
    void finish(quint64 generation, std::optional<QImage> image);
    void cancelLoad();
    void updateAccessibility();
    // The panel with what it shows, from the kept picture (drawn again when any of them changed).
    void drawPanel(QPainter& painter, const QPixmap& content, QPointF contentAt);

    std::shared_ptr<const ArtworkSource> source_;
    std::optional<library::SoftwareLibraryAsset> asset_;
    QString softwareType_;
    std::optional<QString> key_;
    QImage image_;
    QPixmap scaled_;
    QPixmap placeholder_;
    KeptPicture picture_;
    // What the kept picture shows: the panel's colour and the thumbnail or symbol drawn on it.
    QColor picturePanel_;
    qint64 pictureContent_ = 0;
    QPointF pictureContentAt_;
    bool loading_ = false;
    quint64 generation_ = 0;
    std::unique_ptr<common::CancellationSource> cancel_;
    QTimer* spinner_;
    int spinnerStep_ = 0;
};
