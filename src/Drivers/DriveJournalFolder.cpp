#include "Drivers/DriveJournalFolder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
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

// How much to map for a journal that compacts at `compactAt` bytes of records: room for twice that,
// so a burst of appends during a compaction seldom needs a new mapping.
std::size_t mappingLengthFor(std::uint64_t compactAt, std::uint64_t atLeast) {
    return std::size_t(
        roundUp(std::max(driveJournal::recordsStart + 2 * compactAt + reserveStep, atLeast), reserveStep));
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
    // On the queue: gathers (unless hurried), then flushes and compacts what is due.
    void round();
};

class DriveJournalFolder::Journal : public DriveWriteJournal {
  public:
    // A journal that records nothing: its store has no folder, or its file could not be made.
    explicit Journal(std::shared_ptr<Shared> shared) : shared_(std::move(shared)), broken_(true) {}
    Journal(std::shared_ptr<Shared> shared, std::string path, DriveJournalOrigin origin, std::uint64_t salt,
            FileDescriptor file, std::shared_ptr<Mapping> mapping, std::uint64_t allocated)
        : shared_(std::move(shared)), path_(std::move(path)), origin_(std::move(origin)), salt_(salt),
          file_(std::make_shared<FileDescriptor>(std::move(file))), mapping_(std::move(mapping)),
          allocated_(allocated),
          compactAt_(std::max<std::uint64_t>(origin_.baseSize, DriveJournalFolder::compactionFloor)) {}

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

    bool append(std::uint64_t lsn, std::span<const std::uint8_t> sector) override {
        std::lock_guard lock(mutex_);
        if (broken_ || discarded_ || sector.size() != driveJournal::sectorSize) {
            return false;
        }
        const std::uint64_t end = driveJournal::recordsStart + (count_ + 1) * driveJournal::recordSize;
        if (end > allocated_ && !reserve(end)) {
            return false;
        }
        driveJournal::encodeRecord(
            std::span(mapping_->bytes + end - driveJournal::recordSize, driveJournal::recordSize), salt_,
            count_, lsn, sector);
        ++count_;
        const bool compactionDue = !compactionAsked_ && end - driveJournal::recordsStart > compactAt_;
        compactionAsked_ = compactionAsked_ || compactionDue;
        if (!dirty_ || compactionDue) {
            dirty_ = true;
            shared_->askRound(shared_);
        }
        return true;
    }

    void discard() override {
        std::lock_guard lock(mutex_);
        if (discarded_) {
            return;
        }
        discarded_ = true;
        if (file_) {
            ::unlink(path_.c_str());
        }
        mapping_.reset();
        file_.reset();
    }

    // On the queue.
    void flush() {
        std::shared_ptr<FileDescriptor> file;
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            if (!dirty_ || discarded_ || !file_) {
                return;
            }
            dirty_ = false;
            file = file_;
            first = !folderSynced_;
            folderSynced_ = true;
        }
        if (::fdatasync(file->get()) != 0) {
            const int error = errno;
            std::lock_guard lock(mutex_);
            fail("could not be written to the disk", error);
        }
        if (first) {
            syncFolder(folderOf(path_));
        }
    }

    // On the queue: when due, writes the latest record of each sector into a new file and puts it
    // in the journal's place. The appends made meanwhile are copied over at the swap.
    void compactIfDue() {
        std::shared_ptr<Mapping> mapping;
        std::uint64_t taken = 0;
        std::uint64_t salt = randomSalt();
        {
            std::lock_guard lock(mutex_);
            if (!compactionAsked_ || broken_ || discarded_) {
                return;
            }
            mapping = mapping_;
            taken = count_;
        }
        std::map<std::uint64_t, std::uint64_t> latest; // LSN -> record index
        for (std::uint64_t index = 0; index < taken; ++index) {
            latest[lsnOf(*mapping, index)] = index;
        }
        const std::string temporary = path_ + ".tmp";
        std::uint64_t allocated = roundUp(
            driveJournal::recordsStart + (latest.size() + 256) * driveJournal::recordSize, reserveStep);
        FileDescriptor file = createLocked(temporary, allocated);
        bool written = file.valid();
        std::vector<std::uint8_t> buffer;
        if (written) {
            buffer = *driveJournal::encodeHeader(origin_, salt);
            buffer.resize(driveJournal::recordsStart + latest.size() * driveJournal::recordSize, 0);
            std::uint64_t index = 0;
            for (const auto& [lsn, from] : latest) {
                driveJournal::encodeRecord(
                    std::span(buffer.data() + driveJournal::recordsStart + index * driveJournal::recordSize,
                              driveJournal::recordSize),
                    salt, index, lsn, sectorOf(*mapping, from));
                ++index;
            }
            written = common::writeAllAt(file.get(), buffer, 0) == 0 && ::fdatasync(file.get()) == 0;
        }
        std::lock_guard lock(mutex_);
        compactionAsked_ = false;
        if (!written || broken_ || discarded_) {
            ::unlink(temporary.c_str());
            return;
        }
        // The appends since the records were taken.
        std::uint64_t index = latest.size();
        std::array<std::uint8_t, driveJournal::recordSize> record{};
        for (std::uint64_t from = taken; from < count_; ++from, ++index) {
            const std::uint64_t end = driveJournal::recordsStart + (index + 1) * driveJournal::recordSize;
            if (end > allocated) {
                const std::uint64_t grown = roundUp(end + reserveStep, reserveStep);
                if (::posix_fallocate(file.get(), off_t(allocated), off_t(grown - allocated)) != 0) {
                    ::unlink(temporary.c_str());
                    return;
                }
                allocated = grown;
            }
            driveJournal::encodeRecord(record, salt, index, lsnOf(*mapping_, from),
                                       sectorOf(*mapping_, from));
            if (common::writeAllAt(file.get(), record, off_t(end - driveJournal::recordSize)) != 0) {
                ::unlink(temporary.c_str());
                return;
            }
        }
        const std::uint64_t records = (index)*driveJournal::recordSize;
        auto replacement = std::make_shared<Mapping>(
            file.get(), mappingLengthFor(std::max(compactAt_, 2 * records), allocated));
        if (!replacement->bytes || ::rename(temporary.c_str(), path_.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return;
        }
        file_ = std::make_shared<FileDescriptor>(std::move(file));
        mapping_ = std::move(replacement);
        allocated_ = allocated;
        salt_ = salt;
        count_ = index;
        // A journal of that many distinct sectors compacts again only once it has doubled.
        compactAt_ = std::max(compactAt_, 2 * records);
        dirty_ = true;
        folderSynced_ = false;
        shared_->askRound(shared_);
    }

  private:
    static std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

    static const std::uint8_t* recordAt(const Mapping& mapping, std::uint64_t index) {
        return mapping.bytes + driveJournal::recordsStart + index * driveJournal::recordSize;
    }

    static std::uint64_t lsnOf(const Mapping& mapping, std::uint64_t index) {
        std::uint64_t lsn = 0;
        std::memcpy(&lsn, recordAt(mapping, index), sizeof lsn);
        return lsn;
    }

    static std::span<const std::uint8_t> sectorOf(const Mapping& mapping, std::uint64_t index) {
        return {recordAt(mapping, index) + 8, driveJournal::sectorSize};
    }

    // Reserves the file and the mapping up to at least end; false (the journal ends) on failure.
    bool reserve(std::uint64_t end) {
        const std::uint64_t grown = roundUp(end + std::max(reserveStep, allocated_ / 8), reserveStep);
        if (const int error = ::posix_fallocate(file_->get(), off_t(allocated_), off_t(grown - allocated_))) {
            fail("has no more room", error);
            return false;
        }
        if (grown > mapping_->length) {
            auto larger = std::make_shared<Mapping>(file_->get(), mappingLengthFor(compactAt_, 2 * grown));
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
        if (broken_) {
            return;
        }
        broken_ = true;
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
    std::uint64_t count_ = 0;
    std::uint64_t compactAt_ = 0;
    bool broken_ = false;
    bool discarded_ = false;
    bool dirty_ = false;
    bool compactionAsked_ = false;
    bool folderSynced_ = false;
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
    (void)platform::offThread(*queue, [self] { self->round(); });
}

void DriveJournalFolder::Shared::round() {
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
    for (const auto& journal : live) {
        journal->flush();
        journal->compactIfDue();
        journal->flush();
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
    const std::uint64_t compactAt = std::max<std::uint64_t>(origin.baseSize, compactionFloor);
    auto mapping = std::make_shared<Mapping>(file.get(), mappingLengthFor(compactAt, allocated));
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
            shared->round();
        });
    }
    shared->wake.notify_all();
    done.waitForFinished();
}
