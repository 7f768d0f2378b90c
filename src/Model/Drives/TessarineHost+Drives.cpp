// The host's drive table: insert, eject and find the virtual drives the guest reaches by number.
#include <algorithm>
#include <set>

#include "Model/Drives/TessarineImageLoader.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/TessarineHost.h"

namespace {

// The last path component, as the drive table compares image names.
std::string lastPathComponent(const std::string& path) {
    // Trailing slashes are skipped before the component is cut out: for "disks/games.dsk/" end is
    // 14, slash is 5 and start is 6, so nine characters, "games.dsk", are returned.
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        // No character other than a slash was found, so the path is empty or made of slashes
        // alone; "//" gives "/".
        return path.empty() ? path : "/";
    }
    auto slash = path.find_last_of('/', end);
    auto start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

} // namespace

// A driveGone result carries no error to describe itself, so loggedReload uses this text for it.
const char* const TessarineHost::driveGoneReason = "the disk left the drive while its file was being read";

// A drive takes a new identity when it is reloaded or when an edit replaces its image, so a pair
// can change while its drive number stays the same.
std::vector<std::pair<std::int64_t, common::Uuid>> TessarineHost::mountedMediaIdentities() const {
    std::vector<std::pair<std::int64_t, common::Uuid>> identities;
    identities.reserve(virtualDrives().size());
    for (const auto& drive : virtualDrives()) {
        identities.emplace_back(drive->driveNumber(), drive->mediaIdentity());
    }
    return identities;
}

std::shared_ptr<VirtualDrive> TessarineHost::firstDrive(std::int64_t driveNumber) const {
    for (const auto& drive : virtualDrives()) {
        if (drive->driveNumber() == driveNumber) {
            return drive;
        }
    }
    return nullptr;
}

// The VirtualDrive constructor reads the file on the calling thread and throws if it cannot,
// before the table has changed.
void TessarineHost::insertVirtualDisk(std::int64_t driveNumber, const std::string& imagePath) {
    auto existing = firstDrive(driveNumber);
    // Tested before the read so that a refused insert costs no file access; insertVirtualDrive
    // tests again.
    if (existing && existing->isBeingEdited()) {
        throw FileError(FileError::Code::fileLocking);
    }
    insertVirtualDrive(std::make_shared<VirtualDrive>(driveNumber, imagePath));
}

// Works on a copy of the table and hands it over whole, so a throw leaves the table as it was. A
// drive with the same number is replaced at its position; otherwise the new one goes to the end.
void TessarineHost::insertVirtualDrive(std::shared_ptr<VirtualDrive> drive) {
    auto drives = virtualDrives();
    auto place = std::find_if(drives.begin(), drives.end(), [&drive](const auto& held) {
        return held->driveNumber() == drive->driveNumber();
    });
    // An editor's lease holds a span into the drive's own image, so a drive being edited must not
    // be displaced.
    if (place != drives.end() && (*place)->isBeingEdited()) {
        throw FileError(FileError::Code::fileLocking);
    }
    if (place != drives.end()) {
        *place = std::move(drive);
    } else {
        drives.push_back(std::move(drive));
    }
    replaceDriveTable(std::move(drives));
}

void TessarineHost::replaceDriveTable(std::vector<std::shared_ptr<VirtualDrive>> drives) {
    // The drives that leave are held until the table's change has kept their guest changes
    // (watchDriveChanges), however the caller held them.
    std::vector<std::shared_ptr<VirtualDrive>> leaving;
    for (const auto& drive : virtualDrives()) {
        // Drives are compared by pointer, not by number: a drive replaced by another with the same
        // number counts as leaving.
        if (std::find(drives.begin(), drives.end(), drive) == drives.end()) {
            leaving.push_back(drive);
        }
    }
    virtualDrives.assign(std::move(drives));
}

// Failures reach the caller through done, not as exceptions. The work has two halves: the loader
// reads the file, then insert builds the drive and puts it in the table.
void TessarineHost::loadVirtualDisk(std::int64_t driveNumber, std::string imagePath, DiskInsertDone done) {
    if (auto existing = firstDrive(driveNumber); existing && existing->isBeingEdited()) {
        done(FileError(FileError::Code::fileLocking));
        return;
    }
    // The loader may finish after the host is gone: the drive is put in place only while it exists.
    auto read = std::make_shared<std::optional<VirtualDrive::ImageRead>>();
    // This work takes no arguments, so the result travels in the shared optional, which must be
    // filled before insert runs. The lambda copies imagePath, which is why the path may be moved
    // into load afterwards.
    common::Scheduler::Work insert = whileAlive([driveNumber, imagePath, read, done](TessarineHost& host) {
        auto* image = std::get_if<VirtualDrive::LoadedImage>(&**read);
        if (!image) {
            done(std::get<FileError>(std::move(**read)));
            return;
        }
        auto drive = std::make_shared<VirtualDrive>(driveNumber, imagePath, std::move(*image));
        // Refused, the drive goes at once: its image too is freed away from the guest's service.
        host.releaseImagesOf(*drive);
        // An edit of the old drive may have begun during the read, so the insert can still be
        // refused here.
        try {
            host.insertVirtualDrive(std::move(drive));
        } catch (const FileError& error) {
            done(error);
            return;
        }
        done(std::nullopt);
    });
    environment_.imageLoader->load(std::move(imagePath), [read, insert](VirtualDrive::ImageRead image) {
        *read = std::move(image);
        // With the immediate loader this runs, and done with it, before loadVirtualDisk returns.
        insert();
    });
}

VirtualDrive::ReloadResult TessarineHost::reloadVirtualDrive(VirtualDrive& drive) {
    return loggedReload(drive, drive.reload());
}

VirtualDrive::ReloadResult TessarineHost::reloadVirtualDrive(VirtualDrive& drive,
                                                             VirtualDrive::ImageRead read) {
    // The file was read while the table could change: a drive ejected or replaced meanwhile keeps
    // what it had, and the drive now in its place is not touched.
    const auto& drives = virtualDrives();
    // The test is by pointer, since a drive inserted meanwhile may have the same number.
    if (std::none_of(drives.begin(), drives.end(),
                     [&drive](const auto& held) { return held.get() == &drive; })) {
        return loggedReload(drive, {VirtualDrive::ReloadResult::Outcome::driveGone, std::nullopt});
    }
    return loggedReload(drive, drive.finishReload(std::move(read)));
}

void TessarineHost::loadAndReloadVirtualDrive(std::shared_ptr<VirtualDrive> drive, DriveReloadDone done) {
    const std::string path = drive->imagePath();
    // The error passed below is a filler: finishReload tests the lease and the empty path before
    // it looks at the read, so while either holds the outcome is refusedWhileEdited or
    // noImageFile. A drive outside the table gives driveGone.
    if (path.empty() || drive->isBeingEdited()) {
        // Nothing is read: the drive says why it does not reload.
        done(reloadVirtualDrive(*drive, FileError(FileError::Code::fileNoSuchFile)));
        return;
    }
    auto read = std::make_shared<std::optional<VirtualDrive::ImageRead>>();
    // Holding the drive keeps its address from being reused during the read, which the pointer
    // test in reloadVirtualDrive relies on.
    common::Scheduler::Work reload = whileAlive([drive, read, done](TessarineHost& host) {
        done(host.reloadVirtualDrive(*drive, std::move(**read)));
    });
    environment_.imageLoader->load(path, [read, reload](VirtualDrive::ImageRead image) {
        *read = std::move(image);
        reload();
    });
}

// Without a path the drive saves to its own file; with a different one it stands for that file
// once the save succeeds.
void TessarineHost::saveVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::optional<std::string> path,
                                     DriveSaveDone done) {
    VirtualDrive::SaveJob job;
    try {
        // From here until finishSave the drive counts as saving: its image stays unchanged, guest
        // writes are held aside, and edits, reloads and further saves are refused.
        job = drive->beginSave(path);
    } catch (const FileError& error) {
        done(error);
        return;
    }
    // The drive is held until its save is over, even once it has left the table or the host is gone:
    // its image is being written.
    auto failure = std::make_shared<std::optional<FileError>>();
    // Only the report to the host depends on the host being alive; finishSave runs outside this
    // work. An empty failure means the save succeeded.
    common::Scheduler::Work settle = whileAlive([drive, failure, done](TessarineHost& host) {
        const auto& drives = host.virtualDrives();
        // The drive may have been ejected or replaced during the write, so the table is searched
        // again now that the save has ended.
        if (std::find(drives.begin(), drives.end(), drive) == drives.end()) {
            host.letGoOfDrive(*drive);
        }
        done(*failure);
    });
    environment_.imageLoader->save(
        std::move(job.target), job.image, drive,
        [drive, path = std::move(path), failure, settle](VirtualDrive::SaveOutcome outcome) {
            // finishSave applies the held guest writes and then throws a failed write's error; it
            // is caught here so that settle can pass it to done.
            try {
                drive->finishSave(path, std::move(outcome));
            } catch (const FileError& error) {
                *failure = error;
            }
            settle();
        });
}

VirtualDrive::ReloadResult TessarineHost::loggedReload(const VirtualDrive& drive,
                                                       VirtualDrive::ReloadResult result) {
    // Refused edits and drives without a file carry no error and are returned unreported.
    if (result.error) {
        reportActivity(VirtualDrive::reloadFailureLine(drive.driveNumber(), result.error->description()),
                       false, true);
    } else if (result.outcome == VirtualDrive::ReloadResult::Outcome::driveGone) {
        reportActivity(VirtualDrive::reloadFailureLine(drive.driveNumber(), driveGoneReason), false, true);
    }
    return result;
}

void TessarineHost::checkDiskSet(const std::set<std::int64_t>& numbers, std::size_t diskCount) const {
    // The set drops duplicates, so drives 0, 1 and 1 give two numbers for three disks and are
    // refused.
    if (diskCount == 0 || numbers.size() != diskCount) {
        throw FileError(FileError::Code::fileReadInvalidFileName);
    }
    // The set is sorted and, after the test above, not empty, so its ends are the lowest and
    // highest numbers: 0 and 4 fail because 4 is above 3.
    if (*numbers.begin() < 0 || *numbers.rbegin() > 3) {
        throw FileError(FileError::Code::fileReadInvalidFileName);
    }
    if (!isAtDiskChangeBoundary()) {
        throw FileError(FileError::Code::fileLocking);
    }
    // An edited drive blocks the set only if its own number is in it.
    for (const auto& drive : virtualDrives()) {
        if (numbers.count(drive->driveNumber()) && drive->isBeingEdited()) {
            throw FileError(FileError::Code::fileLocking);
        }
    }
}

// Expects numbers that passed checkDiskSet. The whole set goes in with one table change: with
// drives 0, 1 and 2 present, placing 1 and 3 gives the order 0, 2, 1, 3.
void TessarineHost::placeDiskSet(const std::set<std::int64_t>& numbers,
                                 std::vector<std::shared_ptr<VirtualDrive>> created) {
    std::vector<std::shared_ptr<VirtualDrive>> drives;
    for (const auto& drive : virtualDrives()) {
        if (!numbers.count(drive->driveNumber())) {
            drives.push_back(drive);
        }
    }
    drives.insert(drives.end(), created.begin(), created.end());
    replaceDriveTable(std::move(drives));
}

void TessarineHost::insertVirtualDisks(const std::vector<std::pair<std::int64_t, std::string>>& disks) {
    std::set<std::int64_t> numbers;
    for (const auto& [driveNumber, imagePath] : disks) {
        numbers.insert(driveNumber);
    }
    checkDiskSet(numbers, disks.size());
    std::vector<std::shared_ptr<VirtualDrive>> created;
    created.reserve(disks.size());
    // Every image is read before the table is touched, so one unreadable file throws and leaves
    // all the present drives in place.
    for (const auto& [driveNumber, imagePath] : disks) {
        created.push_back(std::make_shared<VirtualDrive>(driveNumber, imagePath));
    }
    placeDiskSet(numbers, std::move(created));
}

void TessarineHost::insertVirtualDrives(std::vector<std::shared_ptr<VirtualDrive>> drives) {
    std::set<std::int64_t> numbers;
    for (const auto& drive : drives) {
        numbers.insert(drive->driveNumber());
    }
    checkDiskSet(numbers, drives.size());
    placeDiskSet(numbers, std::move(drives));
}

void TessarineHost::ejectVirtualDisk(std::int64_t driveNumber) {
    auto existing = firstDrive(driveNumber);
    if (existing && existing->isBeingEdited()) {
        // Unlike an insert, which throws, an eject of a drive being edited returns without a word.
        return;
    }
    auto drives = virtualDrives();
    std::erase_if(drives, [driveNumber](const auto& drive) { return drive->driveNumber() == driveNumber; });
    replaceDriveTable(std::move(drives));
}

void TessarineHost::insertBlankVirtualDisk(std::int64_t driveNumber) {
    ejectVirtualDisk(driveNumber);
    // A drive made from a number alone starts loaded with an empty image that guest writes
    // enlarge. Having no path, it can be saved only when one is given.
    virtualDrives.mutate(
        [driveNumber](auto& drives) { drives.push_back(std::make_shared<VirtualDrive>(driveNumber)); });
}

bool TessarineHost::ejectAllVirtualDisks() {
    // All drives are tested before any leaves, so a single edit keeps the whole table.
    for (const auto& drive : virtualDrives()) {
        if (drive->isBeingEdited()) {
            return false;
        }
    }
    replaceDriveTable({});
    return true;
}

// The match is exact and only the drive's path is shortened, so a name that includes a folder
// finds nothing. The first match in table order wins.
std::shared_ptr<VirtualDrive> TessarineHost::findVirtualDisk(const std::string& name) const {
    for (const auto& drive : virtualDrives()) {
        // A drive made in memory has no file and so no name.
        std::string path = drive->imagePath();
        if (!path.empty() && lastPathComponent(path) == name) {
            return drive;
        }
    }
    return nullptr;
}

std::int64_t TessarineHost::findAvailableVirtualDrive() const {
    // A copy, so the member stays unchanged; its numbers count as taken even when the table has no
    // such drive.
    std::set<std::int64_t> used = namedObjectDrivesLoading_;
    for (const auto& drive : virtualDrives()) {
        used.insert(drive->driveNumber());
    }
    std::int64_t candidate = 0;
    // Finds the lowest free number: 0, 1 and 3 in use give 2. There is no upper limit, so 0 to 3
    // in use give 4.
    while (used.count(candidate)) {
        ++candidate;
    }
    return candidate;
}
