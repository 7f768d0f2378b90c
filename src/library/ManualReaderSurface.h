#pragma once

#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/ManualPdfText.h"

namespace library {

class PdfReaderProcess;

// What the manual model needs of the view that shows a PDF manual. The reader view implements it
// with its widget and attaches it to the model while it lives; the model never sees a widget.
class ManualPdfSurface {
  public:
    virtual ~ManualPdfSurface() = default;
    // Shows the document whose pages the reader program draws (none: shows nothing), whose pages
    // measure `pagePoints` (in points, in page order, measured off the main thread when it was
    // opened).
    virtual void showDocument(std::shared_ptr<PdfReaderProcess> reader,
                              const std::vector<QSizeF>& pagePoints) = 0;
    // The reader program of the document shown now, or none.
    virtual PdfReaderProcess* shownReader() const = 0;
    // Calls `callback` once, after a layout pass in which the surface is on screen with a non-empty
    // size; an empty callback drops a pending one. Asks for a layout pass.
    virtual void whenLaidOut(std::function<void()> callback) = 0;
    // The page fits the view (on), or keeps its zoom (off).
    virtual void setAutoScales(bool on) = 0;
    // Scrolls to the top of the page (index from 0).
    virtual void goToPage(int index) = 0;
    // Highlights the run of text (none: no highlight) and scrolls it into view when given.
    virtual void showMatch(const std::optional<ManualTextMatch>& match) = 0;
    // The index of the page at the view's reading position, or -1 when none is shown.
    virtual int currentPageIndex() const = 0;
    // `changed` runs after every change of the reading position or the scale; an empty one stops.
    virtual void observePosition(std::function<void()> changed) = 0;
};

// What the manual model needs of the view that shows a text manual.
class ManualTextSurface {
  public:
    virtual ~ManualTextSurface() = default;
    virtual void showText(const QString& text) = 0;
    // Opens the view's find bar.
    virtual void showFindBar() = 0;
    // Whether the text sits in its scrolling frame on screen.
    virtual bool isScrollable() const = 0;
    // `changed` runs after every scroll of the text; an empty one stops.
    virtual void observePosition(std::function<void()> changed) = 0;
};

} // namespace library
