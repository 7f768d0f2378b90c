// Activity log and /Z window appends per second once the text is full (every append also trims
// the front).
#include <benchmark/benchmark.h>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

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

// Guest output to a full /Z window: a line per call (a block write), or one byte per call (a
// FASTWRITE), or a typed character and then its backspace echo (two calls, two items).
void BM_WindowAppendOnFullWindow(benchmark::State& state) {
    FakeEnvironment env;
    TessarineHost host({env.scheduler, env.clock, env.console, {}, {}});
    const std::string line = state.range(0) == 0 ? "Directory of /DD/CMDS  12:34:56\r" : "x";
    const auto bytes = ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    const std::string filler = "Directory of /DD/CMDS  12:34:56\r";
    for (std::size_t i = 0; i < 2 * VirtualSerialChannels::virtualWindowCharacterLimit / filler.size(); ++i) {
        host.virtualSerial().appendVirtualWindowOutput(
            ByteView(reinterpret_cast<const std::uint8_t*>(filler.data()), filler.size()), 0x81);
    }
    const std::uint8_t backspace = 0x08;
    for (auto _ : state) {
        host.virtualSerial().appendVirtualWindowOutput(bytes, 0x81);
        if (state.range(0) == 2) {
            host.virtualSerial().appendVirtualWindowOutput(ByteView(&backspace, 1), 0x81);
        }
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) == 2 ? 2 : 1));
    state.SetLabel(state.range(0) == 0 ? "line" : state.range(0) == 1 ? "byte" : "byte+backspace");
}
BENCHMARK(BM_WindowAppendOnFullWindow)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
