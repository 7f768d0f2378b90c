#include "Model/Engine/TessarineHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Drives/TessarineImageLoader.h"
#include "Model/Engine/FileError.h"
#include "Model/MIDI/MIDIPlaybackClock.h"
#include "Model/MIDI/NullTessarineMIDIBackend.h"
#include "Model/Printer/RawTessarinePrinterBackend.h"
#include "Model/Printer/TessarinePrintJobSaver.h"
#include "Model/Printer/TessarinePrintSubmitter.h"
#include "Model/RFM/RemoteFileManager.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "common/InMemoryUserDefaults.h"
#include "common/MainThreadHandOff.h"

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

constexpr std::chrono::milliseconds drivePulseDuration{180};

} // namespace

std::vector<TessarineDriveActivity> defaultDriveActivities() {
    return {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, false}};
}

TessarineHost::TessarineHost(TessarineHostEnvironment environment) : environment_(std::move(environment)) {
    construct();
    setupTransactions();
    refreshMIDIStatus();
}

TessarineHost::TessarineHost(TessarineHostEnvironment environment, TessarineDelegate* delegate)
    : environment_(std::move(environment)) {
    construct();
    delegate_ = delegate;
    setupTransactions();
    // The status shows the backend from the start, as the built-in synthesizer is there at once.
    refreshMIDIStatus();
}

TessarineHost::~TessarineHost() {
    invalidateWatchdog();
    driveTableSubscription_.reset();
    for (const auto& watched : watchedDrives_) {
        if (auto drive = watched.lock()) {
            drive->setChangeHandler({});
            drive->setDiscardedImageHandler({});
        }
    }
    // Work scheduled earlier finds no host from here on.
    *lifeToken_ = nullptr;
}

// Field defaults that are not plain constants: the devices and the home folder.
void TessarineHost::construct() {
    // Services left out of the environment are the unavailable ones, so none is ever null.
    if (!environment_.userDefaults) {
        environment_.userDefaults = std::make_shared<common::InMemoryUserDefaults>();
    }
    if (!environment_.printSubmitter) {
        environment_.printSubmitter = TessarinePrintSubmitter::unavailable();
    }
    if (!environment_.printJobSaver) {
        environment_.printJobSaver = TessarinePrintJobSaver::immediate();
    }
    if (!environment_.imageLoader) {
        environment_.imageLoader = TessarineImageLoader::immediate();
    }
    if (!environment_.tcpNetwork) {
        environment_.tcpNetwork = VirtualSerialTCPNetwork::unavailable();
    }
    if (!environment_.printerOutputSettingsProvider) {
        environment_.printerOutputSettingsProvider = [defaults = environment_.userDefaults,
                                                      documents = environment_.documentsFolder] {
            return TessarinePrinterOutputSettings::fromUserDefaults(*defaults, documents);
        };
    }
    if (!environment_.midiPlaybackClock) {
        environment_.midiPlaybackClock = MIDIPlaybackClock::system();
    }
    lifeToken_ = std::make_shared<TessarineHost*>(this);
    midiPlaybackUpdates_ = std::make_shared<common::MainThreadHandOff<MIDIPlaybackUpdate>>();
    textCommands_ = makeTextCommandInterpreter(*this);
    driveTableSubscription_ = observable_.subscribe([this](Field field) {
        if (field == Field::virtualDrives) {
            watchDriveChanges();
        }
    });
    driveActivities.set(defaultDriveActivities());
    std::shared_ptr<TessarineMIDIBackend> midi;
    if (environment_.makeMIDIBackend) {
        midi = environment_.makeMIDIBackend();
    }
    if (!midi) {
        midi = std::make_shared<NullTessarineMIDIBackend>();
    }
    midiBackend.set(std::move(midi));
    printerBackend.set(makePrinterBackend());
    rfmRootPath.set(homeFolder());
    remoteFileManager_ = makeRemoteFileManager(*this);
    virtualSerial_ = makeVirtualSerialChannels(*this);
}

void TessarineHost::setDelegate(TessarineDelegate* delegate) {
    delegate_ = delegate;
    observable_.notifyChanged(Field::delegate);
}

void TessarineHost::reply(ByteView data) {
    if (delegate_) {
        delegate_->dataAvailable(*this, data);
    }
}

void TessarineHost::notifyTransactionCompleted() {
    if (delegate_) {
        delegate_->transactionCompleted(currentTransaction());
    }
}

common::Scheduler::Work TessarineHost::whileAlive(std::function<void(TessarineHost&)> work) const {
    std::weak_ptr<TessarineHost*> token = lifeToken_;
    return [token, work = std::move(work)] {
        auto alive = token.lock();
        if (alive && *alive) {
            work(**alive);
        }
    };
}

// Runs on every change of the drive table, whichever operation made it: the one place where a drive
// leaves the host, and so where the guest's changes on it are kept.
void TessarineHost::watchDriveChanges() {
    for (const auto& watched : watchedDrives_) {
        auto drive = watched.lock();
        // A drive whose image is being saved is let go when the save is over (saveVirtualDrive).
        if (drive && !drive->isSaving() &&
            std::find(virtualDrives().begin(), virtualDrives().end(), drive) == virtualDrives().end()) {
            letGoOfDrive(*drive);
        }
    }
    watchedDrives_.clear();
    common::Scheduler* scheduler = &this->scheduler();
    const common::Scheduler::Work announce =
        whileAlive([](TessarineHost& host) { host.observable_.notifyChanged(Field::virtualDrives); });
    for (const auto& drive : virtualDrives()) {
        drive->setChangeHandler([scheduler, announce] { scheduler->post(announce); });
        drive->setJournalStore(environment_.driveJournals, environment_.transportName);
        releaseImagesOf(*drive);
        // A reload may run on any thread: its discarded image comes to the host's thread.
        drive->setDiscardedImageHandler(
            [scheduler, token = std::weak_ptr<TessarineHost*>(lifeToken_), number = drive->driveNumber(),
             path = drive->imagePath()](VirtualDrive::Bytes image, std::shared_ptr<GuestChanges> kept) {
                auto changes = std::make_shared<DiscardedDiskChanges>(
                    DiscardedDiskChanges{number, path, std::move(image), std::move(kept)});
                scheduler->post([token, changes] {
                    auto alive = token.lock();
                    if (alive && *alive) {
                        (*alive)->keepDiscardedChanges(std::move(*changes));
                    }
                });
            });
        watchedDrives_.push_back(drive);
    }
}

void TessarineHost::letGoOfDrive(VirtualDrive& drive) {
    drive.setChangeHandler({});
    drive.setDiscardedImageHandler({});
    keepChangesOf(drive);
    drive.setJournalStore(nullptr, {});
}

void TessarineHost::releaseImagesOf(VirtualDrive& drive) const {
    // Held by the drive, so the loader outlives every drive that may still let go of an image.
    drive.setImageReleaser([loader = environment_.imageLoader](VirtualDrive::Bytes image) {
        loader->release(std::move(image));
    });
}

void TessarineHost::keepChangesOf(VirtualDrive& drive) {
    std::optional<VirtualDrive::LeavingChanges> leaving;
    try {
        leaving = drive.takeChangedImage();
    } catch (const FileError&) {
        // A drive still leased keeps its image with the lease holder, which either applies it to
        // the file or not; the journal is all that is left of the guest's changes otherwise. A
        // drive being saved is left to its save, which takes the journal with it.
        if (drive.isBeingEdited()) {
            drive.keepChangesForNextStart("it left the host while the disk editor or a transfer held it");
        }
        return;
    }
    if (leaving) {
        keepDiscardedChanges(
            {drive.driveNumber(), drive.imagePath(), std::move(leaving->image), std::move(leaving->changes)});
    }
}

void TessarineHost::keepDiscardedChanges(DiscardedDiskChanges changes) {
    if (discardedChangesKeeper_) {
        discardedChangesKeeper_(std::move(changes));
    }
}

void TessarineHost::markDriveActivity(std::int64_t driveNumber, bool isReading, bool isWriting) {
    if (!isMainThread()) {
        scheduler().post(whileAlive([driveNumber, isReading, isWriting](TessarineHost& host) {
            host.markDriveActivity(driveNumber, isReading, isWriting);
        }));
        return;
    }
    if (driveNumber < 0 || driveNumber >= static_cast<std::int64_t>(driveActivities().size())) {
        return;
    }
    auto index = static_cast<std::size_t>(driveNumber);
    auto pulse = [&](bool reading) {
        const auto& light = driveActivities()[index];
        if (!(reading ? light.isReading : light.isWriting)) {
            auto lights = driveActivities();
            (reading ? lights[index].isReading : lights[index].isWriting) = true;
            driveActivities.set(std::move(lights));
        }
        // The lamp's one timer is armed by the first pulse; later pulses only move the deadline.
        if (driveLamps_[driveNumber][reading ? 0 : 1].pulse(clock().now(), drivePulseDuration)) {
            armDriveLamp(driveNumber, reading, drivePulseDuration);
        }
    };
    if (isReading) {
        pulse(true);
    }
    if (isWriting) {
        pulse(false);
    }
}

void TessarineHost::armDriveLamp(std::int64_t driveNumber, bool reading, common::Scheduler::Duration delay) {
    driveLamps_[driveNumber][reading ? 0 : 1].timer =
        scheduler().postAfter(delay, whileAlive([driveNumber, reading](TessarineHost& host) {
                                  host.driveLampTimerFired(driveNumber, reading);
                              }));
}

void TessarineHost::driveLampTimerFired(std::int64_t driveNumber, bool reading) {
    const auto left = driveLamps_[driveNumber][reading ? 0 : 1].timerFired(clock().now(), drivePulseDuration);
    if (left > common::Scheduler::Duration::zero()) {
        // Pulses came meanwhile: wait for the latest one's time.
        armDriveLamp(driveNumber, reading, left);
        return;
    }
    auto lights = driveActivities();
    if (driveNumber < 0 || driveNumber >= static_cast<std::int64_t>(lights.size())) {
        return;
    }
    auto& entry = lights[static_cast<std::size_t>(driveNumber)];
    (reading ? entry.isReading : entry.isWriting) = false;
    driveActivities.set(std::move(lights));
}
