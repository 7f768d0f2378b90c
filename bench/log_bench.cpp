// Activity log appends per second once the log is full (every append also trims the front).
#include <benchmark/benchmark.h>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"

namespace {

void BM_LogAppendOnFullLog(benchmark::State& state) {
    FakeEnvironment env;
    TessarineHost host({env.scheduler, env.clock, env.console, {}, {}});
    const std::string line = "OP_READEX drive 0 LSN 000123 status 00 checksum 1A2B";
    // Twice the cap's worth of lines: the log is full and trims on every append.
    for (std::size_t i = 0; i < 2 * TessarineHost::logCharacterLimit / line.size(); ++i) {
        host.appendLogLine(line);
    }
    for (auto _ : state) {
        host.appendLogLine(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAppendOnFullLog);

} // namespace

BENCHMARK_MAIN();
