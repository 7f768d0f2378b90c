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
#include <memory>
#include <time.h>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/HostObserver.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Panels/LoggingPanelView.h"
#include "ui/Panels/StreamTextView.h"

namespace {

qint64 threadCPUNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The main thread's CPU time spent on behalf of one object tree: in the events delivered to it or
// to anything below it, and between begin() and end() (the tree's signal handlers). Nested work
// is counted once.
class TreeCost {
  public:
    void setRoot(const QObject* root) { root_ = root; }
    bool owns(const QObject* object) const {
        for (; object != nullptr; object = object->parent()) {
            if (object == root_) {
                return true;
            }
        }
        return false;
    }
    void begin() {
        if (depth_++ == 0) {
            started_ = threadCPUNanoseconds();
        }
    }
    void end() {
        if (--depth_ == 0) {
            spent_ += threadCPUNanoseconds() - started_;
        }
    }
    double seconds() const { return static_cast<double>(spent_) / 1e9; }

  private:
    const QObject* root_ = nullptr;
    int depth_ = 0;
    qint64 started_ = 0;
    qint64 spent_ = 0;
};

class MeasuringApplication : public QApplication {
  public:
    using QApplication::QApplication;
    TreeCost cost;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!cost.owns(receiver)) {
            return QApplication::notify(receiver, event);
        }
        cost.begin();
        const bool handled = QApplication::notify(receiver, event);
        cost.end();
        return handled;
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreenPlatform();
    MeasuringApplication app(argc, argv);
    const auto run =
        bench::pacedRunArguments(argc, argv, 10000, "log_view_bench [operations per second] [seconds]");
    if (!run) {
        return 2;
    }
    const long rate = run->rate;
    const long seconds = run->seconds;

    EngineEnvironment engine;
    bench::QuietConsole console;
    TessarineDocument document({engine.scheduler, engine.clock, console, {}, {}}, engine.serialPorts,
                               TessarineDocument::ConnectionType::serial);
    document.setDetailedOpcodeLogging(true);
    TessarineHost& host = document.serialDriver().host();
    TessarineSession session(document);
    HostObserver& observer = session.host();
    WindowRegistry windows;
    const ViewContext context =
        ViewContext(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), windows)
            .withSession(session);

    // The view's handlers of the log signals run between these two, connected around them.
    const auto begin = [&app] { app.cost.begin(); };
    const auto end = [&app] { app.cost.end(); };
    QObject::connect(&observer, &HostObserver::logAppended, &app, begin);
    QObject::connect(&observer, &HostObserver::logTrimmed, &app, begin);
    QObject::connect(&observer, &HostObserver::logReset, &app, begin);
    LoggingPanelView view(context);
    QObject::connect(&observer, &HostObserver::logAppended, &app, end);
    QObject::connect(&observer, &HostObserver::logTrimmed, &app, end);
    QObject::connect(&observer, &HostObserver::logReset, &app, end);
    app.cost.setRoot(&view);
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

    const double viewBefore = app.cost.seconds();
    const int paintsBefore = paints.paints;
    const double cpuBefore = bench::cpuSeconds();
    probe.start();
    guest.start();
    app.exec();
    const double wall = guest.seconds();
    const double longest = probe.stop();
    const double viewCPU = app.cost.seconds() - viewBefore;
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
