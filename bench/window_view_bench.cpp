// The /Z terminal under a busy guest, as in the application: a real host on the Qt event loop, the
// guest writing to window /Z1 a byte at a time (FASTWRITE) at 20,000 bytes a second for 5 seconds
// (lines of 40 characters, every tenth line typed with a mistake and its backspaces), and the
// Virtual Windows panel following the window's text stream through a HostObserver, shown
// offscreen. A 1 ms probe timer measures the longest event-loop stall; the terminal's paints and
// the window text signals are counted. The window is full (12,000 characters) after about 0.6 s,
// so most writes also trim it.
//
//   window_view_bench [bytes per second] [seconds] [--hidden]     (default 20000 and 5)
//
// --hidden leaves the panel unshown: the host, the observer and the terminal's text edits without
// painting, for comparison.
//
// Besides the whole process's CPU time (which holds the paced guest, the host and the observer),
// the view's own main-thread time is printed: the panel's slots for the window text signals and
// every event the panel or a widget inside it handles (paints, layout, timers), measured on the
// thread's CPU clock.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <time.h>

#include "Drivers/HostObserver.h"
#include "Drivers/QtScheduler.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "ViewBench.h"
#include "common/Clock.h"
#include "common/Console.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/Panels/VirtualWindowTextView.h"

using bench::PaintCounter;
using bench::QuietConsole;
using bench::ViewClockApplication;

namespace {

// The guest's output: numbered lines; every tenth has a mistyped word taken back with backspaces.
std::string guestOutput(long bytes) {
    std::string text;
    for (long line = 0; static_cast<long>(text.size()) < bytes; ++line) {
        std::string words = "line " + std::to_string(line) + " of the guest's output";
        if (line % 10 == 0) {
            words += " tpyo\b\b\b\bypo";
        }
        words.resize(std::max<std::size_t>(words.size(), 39), '.');
        text += words + "\r";
    }
    text.resize(static_cast<std::size_t>(bytes));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreenPlatform();
    ViewClockApplication app(argc, argv);
    const auto run =
        bench::pacedRunArguments(argc, argv, 20000, "window_view_bench [bytes per second] [seconds]");
    if (!run) {
        return 2;
    }
    const long rate = run->rate;
    const long seconds = run->seconds;

    QtScheduler scheduler;
    common::SystemClock clock;
    QuietConsole console;
    SerialPortWatcher ports({SerialPortWatcher::Mode::polling, std::chrono::hours(1)});
    TessarineDocument document({scheduler, clock, console, {}, {}}, ports,
                               TessarineDocument::ConnectionType::serial);
    TessarineHost& host = document.serialDriver().host();
    TessarineSession session(document);
    HostObserver& observer = session.observer();
    WindowRegistry windows;
    const ViewContext context =
        ViewContext(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), windows)
            .withSession(session);
    int textSignals = 0;
    for (auto signal : {&HostObserver::windowTextTrimmed, &HostObserver::windowTextErased}) {
        QObject::connect(&observer, signal, &app, [&] { ++textSignals; });
    }
    for (auto signal : {&HostObserver::windowTextAppended, &HostObserver::windowTextReset}) {
        QObject::connect(&observer, signal, &app, [&] { ++textSignals; });
    }
    // Connected before the panel's own slots and after them, so they bracket the panel's handling.
    const auto windowTextSignals = {&HostObserver::windowTextTrimmed, &HostObserver::windowTextErased};
    const auto windowTextSignalsWithText = {&HostObserver::windowTextAppended,
                                            &HostObserver::windowTextReset};
    for (auto signal : windowTextSignals) {
        QObject::connect(&observer, signal, &app, [&app] { app.enter(); });
    }
    for (auto signal : windowTextSignalsWithText) {
        QObject::connect(&observer, signal, &app, [&app] { app.enter(); });
    }
    VirtualWindowPanelView panel(context);
    for (auto signal : windowTextSignals) {
        QObject::connect(&observer, signal, &app, [&app] { app.leave(); });
    }
    for (auto signal : windowTextSignalsWithText) {
        QObject::connect(&observer, signal, &app, [&app] { app.leave(); });
    }
    app.view = &panel;
    panel.resize(760, 420);
    PaintCounter counter;
    panel.terminal()->viewport()->installEventFilter(&counter);
    const bool hidden = argc > 3 && std::string_view(argv[3]) == "--hidden";
    if (!hidden) {
        panel.show();
    }

    // The first gap holds the panel's first layout and paint, not the guest's load.
    bench::StallProbe probe(true);

    // Every millisecond, the bytes due by then, each in a FASTWRITE frame of its own.
    const long total = rate * seconds;
    const std::string output = guestOutput(total);
    bench::PacedGuest guest(
        rate, total,
        [&output](long index, Bytes& frames) {
            frames.push_back(0x91);
            frames.push_back(static_cast<std::uint8_t>(output[static_cast<std::size_t>(index)]));
        },
        [&host](const Bytes& frames) { host.send(frames); });

    probe.start();
    const double cpuBefore = bench::cpuSeconds();
    app.seconds = 0;
    guest.start();
    app.exec();
    const double cpu = bench::cpuSeconds() - cpuBefore;
    const double viewCpu = app.seconds;
    const double wall = guest.seconds();
    const double longest = probe.stop();
    const long fed = guest.fed();
    std::printf("window view: %ld bytes in %.2f s (%.0f/s), longest event-loop stall %.1f ms, "
                "%d terminal paints, %d window text signals, %ld probe ticks\n",
                fed, wall, static_cast<double>(fed) / wall, longest, counter.paints, textSignals,
                probe.ticks());
    std::printf("terminal paints per second: %.0f; CPU %.2f s (%.0f%% of one core)\n", counter.paints / wall,
                cpu, cpu * 100.0 / wall);
    std::printf("the view's own main-thread CPU: %.2f s (%.1f%% of one core)\n", viewCpu,
                viewCpu * 100.0 / wall);
    std::printf("terminal copy equals the host's window text: %s\n",
                panel.terminal()->terminalText() ==
                        QString::fromStdString(host.virtualSerial().virtualWindowText(0x81))
                    ? "yes"
                    : "NO");
    return 0;
}
