// A long run of the whole program under load: the application (TessarineApp, offscreen) with one
// network profile that connects at launch to a loopback guest, detailed logging on, the main
// window on the Diagnostics page and the session's Virtual Windows terminal shown in a window of
// its own. The guest (FakeGuest, on a thread of its own) reads sectors at full speed and checks
// each one against the image, writes a line to window /Z1 every 64 reads, and once a minute sends
// a print job and streams a MIDI file. A 1 ms probe timer on the main thread measures its stalls.
//
// Prints a line a minute (resident memory, reads, failures, longest stall of that minute) and at
// the end: the resident memory at the start, after the first minute and at the end with the growth
// since the first minute, the longest main-thread stall after the first minute and over the whole
// run, and the guest's failed requests. Beside each stall on the wall clock stands the most CPU
// time the main thread used between two probe ticks ("busy"): on a loaded machine a long stall
// with little busy time is the thread waiting for a processor, not work of the program.
// Each main-thread stall of 50 ms or more after the first minute is then listed with its parts (the
// thread's own CPU time, its wait on the run queue for a processor, the time it was blocked) and
// the longest gap at the same moment of an idle thread of the process that only sleeps 1 ms at a
// time: a stall that an idle thread shares is the machine withholding processors, not the program.
//
//   soak_bench [--minutes N] [--stall-stacks FILE]
//
// --minutes: the length of the run (default 30; fractions allowed, e.g. --minutes 0.5).
// --stall-stacks: write to FILE where the main thread was during each stall in which it worked
// 30 ms or more without coming back to its event loop, and during each stall of 50 ms or more on
// the wall clock (StallTracer.h).
//
// The program's own log lines (standard output) go to /dev/null so that they cost what they
// cost without filling the report; the figures are written to the original standard output.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "FakeGuest.h"
#include "IsolatedProgramEnvironment.h"
#include "LoopbackGuestProfile.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "StallTracer.h"
#include "app/TessarineApp.h"
#include "app/TessarineMainView.h"
#include "app/TessarineMainWindow.h"
#include "platform/FreedMemory.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/Panels/VirtualWindowPanelView.h"

namespace {

using Bytes = FakeGuest::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSectors = 630; // 35 tracks of 18 sectors
constexpr int kReadsPerWindowLine = 64;
constexpr std::uint8_t kMIDIChannel = 14;

FILE* report = stdout;

struct Arguments {
    double minutes = 30;
    std::string stallStacks;
};

// The command line's options, or none when it holds anything else.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            arguments.minutes = std::strtod(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--stall-stacks") == 0 && i + 1 < argc) {
            arguments.stallStacks = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if (arguments.minutes <= 0) {
        return std::nullopt;
    }
    return arguments;
}

// Resident memory of this process in MiB (VmRSS).
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Sector n of the image: every byte tells the sector and its place, so a misplaced read shows.
Bytes sectorContent(std::uint32_t lsn) {
    Bytes sector(256);
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<std::uint8_t>(lsn * 7 + i);
    }
    return sector;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Empty home and XDG folders, an image and a profiles file with one network profile that
// connects at launch to the guest's port with detailed logging on.
void prepareHome(const QTemporaryDir& folder, std::uint16_t guestPort, QString& printouts) {
    isolateThisProcess(folder);
    printouts = folder.filePath("Printouts");
    QDir().mkpath(printouts);

    const QString image = folder.filePath("soak.dsk");
    QFile file(image);
    file.open(QIODevice::WriteOnly);
    for (std::uint32_t lsn = 0; lsn < kSectors; ++lsn) {
        const Bytes sector = sectorContent(lsn);
        file.write(reinterpret_cast<const char*>(sector.data()), static_cast<qint64>(sector.size()));
    }
    file.close();

    TessarineProfile profile = loopbackguest::profile(guestPort, image, QStringLiteral("Soak"));
    profile.settings.network.logging = true;
    profile.settings.detailedOpcodeLogging = true;
    loopbackguest::writeProfiles(qEnvironmentVariable("XDG_DATA_HOME"), profile);
}

// What the guest did; written by its thread, read by the main thread.
struct GuestCounts {
    std::atomic<long> reads{0};
    std::atomic<long> failed{0};
    std::atomic<long> printJobs{0};
    std::atomic<long> midiFiles{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> stop{false};
};

// A print job: a few lines of text, each byte in a print frame, then a flush.
Bytes printJob(long number) {
    Bytes frames;
    std::string text;
    for (int line = 0; line < 20; ++line) {
        text += "Soak print job " + std::to_string(number) + ", line " + std::to_string(line) + "\r";
    }
    for (char c : text) {
        frames.push_back(0x50);
        frames.push_back(static_cast<std::uint8_t>(c));
    }
    frames.push_back(0x46);
    return frames;
}

// A MIDI file streamed on the MIDI channel: open, the file in writes of 200 bytes, close (the
// file plays).
Bytes midiStream(const Bytes& file) {
    Bytes frames{0x45, kMIDIChannel};
    for (std::size_t at = 0; at < file.size(); at += 200) {
        const auto count = std::min<std::size_t>(200, file.size() - at);
        frames.insert(frames.end(), {0x64, kMIDIChannel, static_cast<std::uint8_t>(count)});
        frames.insert(frames.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    frames.insert(frames.end(), {0xC5, kMIDIChannel});
    return frames;
}

// A line of text for window /Z1, each byte in a FASTWRITE frame of its own.
Bytes windowLine(long number) {
    const std::string text = "soak line " + std::to_string(number) + ": the quick brown fox\r\n";
    Bytes frames;
    for (char c : text) {
        frames.push_back(0x91);
        frames.push_back(static_cast<std::uint8_t>(c));
    }
    return frames;
}

void runGuest(FakeGuest& guest, GuestCounts& counts, const Bytes& midiFile) {
    if (!guest.acceptHost(std::chrono::seconds(60))) {
        std::fprintf(report, "the program did not connect to the guest\n");
        counts.failed++;
        return;
    }
    counts.connected = true;
    const auto start = Clock::now();
    long minute = 0;
    long lines = 0;
    for (std::uint32_t n = 0; !counts.stop; ++n) {
        const std::uint32_t lsn = n % kSectors;
        auto read = guest.readSector(0, lsn);
        if (!read || read->status != 0 || read->sector != sectorContent(lsn)) {
            counts.failed++;
            if (!read) {
                // The connection is out of step or gone: nothing after this can be trusted.
                std::fprintf(report, "guest: a read of sector %u got no answer; stopping\n", lsn);
                return;
            }
        }
        counts.reads++;
        if (n % kReadsPerWindowLine == 0 && !guest.send(windowLine(lines++))) {
            counts.failed++;
        }
        if (Clock::now() - start >= std::chrono::minutes(minute)) {
            ++minute;
            if (guest.send(printJob(counts.printJobs))) {
                counts.printJobs++;
            } else {
                counts.failed++;
            }
            if (guest.send(midiStream(midiFile))) {
                counts.midiFiles++;
            } else {
                counts.failed++;
            }
        }
    }
}

// The main thread's stalls of 50 ms or more after the first minute, each beside the idle thread's
// longest gap at the same moment.
void reportStalls(const std::vector<bench::StallProbe::Stall>& stalls, const bench::IdleThreadProbe& idle,
                  qint64 runStart, qint64 firstMinuteEnd) {
    if (firstMinuteEnd == 0) {
        return;
    }
    int count = 0;
    int shared = 0;
    for (const bench::StallProbe::Stall& stall : stalls) {
        if (stall.start < firstMinuteEnd) {
            continue;
        }
        ++count;
        const double idleGap = idle.longestOverlapping(stall.start, stall.end);
        shared += idleGap > 0 ? 1 : 0;
        if (count <= 40) {
            std::fprintf(report,
                         "  stall at %.1f s: %.1f ms = own CPU %.1f + waiting for a processor %.1f + blocked "
                         "%.1f ms; idle thread's gap then: %.1f ms\n",
                         static_cast<double>(stall.start - runStart) / 1e9, stall.milliseconds(),
                         static_cast<double>(stall.busy) / 1e6, static_cast<double>(stall.queued) / 1e6,
                         static_cast<double>(stall.blocked()) / 1e6, idleGap);
        }
    }
    int idleOver50 = 0;
    double idleLongest = 0;
    for (const bench::IdleThreadProbe::Gap& gap : idle.gaps()) {
        if (gap.start >= firstMinuteEnd && gap.milliseconds() >= 50) {
            ++idleOver50;
            idleLongest = std::max(idleLongest, gap.milliseconds());
        }
    }
    std::fprintf(
        report,
        "main-thread stalls of 50 ms or more after the first minute: %d, of which %d at a moment the "
        "idle thread lost 30 ms or more; the idle thread's own gaps of 50 ms or more: %d (longest "
        "%.1f ms)\n",
        count, shared, idleOver50, idleLongest);
}

} // namespace

int main(int argc, char** argv) {
    // As the program's main() does.
    platform::mergeFreedBlocksAtOnce();
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: soak_bench [--minutes N] [--stall-stacks FILE]\n");
        return 2;
    }
    const double minutes = arguments->minutes;
    const Bytes midiFile =
        readFile(std::string(TESSARINE_FIXTURES) + "/midi/jazzsoft_c_major_scale_fmt0.mid");
    if (midiFile.empty()) {
        std::fprintf(stderr, "the MIDI fixture is missing\n");
        return 2;
    }
    // The figures go to the original standard output; the program's log lines to /dev/null.
    report = fdopen(dup(STDOUT_FILENO), "w");
    setvbuf(report, nullptr, _IOLBF, 0);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    close(sink);

    bench::preferOffscreenPlatform();
    QTemporaryDir folder;
    FakeGuest guest;
    QString printouts;
    prepareHome(folder, guest.port(), printouts);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    EngineEnvironment::Services services = EngineEnvironment::desktop();
    // Print jobs are saved to a folder of the run, never sent to a printer of the machine.
    services.userDefaults->setBool(TessarinePrinterOutputSettings::Keys::saveToFolder, true);
    services.userDefaults->setString(TessarinePrinterOutputSettings::Keys::folderPath,
                                     printouts.toStdString());
    services.userDefaults->setBool(TessarinePrinterOutputSettings::Keys::sendToPrinter, false);

    const double startMiB = residentMiB();
    TessarineApp tessarine(app, services);
    if (!tessarine.start()) {
        std::fprintf(report, "the program did not start\n");
        return 1;
    }

    // With --stall-stacks, the watchdog that writes where the main thread was in a long stall (checked
    // before the guest's thread starts, which a return would leave running).
    const bench::StallStacks stacks(arguments->stallStacks.empty() ? nullptr : arguments->stallStacks.c_str(),
                                    30.0, 60, 50.0);
    if (stacks.failed()) {
        std::fprintf(report, "cannot write %s\n", arguments->stallStacks.c_str());
        return 2;
    }
    GuestCounts counts;
    std::thread guestThread([&] { runGuest(guest, counts, midiFile); });

    bench::StallProbe probe(true);
    probe.recordStallsOver(50);
    const bench::IdleThreadProbe idle(30);
    const qint64 runStart = bench::monotonicNanoseconds();
    qint64 firstMinuteEnd = 0;
    std::unique_ptr<VirtualWindowPanelView> terminal;
    QElapsedTimer clock;
    clock.start();
    const qint64 runMilliseconds = static_cast<qint64>(minutes * 60'000);
    double firstMinuteMiB = 0;
    double longestAfterFirstMinute = 0;
    double longestOverall = 0;
    double longestBusyAfterFirstMinute = 0;
    long readsBefore = 0;
    qint64 minuteStart = 0;
    int minute = 0;
    bool shown = false;

    // Until the main window shows the session, and again whenever it gets a new session view: the
    // Diagnostics page and a terminal on the session's host.
    QPointer<ContentView> shownContent;
    QTimer setUp;
    setUp.setInterval(50);
    QObject::connect(&setUp, &QTimer::timeout, [&] {
        TessarineMainView* view = tessarine.mainView();
        if (!tessarine.mainWindow() || !tessarine.mainWindow()->isVisible() || !view || !view->content()) {
            return;
        }
        ContentView* content = view->content();
        if (content != shownContent) {
            shownContent = content;
            terminal = std::make_unique<VirtualWindowPanelView>(content->context());
            terminal->setWindowTitle(QStringLiteral("/Z1"));
            terminal->resize(760, 420);
            terminal->show();
        }
        if (content->page() != TessarinePage::diagnostics) {
            content->showFull(TessarinePage::diagnostics);
        }
        if (!shown) {
            shown = true;
            probe.start();
        }
    });
    setUp.start();

    // Once a minute (and at the end): the figures of the minute.
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 elapsed = clock.elapsed();
        const bool last = elapsed >= runMilliseconds;
        if (elapsed < (minute + 1) * 60'000LL && !last) {
            return;
        }
        ++minute;
        const double stall = shown ? probe.stop() : 0;
        const double busy = probe.longestBusyMilliseconds();
        if (shown) {
            probe.start();
        }
        longestOverall = std::max(longestOverall, stall);
        if (minute > 1) {
            longestAfterFirstMinute = std::max(longestAfterFirstMinute, stall);
            longestBusyAfterFirstMinute = std::max(longestBusyAfterFirstMinute, busy);
        }
        const double rss = residentMiB();
        if (minute == 1) {
            firstMinuteMiB = rss;
            firstMinuteEnd = bench::monotonicNanoseconds();
        }
        const long reads = counts.reads;
        const double seconds = static_cast<double>(elapsed - minuteStart) / 1000.0;
        minuteStart = elapsed;
        std::fprintf(report,
                     "minute %d: RSS %.1f MiB, %ld reads (%.0f/s), %ld failed, longest stall %.1f ms "
                     "(busy %.1f ms)\n",
                     minute, rss, reads - readsBefore, static_cast<double>(reads - readsBefore) / seconds,
                     counts.failed.load(), stall, busy);
        readsBefore = reads;
        if (last) {
            // With TESSARINE_SCREENSHOT_DIR set, pictures of what was shown, for a look.
            if (const QString shots = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
                !shots.isEmpty() && shown) {
                QDir().mkpath(shots);
                tessarine.mainWindow()->grab().save(shots + "/soak-main-window.png");
                terminal->grab().save(shots + "/soak-z1-window.png");
            }
            tick.stop();
            counts.stop = true;
            QTimer::singleShot(200, &app, [&] { tessarine.requestQuit(); });
            // The quit may wait for the session to close; the bench ends regardless.
            QTimer::singleShot(20'000, &app, &QCoreApplication::quit);
        }
    });
    tick.start();

    app.exec();
    counts.stop = true;
    guestThread.join();
    const double endMiB = residentMiB();
    const double base = firstMinuteMiB > 0 ? firstMinuteMiB : startMiB;
    if (!counts.connected) {
        std::fprintf(report, "soak: the guest was never served\n");
        return 1;
    }
    std::fprintf(report,
                 "soak: %.1f minutes, %ld sector reads, %ld print jobs, %ld MIDI files, %ld failed guest "
                 "requests\n",
                 static_cast<double>(clock.elapsed()) / 60'000.0, counts.reads.load(),
                 counts.printJobs.load(), counts.midiFiles.load(), counts.failed.load());
    std::fprintf(report,
                 "RSS: start %.1f MiB, after the first minute %.1f MiB, end %.1f MiB (%+.1f %% since the "
                 "first minute)\n",
                 startMiB, firstMinuteMiB, endMiB, (endMiB - base) / base * 100.0);
    std::fprintf(report, "shown: %s page, %s\n",
                 shownContent && shownContent->page() == TessarinePage::diagnostics ? "Diagnostics"
                                                                                    : "another",
                 terminal && terminal->selectedWindow() ? "a /Z window in the terminal" : "no /Z window");
    std::fprintf(report,
                 "longest main-thread stall: %.1f ms after the first minute, %.1f ms in the whole run; "
                 "most main-thread CPU time between two probe ticks after the first minute: %.1f ms\n",
                 longestAfterFirstMinute, longestOverall, longestBusyAfterFirstMinute);
    reportStalls(probe.stalls(), idle, runStart, firstMinuteEnd);
    if (stacks.tracing()) {
        std::fprintf(report,
                     "stalls of 30 ms or more of main-thread work or 50 ms on the clock written to %s: %d\n",
                     arguments->stallStacks.c_str(), stacks.stallsWritten());
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::fprintf(report, "machine load average at the end: %.1f (%u processors)\n", load[1],
                     std::thread::hardware_concurrency());
    }
    return 0;
}
