// The Diagnostics page under load: a real host (Qt scheduler, system clock) is fed 10,000 sector
// reads a second with detailed logging on, for 5 seconds, while the Diagnostics page (snapshot,
// channels, activity log) is shown offscreen. Prints the longest event-loop stall, the 99th
// percentile of the gaps between the ticks of a 1 ms probe timer, the reads served and the
// process's CPU time (the probe itself costs next to none: it does not spin the loop), and how often
// the log view was drawn: the window is made tall enough to show the whole page, the log included.
// Before that, the page's first frame: made, shown and drawn (--first-frame stops there).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/HostObserver.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "ViewBench.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/LoggingPanelView.h"
#include "ui/Panels/StreamTextView.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    constexpr int readsPerSecond = 10000;
    constexpr int seconds = 5;

    bench::ViewedDocument viewed;
    TessarineHost& host = viewed.host();
    QTemporaryDir folder;
    const std::string image = folder.filePath("blank.dsk").toStdString();
    std::ofstream(image, std::ios::binary) << std::string(4 * 256, '\0');
    host.insertVirtualDisk(0, image);
    HostObserver& observer = viewed.session.observer();
    const ViewContext& context = viewed.context;
    const auto option = [&](std::string_view name) {
        for (int i = 1; i < argc; ++i) {
            if (name == argv[i]) {
                return true;
            }
        }
        return false;
    };
    // "--without-page" measures the host and its observer alone, for comparison.
    const bool withPage = !option("--without-page");
    // The page is shown as the main window shows it: in the page area of a window already on screen
    // and drawn, which is there before the page's tab is chosen. "--own-window" shows the page as a
    // new window of its own instead, whose first frame also pays for the new window's backing store.
    const bool ownWindow = option("--own-window");
    QScrollArea pageArea;
    pageArea.setWidgetResizable(true);
    pageArea.setFrameShape(QFrame::NoFrame);
    auto* pages = new QWidget;
    auto* pagesColumn = new QVBoxLayout(pages);
    pagesColumn->setContentsMargins(20, 20, 20, 20);
    auto* otherPage = new QLabel(QStringLiteral("Another page"));
    pagesColumn->addWidget(otherPage);
    pagesColumn->addStretch(1);
    pageArea.setWidget(pages);
    if (withPage && !ownWindow) {
        bench::PaintCounter windowPaints;
        otherPage->installEventFilter(&windowPaints);
        pageArea.resize(900, 1000);
        pageArea.show();
        QElapsedTimer waited;
        waited.start();
        while (windowPaints.paints == 0 && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents();
        }
        otherPage->removeEventFilter(&windowPaints);
    }
    std::unique_ptr<DiagnosticsPage> page;
    if (withPage) {
        // The first frame: the page made, shown and drawn once, on the wall clock and in the main
        // thread's own CPU time.
        bench::PaintCounter pagePaints;
        QElapsedTimer firstFrame;
        firstFrame.start();
        const double cpuAtStart = bench::threadSeconds();
        page = std::make_unique<DiagnosticsPage>(context);
        const double cpuMade = bench::threadSeconds();
        page->installEventFilter(&pagePaints);
        if (ownWindow) {
            page->resize(900, 1000);
        } else {
            otherPage->hide();
            pagesColumn->insertWidget(0, page.get());
        }
        page->show();
        while (pagePaints.paints == 0 && firstFrame.elapsed() < 10'000) {
            QCoreApplication::processEvents();
        }
        const double cpuDrawn = bench::threadSeconds();
        std::printf("first frame %s: %.1f ms (main thread's own CPU %.1f ms: made %.1f, laid out and "
                    "drawn %.1f)\n",
                    ownWindow ? "in a new window of its own" : "in a window already shown",
                    static_cast<double>(firstFrame.nsecsElapsed()) / 1e6, (cpuDrawn - cpuAtStart) * 1000.0,
                    (cpuMade - cpuAtStart) * 1000.0, (cpuDrawn - cpuMade) * 1000.0);
        page->removeEventFilter(&pagePaints);
        if (option("--first-frame")) {
            return 0;
        }
    }
    bench::PaintCounter logPaints;
    LoggingPanelView* log = page ? page->findChild<LoggingPanelView*>() : nullptr;
    if (log) {
        // The steady state shows the whole page, the activity log included: its card lies below the
        // first 1,000 pixels, where it would never be drawn.
        QWidget* shown = ownWindow ? static_cast<QWidget*>(page.get()) : &pageArea;
        const int height = (ownWindow ? page->sizeHint() : pages->sizeHint()).height();
        shown->resize(900, std::max(1000, height));
        QCoreApplication::processEvents();
        if (log->logView()->viewport()->visibleRegion().isEmpty()) {
            std::fprintf(stderr, "the log view is outside the shown area\n");
            return 1;
        }
        std::printf("page shown whole: 900 x %d\n", shown->height());
        log->logView()->viewport()->installEventFilter(&logPaints);
    }

    const Bytes frame{TessarineHost::OPREADEX, 0, 0, 0, 0};
    const Bytes checksum{0, 0};
    std::int64_t served = 0;
    QElapsedTimer clock;
    std::vector<double> gaps;
    double lastTurn = 0;

    // Feeds the reads due by now, whatever the loop's pace.
    QTimer feeder;
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const std::int64_t due = clock.nsecsElapsed() * readsPerSecond / 1'000'000'000;
        for (; served < due; ++served) {
            host.send(frame);
            host.send(checksum);
        }
    });
    // Measures the gaps between the loop's turns with a 1 ms timer: a zero-interval timer would
    // keep the loop spinning and count its own turns as the page's CPU time.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        gaps.push_back(now - lastTurn);
        lastTurn = now;
        if (now >= seconds * 1000.0) {
            app.quit();
        }
    });

    const double cpuBefore = bench::cpuSeconds();
    clock.start();
    feeder.start();
    probe.start();
    app.exec();
    const double cpu = bench::cpuSeconds() - cpuBefore;

    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : gaps.back();
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf("%s under %d detailed-log reads/s for %d s\n", withPage ? "diagnostics page" : "host alone",
                readsPerSecond, seconds);
    std::printf("reads served: %lld (%.0f/s)\n", static_cast<long long>(served),
                static_cast<double>(served) / seconds);
    std::printf("longest event-loop stall: %.1f ms, 99th percentile probe gap: %.2f ms, probe ticks: %zu\n",
                longest, p99, gaps.size());
    std::printf("CPU time: %.2f s in %d s (%.0f%% of one core)\n", cpu, seconds, cpu * 100.0 / seconds);
    std::printf("log shown: %lld characters\n", static_cast<long long>(observer.logText().size()));
    if (log) {
        // What is still waiting for its frame is shown before the text is compared.
        log->edits().flush();
        std::printf("log view: %d paints (%.0f/s); its text equals the host's log: %s\n", logPaints.paints,
                    logPaints.paints / static_cast<double>(seconds),
                    log->logView()->text() == observer.logText() ? "yes" : "NO");
    }
    if (page) {
        // A window resized: the page laid out again at a new width and drawn, by 200 resizes. In a
        // window of its own the page is resized at once (a window's own resize waits for the
        // window system).
        QWidget window;
        window.resize(900, 1000);
        page->setParent(&window);
        page->show();
        window.show();
        QCoreApplication::processEvents();
        const double before = bench::threadSeconds();
        for (int i = 0; i < 200; ++i) {
            page->resize(i % 2 == 0 ? 880 : 900, 1000);
            QCoreApplication::processEvents();
        }
        page->setParent(nullptr);
        std::printf("relayout at a new width: %.2f ms of main-thread CPU time each\n",
                    (bench::threadSeconds() - before) * 1000.0 / 200);
    }
    page.reset();
    return 0;
}
