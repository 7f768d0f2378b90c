#pragma once

#include <QPointer>
#include <vector>

class QWidget;

// Keeps the keyboard focus of a window's content in reading order: Tab goes through the widgets in
// the order their layouts place them (rows top to bottom, items left to right, the panes of a
// splitter in turn), instead of the order they were made in, which puts rows added later (a list
// filled once its data arrives, a pane built for a new selection) after everything else.
class LayoutTabOrder {
  public:
    explicit LayoutTabOrder(QWidget* root) : root_(root) {}

    // Chains the focus through the root's widgets again when the set or order of its focusable
    // widgets changed since the last time; cheap when nothing changed.
    void apply();

    // The root's focusable widgets in layout order (hidden ones too: they keep their place).
    static std::vector<QWidget*> inLayoutOrder(QWidget* root);

  private:
    QWidget* root_;
    std::vector<QPointer<QWidget>> chained_;
};
