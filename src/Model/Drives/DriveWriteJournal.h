#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Where a drive's journal records apply: the bytes of the image file the guest started from (its
// size and digest), and what names its recovery copy.
struct DriveJournalOrigin {
    std::string transport; // the connection whose host serves the drive ("serial" or "network")
    std::int64_t driveNumber = 0;
    std::string imagePath; // empty: a drive made in memory, whose records apply to no bytes
    std::uint64_t baseSize = 0;
    std::uint64_t baseDigest = 0; // common::ContentHash of the base bytes
};

// The journal of one drive since its last baseline: every sector the guest wrote, kept on the disk
// so that a crash of the program loses none of them. The drive calls it with its lock held.
class DriveWriteJournal {
  public:
    virtual ~DriveWriteJournal() = default;
    // Records one accepted write before it is acknowledged; false when it could not be recorded
    // (the write still counts: the journal only protects it, and it stops: see retryDue).
    virtual bool append(std::uint64_t lsn, std::span<const std::uint8_t> sector) = 0;
    // True when the journal stopped recording and the drive may try a new one now (a pause has
    // passed since it stopped or was last found due): the drive then begins a new journal with
    // its whole changed set and discards this one once the new one recorded all of it.
    virtual bool retryDue() { return false; }
    // Its records are safe elsewhere (saved into the image, handed back by the editor, or in a
    // recovery copy): the journal goes. A journal let go without this stays for the next start.
    virtual void discard() = 0;
};

// Makes the journals of the drives of the program (the engine's port; the program keeps them in
// its data folder). Any thread.
class DriveJournalStore {
  public:
    virtual ~DriveJournalStore() = default;
    // A new, empty journal for the origin; null when none can be made (the failure is reported
    // by the store).
    virtual std::shared_ptr<DriveWriteJournal> begin(const DriveJournalOrigin& origin) = 0;
};
