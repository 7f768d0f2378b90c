// The guest's MIDI on the built-in synthesizer, with the host on the Qt event loop as in the
// application: how long the main thread is held up while a long stream plays. A 1 ms probe timer
// runs throughout; its longest gap is the longest stall a guest request could meet, and the most
// CPU time the main thread used between two of its ticks tells the host's own work from a machine
// too busy to give the main thread a processor.
//
//   raw:  an 8 MiB raw stream (note-on/note-off pairs) closed on channel 14; first as one call to
//         the output (how the host played it before), then as the host plays it now, handed over
//         4 KiB per event-loop turn as a guest's writes arrive.
//   file: a Standard MIDI File of 2,000,000 events (the most a file may hold) closed on channel 14; first
//   read and checked
//         with the main thread waiting for it (before), then as the host plays it now. Peak memory
//         is the process's high-water mark of resident memory, reset before each run.
//
//   midi_bench [raw|file] [MiB for raw]
//
// The synthesizer renders to a temporary WAV file through FluidSynth's file driver (in real time,
// so that voices end as they would on a sound card); TESSARINE_SYNTH_DRIVER overrides the driver.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "Drivers/FluidSynthSampler.h"
#include "Drivers/QtScheduler.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "common/Clock.h"
#include "common/Console.h"

using bench::QuietConsole;
using bench::StallProbe;

namespace {

// Runs the event loop until done() holds, looking every 10 ms.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

double millisecondsSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::shared_ptr<InternalSynthTessarineMIDIBackend> makeSynth(const std::string& wave) {
    FluidSynthOptions options;
    const char* driver = std::getenv("TESSARINE_SYNTH_DRIVER");
    options.driver = driver && *driver ? driver : "file";
    options.outputFile = wave;
    return std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<FluidSynthSampler>(options));
}

// Hands the stream to the host 4 KiB per event-loop turn, as a guest's bytes arrive, so that the
// probe sees the host's own stalls rather than one turn that writes the whole file.
void feedStream(TessarineHost& host, const Bytes& stream) {
    std::size_t at = 0;
    QEventLoop loop;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const std::size_t count = std::min<std::size_t>(4096, stream.size() - at);
        host.handleMIDIData(ByteView(stream).subspan(at, count));
        at += count;
        if (at >= stream.size()) {
            loop.quit();
        }
    });
    feeder.start();
    loop.exec();
}

void rawCase(TessarineHost& host, std::size_t mebibytes) {
    const std::uint8_t pattern[6] = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
    Bytes stream(mebibytes * 1024 * 1024);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = pattern[i % 6];
    }
    StallProbe probe;

    QElapsedTimer timer;
    timer.start();
    (void)host.midiBackend()->send(stream);
    const double oneCall = millisecondsSince(timer);
    std::printf("raw %zu MiB, one call to the output (before): main thread held %.0f ms\n", mebibytes,
                oneCall);
    (void)host.midiBackend()->reset();

    const auto sentBefore = host.midiMessagesSent();
    probe.start();
    QElapsedTimer played;
    played.start();
    feedStream(host, stream);
    timer.restart();
    host.finishMIDIStream();
    const double closeCall = millisecondsSince(timer);
    timer = played;
    runUntil([&] { return host.midiMessagesSent() > sentBefore; });
    const double total = millisecondsSince(timer);
    const double stall = probe.stop();
    std::printf(
        "raw %zu MiB, in slices (after): close %.1f ms, longest stall %.1f ms (longest main-thread work "
        "between two probe ticks %.1f ms), played in %.1f s\n",
        mebibytes, closeCall, stall, probe.longestBusyMilliseconds(), total / 1000);
}

// One track of `events` note-on/note-off events in groups of ten, the groups one tick apart at 480
// ticks per quarter note and the default tempo (about 1 ms apart).
Bytes fileOf(std::size_t events) {
    Bytes track;
    track.reserve(events * 4 + 8);
    for (std::size_t i = 0; i < events; ++i) {
        const std::uint8_t status = i % 2 == 0 ? 0x90 : 0x80;
        track.insert(track.end(), {static_cast<std::uint8_t>(i % 10 == 0 ? 1 : 0), status, 0x3C,
                                   static_cast<std::uint8_t>(i % 2 == 0 ? 0x40 : 0x00)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(), {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void fileCase(TessarineHost& host) {
    constexpr std::size_t events = StandardMIDIFileStreamPlayback::maximumEventCount;
    const Bytes file = fileOf(events);
    StallProbe probe;
    QElapsedTimer timer;

    {
        resetPeakMemory();
        StandardMIDIFileStreamPlayback playback([](ByteView) { return TessarineMIDIResult(); },
                                                [] { return TessarineMIDIResult(); },
                                                [](const std::string&, bool) {});
        timer.start();
        playback.append(file);
        const bool complete = playback.finishStream();
        std::printf("file of %zu events (%.1f MiB), read with the main thread waiting (before): %.0f ms%s, "
                    "peak memory %.0f MiB\n",
                    events, static_cast<double>(file.size()) / (1024 * 1024), millisecondsSince(timer),
                    complete ? "" : " (refused)", peakMemoryMiB());
        playback.stop(false);
    }

    resetPeakMemory();
    probe.start();
    feedStream(host, file);
    timer.restart();
    host.finishMIDIStream();
    const double closeCall = millisecondsSince(timer);
    // Until the file has been read and its first tenth played (about 10 s of its music).
    runUntil([&] { return host.midiMessagesSent() >= static_cast<std::int64_t>(events / 10); });
    const double stall = probe.stop();
    std::printf(
        "file of %zu events (after): close %.1f ms, longest stall %.1f ms (longest main-thread work between "
        "two probe ticks %.1f ms) over %.1f s, peak memory %.0f MiB\n",
        events, closeCall, stall, probe.longestBusyMilliseconds(), millisecondsSince(timer) / 1000,
        peakMemoryMiB());
    host.stopMIDIPlayback();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string which = argc > 1 ? argv[1] : "";
    const std::size_t mebibytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    if ((which != "" && which != "raw" && which != "file") || mebibytes == 0) {
        std::fprintf(stderr, "usage: midi_bench [raw|file] [MiB for raw]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string wave =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/midi_bench-" + std::to_string(::getpid()) + ".wav";

    QtScheduler scheduler;
    common::SystemClock clock;
    QuietConsole console;
    TessarineHost host({scheduler, clock, console, {}, {}});
    try {
        host.setMIDIBackend(makeSynth(wave));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "midi_bench: the synthesizer did not start: %s\n", error.what());
        return 1;
    }
    if (which != "raw") {
        fileCase(host);
    }
    if (which != "file") {
        rawCase(host, mebibytes);
    }
    std::remove(wave.c_str());
    return 0;
}
