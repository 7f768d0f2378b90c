// The manual reader on a generated 300-page PDF, offscreen: the time until its first page is set up
// and drawn and its visible page thumbnails are drawn, then a find that wraps through every page, then
// the thumbnails column scrolled through to the end while the page view is laid out again and again,
// then the page view itself scrolled a page at a time through 60 pages, each drawn before the next
// step, with the longest stall of the event loop through each (goal: under 50 ms). The pages and
// thumbnails are drawn by the document's PDF reader program; the stalls show whether the main thread
// waits for it anywhere.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "Companion/CompanionLibraryAccess.h"
#include "EventLoopBench.h"
#include "library/ManualPageThumbnails.h"
#include "library/SoftwareLibraryManualModel.h"
#include "platform/OffThread.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/SoftwareLibraryManualView.h"
#include "ui/Library/Manual/SoftwareManualPDFView.h"

namespace {

constexpr int pageCount = 300;

// A companion that hands over one local file for every manual.
class LocalCompanion : public CompanionLibraryAccess {
  public:
    explicit LocalCompanion(QUrl file) : file_(std::move(file)) {}
    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest) override {
        CompanionLibraryResponse response;
        response.assetFileURL = file_;
        co_return response;
    }

  private:
    QUrl file_;
};

void writeManual(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(60, 60), QStringLiteral("Chapter %1").arg(page / 10 + 1));
        for (int line = 0; line < 40; ++line) {
            painter.drawText(
                QPointF(60, 90 + line * 16),
                QStringLiteral("Page %1, line %2: PRINT \"HELLO\" and GOTO 10 are typed at the OK prompt.")
                    .arg(page + 1)
                    .arg(line + 1));
        }
        if (page == pageCount - 1) {
            painter.drawText(QPointF(60, 760), QStringLiteral("The last word: zanzibar."));
        }
    }
}

bool runUntil(const std::function<bool()>& done, int milliseconds = 60'000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreenPlatform();
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath("manual.pdf");
    writeManual(path);

    WindowRegistry windows;
    ViewContext context(std::make_shared<DialogPrompts>(), nullptr, windows);
    library::SoftwareLibraryManualModel model;
    SoftwareLibraryManualView view(model, context, true);
    view.resize(900, 700);
    view.show();
    runUntil([] { return false; }, 200); // the window's first layout and paint

    library::SoftwareLibraryAsset asset;
    asset.id = "bench";
    asset.name = "Generated Manual";
    asset.kind = "manual";
    bench::StallProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    model.open(asset, folder.filePath("Manuals"),
               std::make_shared<LocalCompanion>(QUrl::fromLocalFile(path)));
    const bool ready = runUntil([&] { return model.readingReady(); });
    const double readyMs = clock.nsecsElapsed() / 1e6;
    SoftwareManualPDFView& pdf = *view.pdfView();
    const auto pageDrawn = [&pdf] {
        return !pdf.visiblePages().empty() && pdf.keptPages() == pdf.visiblePages();
    };
    const bool pageShown = runUntil(pageDrawn);
    const double pageMs = clock.nsecsElapsed() / 1e6;
    const bool drawn = runUntil([&] { return view.thumbnails()->drawnCount() >= 5; });
    const double thumbnailsMs = clock.nsecsElapsed() / 1e6;
    const int firstDrawn = view.thumbnails()->drawnCount();
    runUntil([] { return false; }, 500);
    const double openStall = probe.stop();
    const double openBusy = probe.longestBusyMilliseconds();

    probe.start();
    clock.restart();
    model.setSearchText(QStringLiteral("zanzibar"));
    model.findNext();
    const bool found = runUntil([&] { return !model.searching() && model.selection().has_value(); });
    const double findMs = clock.nsecsElapsed() / 1e6;
    runUntil([] { return false; }, 200);
    const double findStall = probe.stop();
    const double findBusy = probe.longestBusyMilliseconds();

    // The thumbnails column scrolled a screenful at a time to the last page while the page view is
    // resized by a pixel every few milliseconds (each resize lays every page out again).
    auto* column = view.findChild<QListView*>(manualIds::pages);
    bench::StallProbe layoutProbe;
    layoutProbe.recordStallsOver(5);
    layoutProbe.start();
    clock.restart();
    int resizes = 0;
    for (int row = 0; row < pageCount && clock.elapsed() < 120'000; row += 4) {
        column->scrollTo(view.thumbnails()->index(row), QAbstractItemView::PositionAtTop);
        for (int step = 0; step < 3; ++step) {
            view.resize(900 + (resizes++ % 2) * 2, 700);
            runUntil([] { return false; }, 10);
        }
    }
    const bool allDrawn = runUntil([&] { return view.thumbnails()->drawnCount() >= pageCount - 4; }, 120'000);
    const double columnMs = clock.nsecsElapsed() / 1e6;
    const double layoutStall = layoutProbe.stop();
    bench::StallProbe::Stall worst;
    for (const auto& stall : layoutProbe.stalls()) {
        if (stall.end - stall.start > worst.end - worst.start) {
            worst = stall;
        }
    }

    // The page view scrolled a page at a time, each page drawn before the next step.
    bench::StallProbe pageProbe;
    pageProbe.start();
    clock.restart();
    constexpr int pagesScrolled = 60;
    bool allPagesDrawn = true;
    for (int step = 0; step < pagesScrolled; ++step) {
        pdf.goToPage(pageCount - pagesScrolled + step);
        allPagesDrawn = runUntil(pageDrawn, 30'000) && allPagesDrawn;
    }
    const double pagesMs = clock.nsecsElapsed() / 1e6;
    const double pageStall = pageProbe.stop();
    const double pageBusy = pageProbe.longestBusyMilliseconds();

    std::printf("manual_reader_bench: %d-page PDF\n", pageCount);
    std::printf("  open to reader set up at page 1: %.1f ms (%s)\n", readyMs, ready ? "ready" : "NOT READY");
    std::printf("  first page drawn in the page view: %.1f ms%s\n", pageMs, pageShown ? "" : " NOT DRAWN");
    std::printf("  first 5 thumbnails drawn:        %.1f ms (%d drawn)%s\n", thumbnailsMs, firstDrawn,
                drawn ? "" : " NOT DRAWN");
    std::printf("  longest main-thread stall while opening: %.1f ms (busy %.1f ms)\n", openStall, openBusy);
    std::printf("  find on the last page (page texts read once): %.1f ms, found on page %d\n", findMs,
                found ? model.selection()->page + 1 : 0);
    std::printf("  longest main-thread stall while finding: %.1f ms (busy %.1f ms)\n", findStall, findBusy);
    std::printf("  thumbnails column scrolled to the end with %d relayouts: %.1f ms (%d drawn)%s\n", resizes,
                columnMs, view.thumbnails()->drawnCount(), allDrawn ? "" : " NOT ALL DRAWN");
    std::printf(
        "  longest main-thread stall meanwhile: %.1f ms (own CPU %.1f ms, waiting for a processor %.1f ms, "
        "blocked %.1f ms)\n",
        layoutStall, static_cast<double>(worst.busy) / 1e6, static_cast<double>(worst.queued) / 1e6,
        static_cast<double>(worst.blocked()) / 1e6);
    std::printf("  page view scrolled through %d pages, each drawn: %.1f ms (%.1f ms a page)%s\n",
                pagesScrolled, pagesMs, pagesMs / pagesScrolled, allPagesDrawn ? "" : " NOT ALL DRAWN");
    std::printf("  longest main-thread stall meanwhile: %.1f ms (busy %.1f ms)\n", pageStall, pageBusy);
    std::printf("  goal: every stall under 50 ms\n");
    platform::WorkPool::processes().threads().waitForDone(); // no reader runs while the program ends
    return ready && pageShown && drawn && found && allDrawn && allPagesDrawn ? 0 : 1;
}
