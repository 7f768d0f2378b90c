#pragma once

#include <QAbstractScrollArea>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/Library/Browser/ShelfLayout.h"

class LibraryBrowseRowsModel;
class ShelfCard;
class SymbolLabel;
struct ArtworkSource;

// The shelf: the browse rows as cards in a grid, in two headed sections ("Personal Library", then
// "Catalog") when the result holds both kinds. Only the cards that meet the visible area (and half a
// screen around it) exist; scrolling hands cards that leave it to rows that come in.
class ShelfView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit ShelfView(LibraryBrowseRowsModel* rows, QWidget* parent = nullptr);

    void setSelection(const std::optional<std::string>& selection);
    void setFavorites(const std::set<std::string>& favorites);
    void setArtworkSource(std::shared_ptr<const ArtworkSource> source);

    const ShelfLayout& shelfLayout() const { return *layout_; }
    bool headed() const { return headed_; }
    // The cards that exist now, in row order.
    std::vector<ShelfCard*> cards() const;
    ShelfCard* cardFor(const std::string& id) const;
    SymbolLabel* heading(std::size_t section) const;
    double documentHeight() const { return layout_ ? layout_->height() : 0; }

  signals:
    // A card was clicked: its title is to be selected.
    void chosen(const QString& id);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void rebuild();
    void placeCards();
    void bindCard(ShelfCard* card, std::size_t item);
    ShelfCard* takeCard(const std::string& id);

    LibraryBrowseRowsModel* rows_;
    std::optional<ShelfLayout> layout_;
    bool headed_ = false;
    std::vector<std::size_t> order_; // flat card index -> row index
    std::map<std::size_t, ShelfCard*> shown_;
    std::vector<ShelfCard*> spare_;
    SymbolLabel* headings_[2];
    std::optional<std::string> selection_;
    std::set<std::string> favorites_;
    std::shared_ptr<const ArtworkSource> source_;
};
