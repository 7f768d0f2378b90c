/*
 * Computes the whole shelf once in the constructor: column count and width from the available
 * room, then a running y that gives each section its heading, its grid and its first flat index.
 * The queries afterwards only read those results, so a new size or card count needs a new object.
 */
#include "ui/Library/Browser/ShelfLayout.h"

#include <algorithm>
#include <cmath>

ShelfLayout::ShelfLayout(double width, double cardHeight, double headingHeight,
                         std::vector<std::size_t> sections, bool headed)
    : cardHeight_(cardHeight), headingHeight_(headingHeight), headed_(headed) {
    const double room = std::max(0.0, width - 2 * padding);
    // As many columns of at least the narrowest width as fit; they share the room up to the widest.
    columns_ =
        std::max(1, static_cast<int>(std::floor((room + columnSpacing) / (narrowestColumn + columnSpacing))));
    // With a width of 800 the room is 768: (768 + 18) / 173 = 4.5 gives 4 columns, and (768 - 54)
    // / 4 makes each 178.5 wide.
    columnWidth_ = std::min(widestColumn, (room - (columns_ - 1) * columnSpacing) / columns_);
    columnWidth_ = std::max(columnWidth_, 1.0);

    double y = padding;
    bool first = true;
    for (std::size_t cards : sections) {
        // An empty section is left out only without headings; with them it stays, so that section
        // numbers keep matching the caller's.
        if (!headed_ && cards == 0) {
            continue;
        }
        Section section;
        section.first = count_;
        section.count = cards;
        if (!first) {
            y += stackSpacing;
        }
        first = false;
        if (headed_) {
            section.headingTop = y;
            y += headingHeight_ + stackSpacing;
        }
        section.gridTop = y;
        // Rounded up: 9 cards in 4 columns make (9 + 3) / 4 = 3 rows, with two gaps between them.
        const std::size_t rows = (cards + columns_ - 1) / columns_;
        section.gridHeight = rows == 0 ? 0 : rows * cardHeight_ + (rows - 1) * rowSpacing;
        y += section.gridHeight;
        count_ += cards;
        sections_.push_back(section);
    }
    height_ = y + padding;
}

std::size_t ShelfLayout::sectionOf(std::size_t item) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (item < sections_[s].first + sections_[s].count) {
            return s;
        }
    }
    // Not reached for an `item` below `count_`, which `cardRect` checks first; that check also
    // guarantees at least one section.
    return sections_.size() - 1;
}

QRectF ShelfLayout::cardRect(std::size_t item) const {
    if (item >= count_) {
        return {};
    }
    const Section& section = sections_[sectionOf(item)];
    const std::size_t local = item - section.first;
    const std::size_t row = local / columns_;
    const std::size_t column = local % columns_;
    return QRectF(padding + column * (columnWidth_ + columnSpacing),
                  section.gridTop + row * (cardHeight_ + rowSpacing), columnWidth_, cardHeight_);
}

QRectF ShelfLayout::headingRect(std::size_t section) const {
    if (!headed_ || section >= sections_.size()) {
        return {};
    }
    return QRectF(padding, sections_[section].headingTop,
                  columns_ * columnWidth_ + (columns_ - 1) * columnSpacing, headingHeight_);
}

std::vector<std::size_t> ShelfLayout::cardsBetween(double top, double bottom) const {
    std::vector<std::size_t> items;
    const double stride = cardHeight_ + rowSpacing;
    for (const Section& section : sections_) {
        if (section.count == 0 || bottom < section.gridTop || top > section.gridTop + section.gridHeight) {
            continue;
        }
        const std::size_t rows = (section.count + columns_ - 1) / columns_;
        // A band that starts above the grid would give a negative row, which an unsigned index
        // cannot hold.
        const double from = std::max(0.0, top - section.gridTop);
        const double to = std::max(0.0, bottom - section.gridTop);
        const std::size_t firstRow = static_cast<std::size_t>(std::floor(from / stride));
        const std::size_t lastRow = std::min(rows - 1, static_cast<std::size_t>(std::floor(to / stride)));
        // With cards 250 high the stride is 272: a band from 260 to 600 below the grid's top looks
        // at rows 0 to 2 and drops row 0, which ends at 250.
        for (std::size_t row = firstRow; row <= lastRow; ++row) {
            // A band that falls in the gap under a row does not meet it.
            const double rowTop = section.gridTop + row * stride;
            if (rowTop > bottom || rowTop + cardHeight_ < top) {
                continue;
            }
            for (std::size_t column = 0; column < static_cast<std::size_t>(columns_); ++column) {
                const std::size_t local = row * columns_ + column;
                if (local < section.count) {
                    items.push_back(section.first + local);
                }
            }
        }
    }
    return items;
}
