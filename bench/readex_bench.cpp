// Sector reads per second through the whole engine: READEX frame in, 256 bytes out, guest checksum
// in, status out, on one core with the engine's own input routine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"

namespace {

// Drops the lamp timers: the benchmark measures the protocol, not a pile of pending work.
class DiscardingScheduler : public common::Scheduler {
public:
    void post(Work) override {}
    std::shared_ptr<common::ScheduledWork> postAfter(Duration, Work) override { return handle_; }

private:
    std::shared_ptr<common::ScheduledWork> handle_ = std::make_shared<common::FlagScheduledWork>();
};

class CountingDelegate : public TessarineDelegate {
public:
    void dataAvailable(TessarineHost&, ByteView data) override {
        bytes += data.size();
        last = data.back();
    }
    void transactionCompleted(std::uint8_t) override {}
    std::size_t bytes = 0;
    std::uint8_t last = 0;
};

void BM_ReadExCycle(benchmark::State& state) {
    ManualClock clock;
    DiscardingScheduler scheduler;
    CapturingConsole console;
    CountingDelegate delegate;
    TessarineHost host({scheduler, clock, console, {}, {}}, &delegate);

    auto path = std::filesystem::temp_directory_path() / "tessarine-readex-bench.dsk";
    Bytes image(161280);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    host.insertVirtualDisk(0, path.string());
    std::filesystem::remove(path);

    std::vector<Bytes> frames;
    std::vector<Bytes> checksums;
    for (std::size_t lsn = 0; lsn < 630; ++lsn) {
        frames.push_back({0xD2, 0, 0, static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
        unsigned sum = std::accumulate(image.begin() + lsn * 256, image.begin() + lsn * 256 + 256, 0u);
        checksums.push_back({static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
    }

    std::size_t lsn = 0;
    for (auto _ : state) {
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
}

} // namespace

BENCHMARK(BM_ReadExCycle);
BENCHMARK_MAIN();
