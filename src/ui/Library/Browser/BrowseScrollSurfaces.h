#pragma once

#include <QMetaObject>
#include <QPointer>
#include <functional>

#include "ui/Library/Browser/BrowsePositionTracker.h"

class QAbstractScrollArea;
class QTableView;

// The position tracker's view of a Qt scroll area: the vertical scroll bar's value is the top of the
// visible area (the areas scroll by pixel). The area is held weakly: once it is gone, the surface has
// no document.
class ScrollAreaSurface : public BrowseScrollSurface {
  public:
    // `documentHeight` gives the height of the area's content.
    ScrollAreaSurface(QAbstractScrollArea* area, std::function<double()> documentHeight);
    ~ScrollAreaSurface() override;

    bool hasDocument() const override;
    double documentHeight() const override;
    double clipHeight() const override;
    double clipTop() const override;
    void scrollTo(double y) override;
    bool isTable() const override { return false; }
    int rowCount() const override { return 0; }
    int rowAt(double) const override { return -1; }
    double rowTop(int) const override { return 0; }
    double rowHeight(int) const override { return 0; }
    void observeScroll(std::function<void()> scrolled) override;

    // One search pass of the tracker over this area: found once it is shown with a size.
    static BrowsePositionTracker::Search search(const std::shared_ptr<BrowseScrollSurface>& surface,
                                                QAbstractScrollArea* area);

  protected:
    QPointer<QAbstractScrollArea> area_;

  private:
    std::function<double()> documentHeight_;
    QMetaObject::Connection observation_;
};

// A table of rows of its own heights, read from its vertical header.
class TableSurface : public ScrollAreaSurface {
  public:
    explicit TableSurface(QTableView* table);

    bool isTable() const override { return true; }
    int rowCount() const override;
    int rowAt(double y) const override;
    double rowTop(int row) const override;
    double rowHeight(int row) const override;

  private:
    QPointer<QTableView> table_;
};
