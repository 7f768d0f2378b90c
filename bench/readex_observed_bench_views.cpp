// The sector reads of readex_observed_bench again, with the main window's drive views attached as in
// the program: a serial document on the program's engine services, its session, and the drives panel,
// the status strip and the disk-error banner following that session (its observer's signals, its drive
// records), shown offscreen. The event loop turns every 64 reads, so the views refresh as they do
// between the guest's bursts; on each drives or statistics signal the views read their drive records
// through the session. Counters: the observer's drives and statistics signals the views took.
// Argument 0 is the same document, session, scheduler and watchdog without the views, to compare
// with: BM_ReadExCycle's host drops its timers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "Drivers/HostObserver.h"
#include "ReadExDisk.h"
#include "ViewBench.h"
#include "ui/MainWindow/DiskErrorBanner.h"
#include "ui/MainWindow/StatusStrip.h"
#include "ui/Panels/DrivesPanelView.h"

namespace {

void BM_ReadExCycleWithViews(benchmark::State& state) {
    bench::ViewedDocument viewed;
    // Reads only: the log of every operation would measure the log view's road instead.
    viewed.document.setDetailedOpcodeLogging(false);
    TessarineHost& host = viewed.host();
    // The guest's side of the reads, in place of the transport (which is not connected).
    TessarineDelegate* transport = host.delegate();
    bench::CountingDelegate delegate;
    host.setDelegate(&delegate);
    const bench::ReadExDisk disk(host);

    QWidget window;
    if (state.range(0) == 1) {
        auto* drives = new DrivesPanelView(viewed.context, nullptr, {0, 1, 2, 3}, false, &window);
        auto* strip = new StatusStrip(viewed.context, &window);
        auto* banner = new DiskErrorBanner(viewed.context, &window);
        drives->move(0, 0);
        strip->move(0, 400);
        banner->move(0, 440);
        window.resize(700, 480);
        window.show();
    }
    QCoreApplication::processEvents();

    std::size_t driveSignals = 0;
    std::size_t statisticsSignals = 0;
    HostObserver& observer = viewed.session.observer();
    QObject::connect(&observer, &HostObserver::drivesChanged, [&] { ++driveSignals; });
    QObject::connect(&observer, &HostObserver::statisticsChanged, [&] { ++statisticsSignals; });

    std::size_t turn = 0;
    std::size_t lsn = 0;
    for (auto _ : state) {
        if (++turn % 64 == 0) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        host.send(disk.frames[lsn]);
        host.send(disk.checksums[lsn]);
        if (delegate.last != 0) {
            state.SkipWithError("a read failed");
            break;
        }
        lsn = lsn + 1 == bench::ReadExDisk::sectors ? 0 : lsn + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 256);
    state.counters["statisticsSignals"] = static_cast<double>(statisticsSignals);
    state.counters["drivesSignals"] = static_cast<double>(driveSignals);
    host.setDelegate(transport);
}

} // namespace

BENCHMARK(BM_ReadExCycleWithViews)->ArgName("views")->Arg(0)->Arg(1);
