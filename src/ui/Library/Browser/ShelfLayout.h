#pragma once

#include <QRectF>
#include <cstddef>
#include <vector>

// Where the shelf puts its section headings and cards: a padded vertical stack of sections (headed
// when there are two), each a grid of adaptive columns 155 to 215 wide. Pure geometry in the shelf's
// document coordinates (y grows downwards from the top of the content).
class ShelfLayout {
  public:
    static constexpr double padding = 16;
    static constexpr double stackSpacing = 18;
    static constexpr double rowSpacing = 22;
    static constexpr double columnSpacing = 18;
    static constexpr double narrowestColumn = 155;
    static constexpr double widestColumn = 215;

    // `sections` holds the number of cards of each section; headings are drawn when `headed`.
    ShelfLayout(double width, double cardHeight, double headingHeight, std::vector<std::size_t> sections,
                bool headed);

    int columns() const { return columns_; }
    double columnWidth() const { return columnWidth_; }
    double height() const { return height_; }
    std::size_t count() const { return count_; }

    // The card of flat index `item` (cards numbered across sections in order).
    QRectF cardRect(std::size_t item) const;
    // The heading of a section, or an empty rectangle when the shelf has none.
    QRectF headingRect(std::size_t section) const;
    // The flat indices of the cards that meet the band from top to bottom, in order.
    std::vector<std::size_t> cardsBetween(double top, double bottom) const;

  private:
    struct Section {
        std::size_t first = 0;
        std::size_t count = 0;
        double headingTop = 0;
        double gridTop = 0;
        double gridHeight = 0;
    };
    std::size_t sectionOf(std::size_t item) const;

    double cardHeight_;
    double headingHeight_;
    bool headed_;
    int columns_ = 1;
    double columnWidth_ = 0;
    double height_ = 0;
    std::size_t count_ = 0;
    std::vector<Section> sections_;
};
