// A log view under load, as in the application: a real host on the Qt event loop, detailed logging
// on, the guest's operations arriving at 10,000 a second for 5 seconds (OP_PRINT, each one logs a
// line), and a plain-text view that follows the log through a HostObserver, shown offscreen. A
// 1 ms probe timer measures the longest stall of the event loop; the view's paints and the log
// signals are counted next to the loop turns that had log changes.
//
//   log_view_bench [operations per second] [seconds]     (default 10000 and 5)

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "Drivers/HostObserver.h"
#include "Drivers/QtScheduler.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Clock.h"
#include "common/Console.h"

using bench::PaintCounter;
using bench::QuietConsole;

int main(int argc, char** argv) {
    bench::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const auto run =
        bench::pacedRunArguments(argc, argv, 10000, "log_view_bench [operations per second] [seconds]");
    if (!run) {
        return 2;
    }
    const long rate = run->rate;
    const long seconds = run->seconds;

    QtScheduler scheduler;
    common::SystemClock clock;
    QuietConsole console;
    TessarineHost host({scheduler, clock, console, {}, {}});
    host.setDetailedOpcodeLogging(true);

    // The view keeps its own copy of the log, changed by appends and trims only.
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.resize(800, 600);
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    HostObserver observer;
    int logSignals = 0;
    QObject::connect(&observer, &HostObserver::logAppended, &view, [&](const QString& text) {
        ++logSignals;
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    });
    QObject::connect(&observer, &HostObserver::logTrimmed, &view, [&](qsizetype replaced) {
        ++logSignals;
        QTextCursor start(view.document());
        start.setPosition(static_cast<int>(replaced), QTextCursor::KeepAnchor);
        start.insertText(HostObserver::trimMarker());
    });
    QObject::connect(&observer, &HostObserver::logReset, &view, [&](const QString& text) {
        ++logSignals;
        view.setPlainText(text);
    });
    observer.setHost(&host);
    view.show();

    // The guest: every millisecond, the operations due by then (OP_PRINT of one byte each).
    bench::StallProbe probe;
    bench::PacedGuest guest(
        rate, rate * seconds,
        [](long index, Bytes& frames) {
            frames.push_back(TessarineHost::OPPRINT);
            frames.push_back(static_cast<std::uint8_t>('A' + index % 26));
        },
        [&host](const Bytes& frames) { host.send(frames); });

    probe.start();
    guest.start();
    app.exec();
    const double wall = guest.seconds();
    const double longest = probe.stop();
    const long fed = guest.fed();
    std::printf("log view: %ld operations in %.2f s (%.0f/s), longest event-loop stall %.1f ms, "
                "%d paints, %d log signals, %ld probe ticks\n",
                fed, wall, static_cast<double>(fed) / wall, longest, counter.paints, logSignals,
                probe.ticks());
    std::printf("view copy equals the host's log: %s\n",
                view.toPlainText() == observer.logText() ? "yes" : "NO");
    return 0;
}
