// The program at rest: the engine's services (their serial-port watcher included) and a serial
// session with no connection, on the Qt event loop.
//
//   rest:      N seconds with nothing else running; prints the CPU time used.
//   stall:     N seconds with a 1 ms probe timer; prints the longest event-loop stall.
//   discovery: a second watcher that enumerates the system's ports every 100 ms (as polling
//              does when no notice is available), with the probe; prints the longest stall and
//              the main thread's CPU time per enumeration (what a scan holds the loop up for,
//              less sensitive to a busy machine than the stall).
//   scan:      what one enumeration of the system's ports costs, timed on the main thread.
//
//   idle_bench [seconds]   (default 10)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "EventLoopBench.h"

namespace {

// The CPU time of the calling thread so far, in seconds.
double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void runFor(long seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(),
                       &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: idle_bench [seconds]\n");
        return 2;
    }

    EngineEnvironment engine;
    bench::QuietConsole console;
    TessarineDocument document({engine.scheduler, engine.clock, console, {}, {}}, engine.serialPorts,
                               TessarineDocument::ConnectionType::serial);
    std::printf("serial ports: %lld; udev monitor: %s\n",
                static_cast<long long>(engine.serialPorts.availablePorts().size()),
                engine.serialPorts.usesSystemMonitor() ? "yes" : "no");

    // Settles whatever start-up left on the loop before measuring.
    runFor(1);
    const double before = bench::cpuSeconds();
    runFor(seconds);
    const double used = bench::cpuSeconds() - before;
    std::printf("rest: CPU %.3f s in %ld s (%.3f%% of one core)\n", used, seconds,
                used * 100.0 / double(seconds));

    bench::StallProbe probe;
    double mainThread = threadCpuSeconds();
    probe.start();
    runFor(seconds);
    std::printf("stall: longest %.2f ms in %ld s\n", probe.stop(), seconds);
    const double probeCost = threadCpuSeconds() - mainThread;

    {
        SerialPortWatcher polling({SerialPortWatcher::Mode::polling, std::chrono::milliseconds(100)});
        mainThread = threadCpuSeconds();
        probe.start();
        runFor(seconds);
        const double longest = probe.stop();
        const double busy = threadCpuSeconds() - mainThread - probeCost;
        const double enumerations = static_cast<double>(seconds) * 10;
        std::printf(
            "discovery: longest stall %.2f ms in %ld s of enumerations every 100 ms; main thread busy "
            "%.2f ms per enumeration (its CPU time beyond the probe's)\n",
            longest, seconds, std::max(0.0, busy) * 1000 / enumerations);
    }

    QElapsedTimer clock;
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        clock.start();
        const auto ports = QSerialPortInfo::availablePorts();
        longest = std::max(longest, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("scan: one enumeration of the system's ports takes up to %.2f ms (10 runs)\n", longest);
    return 0;
}
