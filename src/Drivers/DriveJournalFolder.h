#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Model/Drives/DriveWriteJournal.h"

namespace platform {
class WorkPool;
}

// The journals of the program's drives, one file each in a private folder of the data folder
// (mode 0700, files 0600, named by a new UUID with ".journal"), and the queue that writes them to
// the disk. A journal file is mapped into memory, so an append is a copy into the system's page
// cache: a crash of the program loses nothing appended, and the queue flushes each journal
// (fdatasync) about half a second after its first unflushed append, so a power cut loses at most
// the last second. Space is reserved ahead (a full disk ends the journal with a report, never the
// program). On a file system that writes a rewritten block to new space (copy-on-write), a store
// into a mapped page can find the disk full and the process would get SIGBUS: there records are
// written with pwrite instead, and a full disk is a failed write. Each file is locked (flock)
// while it is open, so that the next start tells a journal left by a crash from one in use.
//
// A journal that cannot record (no room, a read-only folder, a failed write) stops: the guest's
// writes are still acknowledged and kept in memory, the journal marks in its file that it stopped
// and counts the writes it did not record, and the drive is listed in troubles() until it
// journals again. The drive's next write after a pause (retryDue) begins a new journal holding its
// whole changed set, which replaces the stopped one once it recorded all of it.
//
// A sector keeps two slots of the file (see DriveJournalFormat.h): a guest rewriting sectors for
// hours writes over pages already mapped, so the file stays at two slots per sector written and an
// append stays a plain copy, without a compaction to wait for.
class DriveJournalFolder : public DriveJournalStore {
  public:
    static constexpr const char* suffix = ".journal";

    // Why a drive's journal stopped recording.
    struct Trouble {
        enum class Cause { noRoom, readOnly, writeFailed };
        std::string drive; // as the notices name it: "network TS0 (first.dsk)"
        Cause cause = Cause::writeFailed;
        std::string detail; // the system's words for the failure
        bool operator==(const Trouble&) const = default;
    };

    struct Seams {
        // Reserves space of a file (posix_fallocate): 0 or the error number.
        std::function<int(int fd, off_t offset, off_t length)> allocate;
        // Whether the folder's file system writes a rewritten block to new space; none: asked of
        // the file system (statfs).
        std::optional<bool> copyOnWrite;
        // How long a stopped journal waits before the drive's next write tries a new one.
        std::chrono::milliseconds retryPause{1000};
    };

    // report: told each failure once per journal (from any thread); empty: standard error.
    explicit DriveJournalFolder(std::function<void(const std::string&)> report = {});
    DriveJournalFolder(std::function<void(const std::string&)> report, Seams seams);
    // Flushes every journal and waits for it; within the quit's deadline once the quit began.
    ~DriveJournalFolder() override;
    DriveJournalFolder(const DriveJournalFolder&) = delete;
    DriveJournalFolder& operator=(const DriveJournalFolder&) = delete;

    // The folder new journals go into (made when the first one is); empty: none are made.
    void setFolder(std::string folder);
    std::string folder() const;

    std::shared_ptr<DriveWriteJournal> begin(const DriveJournalOrigin& origin) override;

    // Flushes every journal with unflushed records, on the queue, and waits for it (tests and
    // benchmarks).
    void flushNow();

    // The drives whose journal is stopped now, one entry per drive.
    std::vector<Trouble> troubles() const;
    // Told when troubles() changes, on the thread that changed it (a guest's write or the queue).
    void setTroubleListener(std::function<void()> listener);
    // What the window says about the troubles; none when every journal records.
    static std::optional<std::string> troubleText(const std::vector<Trouble>& troubles);
    // Whether a file system of the statfs magic number writes rewritten blocks to new space.
    static bool copiesOnWrite(unsigned long fileSystemMagic);

    struct Shared;
    class Journal;

  private:
    std::shared_ptr<Shared> shared_;
};
