#include "ui/Kit/TessarineMetricGrid.h"

#include <QLayout>
#include <QWidgetItem>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int gap = 10;
}

int metricGridColumns(int itemCount, double availableWidth, double minimumWidth, double textScale) {
    const double fitting = std::floor((availableWidth + gap) / (minimumWidth * textScale + gap));
    const int fits = fitting > 1e6 ? 1000000 : static_cast<int>(std::max(0.0, fitting));
    return std::max(1, std::min(itemCount, fits));
}

QList<int> metricGridColumnWidths(int width, int columns) {
    columns = std::max(1, columns);
    const int shared = std::max(0, width - (columns - 1) * gap);
    QList<int> widths;
    for (int column = 0; column < columns; ++column) {
        widths << shared / columns + (column < shared % columns ? 1 : 0);
    }
    return widths;
}

QList<QRect> metricGridCells(int width, int columns, const QList<int>& heights) {
    const QList<int> widths = metricGridColumnWidths(width, columns);
    columns = static_cast<int>(widths.size());
    QList<QRect> cells;
    int top = 0;
    int rowHeight = 0;
    int left = 0;
    for (int index = 0; index < heights.size(); ++index) {
        const int column = index % columns;
        if (column == 0 && index > 0) {
            top += rowHeight + gap;
            rowHeight = 0;
            left = 0;
        }
        cells << QRect(left, top, widths[column], std::max(0, heights[index]));
        rowHeight = std::max(rowHeight, cells.back().height());
        left += widths[column] + gap;
    }
    return cells;
}

// Places the grid's items in the columns its width holds, at the width it is given: its height for a
// width is that of the rows there, so a parent that knows the width lays the grid out once, in its
// final columns, and makes it as tall as they are.
class MetricGridLayout final : public QLayout {
  public:
    MetricGridLayout(TessarineMetricGrid* grid) : QLayout(grid), grid_(grid) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~MetricGridLayout() override {
        while (QLayoutItem* item = takeAt(0)) {
            delete item;
        }
    }

    void addItem(QLayoutItem* item) override {
        items_ << item;
        invalidate();
    }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < items_.size() ? items_[index] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size()) {
            return nullptr;
        }
        QLayoutItem* item = items_.takeAt(index);
        invalidate();
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override {
        if (width != cachedWidth_) {
            const QList<QRect> cells = place(width);
            int bottom = 0;
            for (const QRect& cell : cells) {
                bottom = std::max(bottom, cell.bottom() + 1);
            }
            cachedWidth_ = width;
            cachedHeight_ = bottom;
        }
        return cachedHeight_;
    }

    // As tall as its rows at the width it was last given (a parent that does not ask for a height
    // for a width still leaves room for every row); before that, as tall as its tallest item. A grid
    // narrower than one item still shows one column and never forces its parent wider.
    QSize minimumSize() const override {
        if (laidOutWidth_ > 0) {
            return QSize(10, heightForWidth(laidOutWidth_));
        }
        int height = 0;
        for (const QLayoutItem* item : shown()) {
            height = std::max(height, item->minimumSize().height());
        }
        return QSize(10, height);
    }
    // The rows at the width it was last given; before that, one column of the smallest width.
    QSize sizeHint() const override {
        const int width = laidOutWidth_ > 0
                              ? laidOutWidth_
                              : static_cast<int>(std::ceil(grid_->minimumItemWidth() * textScale(grid_)));
        return QSize(width, heightForWidth(width));
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const QSize minimum = minimumSize();
        laidOutWidth_ = rect.width();
        const QList<QLayoutItem*> items = shown();
        const QList<QRect> cells = place(rect.width());
        for (int index = 0; index < items.size(); ++index) {
            items[index]->setGeometry(cells[index].translated(rect.topLeft()));
        }
        if (minimumSize() != minimum) {
            // The parent learns the grid's new minimum height.
            grid_->updateGeometry();
        }
    }

    void invalidate() override {
        cachedWidth_ = -1;
        QLayout::invalidate();
    }

    int columnsAt(int width) const {
        return metricGridColumns(static_cast<int>(shown().size()), width, grid_->minimumItemWidth(),
                                 textScale(grid_));
    }
    int laidOutWidth() const { return laidOutWidth_; }

  private:
    QList<QLayoutItem*> shown() const {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items_) {
            if (!item->isEmpty()) {
                shown << item;
            }
        }
        return shown;
    }

    // Each item as tall as it wants to be at its column's width.
    QList<QRect> place(int width) const {
        const QList<QLayoutItem*> items = shown();
        const int columns = columnsAt(width);
        const QList<int> widths = metricGridColumnWidths(width, columns);
        QList<int> heights;
        for (int index = 0; index < items.size(); ++index) {
            const QLayoutItem* item = items[index];
            const int columnWidth = widths[index % columns];
            heights << (item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                  : item->sizeHint().height());
        }
        return metricGridCells(width, columns, heights);
    }

    TessarineMetricGrid* grid_;
    QList<QLayoutItem*> items_;
    int laidOutWidth_ = 0;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

TessarineMetricGrid::TessarineMetricGrid(double minimumWidth, QWidget* parent)
    : QWidget(parent), minimumWidth_(minimumWidth > 0 ? minimumWidth : 140),
      grid_(new MetricGridLayout(this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TessarineMetricGrid::setItems(const QList<QWidget*>& items) {
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item;
    }
    for (QWidget* old : std::as_const(items_)) {
        if (!items.contains(old)) {
            old->deleteLater();
        }
    }
    items_ = items;
    for (QWidget* item : items_) {
        item->setParent(this);
        item->setMinimumWidth(10);
        grid_->addWidget(item);
        // Hidden, the grid shows its items with itself; shown, it shows new ones at once.
        if (isVisible()) {
            item->show();
        }
    }
    updateGeometry();
}

int TessarineMetricGrid::columnCount() const {
    return grid_->columnsAt(grid_->laidOutWidth());
}

void TessarineMetricGrid::textScaleChanged(double) {
    // The columns the width holds change with the scale.
    grid_->invalidate();
    updateGeometry();
}
