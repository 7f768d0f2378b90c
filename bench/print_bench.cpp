// Printed bytes per second through the engine: a 1 MiB job sent as OP_PRINT frames (one byte each,
// as the guest sends them) to the host's raw memory printer, in one process.
#include <benchmark/benchmark.h>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"

namespace {

void BM_PrintOneMiBJob(benchmark::State& state) {
    constexpr std::size_t jobSize = 1024 * 1024;
    // 512 frames per send, as a transport hands the engine what arrived at once.
    Bytes frames;
    for (std::size_t i = 0; i < 512; ++i) {
        frames.push_back(TessarineHost::OPPRINT);
        frames.push_back(static_cast<std::uint8_t>(0x20 + i % 90));
    }
    for (auto _ : state) {
        state.PauseTiming();
        FakeEnvironment env;
        TessarineHost host({env.scheduler, env.clock, env.console, {}, {}});
        state.ResumeTiming();
        for (std::size_t sent = 0; sent < jobSize; sent += 512) {
            host.send(frames);
            // Each operation arms and cancels the guest watchdog; the real scheduler drops a
            // cancelled entry at once, the stepped one when it next steps.
            env.scheduler.advance(std::chrono::milliseconds(0));
        }
        if (host.printerStatus().pendingBytes != static_cast<std::int64_t>(jobSize)) {
            state.SkipWithError("the job did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jobSize));
}
BENCHMARK(BM_PrintOneMiBJob)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
