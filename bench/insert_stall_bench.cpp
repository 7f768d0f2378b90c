// The main thread while big images and answers arrive: a loopback guest (FakeGuest, on a thread of
// its own) reads sectors as fast as it can over TCP while the host
//   - inserts a 512 MiB image by "ts disk insert",
//   - reloads it by "ts disk reload",
//   - puts in place a disk set of 4 x 16 MiB received from the companion (its bytes in memory before
//     the step, as a transfer brings them; the drives made from them on the editor's workers, as the
//     companion's insertion does) over the drive that holds the 512 MiB image, which the guest has
//     changed by then (its image leaves for a recovery copy), and
//   - takes a 24 MiB companion answer, decoded on the companion's request pool,
//   - mounts the 512 MiB image by name for the guest (OP_NAMEOBJ_MOUNT, the guest waiting for the
//     answer) and creates an image by name (OP_NAMEOBJ_CREATE),
//   - saves the 512 MiB drive by "ts disk write",
//   - takes the guest's first write to it after the save (its journal begins), and
//   - plays the first MIDI note on the built-in synthesizer (its SoundFont is loaded then).
// For each, the longest main-thread stall (a 1 ms probe timer) is printed split into the thread's
// own CPU time, its wait for a processor and the rest (blocked), and the last line is the longest
// own-CPU stall of all steps. A first line shows the same for a stretch of serving alone; a guest
// read that failed or was answered with an error is counted.
//
//   insert_stall_bench [--before] [--stall-stacks FILE]
//
// --before: the same steps done the way the program did them before they moved off the main
// thread (the image read, the set read back from its files, the answer decoded, the named image
// read and the image saved on the main thread), for comparison.
// --stall-stacks FILE: writes where the main thread was in each stall of 8 ms of its own CPU or
// more (StallTracer.h).

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Companion/CompanionClient.h"
#include "Companion/CompanionLibraryResponse.h"
#include "Drivers/BackgroundImageLoader.h"
#include "Drivers/EngineEnvironment.h"
#include "Drivers/SystemMIDIBackends.h"
#include "Drivers/TessarineTCPDriver.h"
#include "EventLoopBench.h"
#include "FakeGuest.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/TessarineHost.h"
#include "StallTracer.h"
#include "platform/FreedMemory.h"
#include "platform/OffThread.h"

namespace {

constexpr std::uint32_t servedSectors = 630;

// A file of the size, its sectors numbered, written once.
std::string writeImage(const QString& path, std::uint64_t size) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::uint64_t at = 0; at < size; at += chunk.size()) {
        for (std::size_t sector = 0; sector < chunk.size(); sector += 256) {
            std::memcpy(chunk.data() + sector, &at, sizeof at);
        }
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
        if (::write(descriptor, chunk.data(), count) != static_cast<ssize_t>(count)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    ::close(descriptor);
    return path.toStdString();
}

// A library answer of about the size: a catalog of many titles.
QByteArray libraryAnswer(std::size_t bytes) {
    std::string catalog = R"({"titles":[)";
    for (std::size_t n = 0; catalog.size() < bytes; ++n) {
        if (n > 0) {
            catalog += ',';
        }
        catalog += R"({"id":"title-)" + std::to_string(n) +
                   R"(","name":"A title of the catalog with a long enough name","year":1984,)"
                   R"("publisher":"Somebody Software","tags":["game","arcade","coco3"],"size":161280})";
    }
    catalog += R"(],"metadata":{"m":"v"}})";
    CompanionLibraryResponse response;
    response.snapshot.emplace();
    response.snapshot->catalog = CompanionJSON::Value::parse(catalog);
    return response.encode();
}

// The guest's named-object request (mount or create): the frame, then the wait for the drive
// number; false when it is 0 or does not come.
std::function<bool(FakeGuest&)> namedObjectRequest(std::uint8_t operation, std::string name) {
    return [operation, name = std::move(name)](FakeGuest& guest) {
        Bytes frame{operation, static_cast<std::uint8_t>(name.size())};
        frame.insert(frame.end(), name.begin(), name.end());
        auto answer = guest.send(frame) ? guest.receive(1, std::chrono::seconds(60)) : std::nullopt;
        return answer && (*answer)[0] != 0;
    };
}

// Runs place at the host's next disk-change boundary: a disk set goes in only between guest
// operations, and the guest is always in the middle of one or about to start the next.
void atBoundary(TessarineHost& host, std::function<void()> place) {
    if (host.isAtDiskChangeBoundary()) {
        place();
        return;
    }
    QTimer::singleShot(0, [&host, place = std::move(place)] { atBoundary(host, place); });
}

struct Phase {
    double wall = 0;
    double busy = 0;
    double queued = 0;
    double blocked = 0;
};

// Runs step (which calls its argument when it is over) while the probe watches the main thread,
// and answers the longest stall and the one with the most own CPU.
std::pair<Phase, Phase> watch(QCoreApplication& app, bench::StallProbe& probe,
                              const std::function<void(std::function<void()>)>& step) {
    const std::size_t first = probe.stalls().size();
    bool over = false;
    probe.start();
    step([&over] { over = true; });
    while (!over) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < settle) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    probe.stop();
    Phase longest;
    Phase busiest;
    for (std::size_t i = first; i < probe.stalls().size(); ++i) {
        const auto& stall = probe.stalls()[i];
        const Phase seen{stall.milliseconds(), static_cast<double>(stall.busy) / 1e6,
                         static_cast<double>(stall.queued) / 1e6, static_cast<double>(stall.blocked()) / 1e6};
        if (seen.wall > longest.wall) {
            longest = seen;
        }
        if (seen.busy > busiest.busy) {
            busiest = seen;
        }
    }
    return {longest, busiest};
}

} // namespace

int main(int argc, char** argv) {
    bool before = false;
    const char* stallStacks = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--before") == 0) {
            before = true;
        } else if (std::strcmp(argv[i], "--stall-stacks") == 0 && i + 1 < argc) {
            stallStacks = argv[++i];
        }
    }
    // As the program's main() does: without it, the 24 MiB answer built below leaves its small
    // blocks in the C library's fast lists, and the one pass that merges them later (up to 140 ms)
    // fell on the main thread during whichever step next freed or took a large block.
    platform::mergeFreedBlocksAtOnce();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    std::fprintf(stdout, "writing the images...\n");
    std::fflush(stdout);
    const std::string served = writeImage(folder.filePath("served.dsk"), servedSectors * 256);
    const std::string big = writeImage(folder.filePath("big.dsk"), 512ULL * 1024 * 1024);
    std::vector<std::pair<std::int64_t, std::string>> set;
    for (int drive = 0; drive < 4; ++drive) {
        set.emplace_back(drive,
                         writeImage(folder.filePath(QStringLiteral("set%1.dsk").arg(drive)), 16ULL << 20));
    }
    const QByteArray answer = libraryAnswer(24ULL << 20);
    // The disk set as the companion's transfer brings it: in memory before it is put in place.
    auto received = std::make_shared<std::vector<QByteArray>>();
    for (const auto& [drive, path] : set) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        received->push_back(file.readAll());
    }

    // Names are resolved in the current folder, as the program's are.
    QDir::setCurrent(folder.path());
    QTemporaryDir journals;
    EngineEnvironment::Services services;
    services.imageLoader = std::make_shared<BackgroundImageLoader>();
    services.driveJournals = std::make_shared<DriveJournalFolder>();
    services.driveJournals->setFolder(journals.path().toStdString());
    services.midi = systemMIDIBackendSources({});
    EngineEnvironment environment(std::move(services));
    bench::QuietConsole quiet;
    TessarineHostEnvironment hostEnvironment = environment.hostEnvironment();
    TessarineHostEnvironment quietEnvironment{hostEnvironment.scheduler, hostEnvironment.clock, quiet};
    quietEnvironment.imageLoader = hostEnvironment.imageLoader;
    quietEnvironment.driveJournals = hostEnvironment.driveJournals;
    quietEnvironment.makeMIDIBackend = hostEnvironment.makeMIDIBackend;
    TessarineTCPDriver driver(quietEnvironment);
    TessarineHost& host = driver.host();
    host.insertVirtualDisk(4, served);
    // A changed drive's image leaves for a recovery copy, written and freed on the file pool in the
    // program; here it goes to the image loader to free, and its changes are dropped on purpose.
    host.setDiscardedChangesKeeper([loader = hostEnvironment.imageLoader](DiscardedDiskChanges changes) {
        loader->release(std::move(changes.image));
        if (changes.changes) {
            changes.changes->discard(GuestChanges::Reason::dropped);
        }
    });

    FakeGuest guest;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> failed{0};
    std::atomic<bool> guestEnded{false};
    // Requests the guest makes between its reads (a named mount, a write), each ending with a call
    // on the main thread.
    std::mutex requestsLock;
    std::deque<std::function<void()>> requests;
    const auto guestRequest = [&](std::function<bool(FakeGuest&)> request, std::function<void()> done) {
        std::lock_guard lock(requestsLock);
        requests.push_back([&guest, &failed, &app, request = std::move(request), done = std::move(done)] {
            if (!request(guest)) {
                failed++;
            }
            QMetaObject::invokeMethod(&app, done, Qt::QueuedConnection);
        });
    };
    std::thread guestThread([&] {
        if (!guest.acceptHost(std::chrono::seconds(30))) {
            failed++;
        }
        for (std::uint32_t n = 0; failed == 0 && !stop; ++n) {
            std::function<void()> request;
            {
                std::lock_guard lock(requestsLock);
                if (!requests.empty()) {
                    request = std::move(requests.front());
                    requests.pop_front();
                }
            }
            if (request) {
                request();
                continue;
            }
            auto read = guest.readSector(4, n % servedSectors, std::chrono::seconds(30));
            if (!read || read->status != 0) {
                failed++;
                break;
            }
            reads++;
        }
        guestEnded = true;
    });
    driver.configure(QStringLiteral("127.0.0.1"), guest.port(), false);
    driver.connect();
    while (reads < 1000 && failed == 0) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    bench::StallProbe probe;
    probe.recordStallsOver(1);
    const bench::StallStacks stacks(stallStacks, 8.0);
    using Done = std::function<void()>;
    struct Step {
        const char* name;
        std::function<void(Done)> run;
    };
    const std::vector<Step> steps{
        {"ts disk insert, 512 MiB",
         [&](Done done) {
             if (before) {
                 host.insertVirtualDisk(1, big);
                 done();
                 return;
             }
             host.textCommands().runTessarineAPICommand("ts disk insert 1 " + big,
                                                        [done](const std::string&) { done(); });
         }},
        {"ts disk reload, 512 MiB",
         [&](Done done) {
             if (before) {
                 host.reloadVirtualDrive(*host.firstDrive(1));
                 done();
                 return;
             }
             host.textCommands().runTessarineAPICommand("ts disk reload 1",
                                                        [done](const std::string&) { done(); });
         }},
        {"companion disk set, 4 x 16 MiB",
         [&](Done done) {
             // The guest's change to the 512 MiB disk that the set replaces.
             (void)host.firstDrive(1)->writeSector(7, std::vector<std::uint8_t>(256, 0xC0), false);
             if (before) {
                 atBoundary(host, [&host, &set, done] {
                     host.insertVirtualDisks(set);
                     done();
                 });
                 return;
             }
             // The received bytes are in memory: the drives are made from them on a worker.
             platform::deliver(
                 &app,
                 platform::offThread(platform::WorkPool::editor(),
                                     [received = std::move(received), set] {
                                         std::vector<std::shared_ptr<VirtualDrive>> drives;
                                         for (std::size_t i = 0; i < set.size(); ++i) {
                                             const QByteArray& data = (*received)[i];
                                             drives.push_back(std::make_shared<VirtualDrive>(
                                                 set[i].first, set[i].second,
                                                 VirtualDrive::LoadedImage::of(
                                                     VirtualDrive::Bytes(data.begin(), data.end()))));
                                         }
                                         return drives;
                                     }),
                 [&host, done](common::Outcome<std::vector<std::shared_ptr<VirtualDrive>>> drives) {
                     // Put in place at the guest's next disk-change boundary, as the companion's
                     // insertion waits for it: between a guest's operations the host refuses a set.
                     auto made = std::make_shared<std::vector<std::shared_ptr<VirtualDrive>>>(
                         std::move(drives).take());
                     atBoundary(host, [&host, made, done] {
                         host.insertVirtualDrives(std::move(*made));
                         done();
                     });
                 });
         }},
        {"companion answer, 24 MiB",
         [&](Done done) {
             if (before) {
                 (void)CompanionLibraryResponse::decode(answer);
                 done();
                 return;
             }
             platform::deliver(
                 &app,
                 platform::offThread(CompanionTransport::requestPool(),
                                     [&answer] { return CompanionLibraryResponse::decode(answer); }),
                 [done](common::Outcome<CompanionLibraryResponse>) { done(); });
         }},
        {"named mount, 512 MiB",
         [&](Done done) {
             // The disk set took the image's drive: the name is served by no drive now.
             if (before) {
                 host.insertVirtualDisk(host.findAvailableVirtualDrive(), "big.dsk");
                 done();
                 return;
             }
             guestRequest(namedObjectRequest(TessarineHost::OPNAMEOBJMOUNT, "big.dsk"), done);
         }},
        {"named create",
         [&](Done done) {
             if (before) {
                 QFile("created.dsk").open(QIODevice::NewOnly);
                 host.insertVirtualDisk(host.findAvailableVirtualDrive(), "created.dsk");
                 done();
                 return;
             }
             guestRequest(namedObjectRequest(TessarineHost::OPNAMEOBJCREATE, "created.dsk"), done);
         }},
        {"ts disk write, 512 MiB",
         [&](Done done) {
             const auto drive = host.findVirtualDisk("big.dsk");
             if (before) {
                 drive->save();
                 done();
                 return;
             }
             host.textCommands().runTessarineAPICommand("ts disk write " +
                                                            std::to_string(drive->driveNumber()),
                                                        [done](const std::string&) { done(); });
         }},
        {"first guest write after a save",
         [&](Done done) {
             const auto number = static_cast<std::uint8_t>(host.findVirtualDisk("big.dsk")->driveNumber());
             guestRequest(
                 [number](FakeGuest& g) {
                     const auto status = g.writeSector(number, 9, Bytes(256, 0xA5), std::chrono::seconds(30));
                     return status && *status == 0;
                 },
                 done);
         }},
        {"first MIDI note",
         [&](Done done) {
             // As the guest's first byte on the MIDI channel reaches the backend; the synthesizer is
             // built meanwhile (within two seconds here).
             (void)host.midiBackend()->send(Bytes{0x90, 0x3C, 0x64});
             QTimer::singleShot(2000, [&host, done] {
                 (void)host.midiBackend()->send(Bytes{0x80, 0x3C, 0x00});
                 done();
             });
         }},
    };

    std::printf("%s: the guest reads sectors over loopback TCP throughout\n",
                before ? "before (on the main thread)" : "now (off the main thread)");
    // Each step watched, and its line; the watch itself first while the host only serves the guest:
    // what a loaded machine shows without any of the steps (a processor taken away from the virtual
    // machine counts as own CPU there).
    const auto watched = [&](const char* name, const std::function<void(Done)>& run) {
        const long readsBefore = reads;
        const auto [longest, busiest] = watch(app, probe, run);
        std::printf(
            "%-32s longest stall %.1f ms = own CPU %.1f + waiting for a processor %.1f + blocked %.1f; "
            "most own CPU in one stall %.1f ms; guest reads meanwhile %ld\n",
            name, longest.wall, longest.busy, longest.queued, longest.blocked, busiest.busy,
            reads - readsBefore);
        return busiest.busy;
    };
    watched("serving only, 3 s", [](Done done) { QTimer::singleShot(3000, [done] { done(); }); });
    double longestOwnCPU = 0;
    for (const Step& step : steps) {
        longestOwnCPU = std::max(longestOwnCPU, watched(step.name, step.run));
    }
    // The guest's last read is answered before it ends: the host keeps serving until then.
    stop = true;
    while (!guestEnded) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    guestThread.join();
    driver.stop();
    if (failed > 0) {
        std::printf("guest reads that failed: %ld\n", failed.load());
    }
    std::printf("longest own-CPU stall: %.0f ms\n", longestOwnCPU);
    return 0;
}
