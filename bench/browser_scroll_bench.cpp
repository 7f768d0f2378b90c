// The library browser scrolled from top to bottom over a catalog of 5,000 titles, on the shelf and
// in the table, while the covers arrive from a companion that answers each thumbnail after a few
// milliseconds. Prints the longest main-thread stall of each pass (goal: under 16 ms of the main
// thread's own CPU, the catalog's arrival included), the cards and decoded pictures the shelf holds,
// and the process's resident memory. The catalog arrives while the browser is shown, so its arrival
// counts the rows listed on the shelf and the first covers drawn.
// --stall-stacks FILE: writes where the main thread was in each stall of 8 ms of its own CPU or
// more (StallTracer.h).
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <unistd.h>

#include "Drivers/QtScheduler.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "GeneratedCatalog.h"
#include "StallTracer.h"
#include "library/SoftwareLibraryModel.h"
#include "platform/FreedMemory.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/TessarineStyle.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Library/Browser/BrowseTableView.h"
#include "ui/Library/Browser/ShelfCard.h"
#include "ui/Library/Browser/ShelfView.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"
#include "ui/Library/Browser/SoftwareLibraryBrowser.h"

namespace {

constexpr int titles = 5000;
const common::Uuid revisionToken = common::Uuid::random();

// A companion on the same machine: the catalog at once, each cover 2 to 9 ms later.
class BenchCompanion : public CompanionLibraryAccess {
  public:
    // Shared with the link's worker: a copy of the text on the main thread is the companion's work.
    std::shared_ptr<const std::string> catalog =
        std::make_shared<const std::string>(generatedCatalog::catalogText(titles, 50, false));
    // Made before the run: the companion's own work is not the browser's.
    std::vector<QByteArray> covers;
    long thumbnails = 0;

    BenchCompanion() {
        for (int n = 0; n < 24; ++n) {
            covers.push_back(generatedCatalog::coverPNG("cover-" + std::to_string(n), {240, 320}));
        }
    }

    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override {
        CompanionLibraryResponse response;
        response.catalogRevision = CompanionCatalogRevision{revisionToken, 1};
        if (request.operation == CompanionLibraryRequest::Operation::snapshot) {
            // The answer is decoded by the link's worker, as the real link does: what the browser
            // does with it on the main thread is what is measured.
            // Handed over by pointer: a future's result is a copy.
            QFuture<std::shared_ptr<CompanionJSON::Value>> parsing = QtConcurrent::run([text = catalog] {
                return std::make_shared<CompanionJSON::Value>(CompanionJSON::Value::parse(*text));
            });
            CompanionLibrarySnapshot snapshot;
            const std::shared_ptr<CompanionJSON::Value> parsed = co_await parsing;
            snapshot.catalog = std::move(*parsed);
            response.snapshot = std::move(snapshot);
        } else if (request.operation == CompanionLibraryRequest::Operation::thumbnail) {
            ++thumbnails;
            const std::string id = request.assetID.value_or("");
            co_await QCoro::sleepFor(std::chrono::milliseconds(2 + static_cast<int>(thumbnails % 8)));
            response.assetData = covers[std::hash<std::string>{}(id) % covers.size()];
        }
        co_return response;
    }
};

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void spin(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Scrolls `area` from top to bottom, `step` pixels every 8 ms (about two screens a second), then waits
// for the last covers; answers the longest stall.
double longestStep = 0;

double scrollThrough(QAbstractScrollArea* area, int step, bench::StallProbe& probe) {
    longestStep = 0;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    spin(300);
    probe.start();
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(8);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (bar->value() >= bar->maximum()) {
            ticker.stop();
            loop.quit();
            return;
        }
        QElapsedTimer stepClock;
        stepClock.start();
        bar->setValue(bar->value() + step);
        longestStep = std::max(longestStep, static_cast<double>(stepClock.nsecsElapsed()) / 1e6);
    });
    ticker.start();
    loop.exec();
    spin(300);
    return probe.stop();
}

// The three longest stalls of a pass, each split into the main thread's own CPU time, its wait for a
// processor and the rest (blocked), as the soak benchmark reports them.
void printLongestStalls(const char* pass, std::vector<bench::StallProbe::Stall> stalls) {
    std::sort(stalls.begin(), stalls.end(), [](const auto& a, const auto& b) { return a.busy > b.busy; });
    for (std::size_t n = 0; n < std::min<std::size_t>(3, stalls.size()); ++n) {
        const auto& stall = stalls[n];
        std::printf("  %s stall: %.1f ms (own CPU %.1f, waiting for a processor %.1f, blocked %.1f)\n", pass,
                    stall.milliseconds(), static_cast<double>(stall.busy) / 1e6,
                    static_cast<double>(stall.queued) / 1e6, static_cast<double>(stall.blocked()) / 1e6);
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* stallStacks = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stall-stacks") == 0 && i + 1 < argc) {
            stallStacks = argv[++i];
        }
    }
    // As the program's main() does.
    platform::mergeFreedBlocksAtOnce();
    bench::preferOffscreenPlatform();
    QApplication application(argc, argv);
    // The application's own style, as the program sets it (its scroll bars are part of every frame).
    QApplication::setStyle(new TessarineStyle());
    const bench::StallStacks stacks(stallStacks, 8.0);
    QtScheduler scheduler;
    auto companion = std::make_shared<BenchCompanion>();
    library::SoftwareLibraryModel model(
        companion, {}, [](QUrl) -> QCoro::Task<> { co_return; }, scheduler);
    WindowRegistry registry;
    ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), registry);

    SoftwareLibraryBrowser browser(context, model, scheduler);
    // Redrawn after the model's and the choices' changes at most once a frame, as the window's root
    // view does.
    FramePacer pacer(&browser, [&browser] { browser.render(); });
    QObject::connect(&model, &library::SoftwareLibraryModel::changed, &pacer, &FramePacer::changed);
    QObject::connect(&model.state(), &library::SoftwareLibraryState::changed, &pacer, &FramePacer::changed);
    browser.resize(720, 760);
    browser.show();
    spin(300);

    const long before = residentKiB();
    // The catalog's arrival: the main thread's stalls from the request to the listed rows on the
    // shown shelf, with its first covers.
    bench::StallProbe arrival;
    arrival.recordStallsOver(8);
    arrival.start();
    model.load();
    QElapsedTimer loading;
    loading.start();
    while (!model.catalog() && loading.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    model.browse(library::LibraryBrowseQuery::Scope::all, "");
    while ((model.filtering() || browser.shelf() == nullptr ||
            browser.shelf()->shelfLayout().count() < titles) &&
           loading.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    spin(300);
    const double arrivalStall = arrival.stop();
    std::printf("catalog: %zu titles listed, loaded and filtered in %lld ms\n", model.rows().size(),
                static_cast<long long>(loading.elapsed()));
    std::printf("catalog arrival: longest main-thread stall %.1f ms (own CPU %.1f ms)\n", arrivalStall,
                arrival.longestBusyMilliseconds());
    printLongestStalls("catalog arrival", arrival.stalls());

    bench::StallProbe probe(true);
    probe.recordStallsOver(8);
    ShelfView* shelf = browser.shelf();
    if (shelf == nullptr) {
        std::fprintf(stderr, "no shelf shown\n");
        return 1;
    }
    const long requestsBefore = companion->thumbnails;
    const double shelfStall = scrollThrough(shelf, 60, probe);
    const double shelfBusy = probe.longestBusyMilliseconds();
    qint64 imageBytes = 0;
    int pictures = 0;
    for (ShelfCard* card : shelf->cards()) {
        imageBytes += card->tile()->image().sizeInBytes();
        pictures += card->tile()->image().isNull() ? 0 : 1;
    }
    std::printf(
        "shelf: longest main-thread stall %.1f ms (busy %.1f ms) scrolling %.0f px; %ld covers asked for\n",
        shelfStall, shelfBusy, shelf->documentHeight(), companion->thumbnails - requestsBefore);
    std::printf("shelf: longest scroll step (placing and binding cards) %.1f ms\n", longestStep);
    printLongestStalls("shelf", probe.stalls());
    std::printf("shelf holds: %zu cards, %d decoded covers, %.1f KiB of pictures\n", shelf->cards().size(),
                pictures, static_cast<double>(imageBytes) / 1024.0);

    model.setLayout(QStringLiteral("Table"));
    spin(300);
    BrowseTableView* table = browser.table();
    if (table == nullptr) {
        std::fprintf(stderr, "no table shown\n");
        return 1;
    }
    const double tableStall = scrollThrough(table, 60, probe);
    std::printf("table: longest main-thread stall %.1f ms (busy %.1f ms) over %d rows\n", tableStall,
                probe.longestBusyMilliseconds(), table->model()->rowCount());
    std::printf("resident memory: %ld KiB before the catalog, %ld KiB after both passes\n", before,
                residentKiB());
    const double longestBusy = std::max(arrival.longestBusyMilliseconds(), shelfBusy);
    std::printf("longest own-CPU stall (catalog arrival and shelf): %.1f ms\n", longestBusy);
    // The goal is the main thread's own work: a stall it spends waiting for a processor or blocked
    // belongs to the machine, not to the shelf.
    std::printf("goal (own CPU under 16 ms in every stall, the catalog's arrival included): %s\n",
                longestBusy < 16 ? "met" : "missed");
    return 0;
}
