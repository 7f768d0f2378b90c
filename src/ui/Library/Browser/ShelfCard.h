#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "library/LibraryBrowseRow.h"
#include "ui/Kit/CardPainting.h"

class QLabel;
class SoftwareLibraryArtworkView;
struct ArtworkSource;

// One title on the shelf: its artwork tile (ringed in the accent colour while selected), its name
// (two lines at most) with a heart for a favorite, and its formats with the personal badge. A click
// selects the title. Cards are reused: `bind` binds a card to another row. The tile's shadow and base
// are drawn once into a picture that every card of the same width shares, and the texts are laid out
// once per row, width and text size, so a card moved by a scroll is drawn again with copies and plain
// text only.
class ShelfCard : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int tileHeight = 180;
    static constexpr int padding = 4;
    static constexpr int spacing = 8;

    explicit ShelfCard(QWidget* parent = nullptr);

    void bind(const library::LibraryBrowseRow& row, bool selected, bool favorite,
              const std::shared_ptr<const ArtworkSource>& source);
    void setSelected(bool selected);
    void setFavorite(bool favorite);
    const std::string& rowID() const { return id_; }
    bool isSelected() const { return selected_; }
    bool isFavorite() const { return favorite_; }
    SoftwareLibraryArtworkView* tile() const { return tile_; }

    // The height of every card in the fonts of `widget` (which follow its text scale).
    static int cardHeight(const QWidget* widget);
    // The picture of the tile's shadow and base for the card's width, pixel ratio and base colour,
    // drawn by the first card that needs it and shared by every card alike (Qt's pixmap cache keeps
    // it): a shelf's first frame draws one, not one per card.
    QPixmap tileBase() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QFont titleFont() const;
    QFont captionFont() const;
    QFont badgeFont() const;
    void placeTile();
    // The formats as drawn (elided to leave room for the badge), and the badge's place after them.
    QString shownFormats() const;
    QRectF badgeRect() const;

    // The lines of the name, the formats and the badge's place as drawn, for the width and the text
    // scale they were laid out at.
    struct Texts {
        int width = 0;
        double scale = 0;
        QStringList nameLines;
        QString formats;
        QRectF badge;
    };
    const Texts& texts();
    // The tile's soft shadow and its base on a card of `width`, drawn into the shared picture.
    static void paintTileBase(QPainter& painter, int width, const QColor& base);

    SoftwareLibraryArtworkView* tile_;
    QWidget* ring_;
    QLabel* badge_;
    std::string id_;
    QString name_;
    QString formats_;
    bool personal_ = false;
    bool selected_ = false;
    bool favorite_ = false;
    std::optional<Texts> texts_;
};
