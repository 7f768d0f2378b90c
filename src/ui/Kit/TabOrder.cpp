/*
 * Finds the order in which a window's focusable widgets stand in its layouts and chains the tab
 * order along it. collect() walks down from the root, adding a widget before its contents, and
 * chooses the way on by kind: a scroll area's content, items on a viewport, splitter panes, or
 * layouts and then loose children. apply() compares the result with the chain it set last and
 * leaves the focus chain alone when they match.
 */
#include "ui/Kit/TabOrder.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <algorithm>
#include <set>

namespace {

// TabFocus is one bit of the policy: StrongFocus and WheelFocus include it, ClickFocus does not.
bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

void collect(QWidget* widget, QWidget* root, std::vector<QWidget*>& out);

void collectLayout(QLayout* layout, QWidget* root, std::vector<QWidget*>& out, std::set<QWidget*>& seen) {
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (QWidget* widget = item->widget()) {
            // Widgets in nested layouts are also children of the widget that owns the outer
            // layout; noting them here keeps collect() from adding them twice.
            seen.insert(widget);
            collect(widget, root, out);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, root, out, seen);
        }
    }
}

void collect(QWidget* widget, QWidget* root, std::vector<QWidget*>& out) {
    if (widget != root && widget->isWindow()) {
        return; // popovers and sheets have their own order
    }
    const bool tab = takesTab(widget);
    if (tab) {
        out.push_back(widget);
    }
    // Tested before QAbstractScrollArea, its base class, and before the return for controls: a
    // scroll area that takes Tab itself must still have its content visited.
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget()) {
            collect(area->widget(), root, out);
        }
        return;
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        // Items placed on the viewport by hand (cards of a shelf), top to bottom and left to right.
        std::vector<QWidget*> placed;
        for (QObject* child : area->viewport()->children()) {
            auto* item = qobject_cast<QWidget*>(child);
            if (item && !item->isWindow()) {
                placed.push_back(item);
            }
        }
        // Sorted by y, then x: items at (200, 0), (0, 120) and (0, 0) come out as (0, 0), (200,
        // 0), (0, 120).
        std::stable_sort(placed.begin(), placed.end(), [](const QWidget* a, const QWidget* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        for (QWidget* item : placed) {
            collect(item, root, out);
        }
        return;
    }
    if (tab) {
        return; // a control: its parts are its own
    }
    if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
        for (int index = 0; index < splitter->count(); ++index) {
            collect(splitter->widget(index), root, out);
        }
        return;
    }
    std::set<QWidget*> seen;
    if (QLayout* layout = widget->layout()) {
        collectLayout(layout, root, out, seen);
    }
    // Widgets placed without a layout keep the order they were made in.
    for (QObject* child : widget->children()) {
        auto* inner = qobject_cast<QWidget*>(child);
        if (inner && seen.count(inner) == 0) {
            collect(inner, root, out);
        }
    }
}

} // namespace

std::vector<QWidget*> LayoutTabOrder::inLayoutOrder(QWidget* root) {
    std::vector<QWidget*> order;
    collect(root, root, order);
    return order;
}

void LayoutTabOrder::apply() {
    const std::vector<QWidget*> order = inLayoutOrder(root_);
    // A deleted widget's QPointer is null and matches no live widget, so a new widget at the same
    // address still counts as a change.
    const bool unchanged = order.size() == chained_.size() &&
                           std::equal(order.begin(), order.end(), chained_.begin(),
                                      [](const QWidget* widget, const QPointer<QWidget>& kept) {
                                          return widget == kept.data();
                                      });
    if (unchanged) {
        return;
    }
    // Each call puts the second widget right after the first, so the pairs go front to back: A, B,
    // C gives (A, B), then (B, C).
    for (std::size_t index = 1; index < order.size(); ++index) {
        QWidget::setTabOrder(order[index - 1], order[index]);
    }
    chained_.assign(order.begin(), order.end());
}
