#include "Drivers/DriveJournalFolder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "Model/Drives/DriveJournalFormat.h"
#include "common/DurableFile.h"
#include "common/FileDescriptor.h"
#include "common/Uuid.h"
#include "platform/OffThread.h"

namespace {

using common::FileDescriptor;

// Space is reserved (and mapped) in steps, so that most appends are a plain copy.
constexpr std::uint64_t reserveStep = 64 * 1024;
// The least a journal maps (an empty or small image's journal still has room to grow).
constexpr std::uint64_t minimumMapping = 256 * 1024;
// How long a flush waits after the first unflushed append, gathering the appends that follow.
constexpr std::chrono::milliseconds gathering{500};

std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

std::uint64_t randomSalt() {
    std::uint64_t salt = 0;
    std::memcpy(&salt, common::Uuid::random().bytes().data(), sizeof salt);
    return salt;
}

std::string errorText(int error) {
    return std::strerror(error);
}

// A file mapped into memory, unmapped when the last user lets it go.
struct Mapping {
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;

    Mapping(int fd, std::size_t size) : length(size) {
        void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        bytes = address == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(address);
    }
    ~Mapping() {
        if (bytes) {
            ::munmap(bytes, length);
        }
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
};

// How much to map for a journal of a base image of `baseSize` bytes: room for two slots of each of
// its sectors, so a guest rewriting its disk seldom needs a new mapping; at least `atLeast`.
std::size_t mappingLengthFor(std::uint64_t baseSize, std::uint64_t atLeast) {
    const std::uint64_t twoPerSector =
        2 * ((baseSize + driveJournal::sectorSize - 1) / driveJournal::sectorSize);
    return std::size_t(roundUp(
        std::max(driveJournal::slotOffset(twoPerSector) + reserveStep, std::max(atLeast, minimumMapping)),
        reserveStep));
}

using Allocate = std::function<int(int fd, off_t offset, off_t length)>;

// A new journal file at path, locked, with `allocated` bytes reserved; -1 (errno set) on failure.
FileDescriptor createLocked(const std::string& path, std::uint64_t allocated, const Allocate& allocate) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return fd;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return FileDescriptor();
    }
    if (const int error = allocate(fd.get(), 0, off_t(allocated))) {
        ::unlink(path.c_str());
        errno = error;
        return FileDescriptor();
    }
    return fd;
}

DriveJournalFolder::Trouble::Cause causeOf(int error) {
    using Cause = DriveJournalFolder::Trouble::Cause;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::noRoom;
    case EROFS:
    case EACCES:
    case EPERM:
        return Cause::readOnly;
    default:
        return Cause::writeFailed;
    }
}

// Whether the folder's file system writes rewritten blocks to new space; a folder that cannot be
// asked counts as one that does (pwrite is safe everywhere).
bool folderCopiesOnWrite(const std::string& folder) {
    struct statfs status {};
    if (::statfs(folder.c_str(), &status) != 0) {
        return true;
    }
    return DriveJournalFolder::copiesOnWrite(static_cast<unsigned long>(status.f_type));
}

} // namespace

struct DriveJournalFolder::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::string folder;
    std::vector<std::weak_ptr<Journal>> journals;
    // Files of journals let go without a discard: flushed once more, then closed.
    std::vector<std::shared_ptr<FileDescriptor>> closing;
    bool roundPosted = false;
    bool hurry = false;
    bool stopped = false;
    std::function<void(const std::string&)> report;
    Seams seams;
    // The stopped journals, by their number.
    std::map<std::uint64_t, Trouble> troubles;
    std::uint64_t journalsMade = 0;
    std::function<void()> troubleListener;
    std::unique_ptr<platform::WorkPool> queue = platform::WorkPool::serial(QStringLiteral("drive journal"));

    std::uint64_t nextNumber() {
        std::lock_guard lock(mutex);
        return ++journalsMade;
    }
    // Lists the journal's trouble, or takes it off the list (none), and tells the listener;
    // answers whether its drive was not listed before.
    bool setTrouble(std::uint64_t journal, std::optional<Trouble> trouble);

    // Posts a flush round unless one is waiting.
    void askRound(const std::shared_ptr<Shared>& self);
    // On the queue: gathers (unless hurried), then flushes what is due.
    void round(const std::shared_ptr<Shared>& self);
};

class DriveJournalFolder::Journal : public DriveWriteJournal {
  public:
    // A journal that records nothing: its store has no folder (journaling is off).
    explicit Journal(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared)), number_(0), off_(true), broken_(true) {}
    // A journal whose file could not be made: it records nothing and is stopped from the start.
    Journal(std::shared_ptr<Shared> shared, const DriveJournalOrigin& origin, const std::string& why,
            int error)
        : shared_(std::move(shared)), number_(shared_->nextNumber()), origin_(origin) {
        fail(why, error);
    }
    // mapping: none when records are written with pwrite.
    Journal(std::shared_ptr<Shared> shared, std::string path, DriveJournalOrigin origin, std::uint64_t salt,
            FileDescriptor file, std::shared_ptr<Mapping> mapping, std::uint64_t allocated)
        : shared_(std::move(shared)), number_(shared_->nextNumber()), path_(std::move(path)),
          origin_(std::move(origin)), salt_(salt), file_(std::make_shared<FileDescriptor>(std::move(file))),
          mapping_(std::move(mapping)), allocated_(allocated) {}

    ~Journal() override {
        shared_->setTrouble(number_, std::nullopt);
        // Kept for the next start; its last records still go to the disk, off this thread, before
        // its file (and lock) is let go.
        if (file_) {
            {
                std::lock_guard sharedLock(shared_->mutex);
                shared_->closing.push_back(std::move(file_));
            }
            shared_->askRound(shared_);
        }
    }

    // Appends and discards come from one owner at a time (the drive, under its lock), so an append
    // takes no lock of its own: the queue only reads what it flushes, through atomics.
    bool append(std::uint64_t lsn, std::span<const std::uint8_t> sector) override {
        if (discarded_.load(std::memory_order_relaxed) || sector.size() != driveJournal::sectorSize) {
            return false;
        }
        if (broken_.load(std::memory_order_relaxed) || !record(lsn, sector)) {
            markUnprotected();
            return false;
        }
        // The record's bytes are stored before the count that tells the queue about them.
        appended_.store(appended_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        askFlush();
        return true;
    }

    void discard() override {
        {
            std::lock_guard lock(mutex_);
            if (discarded_.exchange(true)) {
                return;
            }
            if (file_) {
                ::unlink(path_.c_str());
            }
            mapping_.reset();
            file_.reset();
            slotPages_.clear();
        }
        shared_->setTrouble(number_, std::nullopt);
    }

    bool retryDue() override {
        if (off_ || !broken_.load() || discarded_.load()) {
            return false;
        }
        const std::int64_t now = ticksNow();
        if (now - lastTry_.load() < std::chrono::nanoseconds(shared_->seams.retryPause).count()) {
            return false;
        }
        lastTry_.store(now);
        return true;
    }

    // On the queue. True when records came meanwhile whose append may have found the journal still
    // marked unflushed: the caller flushes again after the next gathering.
    bool flush() {
        std::shared_ptr<FileDescriptor> file;
        {
            std::lock_guard lock(mutex_);
            if (discarded_.load() || !file_ || !dirty_.exchange(false, std::memory_order_acq_rel)) {
                return false;
            }
            file = file_;
        }
        const std::uint64_t covered = appended_.load(std::memory_order_acquire);
        if (::fdatasync(file->get()) != 0) {
            fail("could not be written to the disk", errno);
        }
        // The journal's name in its folder reaches the disk with its first records.
        if (!folderSynced_) {
            folderSynced_ = true;
            if (const int error = common::flushFolder(common::folderOf(path_))) {
                fail("could not be written to the disk", error);
            }
        }
        return appended_.load(std::memory_order_acquire) != covered &&
               !dirty_.exchange(true, std::memory_order_acq_rel);
    }

  private:
    // The slots of one sector: the first write's, and the second write's once there is one.
    struct Slots {
        static constexpr std::uint32_t none = UINT32_MAX;
        std::uint32_t first = none;
        std::uint32_t second = none;
        bool secondIsLatest = false;
    };

    // The slots of the sectors, looked up on every append: pages of consecutive LSNs, made when one
    // of their sectors is first written.
    static constexpr std::uint64_t sectorsPerPage = 1024;
    using SlotPage = std::array<Slots, sectorsPerPage>;

    static std::int64_t ticksNow() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    Slots& slotsOf(std::uint64_t lsn) {
        const std::uint64_t page = lsn / sectorsPerPage;
        if (page >= slotPages_.size()) {
            slotPages_.resize(page + 1);
        }
        if (!slotPages_[page]) {
            slotPages_[page] = std::make_unique<SlotPage>();
        }
        return (*slotPages_[page])[lsn % sectorsPerPage];
    }

    // Writes the record of one write into its slot; false (the journal stopped) on failure.
    bool record(std::uint64_t lsn, std::span<const std::uint8_t> sector) {
        // A sector's first two writes take new slots; later ones go over the older of its two.
        Slots& places = slotsOf(lsn);
        const bool first = places.first == Slots::none;
        const bool newSlot = first || places.second == Slots::none;
        const std::uint64_t slot = newSlot ? count_ : (places.secondIsLatest ? places.first : places.second);
        if (newSlot) {
            const std::uint64_t end = driveJournal::slotOffset(count_ + 1);
            if (end > allocated_ && !reserve(end)) {
                return false;
            }
        }
        if (mapping_) {
            driveJournal::encodeRecord(
                std::span(mapping_->bytes + driveJournal::slotOffset(slot), driveJournal::recordSize), salt_,
                slot, lsn, sequence_, sector);
        } else {
            std::array<std::uint8_t, driveJournal::recordSize> bytes;
            driveJournal::encodeRecord(bytes, salt_, slot, lsn, sequence_, sector);
            if (const int error =
                    common::writeAllAt(file_->get(), bytes, off_t(driveJournal::slotOffset(slot)))) {
                fail(causeOf(error) == Trouble::Cause::noRoom ? "has no more room" : "could not be written",
                     error);
                return false;
            }
        }
        ++sequence_;
        if (first) {
            places.first = std::uint32_t(slot);
        } else if (newSlot) {
            places.second = std::uint32_t(slot);
            places.secondIsLatest = true;
        } else {
            places.secondIsLatest = !places.secondIsLatest;
        }
        count_ += newSlot ? 1 : 0;
        return true;
    }

    // One more acknowledged write went unrecorded: the file's stop mark says how many (when the
    // journal has a file and its mark can still be written).
    void markUnprotected() {
        ++unprotected_;
        if (!file_) {
            return;
        }
        std::array<std::uint8_t, driveJournal::stopMarkSize> mark;
        driveJournal::encodeStopMark(mark, salt_, unprotected_);
        if (mapping_) {
            std::memcpy(mapping_->bytes + driveJournal::stopMarkOffset, mark.data(), mark.size());
        } else if (common::writeAllAt(file_->get(), mark, off_t(driveJournal::stopMarkOffset)) != 0) {
            return;
        }
        askFlush();
    }

    void askFlush() {
        if (!dirty_.load(std::memory_order_relaxed) && !dirty_.exchange(true, std::memory_order_acq_rel)) {
            shared_->askRound(shared_);
        }
    }

    // Reserves the file and the mapping up to at least end; false (the journal stops) on failure.
    bool reserve(std::uint64_t end) {
        const std::uint64_t grown = roundUp(end + std::max(reserveStep, allocated_ / 8), reserveStep);
        if (grown >= std::uint64_t(Slots::none) * driveJournal::recordSize) {
            fail("has no more room", EFBIG);
            return false;
        }
        if (const int error =
                shared_->seams.allocate(file_->get(), off_t(allocated_), off_t(grown - allocated_))) {
            fail("has no more room", error);
            return false;
        }
        if (mapping_ && grown > mapping_->length) {
            auto larger =
                std::make_shared<Mapping>(file_->get(), mappingLengthFor(origin_.baseSize, 2 * grown));
            if (!larger->bytes) {
                fail("could not be mapped", errno);
                return false;
            }
            mapping_ = std::move(larger);
        }
        allocated_ = grown;
        return true;
    }

    void fail(const std::string& what, int error) {
        if (broken_.exchange(true)) {
            return;
        }
        lastTry_.store(ticksNow());
        const std::string drive = driveJournal::labelOf(origin_);
        if (!shared_->setTrouble(number_, Trouble{drive, causeOf(error), errorText(error)})) {
            return; // said when the drive's journal first stopped
        }
        shared_->report(
            (path_.empty() ? "No journal of " + drive + " could be made in " + what
                           : "The journal of " + drive + " (" + path_ + ") " + what) +
            ": " + errorText(error) +
            ". The guest's later changes are kept in memory and copied at quit, but not protected "
            "against a crash until the journal folder is writable again.");
    }

    std::shared_ptr<Shared> shared_;
    const std::uint64_t number_;
    const bool off_ = false;
    std::mutex mutex_;
    std::string path_;
    DriveJournalOrigin origin_;
    std::uint64_t salt_ = 0;
    std::shared_ptr<FileDescriptor> file_;
    std::shared_ptr<Mapping> mapping_;
    std::uint64_t allocated_ = 0;
    std::uint64_t count_ = 0;       // slots taken
    std::uint64_t sequence_ = 0;    // of the next record
    std::uint64_t unprotected_ = 0; // acknowledged writes not recorded since the journal stopped
    std::vector<std::unique_ptr<SlotPage>> slotPages_;
    std::atomic<std::uint64_t> appended_{0}; // records appended, written by the owner only
    std::atomic<bool> broken_{false};
    std::atomic<bool> discarded_{false};
    std::atomic<bool> dirty_{false};       // records appended since the queue's last flush began
    std::atomic<std::int64_t> lastTry_{0}; // when the journal stopped or was last found due a retry
    bool folderSynced_ = false;            // the queue's
};

bool DriveJournalFolder::Shared::setTrouble(std::uint64_t journal, std::optional<Trouble> trouble) {
    std::function<void()> listener;
    bool newDrive = false;
    {
        std::lock_guard lock(mutex);
        const auto found = troubles.find(journal);
        if (!trouble && found == troubles.end()) {
            return false;
        }
        if (trouble) {
            newDrive = std::none_of(troubles.begin(), troubles.end(), [&](const auto& listed) {
                return listed.second.drive == trouble->drive;
            });
            troubles[journal] = std::move(*trouble);
        } else {
            troubles.erase(found);
        }
        listener = troubleListener;
    }
    if (listener) {
        listener();
    }
    return newDrive;
}

void DriveJournalFolder::Shared::askRound(const std::shared_ptr<Shared>& self) {
    std::lock_guard lock(mutex);
    if (stopped) {
        closing.clear();
        return;
    }
    if (roundPosted) {
        return;
    }
    roundPosted = true;
    (void)platform::offThread(*queue, [self] { self->round(self); });
}

void DriveJournalFolder::Shared::round(const std::shared_ptr<Shared>& self) {
    std::vector<std::shared_ptr<Journal>> live;
    std::vector<std::shared_ptr<FileDescriptor>> letGo;
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, gathering, [this] { return hurry || stopped; });
        roundPosted = false;
        hurry = false;
        std::erase_if(journals, [](const std::weak_ptr<Journal>& journal) { return journal.expired(); });
        for (const auto& weak : journals) {
            if (auto journal = weak.lock()) {
                live.push_back(std::move(journal));
            }
        }
        letGo.swap(closing);
    }
    bool again = false;
    for (const auto& journal : live) {
        again = journal->flush() || again;
    }
    if (again) {
        askRound(self);
    }
    for (const auto& file : letGo) {
        ::fdatasync(file->get());
    }
}

DriveJournalFolder::DriveJournalFolder(std::function<void(const std::string&)> report)
    : DriveJournalFolder(std::move(report), Seams()) {}

DriveJournalFolder::DriveJournalFolder(std::function<void(const std::string&)> report, Seams seams)
    : shared_(std::make_shared<Shared>()) {
    shared_->report = report ? std::move(report)
                             : [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    if (!seams.allocate) {
        seams.allocate = [](int fd, off_t offset, off_t length) {
            return ::posix_fallocate(fd, offset, length);
        };
    }
    shared_->seams = std::move(seams);
}

DriveJournalFolder::~DriveJournalFolder() {
    std::unique_ptr<platform::WorkPool> queue;
    {
        std::lock_guard lock(shared_->mutex);
        // A last round, at once: every journal's records and the files let go reach the disk.
        shared_->hurry = true;
        (void)platform::offThread(*shared_->queue, [shared = shared_] { shared->round(shared); });
        shared_->stopped = true;
        queue = std::move(shared_->queue);
    }
    shared_->wake.notify_all();
    // Waits for it, within the quit's deadline once the quit began.
    queue.reset();
}

void DriveJournalFolder::setFolder(std::string folder) {
    std::lock_guard lock(shared_->mutex);
    shared_->folder = std::move(folder);
}

std::string DriveJournalFolder::folder() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->folder;
}

std::shared_ptr<DriveWriteJournal> DriveJournalFolder::begin(const DriveJournalOrigin& origin) {
    const std::string folder = this->folder();
    if (folder.empty()) {
        return std::make_shared<Journal>(shared_);
    }
    const std::uint64_t salt = randomSalt();
    const std::optional<std::vector<std::uint8_t>> header = driveJournal::encodeHeader(origin, salt);
    const std::string path = folder + "/" + common::Uuid::random().toString() + suffix;
    const auto failed = [&](int error) { return std::make_shared<Journal>(shared_, origin, folder, error); };
    if (!header) {
        return failed(ENAMETOOLONG);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return failed(errno);
    }
    const std::uint64_t allocated = reserveStep;
    FileDescriptor file = createLocked(path, allocated, shared_->seams.allocate);
    if (!file.valid()) {
        return failed(errno);
    }
    const bool copyOnWrite = shared_->seams.copyOnWrite.value_or(folderCopiesOnWrite(folder));
    std::shared_ptr<Mapping> mapping;
    if (copyOnWrite) {
        if (const int error = common::writeAllAt(file.get(), *header, 0)) {
            ::unlink(path.c_str());
            return failed(error);
        }
    } else {
        mapping = std::make_shared<Mapping>(file.get(), mappingLengthFor(origin.baseSize, allocated));
        if (!mapping->bytes) {
            const int error = errno;
            ::unlink(path.c_str());
            return failed(error);
        }
        std::memcpy(mapping->bytes, header->data(), header->size());
    }
    auto journal = std::make_shared<Journal>(shared_, path, origin, salt, std::move(file), std::move(mapping),
                                             allocated);
    std::lock_guard lock(shared_->mutex);
    shared_->journals.push_back(journal);
    return journal;
}

void DriveJournalFolder::flushNow() {
    std::shared_ptr<Shared> shared = shared_;
    QFuture<common::Outcome<common::Done>> done;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped) {
            return;
        }
        shared->hurry = true;
        done = platform::offThread(*shared->queue, [shared] {
            {
                std::lock_guard lock(shared->mutex);
                shared->hurry = true;
            }
            shared->round(shared);
        });
    }
    shared->wake.notify_all();
    done.waitForFinished();
}

std::vector<DriveJournalFolder::Trouble> DriveJournalFolder::troubles() const {
    std::vector<Trouble> found;
    std::lock_guard lock(shared_->mutex);
    for (const auto& entry : shared_->troubles) {
        const Trouble& trouble = entry.second;
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&](const Trouble& other) { return other.drive == trouble.drive; });
        if (!listed) {
            found.push_back(trouble);
        }
    }
    return found;
}

void DriveJournalFolder::setTroubleListener(std::function<void()> listener) {
    std::lock_guard lock(shared_->mutex);
    shared_->troubleListener = std::move(listener);
}

std::optional<std::string> DriveJournalFolder::troubleText(const std::vector<Trouble>& troubles) {
    if (troubles.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const Trouble& trouble : troubles) {
        text += "The journal of " + trouble.drive + " cannot be written: ";
        switch (trouble.cause) {
        case Trouble::Cause::noRoom:
            text += "its folder has no room. ";
            break;
        case Trouble::Cause::readOnly:
            text += "its folder is read-only. ";
            break;
        case Trouble::Cause::writeFailed:
            text += "a write failed (" + trouble.detail + "). ";
            break;
        }
    }
    return text +
           "The guest's changes are still kept in memory and copied at quit, but they are not protected "
           "against a crash until the folder is writable again.";
}

bool DriveJournalFolder::copiesOnWrite(unsigned long fileSystemMagic) {
    // btrfs, ZFS, bcachefs, F2FS and NILFS write a rewritten block to new space.
    constexpr unsigned long copyOnWrite[] = {0x9123683EUL, 0x2FC12FC1UL, 0xCA451A4EUL, 0xF2F52010UL,
                                             0x3434UL};
    return std::find(std::begin(copyOnWrite), std::end(copyOnWrite), fileSystemMagic) !=
           std::end(copyOnWrite);
}
