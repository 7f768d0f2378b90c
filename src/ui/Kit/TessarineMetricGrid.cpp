#include "ui/Kit/TessarineMetricGrid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

int metricGridColumns(int itemCount, double availableWidth, double minimumWidth, double textScale) {
    const double fitting = std::floor((availableWidth + 10) / (minimumWidth * textScale + 10));
    const int fits = fitting > 1e6 ? 1000000 : static_cast<int>(std::max(0.0, fitting));
    return std::max(1, std::min(itemCount, fits));
}

TessarineMetricGrid::TessarineMetricGrid(double minimumWidth, QWidget* parent)
    : QWidget(parent), minimumWidth_(minimumWidth > 0 ? minimumWidth : 140), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    grid_->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TessarineMetricGrid::setItems(const QList<QWidget*>& items) {
    for (QWidget* old : items_) {
        if (!items.contains(old)) {
            old->deleteLater();
        }
    }
    items_ = items;
    for (QWidget* item : items_) {
        item->setParent(this);
        item->setMinimumWidth(10);
    }
    columns_ = 0;
    arrange(availableWidth_);
}

void TessarineMetricGrid::textScaleChanged(double) {
    columns_ = 0;
    arrange(availableWidth_);
}

QSize TessarineMetricGrid::minimumSizeHint() const {
    // Narrower than one tile still shows one column; the grid never forces its parent wider.
    return QSize(10, grid_->minimumSize().height());
}

void TessarineMetricGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != availableWidth_) {
        arrange(event->size().width());
    }
}

void TessarineMetricGrid::arrange(int width) {
    availableWidth_ = width;
    const int columns =
        metricGridColumns(static_cast<int>(items_.size()), width, minimumWidth_, textScale(this));
    if (columns == columns_ && grid_->count() == items_.size()) {
        return;
    }
    columns_ = columns;
    while (grid_->count() > 0) {
        delete grid_->takeAt(0);
    }
    for (int column = 0; column < grid_->columnCount(); ++column) {
        grid_->setColumnStretch(column, 0);
    }
    for (int index = 0; index < items_.size(); ++index) {
        grid_->addWidget(items_[index], index / columns, index % columns, Qt::AlignTop);
        items_[index]->show();
    }
    for (int column = 0; column < columns; ++column) {
        grid_->setColumnStretch(column, 1);
    }
    updateGeometry();
}
