#pragma once

#include <QList>
#include <QWidget>

#include "ui/Kit/ScaledType.h"

class QGridLayout;

// The number of columns of a metric grid: as many minimum-width columns (scaled, 10 points apart) as the
// width holds, at most one per item, at least one.
int metricGridColumns(int itemCount, double availableWidth, double minimumWidth, double textScale);

// Tiles or badges in as many equal columns as the grid's width holds; the columns follow the width and
// the text scale.
class TessarineMetricGrid : public QWidget, public TextScaleAware {
    Q_OBJECT
  public:
    explicit TessarineMetricGrid(double minimumWidth = 140, QWidget* parent = nullptr);

    // Replaces the items; the grid takes ownership of the widgets.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return items_; }
    int columnCount() const { return columns_; }
    double minimumItemWidth() const { return minimumWidth_; }

    void textScaleChanged(double scale) override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrange(int width);

    double minimumWidth_;
    QList<QWidget*> items_;
    QGridLayout* grid_;
    int columns_ = 1;
    int availableWidth_ = 0;
};
