// Sector reads per second through the whole engine: READEX frame in, 256 bytes out, guest checksum
// in, status out, on one core with the engine's own input routine. Built a second time as
// readex_observed_bench, where 0, 1 or 10 HostObservers watch the host and the event loop turns
// every 64 reads: the 10 as the views of one session (one group, as the program makes them) and as
// observers of as many sessions (a group each). BM_WriteCycle: sector writes per second the same way (WRITE
// frame in, status out), without a journal (0) and, where the drivers are built, with the program's drive
// journal in a temporary folder (1), flushed on its own queue as in the program.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"
#include "ReadExDisk.h"

#ifdef TESSARINE_DRIVE_JOURNALS
#include "Drivers/DriveJournalFolder.h"
#include "TemporaryFolder.h"
#endif

#ifdef TESSARINE_OBSERVED
#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "EventLoopBench.h"

#include "Drivers/HostObserver.h"
#endif

namespace {

// Drops the lamp timers: the benchmark measures the protocol, not a pile of pending work.
class DiscardingScheduler : public common::Scheduler {
  public:
    void post(Work) override {}
    std::shared_ptr<common::ScheduledWork> postAfter(Duration, Work) override { return handle_; }

  private:
    std::shared_ptr<common::ScheduledWork> handle_ = std::make_shared<common::FlagScheduledWork>();
};

using bench::CountingDelegate;

void BM_ReadExCycle(benchmark::State& state) {
    ManualClock clock;
    DiscardingScheduler scheduler;
    CapturingConsole console;
    CountingDelegate delegate;
    TessarineHost host({scheduler, clock, console, {}, {}}, &delegate);
    const bench::ReadExDisk disk(host);
    const std::vector<Bytes>& frames = disk.frames;
    const std::vector<Bytes>& checksums = disk.checksums;

#ifdef TESSARINE_OBSERVED
    std::vector<std::unique_ptr<HostObserver>> observers;
    std::size_t redraws = 0;
    // Observers i and j share a group (a session's) when i % groups == j % groups.
    std::vector<std::shared_ptr<HostObserver::Group>> groups;
    for (std::int64_t i = 0; i < state.range(1); ++i) {
        groups.push_back(HostObserver::makeGroup());
    }
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        observers.push_back(
            std::make_unique<HostObserver>(groups[static_cast<std::size_t>(i) % groups.size()]));
        observers.back()->setHost(&host);
        QObject::connect(observers.back().get(), &HostObserver::statisticsChanged, [&] { ++redraws; });
    }
    std::size_t turn = 0;
#endif

    std::size_t lsn = 0;
    for (auto _ : state) {
#ifdef TESSARINE_OBSERVED
        if (++turn % 64 == 0) {
            QCoreApplication::sendPostedEvents();
        }
#endif
        host.send(frames[lsn]);
        host.send(checksums[lsn]);
        if (delegate.last != 0) {
            state.SkipWithError("a read failed");
            break;
        }
        lsn = lsn == 629 ? 0 : lsn + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 256);
#ifdef TESSARINE_OBSERVED
    state.counters["statisticsSignals"] = static_cast<double>(redraws);
#endif
}

void BM_WriteCycle(benchmark::State& state) {
    ManualClock clock;
    DiscardingScheduler scheduler;
    CapturingConsole console;
    CountingDelegate delegate;
    TessarineHostEnvironment environment{scheduler, clock, console, {}, {}};
#ifdef TESSARINE_DRIVE_JOURNALS
    TemporaryFolder folder;
    auto journals = std::make_shared<DriveJournalFolder>();
    if (state.range(0) == 1) {
        journals->setFolder((folder.path() / "Journals").string());
        environment.driveJournals = journals;
        environment.transportName = "network";
    }
#endif
    TessarineHost host(environment, &delegate);

    auto path = std::filesystem::temp_directory_path() / "tessarine-write-bench.dsk";
    Bytes image(161280, 0xE5);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    host.insertVirtualDisk(0, path.string());
    std::filesystem::remove(path);

    std::vector<Bytes> frames;
    for (std::size_t lsn = 0; lsn < 630; ++lsn) {
        Bytes frame{0x57, 0, 0, static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)};
        frame.resize(5 + 256 + 2);
        for (std::size_t i = 0; i < 256; ++i) {
            frame[5 + i] = static_cast<std::uint8_t>(lsn * 7 + i);
        }
        unsigned sum = std::accumulate(frame.begin() + 5, frame.begin() + 5 + 256, 0u);
        frame[261] = static_cast<std::uint8_t>(sum >> 8);
        frame[262] = static_cast<std::uint8_t>(sum);
        frames.push_back(std::move(frame));
    }

    std::size_t lsn = 0;
    for (auto _ : state) {
        host.send(frames[lsn]);
        if (delegate.last != 0) {
            state.SkipWithError("a write failed");
            break;
        }
        lsn = lsn == 629 ? 0 : lsn + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 256);
}

} // namespace

#ifdef TESSARINE_DRIVE_JOURNALS
BENCHMARK(BM_WriteCycle)->Arg(0)->Arg(1);
#else
BENCHMARK(BM_WriteCycle)->Arg(0);
#endif

#ifdef TESSARINE_OBSERVED
BENCHMARK(BM_ReadExCycle)
    ->ArgNames({"observers", "sessions"})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({10, 10});

int main(int argc, char** argv) {
    // A widget application: one case follows the host with the main window's drive views.
    bench::preferOffscreenPlatform();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
#else
BENCHMARK(BM_ReadExCycle);
BENCHMARK_MAIN();
#endif
