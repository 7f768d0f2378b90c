#pragma once

#include <QWidget>
#include <functional>

#include "ui/MainWindow/TessarinePage.h"

class ContentView;
class ViewContext;

// Where the panels of the pages and the pictured System view plug into the root view. Each
// factory is given the root view (for its operations, such as showFull) and the view context of
// the window, which carries its session (whose host follows transport switches), and returns the
// content; a factory left empty
// leaves its place empty. The places are named mainWindowId::pageContent(page) and
// mainWindowId::systemView.
struct ContentViewPanels {
    using Factory = std::function<QWidget*(ContentView& root, const ViewContext& context)>;

    Factory disks;
    Factory terminal;
    Factory printer;
    Factory midi;
    Factory diagnostics;
    Factory systemView;

    const Factory& forPage(TessarinePage page) const;
};
