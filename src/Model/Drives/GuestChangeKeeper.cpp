#include "Model/Drives/GuestChangeKeeper.h"

#include <utility>

#include "common/Console.h"

namespace {

std::string stateName(GuestChanges::State state) {
    switch (state) {
    case GuestChanges::State::none:
        return "without a journal";
    case GuestChanges::State::journaled:
        return "journaled";
    case GuestChanges::State::beingCopied:
        return "being copied";
    case GuestChanges::State::keptForRetry:
        return "kept for a retry of its copy";
    case GuestChanges::State::leftDrive:
        return "left its drive";
    case GuestChanges::State::keptForNextStart:
        return "kept for the next start";
    case GuestChanges::State::discarded:
        return "discarded";
    }
    return "unknown";
}

} // namespace

GuestChanges::GuestChanges(std::int64_t driveNumber) : driveNumber_(driveNumber) {}

GuestChanges::~GuestChanges() {
    letGo();
}

// 1. While the guest writes: the first write since the baseline begins a journal, and every write
// is recorded in it before it is acknowledged.
void GuestChanges::begin(std::shared_ptr<DriveWriteJournal> journal) {
    if (journal_ && journal) {
        journal_->discard(); // it stopped recording; the new one holds every change so far
    }
    journal_ = std::move(journal);
    writes_ = 0;
    state_ = journal_ ? State::journaled : State::none;
}

bool GuestChanges::retryDue() const {
    return journal_ && journal_->retryDue();
}

bool GuestChanges::record(std::uint64_t lsn, std::span<const std::uint8_t> sector) {
    if (!journal_) {
        return false;
    }
    ++writes_;
    if (state_ == State::keptForRetry) {
        state_ = State::journaled; // the next copy will hold these writes too
    }
    return journal_->append(lsn, sector);
}

// 2. The changes are saved into an image file, were undone by the file's own bytes, or are dropped
// by the user: nothing is left to keep.
void GuestChanges::discard(Reason why) {
    (void)why; // every reason ends the same way; callers name theirs where they decide
    if (journal_) {
        journal_->discard();
        journal_.reset();
    }
    state_ = State::discarded;
}

// 3. A recovery copy is written while the journal stays with the changes; only a durable copy lets
// it go. A copy that fails leaves the journal where it was, so that a later good copy is the only
// one and the next start finds nothing to recover.
GuestChanges::CopyTicket GuestChanges::copyStarts() {
    if (journal_ && state_ != State::leftDrive) {
        state_ = State::beingCopied;
    }
    return {journal_.get(), writes_};
}

void GuestChanges::copyEnded(const CopyTicket& ticket, bool durable) {
    if (!journal_ || ticket.journal != journal_.get()) {
        return; // the copy was of an earlier journal, since saved or copied
    }
    if (durable) {
        if (writes_ == ticket.writes) {
            discard(Reason::copied);
        } else {
            state_ = State::journaled; // it also holds writes the copy does not
        }
        return;
    }
    if (onDrive_) {
        state_ = State::keptForRetry;
    } else {
        keepForNextStart("their recovery copy could not be written");
    }
}

// 4. The changes leave their drive with its image (an eject, a replacement, a reload from the
// file): the journal goes with them, and their copy decides as above.
std::shared_ptr<GuestChanges> GuestChanges::leave() {
    auto left = std::make_shared<GuestChanges>(driveNumber_);
    left->journal_ = std::exchange(journal_, nullptr);
    left->writes_ = std::exchange(writes_, 0);
    left->onDrive_ = false;
    left->state_ = State::leftDrive;
    state_ = State::none;
    return left;
}

// 5. Nothing else holds the changes and no copy of them could be made: the journal is the copy,
// and the next start makes it a recovery copy.
void GuestChanges::keepForNextStart(const std::string& why) {
    if (!journal_) {
        return;
    }
    state_ = State::keptForNextStart;
    log("The journal of drive " + std::to_string(driveNumber_) + " is kept for the next start: " + why + ".");
    journal_.reset();
}

void GuestChanges::letGo() {
    if (undecided()) {
        log("Fault: the journal of drive " + std::to_string(driveNumber_) + " was let go while " +
            stateName(state_) + "; it stays for the next start.");
    }
    journal_.reset();
    state_ = State::none;
}

bool GuestChanges::undecided() const {
    return journal_ != nullptr;
}

void GuestChanges::log(const std::string& line) const {
    common::StandardOutputConsole().writeLine(line);
}

GuestChangeCopy::GuestChangeCopy(std::function<void(bool)> ended) : ended_(std::move(ended)) {}

GuestChangeCopy::~GuestChangeCopy() {
    if (ended_) {
        common::StandardOutputConsole().writeLine(
            "Fault: a recovery copy of a drive's changes ended without saying whether it was written; "
            "its journal is kept.");
        std::exchange(ended_, nullptr)(false);
    }
}

void GuestChangeCopy::copied() {
    if (ended_) {
        std::exchange(ended_, nullptr)(true);
    }
}

void GuestChangeCopy::failed() {
    if (ended_) {
        std::exchange(ended_, nullptr)(false);
    }
}

namespace leftJournal {

// 6. At the next start, for each journal nobody holds: what can be applied is applied, what cannot
// be used yet waits, and nothing is left in a form the user cannot use.
Decision decide(const Found& found) {
    if (!found.originReadable) {
        return Decision::keepAlone; // its header is damaged: it names no drive and no image
    }
    if (!found.hasRecords) {
        // Nothing recorded (the drive was never written after it began), or nothing readable.
        return found.someDamaged ? Decision::keepAlone : Decision::remove;
    }
    if (found.imageFromMemory) {
        // A drive made in memory: its image went with the session, and only an empty one is known.
        return found.imageIsBase ? (found.someDamaged ? Decision::keepBesideCopy : Decision::applyAndCopy)
                                 : Decision::keepAlone;
    }
    if (!found.imageReadable) {
        return Decision::waitForImage; // missing, unmounted or unreadable: not changed
    }
    if (!found.imageIsBase) {
        return Decision::keepBesideChanged;
    }
    return found.someDamaged ? Decision::keepBesideCopy : Decision::applyAndCopy;
}

} // namespace leftJournal
