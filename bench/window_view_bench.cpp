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

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Drivers/HostObserver.h"
#include "Drivers/QtScheduler.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Clock.h"
#include "common/Console.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/Panels/VirtualWindowTextView.h"

namespace {

class QuietConsole : public common::Console {
  public:
    void writeLine(std::string_view) override {}
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const long rate = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (rate <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: window_view_bench [bytes per second] [seconds]\n");
        return 2;
    }

    QtScheduler scheduler;
    common::SystemClock clock;
    QuietConsole console;
    TessarineHost host({scheduler, clock, console, {}, {}});
    HostObserver observer;
    int textSignals = 0;
    for (auto signal : {&HostObserver::windowTextTrimmed, &HostObserver::windowTextErased}) {
        QObject::connect(&observer, signal, &app, [&] { ++textSignals; });
    }
    for (auto signal : {&HostObserver::windowTextAppended, &HostObserver::windowTextReset}) {
        QObject::connect(&observer, signal, &app, [&] { ++textSignals; });
    }
    observer.setHost(&host);
    VirtualWindowPanelView panel(observer);
    panel.resize(760, 420);
    PaintCounter counter;
    panel.terminal()->viewport()->installEventFilter(&counter);
    const bool hidden = argc > 3 && std::string_view(argv[3]) == "--hidden";
    if (!hidden) {
        panel.show();
    }

    QElapsedTimer elapsed;
    elapsed.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    long ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = elapsed.nsecsElapsed();
        // The first gap holds the panel's first layout and paint, not the guest's load.
        if (ticks > 0) {
            longest = std::max(longest, now - lastTick);
        }
        lastTick = now;
        ++ticks;
    });

    // Every millisecond, the bytes due by then, each in a FASTWRITE frame of its own.
    const long total = rate * seconds;
    const std::string output = guestOutput(total);
    long fed = 0;
    QTimer guest;
    guest.setInterval(1);
    QObject::connect(&guest, &QTimer::timeout, [&] {
        const long due = std::min(total, static_cast<long>(elapsed.nsecsElapsed() / 1000 * rate / 1000000));
        Bytes frames;
        for (; fed < due; ++fed) {
            frames.push_back(0x91);
            frames.push_back(static_cast<std::uint8_t>(output[static_cast<std::size_t>(fed)]));
        }
        if (!frames.empty()) {
            host.send(frames);
        }
        if (fed >= total) {
            QTimer::singleShot(50, &app, &QApplication::quit);
            guest.stop();
        }
    });

    probe.start();
    guest.start();
    app.exec();
    const double wall = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    std::printf("window view: %ld bytes in %.2f s (%.0f/s), longest event-loop stall %.1f ms, "
                "%d terminal paints, %d window text signals, %ld probe ticks\n",
                fed, wall, static_cast<double>(fed) / wall, static_cast<double>(longest) / 1e6,
                counter.paints, textSignals, ticks);
    std::printf("terminal copy equals the host's window text: %s\n",
                panel.terminal()->terminalText() == QString::fromStdString(host.virtualWindowText(0x81))
                    ? "yes"
                    : "NO");
    return 0;
}
