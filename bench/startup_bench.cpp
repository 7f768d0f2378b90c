// The program's start and its rest: the application (TessarineApp, offscreen) with one network
// profile that connects at launch to a loopback guest holding an image in drive 0.
//
// Prints, counted from the program's start (the moment its main() would make the QApplication;
// the benchmark's own files and guest are made before and their time is printed apart):
//   window:      the first paint of the main window;
//   first read:  the guest's first sector read answered (the guest asks as soon as the program
//                has connected);
// then, with the guest connected and silent, the CPU time of the whole process at rest over N
// seconds (after two seconds to settle) and how often the main thread woke meanwhile
// (voluntary context switches).
//
//   startup_bench [seconds]   (default 10)
//
// The program's own log lines (standard output) go to /dev/null; the figures are written to the
// original standard output.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "FakeGuest.h"
#include "IsolatedProgramEnvironment.h"
#include "LoopbackGuestProfile.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "app/TessarineApp.h"
#include "app/TessarineMainWindow.h"
#include "platform/FreedMemory.h"

namespace {

constexpr std::uint32_t kSectors = 630;

FILE* report = stdout;

// Nanoseconds on the monotonic clock since the program started.
std::atomic<qint64> programStart{0};
qint64 sinceStart() {
    return bench::monotonicNanoseconds() - programStart.load();
}

// Empty home and XDG folders, a 630-sector image, a profiles file whose one network profile
// connects at launch to the guest's port, and preferences that send no print job to a printer.
void prepareHome(const QTemporaryDir& folder, std::uint16_t guestPort) {
    isolateThisProcess(folder);
    const QString image = folder.filePath("startup.dsk");
    QFile file(image);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(static_cast<qsizetype>(kSectors) * 256, '\xE5'));
    file.close();
    loopbackguest::writeProfiles(qEnvironmentVariable("XDG_DATA_HOME"),
                                 loopbackguest::profile(guestPort, image, QStringLiteral("Start-up")));
    UserDefaults(UserDefaults::standardPath())
        .setBool(TessarinePrinterOutputSettings::Keys::sendToPrinter, false);
}

// Notes the first paint of any widget of the main window.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(TessarineApp& app) : app_(app) {}
    qint64 at = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at == 0 && event->type() == QEvent::Paint && app_.mainWindow()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == app_.mainWindow()) {
                at = sinceStart();
            }
        }
        return false;
    }

  private:
    TessarineApp& app_;
};

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

} // namespace

int main(int argc, char** argv) {
    const qint64 setUpStart = bench::monotonicNanoseconds();
    // As the program's main() does.
    platform::mergeFreedBlocksAtOnce();
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: startup_bench [seconds]\n");
        return 2;
    }
    report = fdopen(dup(STDOUT_FILENO), "w");
    setvbuf(report, nullptr, _IOLBF, 0);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    close(sink);

    bench::preferOffscreenPlatform();
    QTemporaryDir folder;
    FakeGuest guest;
    prepareHome(folder, guest.port());
    programStart = bench::monotonicNanoseconds();

    std::atomic<qint64> firstRead{0};
    // The guest waits without waking until the end: the rest measured is the program's alone.
    std::promise<void> stop;
    const std::shared_future<void> stopped = stop.get_future().share();
    std::thread guestThread([&] {
        if (!guest.acceptHost(std::chrono::seconds(60))) {
            return;
        }
        auto read = guest.readSector(0, 0, std::chrono::seconds(30));
        if (read && read->status == 0 && read->sector == FakeGuest::Bytes(256, 0xE5)) {
            firstRead = sinceStart();
        }
        stopped.wait();
    });

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    EngineEnvironment::Services services = EngineEnvironment::desktop();
    TessarineApp tessarine(app, services);
    FirstPaint paint(tessarine);
    app.installEventFilter(&paint);
    if (!tessarine.start()) {
        std::fprintf(report, "the program did not start\n");
        stop.set_value();
        guestThread.join();
        return 1;
    }

    double restCPU = 0;
    long restWakes = 0;
    bool measured = false;
    QTimer waiting;
    waiting.setInterval(20);
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        if (firstRead == 0 || paint.at == 0) {
            if (sinceStart() > 60'000'000'000LL) {
                app.quit();
            }
            return;
        }
        waiting.stop();
        // Settles what the start left on the loop, then measures the rest.
        QTimer::singleShot(2000, &app, [&] {
            const double cpu = bench::cpuSeconds();
            const long wakes = voluntarySwitches();
            QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&, cpu, wakes] {
                restCPU = bench::cpuSeconds() - cpu;
                restWakes = voluntarySwitches() - wakes;
                measured = true;
                tessarine.requestQuit();
                QTimer::singleShot(20'000, &app, &QCoreApplication::quit);
            });
        });
    });
    waiting.start();
    app.exec();
    stop.set_value();
    guestThread.join();

    if (paint.at == 0 || firstRead == 0 || !measured) {
        std::fprintf(report, "startup: %s\n",
                     paint.at == 0 ? "the main window was never drawn"
                                   : "the guest's first read was not answered");
        return 1;
    }
    std::fprintf(report, "set-up (the benchmark's files and guest, not counted): %.1f ms\n",
                 static_cast<double>(programStart.load() - setUpStart) / 1e6);
    std::fprintf(report, "window: %.1f ms\n", static_cast<double>(paint.at) / 1e6);
    std::fprintf(report, "first read: %.1f ms\n", static_cast<double>(firstRead.load()) / 1e6);
    std::fprintf(report, "rest: CPU %.4f s in %ld s (%.3f%% of one core); main thread woke %ld times\n",
                 restCPU, seconds, restCPU * 100.0 / static_cast<double>(seconds), restWakes);
    return 0;
}
