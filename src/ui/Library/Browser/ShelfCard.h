#pragma once

#include <QAbstractButton>
#include <memory>
#include <string>

#include "library/LibraryBrowseRow.h"

class QLabel;
class SoftwareLibraryArtworkView;
struct ArtworkSource;

// One title on the shelf: its artwork tile (ringed in the accent colour while selected), its name
// (two lines at most) with a heart for a favorite, and its formats with the personal badge. A click
// selects the title. Cards are reused: `bind` binds a card to another row.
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

    SoftwareLibraryArtworkView* tile_;
    QWidget* ring_;
    QLabel* badge_;
    std::string id_;
    QString name_;
    QString formats_;
    bool personal_ = false;
    bool selected_ = false;
    bool favorite_ = false;
};
