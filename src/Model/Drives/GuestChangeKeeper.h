#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "Model/Drives/DriveWriteJournal.h"

// The one keeper of a guest's change to a drive. What becomes of the changed image, the journal of
// its changes and its recovery copy is decided here, on every road: the drive (saves, reloads, the
// editor's hand-back), the host (a drive leaving its table), the profile runtime and the workspace
// (recovery copies, closes, a signal, a quit without keeping the changes) and the next start (a
// journal a session left behind). A journal is let go only by a decision: it goes when its changes
// are saved, were never made, are copied durably or were dropped by the user; it stays when a copy
// failed or when nothing else holds the changes. A journal that ends undecided is a fault, logged.
//
// GuestChanges is the journal of one drive's changes with its state. The drive holds one and uses
// it under its own lock; changes that left their drive with its image (an eject, a reload) are held
// by whoever writes their copy, on the host's thread.
class GuestChanges {
  public:
    enum class State {
        none,             // no journal: nothing was written since the baseline, or nothing journals
        journaled,        // the drive's writes are recorded in its journal
        beingCopied,      // a recovery copy is being written; the journal stays until it is durable
        keptForRetry,     // a copy failed: the journal stays with its drive, the next copy decides
        leftDrive,        // the changes left the drive with its image; their copy decides
        keptForNextStart, // nothing else holds the changes: the next start recovers the journal
        discarded,        // saved, unchanged, copied durably or dropped by the user: the journal went
    };
    // Why a journal goes.
    enum class Reason {
        saved,     // the changes are in an image file (a save, the editor's applied image)
        unchanged, // the image is its baseline again, or was replaced by the file's bytes unchanged
        copied,    // a recovery copy of them is on the disk
        dropped,   // the user chose to lose them
    };
    // What one recovery copy covers: the journal of the changes and how many writes it held.
    struct CopyTicket {
        const DriveWriteJournal* journal = nullptr;
        std::uint64_t writes = 0;
    };

    explicit GuestChanges(std::int64_t driveNumber);
    // An undecided journal is logged as a fault; its file stays, so nothing acknowledged is lost.
    ~GuestChanges();
    GuestChanges(const GuestChanges&) = delete;
    GuestChanges& operator=(const GuestChanges&) = delete;

    State state() const { return state_; }
    bool hasJournal() const { return journal_ != nullptr; }
    std::int64_t driveNumber() const { return driveNumber_; }

    // The drive's first write since its baseline began this journal (null: none could be made), or
    // a new journal that holds every change so far replaces one that stopped recording.
    void begin(std::shared_ptr<DriveWriteJournal> journal);
    // The journal stopped recording and a new one may be tried.
    bool retryDue() const;
    // Records one accepted write; false when it could not be recorded.
    bool record(std::uint64_t lsn, std::span<const std::uint8_t> sector);

    // The changes are safe elsewhere, or gone by the user's choice: the journal goes.
    void discard(Reason why);
    // A recovery copy of the changes as they are now begins.
    CopyTicket copyStarts();
    // How that copy ended. Durable: the journal goes, unless writes came after the copy began (it
    // then keeps recording them). Failed: on a drive the journal stays for the next copy; changes
    // that left their drive are kept for the next start.
    void copyEnded(const CopyTicket& ticket, bool durable);
    // The changes leave the drive with its image: the returned keeper (state leftDrive) holds the
    // journal, and this one starts empty.
    std::shared_ptr<GuestChanges> leave();
    // Nothing else will hold these changes (the program ends without a copy of them, or they left
    // the host while the disk editor held the drive): the next start recovers the journal.
    void keepForNextStart(const std::string& why);
    // The drive lets its journal go without a decision (its journal store changes): a fault.
    void letGo();

  private:
    bool undecided() const;
    void log(const std::string& line) const;

    std::int64_t driveNumber_;
    State state_ = State::none;
    bool onDrive_ = true;
    std::shared_ptr<DriveWriteJournal> journal_;
    std::uint64_t writes_ = 0;
};

// One recovery copy of a drive's changes being written. Its writer tells how it ended, once; a copy
// dropped without a word counts as failed and is logged as a fault.
class GuestChangeCopy {
  public:
    explicit GuestChangeCopy(std::function<void(bool durable)> ended);
    ~GuestChangeCopy();
    GuestChangeCopy(const GuestChangeCopy&) = delete;
    GuestChangeCopy& operator=(const GuestChangeCopy&) = delete;

    void copied();
    void failed();

  private:
    std::function<void(bool)> ended_;
};

// What the next start does with a journal a session left behind, decided from what it finds.
namespace leftJournal {

struct Found {
    bool originReadable = false;  // the journal's header names its drive and image
    bool hasRecords = false;      // some record could be read
    bool someDamaged = false;     // some record failed its check
    bool imageFromMemory = false; // the drive had no image file
    bool imageReadable = false;   // its image file could be read now
    bool imageIsBase = false;     // ... and holds the bytes the journal started from
};

enum class Decision {
    remove,            // nothing was recorded: the journal goes
    waitForImage,      // the image file cannot be read now: the journal stays in its folder
    applyAndCopy,      // the records over the image make its recovery copy; the journal goes
    keepBesideCopy,    // as applyAndCopy, and the journal is kept in the batch (not all applied)
    keepBesideChanged, // the image changed meanwhile: the journal is kept in the batch, beside a
                       // copy of the image as it is now with the journal's sectors over it
    keepAlone,         // nothing to apply it to: the journal is kept in the batch
};

Decision decide(const Found& found);

} // namespace leftJournal
