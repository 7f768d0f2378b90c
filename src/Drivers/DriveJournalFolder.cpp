#include "Drivers/DriveJournalFolder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Model/Drives/DriveJournalFormat.h"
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

// A new journal file at path, locked, with `allocated` bytes reserved; -1 (errno set) on failure.
FileDescriptor createLocked(const std::string& path, std::uint64_t allocated) {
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
    if (const int error = ::posix_fallocate(fd.get(), 0, off_t(allocated))) {
        ::unlink(path.c_str());
        errno = error;
        return FileDescriptor();
    }
    return fd;
}

void syncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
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
    std::unique_ptr<platform::WorkPool> queue = platform::WorkPool::serial();

    // Posts a flush round unless one is waiting.
    void askRound(const std::shared_ptr<Shared>& self);
    // On the queue: gathers (unless hurried), then flushes what is due.
    void round(const std::shared_ptr<Shared>& self);
};

class DriveJournalFolder::Journal : public DriveWriteJournal {
  public:
    // A journal that records nothing: its store has no folder, or its file could not be made.
    explicit Journal(std::shared_ptr<Shared> shared) : shared_(std::move(shared)), broken_(true) {}
    Journal(std::shared_ptr<Shared> shared, std::string path, DriveJournalOrigin origin, std::uint64_t salt,
            FileDescriptor file, std::shared_ptr<Mapping> mapping, std::uint64_t allocated)
        : shared_(std::move(shared)), path_(std::move(path)), origin_(std::move(origin)), salt_(salt),
          file_(std::make_shared<FileDescriptor>(std::move(file))), mapping_(std::move(mapping)),
          allocated_(allocated) {}

    ~Journal() override {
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
        if (broken_.load(std::memory_order_relaxed) || discarded_.load(std::memory_order_relaxed) ||
            sector.size() != driveJournal::sectorSize) {
            return false;
        }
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
        driveJournal::encodeRecord(
            std::span(mapping_->bytes + driveJournal::slotOffset(slot), driveJournal::recordSize), salt_,
            slot, lsn, sequence_++, sector);
        if (first) {
            places.first = std::uint32_t(slot);
        } else if (newSlot) {
            places.second = std::uint32_t(slot);
            places.secondIsLatest = true;
        } else {
            places.secondIsLatest = !places.secondIsLatest;
        }
        count_ += newSlot ? 1 : 0;
        // The record's bytes are stored before the count that tells the queue about them.
        appended_.store(appended_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (!dirty_.load(std::memory_order_relaxed) && !dirty_.exchange(true, std::memory_order_acq_rel)) {
            shared_->askRound(shared_);
        }
        return true;
    }

    void discard() override {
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
        if (!folderSynced_) {
            folderSynced_ = true;
            syncFolder(folderOf(path_));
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

    static std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

    // Reserves the file and the mapping up to at least end; false (the journal ends) on failure.
    bool reserve(std::uint64_t end) {
        const std::uint64_t grown = roundUp(end + std::max(reserveStep, allocated_ / 8), reserveStep);
        if (grown >= std::uint64_t(Slots::none) * driveJournal::recordSize) {
            fail("has no more room", EFBIG);
            return false;
        }
        if (const int error = ::posix_fallocate(file_->get(), off_t(allocated_), off_t(grown - allocated_))) {
            fail("has no more room", error);
            return false;
        }
        if (grown > mapping_->length) {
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
        shared_->report("The journal of drive " + std::to_string(origin_.driveNumber) + " (" + path_ + ") " +
                        what + ": " + errorText(error) +
                        ". The guest's later changes are kept in memory only until they are saved.");
    }

    std::shared_ptr<Shared> shared_;
    std::mutex mutex_;
    std::string path_;
    DriveJournalOrigin origin_;
    std::uint64_t salt_ = 0;
    std::shared_ptr<FileDescriptor> file_;
    std::shared_ptr<Mapping> mapping_;
    std::uint64_t allocated_ = 0;
    std::uint64_t count_ = 0;    // slots taken
    std::uint64_t sequence_ = 0; // of the next record
    std::vector<std::unique_ptr<SlotPage>> slotPages_;
    std::atomic<std::uint64_t> appended_{0}; // records appended, written by the owner only
    std::atomic<bool> broken_{false};
    std::atomic<bool> discarded_{false};
    std::atomic<bool> dirty_{false}; // records appended since the queue's last flush began
    bool folderSynced_ = false;      // the queue's
};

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
    : shared_(std::make_shared<Shared>()) {
    shared_->report = report ? std::move(report)
                             : [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

DriveJournalFolder::~DriveJournalFolder() {
    flushNow();
    std::unique_ptr<platform::WorkPool> queue;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        queue = std::move(shared_->queue);
    }
    shared_->wake.notify_all();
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
    const auto failed = [&](int error) {
        shared_->report("No journal of drive " + std::to_string(origin.driveNumber) + " could be made in " +
                        folder + ": " + errorText(error) +
                        ". The guest's changes are kept in memory only until they are saved.");
        return std::make_shared<Journal>(shared_);
    };
    if (!header) {
        return failed(ENAMETOOLONG);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return failed(errno);
    }
    const std::uint64_t allocated = reserveStep;
    FileDescriptor file = createLocked(path, allocated);
    if (!file.valid()) {
        return failed(errno);
    }
    auto mapping = std::make_shared<Mapping>(file.get(), mappingLengthFor(origin.baseSize, allocated));
    if (!mapping->bytes) {
        const int error = errno;
        ::unlink(path.c_str());
        return failed(error);
    }
    std::memcpy(mapping->bytes, header->data(), header->size());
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
