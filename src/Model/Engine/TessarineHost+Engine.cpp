// The engine: input routine, operation table, dispatch, guest transactions, watchdog, resets.
#include <algorithm>
#include <chrono>
#include <utility>

#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// Counted from the last setupWatchdog call, since each call replaces the timer before it.
constexpr std::chrono::milliseconds watchdogDelay{500};

} // namespace

// The operation table in search order. A row whose handler is not built yet holds nullptr and is
// left out of the table, so its code is dropped as an unknown byte. To add a handler, put its
// member pointer in its row.
const TessarineHost::OperationTableRow TessarineHost::operationTable_[] = {
    {TessarineHost::OPTSINIT, &TessarineHost::OP_TSINIT},
    {TessarineHost::OPNAMEOBJMOUNT, &TessarineHost::OP_NAMEOBJ_MOUNT},
    {TessarineHost::OPNAMEOBJCREATE, &TessarineHost::OP_NAMEOBJ_CREATE},
    {TessarineHost::OPNOP, &TessarineHost::OP_NOP},
    {TessarineHost::OPTIME, &TessarineHost::OP_TIME},
    {TessarineHost::OPINIT, &TessarineHost::OP_INIT},
    {TessarineHost::OPTERM, &TessarineHost::OP_TERM},
    {TessarineHost::OPREAD, &TessarineHost::OP_READ},
    {TessarineHost::OPREADEX, &TessarineHost::OP_READEX},
    {TessarineHost::OPREREAD, &TessarineHost::OP_REREAD},
    {TessarineHost::OPREREADEX, &TessarineHost::OP_REREADEX},
    {TessarineHost::OPWRITE, &TessarineHost::OP_WRITE},
    {TessarineHost::OPREWRITE, &TessarineHost::OP_REWRITE},
    {TessarineHost::OPGETSTAT, &TessarineHost::OP_GETSTAT},
    {TessarineHost::OPSETSTAT, &TessarineHost::OP_SETSTAT},
    {TessarineHost::OPRESET3, &TessarineHost::OP_RESET},
    {TessarineHost::OPRESET2, &TessarineHost::OP_RESET},
    {TessarineHost::OPRESET, &TessarineHost::OP_RESET},
    {TessarineHost::OPWIREBUG, &TessarineHost::OP_WIREBUG},
    {TessarineHost::OPPRINTFLUSH, &TessarineHost::OP_PRINTFLUSH}, // OP_PRINTFLUSH
    {TessarineHost::OPPRINT, &TessarineHost::OP_PRINT},           // OP_PRINT
    {TessarineHost::OPSERINIT, &TessarineHost::OP_SERINIT},
    {TessarineHost::OPSERTERM, &TessarineHost::OP_SERTERM},
    {TessarineHost::OPSERGETSTAT, &TessarineHost::OP_SERGETSTAT},
    {TessarineHost::OPSERSETSTAT, &TessarineHost::OP_SERSETSTAT},
    {TessarineHost::OPSERREAD, &TessarineHost::OP_SERREAD},
    {TessarineHost::OPSERREADM, &TessarineHost::OP_SERREADM},
    {TessarineHost::OPSERWRITE, &TessarineHost::OP_SERWRITE},
    {TessarineHost::OPSERWRITEM, &TessarineHost::OP_SERWRITEM},
    {TessarineHost::OPRFM, &TessarineHost::OP_RFM}, // OP_RFM
};

// Fills tsTransaction_ from the static table and makes OP_OPCODE the first processor. Rows are
// appended without clearing the list, so a second call would enter every operation twice.
void TessarineHost::setupTransactions() {
    guestTransactionActive_ = false;
    transactionMediaIdentities_.reset();
    for (const auto& row : operationTable_) {
        if (row.handler) {
            // The lambda copies the member pointer but holds the bare this pointer, so the entries
            // are valid only for this host at this address.
            tsTransaction_.push_back({row.opcode, [this, handler = row.handler](ByteView data) {
                                          return (this->*handler)(data);
                                      }});
        }
    }
    processor_ = [this](ByteView data) { return OP_OPCODE(data); };
}

// Adds the bytes to serialBuffer_ and runs the current processor until it consumes nothing or the
// buffer is empty. A processor returns how many bytes it used from the front, and 0 when its frame
// is incomplete. For example, 0x80 arriving alone yields 0 and stays buffered; when 0x41 follows,
// the same processor sees both bytes and returns 2.
void TessarineHost::send(ByteView data) {
    if (inInputRoutine_) {
        // Called again from inside a processor (a delegate that feeds bytes straight back): the
        // buffer is in use, so the bytes wait until the running processor has returned.
        reentrantInput_.insert(reentrantInput_.end(), data.begin(), data.end());
        return;
    }
    inInputRoutine_ = true;
    // Clears the flag even when a processor throws; if it stayed set, all later input would be
    // queued and never processed.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inInputRoutine_};
    serialBuffer_.insert(serialBuffer_.end(), data.begin(), data.end());
    for (;;) {
        // A copy: the processor may install another one while it runs.
        Processor current = processor_;
        int consumed = current ? current(ByteView(serialBuffer())) : 0;
        // Fetched only after the processor has returned, because growing serialBuffer_ earlier
        // could move the memory its view points to. The new bytes go to the end, so the consumed
        // count still refers to the front.
        bool arrivedMeanwhile = takeReentrantInput();
        // A session reset during the processor empties the buffer, so the count can exceed what is
        // left; erasing that many would run past the end.
        if (consumed < 1 || static_cast<std::size_t>(consumed) > serialBuffer().size()) {
            // The bytes that came in meanwhile may complete the frame, so the processor gets
            // another try.
            if (arrivedMeanwhile) {
                continue;
            }
            break;
        }
        // The frame made progress, so its timer is dropped. When a processor returns 0 the loop
        // ends above and the timer armed by OP_OPCODE keeps running.
        invalidateWatchdog();
        serialBuffer_.erase(serialBuffer_.begin(),
                            serialBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
        if (serialBuffer().empty()) {
            break;
        }
    }
    // Cleared before announcing, so that an observer calling send() from there is served at once;
    // queued bytes would find no loop left to pick them up.
    inInputRoutine_ = false;
    if (std::exchange(statisticsChanged_, false)) {
        statistics.announce();
    }
}

bool TessarineHost::takeReentrantInput() {
    if (reentrantInput_.empty()) {
        return false;
    }
    Bytes input = std::move(reentrantInput_);
    // A moved-from vector has an unspecified content, so it is emptied explicitly to keep old
    // bytes from being taken twice.
    reentrantInput_.clear();
    serialBuffer_.insert(serialBuffer_.end(), input.begin(), input.end());
    return true;
}

// Dispatches on the first byte of a frame. That byte is not removed here: the handler gets the
// view with the op code still in front and includes it in its count.
int TessarineHost::OP_OPCODE(ByteView data) {
    if (data.empty()) {
        return 0;
    }
    // Does nothing when an incomplete fast write is tried again, so the snapshot dates from the
    // frame's first byte.
    beginGuestTransaction();
    setupWatchdog();
    std::uint8_t op = data[0];
    changeStatistics([op](TessarineStatistics& s) { s.lastOpCode = op; });
    // The low nibble is the channel: 0x83 selects channel 3.
    if (op >= 0x80 && op <= 0x8E) {
        fastwriteChannel.set(static_cast<std::uint8_t>(op & 0x0F));
        return OP_FASTWRITE_Serial(data);
    }
    // These codes start at 1, so 0x91 selects channel 0 and 0x9E channel 13.
    if (op >= 0x91 && op <= 0x9E) {
        fastwriteChannel.set(static_cast<std::uint8_t>((op & 0x0F) - 1));
        return OP_FASTWRITE_Screen(data);
    }
    auto entry = std::find_if(tsTransaction_.begin(), tsTransaction_.end(),
                              [op](const TSOp& candidate) { return candidate.opcode == op; });
    if (entry != tsTransaction_.end()) {
        // The operation being served; a handler may name another (a re-read finishes as a read).
        currentTransaction_ = op;
        // Later bytes go straight to this handler, without another dispatch, until resetState()
        // puts OP_OPCODE back.
        processor_ = entry->processor;
        // Called through a copy, because a handler that resets the state replaces processor_ and
        // would destroy the function object it is running in.
        Processor handler = processor_;
        return handler(data);
    }
    // An unknown code ends the transaction and costs one byte, so the next byte is tried as an op
    // code.
    resetState();
    return 1;
}

int TessarineHost::OP_FASTWRITE_Serial(ByteView data) {
    if (data.size() < 2) {
        return 0;
    }
    std::uint8_t byte = data[1];
    virtualSerial_->writeVirtualSerial(fastwriteChannel(), ByteView(&byte, 1));
    resetState();
    notifyTransactionCompleted();
    return 2;
}

int TessarineHost::OP_FASTWRITE_Screen(ByteView data) {
    if (data.size() < 2) {
        return 0;
    }
    std::uint8_t byte = data[1];
    // Screen channels follow from 0x81 on: op code 0x92 was stored as channel 1 and is written to
    // 0x82.
    virtualSerial_->writeVirtualSerial(static_cast<std::uint8_t>(fastwriteChannel() + 0x81),
                                       ByteView(&byte, 1));
    resetState();
    notifyTransactionCompleted();
    return 2;
}

// Records which medium each drive holds when the guest's transaction starts, for
// transactionMatches() to compare against. Further calls keep the first snapshot until
// resetState() drops it.
void TessarineHost::beginGuestTransaction() {
    if (guestTransactionActive_) {
        return;
    }
    guestTransactionActive_ = true;
    std::map<std::int64_t, common::Uuid> snapshot;
    for (const auto& [driveNumber, identity] : mountedMediaIdentities()) {
        snapshot.emplace(driveNumber, identity); // the first drive of a number wins
    }
    transactionMediaIdentities_ = std::move(snapshot);
}

// Outside a transaction every medium matches. Within one, the drive must have held this same
// medium at the start: if drive 0 began with medium A and now holds B, asking about B gives false,
// as does a drive that was empty then.
bool TessarineHost::transactionMatches(std::int64_t driveNumber, const common::Uuid& mediaIdentity) const {
    if (!transactionMediaIdentities_) {
        return !guestTransactionActive_;
    }
    auto found = transactionMediaIdentities_->find(driveNumber);
    return found != transactionMediaIdentities_->end() && found->second == mediaIdentity;
}

void TessarineHost::setupWatchdog() {
    invalidateWatchdog();
    watchdog_ =
        scheduler().postAfter(watchdogDelay, whileAlive([](TessarineHost& host) { host.watchdogFired(); }));
}

void TessarineHost::invalidateWatchdog() {
    if (watchdog_) {
        watchdog_->cancel();
    }
}

// A cancelled timer stays in watchdog_, so holding one does not mean that it is running.
bool TessarineHost::watchdogArmed() const {
    return watchdog_ && !watchdog_->isCancelled();
}

void TessarineHost::watchdogFired() {
    // A partial frame is kept: the guest's next bytes complete it.
    if (guestTransactionActive_ && !serialBuffer().empty()) {
        return;
    }
    resetState();
}

// Returns to waiting for an op code. serialBuffer_ is left alone on purpose: bytes behind a
// finished frame are the next frame, and the loop in send() goes on with them.
void TessarineHost::resetState() {
    guestTransactionActive_ = false;
    transactionMediaIdentities_.reset();
    processor_ = [this](ByteView data) { return OP_OPCODE(data); };
    invalidateWatchdog();
}

void TessarineHost::resetWireFramingAfterDisconnect() {
    ++guestSession_;
    resetState();
    // A partial frame left from before the disconnect would take the first bytes of the next
    // connection as its own rest.
    serialBuffer_.clear();
    currentSubTransaction_ = 0;
}

// Goes further than resetWireFramingAfterDisconnect(): besides the framing it returns statistics,
// guest settings, channels, MIDI, drive lights, printer and RFM state to their starting values.
void TessarineHost::resetGuestSessionState() {
    ++guestSession_;
    resetState();
    statistics.assign(TessarineStatistics{});
    serialBuffer_.clear();
    currentSubTransaction_ = 0;
    guestCapabilityByte.set(0);
    validateWithCRC.set(false);
    fastwriteChannel.set(0);

    // Virtual serial channels and their command lines.
    virtualSerial_->resetChannels();
    textCommands_->resetVirtualSerialCommandLines();

    // MIDI.
    lastMIDIErrorMessage.set(std::nullopt);
    midiState.set("Idle");
    midiBytesReceived_ = 0;
    midiFileBytesReceived_ = 0;
    midiMessagesSent_ = 0;
    discardStandardMIDIPlayback();
    resetMIDIStreamState();
    refreshMIDIStatus();

    virtualSerial_->resetBridgesAndWindows();

    // Drive lights: their timers are cancelled, so a pulse from before the reset puts out
    // nothing afterwards.
    driveActivities.set(defaultDriveActivities());
    // The timers are cancelled before clear(), which destroys the lamps and with them the pointers
    // needed to reach the timers.
    for (auto& [number, lamps] : driveLamps_) {
        for (auto& lamp : lamps) {
            if (lamp.timer) {
                lamp.timer->cancel();
            }
        }
    }
    driveLamps_.clear();

    resetPrinterState();
    resetRFMState();
}
