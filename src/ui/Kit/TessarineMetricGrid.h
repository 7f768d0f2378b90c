#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include "ui/Kit/ScaledType.h"

class MetricGridLayout;

// The number of columns of a metric grid: as many minimum-width columns (scaled, 10 points apart) as the
// width holds, at most one per item, at least one.
int metricGridColumns(int itemCount, double availableWidth, double minimumWidth, double textScale);
// The widths of those columns across `width`, 10 apart: equal, the pixels that do not divide evenly
// going one each to the first columns.
QList<int> metricGridColumnWidths(int width, int columns);
// Where the items go, in order, left to right and then down: each in its column, as tall as its
// height (the item's height at its column's width), each row starting 10 below the tallest item of
// the row above.
QList<QRect> metricGridCells(int width, int columns, const QList<int>& heights);

// Tiles or badges in as many equal columns as the grid's width holds; the columns follow the width and
// the text scale. The grid is as tall as its rows at the width it is given (it has a height for its
// width), and it is laid out once, at that width.
class TessarineMetricGrid : public QWidget, public TextScaleAware {
    Q_OBJECT
  public:
    explicit TessarineMetricGrid(double minimumWidth = 140, QWidget* parent = nullptr);

    // Replaces the items; the grid takes ownership of the widgets.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return items_; }
    // The columns at the width the grid was last laid out at (one before it is laid out).
    int columnCount() const;
    double minimumItemWidth() const { return minimumWidth_; }

    void textScaleChanged(double scale) override;

  private:
    double minimumWidth_;
    QList<QWidget*> items_;
    MetricGridLayout* grid_;
};
