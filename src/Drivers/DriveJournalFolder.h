#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
// program). Each file is locked (flock) while it is open, so that the next start tells a journal
// left by a crash from one in use.
//
// A sector keeps two slots of the file (see DriveJournalFormat.h): a guest rewriting sectors for
// hours writes over pages already mapped, so the file stays at two slots per sector written and an
// append stays a plain copy, without a compaction to wait for.
class DriveJournalFolder : public DriveJournalStore {
  public:
    static constexpr const char* suffix = ".journal";

    // report: told each failure once per journal (from any thread); empty: standard error.
    explicit DriveJournalFolder(std::function<void(const std::string&)> report = {});
    // Flushes every journal and waits for it.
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

    struct Shared;
    class Journal;

  private:
    std::shared_ptr<Shared> shared_;
};
