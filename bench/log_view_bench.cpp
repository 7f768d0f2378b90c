// The activity log view under load, as in the application: a real host on the Qt event loop with
// detailed logging on, the guest's operations arriving at 10,000 a second for 5 seconds (OP_PRINT,
// each one logs a line), and the Diagnostics page's activity log card (LoggingPanelView) following
// the host through its session's observer, shown offscreen.
//
// Prints the view's own cost: the main thread's CPU time spent in the view's handlers of the log
// signals and in every event delivered to the card or anything it owns (its pacing timer, layout,
// paints and the window's flush), as a share of one core; then the view's paints a second, the
// process's CPU time, the longest event-loop stall (a 1 ms probe timer), and whether the view's
// final text equals the host's log.
//
//   log_view_bench [operations per second] [seconds]     (default 10000 and 5)

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "Drivers/HostObserver.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "ViewBench.h"
#include "ui/Panels/LoggingPanelView.h"
#include "ui/Panels/StreamTextView.h"

int main(int argc, char** argv) {
    bench::preferOffscreenPlatform();
    bench::ViewClockApplication app(argc, argv);
    const auto run =
        bench::pacedRunArguments(argc, argv, 10000, "log_view_bench [operations per second] [seconds]");
    if (!run) {
        return 2;
    }
    const long rate = run->rate;
    const long seconds = run->seconds;

    bench::ViewedDocument viewed;
    TessarineHost& host = viewed.host();
    HostObserver& observer = viewed.session.observer();

    // The view's handlers of the log signals run between these two, connected around them.
    const auto enter = [&app] { app.enter(); };
    const auto leave = [&app] { app.leave(); };
    QObject::connect(&observer, &HostObserver::logAppended, &app, enter);
    QObject::connect(&observer, &HostObserver::logTrimmed, &app, enter);
    QObject::connect(&observer, &HostObserver::logReset, &app, enter);
    LoggingPanelView view(viewed.context);
    QObject::connect(&observer, &HostObserver::logAppended, &app, leave);
    QObject::connect(&observer, &HostObserver::logTrimmed, &app, leave);
    QObject::connect(&observer, &HostObserver::logReset, &app, leave);
    app.view = &view;
    bench::PaintCounter paints;
    view.logView()->viewport()->installEventFilter(&paints);
    view.resize(900, 260);
    view.show();
    QCoreApplication::processEvents();

    // The guest: every millisecond, the operations due by then (OP_PRINT of one byte each).
    bench::StallProbe probe;
    bench::PacedGuest guest(
        rate, rate * seconds,
        [](long index, Bytes& frames) {
            frames.push_back(TessarineHost::OPPRINT);
            frames.push_back(static_cast<std::uint8_t>('A' + index % 26));
        },
        [&host](const Bytes& frames) { host.send(frames); });

    const double viewBefore = app.seconds;
    const int paintsBefore = paints.paints;
    const double cpuBefore = bench::cpuSeconds();
    probe.start();
    guest.start();
    app.exec();
    const double wall = guest.seconds();
    const double longest = probe.stop();
    const double viewCPU = app.seconds - viewBefore;
    const double cpu = bench::cpuSeconds() - cpuBefore;
    const long fed = guest.fed();
    const int shownPaints = paints.paints - paintsBefore;
    // Whatever is still waiting for its frame is shown before the text is compared.
    observer.flush();
    QCoreApplication::processEvents();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    std::printf("log view: %ld log lines in %.2f s (%.0f/s)\n", fed, wall, static_cast<double>(fed) / wall);
    std::printf("view's own CPU time: %.3f s (%.1f %% of one core); %d paints (%.0f/s)\n", viewCPU,
                viewCPU * 100.0 / wall, shownPaints, shownPaints / wall);
    std::printf("process CPU time: %.2f s (%.0f %% of one core); longest event-loop stall %.1f ms\n", cpu,
                cpu * 100.0 / wall, longest);
    std::printf("view's text equals the host's log: %s\n",
                view.logView()->text() == observer.logText() ? "yes" : "NO");
    return 0;
}
