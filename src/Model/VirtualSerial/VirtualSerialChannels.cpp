// Virtual serial channels: the eight serial operations, the poll reply, block reads, the routing
// of what the guest writes, retiring channels, queued replies, the channel lamps and status rows,
// the guest restart request and the session reset.
#include <algorithm>
#include <chrono>

#include "Model/Commands/TessarineAPIResult.h"
#include "Model/Engine/ControlBytes.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "common/TextFormat.h"

namespace {

// Operations with arguments check their length first and return 0 with nothing changed when data
// is too short; otherwise they act, reset the host's state, report the transaction and return the
// bytes used. Guest output is routed to MIDI, a TCP bridge, a window or the command line. Input
// from all sources waits in one queue per channel, and polls and block reads take it through
// readVirtualSerial, which also lights the lamp and lets a paused bridge go on. The status rows
// are derived from the open set, queues, bridges and lamps, so code that changes these must
// refresh them.
constexpr std::chrono::milliseconds channelPulseDuration{220};

// These are the status codes that serialSetStatus treats specially: 0x28 has a longer message,
// 0x29 opens the channel and 0x2A retires it. Other codes are logged and use three bytes.
constexpr std::uint8_t ssComSt = 0x28;
constexpr std::uint8_t ssOpen = 0x29;
constexpr std::uint8_t ssClose = 0x2A;

using common::decimal;
using common::hex;

// Adds an s unless the count is exactly 1: "1 file byte", but "0 file bytes".
std::string plural(std::int64_t count, const char* noun) {
    return decimal(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

// The observable and the network are read through host_, so host_ must be declared before them in
// the class. lifeToken_ is a shared cell holding this object's address; scheduled work keeps weak
// references to it.
VirtualSerialChannels::VirtualSerialChannels(std::unique_ptr<VirtualSerialChannelsHost> host)
    : host_(std::move(host)), observable_(host_->observable()), tcpNetwork_(host_->tcpNetwork()),
      lifeToken_(std::make_shared<VirtualSerialChannels*>(this)) {}

VirtualSerialChannels::~VirtualSerialChannels() {
    // putOutChannelLamps erases the entry it is given, so each pass shortens the map and begin is
    // taken afresh.
    while (!channelLamps_.empty()) {
        putOutChannelLamps(channelLamps_.begin()->first);
    }
    // Work scheduled earlier finds no channels from here on.
    *lifeToken_ = nullptr;
}

// Wraps work so that it does nothing once the channels are destroyed. The check and the call are
// not locked against the destructor, so the wrapped work and the destruction must happen on the
// same thread.
common::Scheduler::Work
VirtualSerialChannels::whileAlive(std::function<void(VirtualSerialChannels&)> work) const {
    std::weak_ptr<VirtualSerialChannels*> token = lifeToken_;
    return [token, work = std::move(work)] {
        auto alive = token.lock();
        if (alive && *alive) {
            work(**alive);
        }
    };
}

void VirtualSerialChannels::reportActivity(const std::string& message, bool isFrequent, bool isError) {
    host_->reportActivity(message, isFrequent, isError);
}

// The log receives the line as it is; the console receives it with control bytes escaped.
void VirtualSerialChannels::directLine(const std::string& line) {
    host_->appendLogLine(line);
    host_->console().writeLine(escapedControlBytes(line));
}

// Publishes a changed copy of the open set; a channel already open leaves it equal. The status
// rows are not rebuilt here, so the caller refreshes them afterwards.
void VirtualSerialChannels::markVirtualSerialChannelOpen(std::uint8_t channel) {
    auto open = openVirtualSerialChannels();
    open.insert(channel);
    openVirtualSerialChannels.set(std::move(open));
}

void VirtualSerialChannels::guestOpenedChannel(std::uint8_t channel) {
    markVirtualSerialChannelOpen(channel);
    refreshVirtualSerialChannelStatuses();
    if (isVirtualWindowChannel(channel)) {
        openVirtualWindow(channel);
    }
}

// The rows of a session in which nothing is open, lit, waiting or bridged, equal to what
// refreshVirtualSerialChannelStatuses builds from empty state.
std::vector<TessarineVirtualChannelStatus> defaultVirtualSerialChannelStatuses() {
    std::vector<TessarineVirtualChannelStatus> rows;
    for (std::uint8_t channel = 1; channel <= 8; ++channel) {
        rows.push_back({channel, channel, false, false, false, 0, false});
    }
    return rows;
}

// ---- Operations ----

int VirtualSerialChannels::serialInit(ByteView data) {
    if (data.size() < 2) {
        return 0;
    }
    std::uint8_t channel = data[1];
    guestOpenedChannel(channel);
    host_->resetState();
    host_->notifyTransactionCompleted();
    directLine("OP_SERINIT(ch=" + decimal(channel) + ")");
    return 2;
}

// Closing is immediate: unread input is discarded and a bridge is closed, with no later close
// report from the poll.
int VirtualSerialChannels::serialTerm(ByteView data) {
    if (data.size() < 2) {
        return 0;
    }
    std::uint8_t channel = data[1];
    retireVirtualSerialChannel(channel);
    host_->resetState();
    host_->notifyTransactionCompleted();
    directLine("OP_SERTERM(ch=" + decimal(channel) + ")");
    return 2;
}

// Acknowledges the request in the log and sends the guest no reply.
int VirtualSerialChannels::serialGetStatus(ByteView data) {
    if (data.size() < 3) {
        return 0;
    }
    host_->resetState();
    host_->notifyTransactionCompleted();
    directLine("OP_SERGETSTAT(ch=" + decimal(data[1]) + ", " + host_->ssCodeName(data[2]) + ")");
    return 3;
}

int VirtualSerialChannels::serialSetStatus(ByteView data) {
    if (data.size() < 3) {
        return 0;
    }
    std::uint8_t channel = data[1];
    std::uint8_t code = data[2];
    // SS.ComSt carries the 26 bytes of the guest's device descriptor options; they are not used.
    std::size_t length = code == ssComSt ? 29 : 3;
    // The full length is known only after the code has been read, hence this second check. With
    // code 0x28 a message of 10 bytes returns 0, as 3 + 26 = 29 are needed.
    if (data.size() < length) {
        return 0;
    }
    if (code == ssClose) {
        // The count is reported before retiring, because that finishes the MIDI stream.
        if (isMIDIVirtualSerialChannel(channel)) {
            reportActivity("OP_SERSETSTAT(ch=" + decimal(channel) + ", SS.Close) with " +
                           plural(host_->midiFileBytesReceived(), "MIDI file byte") + " received");
        }
        retireVirtualSerialChannel(channel);
    } else if (code == ssOpen) {
        guestOpenedChannel(channel);
    }
    host_->resetState();
    host_->notifyTransactionCompleted();
    directLine("OP_SERSETSTAT(ch=" + decimal(channel) + ", " + host_->ssCodeName(code) + ")");
    return static_cast<int>(length);
}

int VirtualSerialChannels::serialPoll(ByteView) {
    host_->resetState();
    Bytes answer = pollVirtualSerial();
    host_->reply(answer);
    host_->notifyTransactionCompleted();
    reportActivity("OP_SERREAD -> " + decimal(answer[0]) + "," + decimal(answer[1]), true);
    // The restart answer is handed to the host before the session is reset.
    if (answer == Bytes{0x10, 0xFF}) {
        host_->resetGuestSessionState();
        reportActivity("Guest reset requested; Tessarine server reset");
    }
    return 1;
}

int VirtualSerialChannels::serialReadBlock(ByteView data) {
    if (data.size() < 3) {
        return 0;
    }
    std::uint8_t channel = data[1];
    int count = serialMultiByteCount(data[2]);
    // The reply holds what is waiting, up to count: with 5 asked for and 2 queued, 2 bytes go out.
    // The log line below gives the number asked for.
    Bytes bytes = readVirtualSerial(virtualSerialInputChannel(channel), count);
    host_->resetState();
    host_->reply(bytes);
    host_->notifyTransactionCompleted();
    reportActivity("OP_SERREADM(ch=" + decimal(channel) + ", bytes=" + decimal(count) + ")", true);
    return 3;
}

int VirtualSerialChannels::serialWrite(ByteView data) {
    if (data.size() < 3) {
        return 0;
    }
    std::uint8_t channel = data[1];
    // Copied out of data for the same reason as the block in serialWriteBlock: the write may end
    // in a session reset that empties the viewed buffer.
    std::uint8_t byte = data[2];
    writeVirtualSerial(channel, ByteView(&byte, 1));
    host_->resetState();
    host_->notifyTransactionCompleted();
    directLine("OP_SERWRITE(ch=" + decimal(channel) + ", byte=0x" + hex(byte, common::HexCase::lower) + ")");
    return 3;
}

int VirtualSerialChannels::serialWriteBlock(ByteView data) {
    if (data.size() < 3) {
        return 0;
    }
    std::uint8_t channel = data[1];
    std::uint8_t countByte = data[2];
    int count = serialMultiByteCount(countByte);
    // A count of 16 makes a message of 19 bytes. Nothing is written until the whole block is
    // there, so a block is not split over two calls.
    std::size_t length = 3 + static_cast<std::size_t>(count);
    if (data.size() < length) {
        return 0;
    }
    // A block for an unopened channel is dropped but still counted in full in the return value, so
    // its payload is not left to be read as further operations.
    if (openVirtualSerialChannels().count(channel)) {
        // A copy: the write may reach a command that resets the session and empties the buffer
        // that data views.
        Bytes block(data.begin() + 3, data.begin() + static_cast<std::ptrdiff_t>(length));
        writeVirtualSerial(channel, block);
        host_->resetState();
        host_->notifyTransactionCompleted();
        reportActivity("OP_SERWRITEM(ch=" + decimal(channel) + ", countByte=0x" + hex(countByte) +
                           ", bytes=" + decimal(count) + ")",
                       !isMIDIVirtualSerialChannel(channel));
    } else {
        host_->resetState();
        host_->notifyTransactionCompleted();
        reportActivity("OP_SERWRITEM(ch=" + decimal(channel) + ") ignored for unopened channel", true);
    }
    return static_cast<int>(length);
}

// ---- Poll and reads ----

Bytes VirtualSerialChannels::pollVirtualSerial() {
    // The answer is two bytes, chosen in a fixed order: restart, a finished close, one window
    // byte, plain channel input, and 0, 0 when there is nothing. Clearing the flag here makes one
    // request produce one restart answer.
    if (clientRestartRequested()) {
        clientRestartRequested.set(false);
        return {0x10, 0xFF};
    }
    // Closes are reported in the order they were queued, as only the front is examined. If its
    // channel still has input, the poll goes on below, which lets the guest drain it.
    if (!pendingClosedVirtualSerialChannels().empty()) {
        std::uint8_t channel = pendingClosedVirtualSerialChannels().front();
        auto input = virtualSerialInput().find(channel);
        // A channel with bytes still waiting is closed only once the guest has read them.
        if (input == virtualSerialInput().end() || input->second.empty()) {
            pendingClosedVirtualSerialChannels_.erase(pendingClosedVirtualSerialChannels_.begin());
            retireVirtualSerialChannel(channel);
            return {0x10, channel};
        }
    }
    // Window input is handed over one byte per poll and comes before plain channels. The loop
    // returns right after its read, so it does not iterate further over input that the read has
    // changed.
    for (const auto& [channel, bytes] : virtualSerialInput()) {
        if (isVirtualWindowChannel(channel) && !bytes.empty()) {
            std::uint8_t window = channel;
            Bytes taken = readVirtualSerial(window, 1);
            return {virtualWindowGuestChannel(window), taken.empty() ? std::uint8_t{0} : taken[0]};
        }
    }
    for (const auto& [channel, bytes] : virtualSerialInput()) {
        if (isVirtualWindowChannel(channel) || bytes.empty()) {
            continue;
        }
        std::size_t waiting = bytes.size();
        std::uint8_t plain = channel;
        // From three bytes on, the answer gives the amount and takes nothing; the guest then
        // fetches the bytes with a block read. Channel 2 with 5 bytes waiting answers 0x13, 5, and
        // with 300 it answers 0x13, 255, the most one byte can say.
        if (waiting >= 3) {
            return {static_cast<std::uint8_t>(plain + 0x11),
                    static_cast<std::uint8_t>(std::min<std::size_t>(waiting, 255))};
        }
        // With one or two bytes waiting, the byte itself is the answer: channel 2 holding 0x41
        // gives 0x03, 0x41.
        Bytes taken = readVirtualSerial(plain, 1);
        return {static_cast<std::uint8_t>(plain + 1), taken.empty() ? std::uint8_t{0} : taken[0]};
    }
    return {0x00, 0x00};
}

Bytes VirtualSerialChannels::readVirtualSerial(std::uint8_t channel, std::int64_t count) {
    // A count of zero or less, or an empty queue, returns no bytes and lights no lamp.
    if (count <= 0) {
        return {};
    }
    auto input = virtualSerialInput_.find(channel);
    if (input == virtualSerialInput_.end() || input->second.empty()) {
        return {};
    }
    // Compared as signed 64-bit values, so a large count is cut to the queue's size before it
    // becomes an iterator offset.
    auto taken = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(input->second.size())));
    auto& waiting = input->second;
    Bytes bytes(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(taken));
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(taken));
    pulseVirtualSerialChannel(channel, false);
    refreshVirtualSerialChannelStatuses();
    // This must follow the erase, because the decision to resume looks at the size that is left.
    // The emptied queue stays in the map, and virtualSerialInputChannel relies on its key.
    resumeVirtualSerialTCPReceiving(channel);
    return bytes;
}

std::uint8_t VirtualSerialChannels::virtualSerialInputChannel(std::uint8_t guestChannel) const {
    // The guest may name a window by a byte from 0x40 to 0x7F whose low four bits are the window
    // number: 0x43 becomes 0x83, and so does 0x53. Zero low bits, or a window with no input queue
    // yet, leave the number unchanged.
    if ((guestChannel & 0xC0) == 0x40 && (guestChannel & 0x0F) != 0) {
        auto window = static_cast<std::uint8_t>(0x80 | (guestChannel & 0x0F));
        if (virtualSerialInput().count(window)) {
            return window;
        }
    }
    return guestChannel;
}

// ---- Writes ----

void VirtualSerialChannels::writeVirtualSerial(std::uint8_t channel, ByteView data) {
    if (data.empty()) {
        return;
    }
    pulseVirtualSerialChannel(channel, true);
    // The order of the tests sets the priority. A bridge comes before a window, so output to a
    // bridged window channel goes to the connection and not to the window's text; what no test
    // claims is edited as a command line.
    if (isMIDIVirtualSerialChannel(channel)) {
        host_->handleMIDIData(data);
        return;
    }
    auto bridge = virtualSerialTCPConnections().find(channel);
    if (bridge != virtualSerialTCPConnections().end()) {
        // Held while it sends: the bridge may be replaced meanwhile.
        auto connection = bridge->second;
        connection->send(data);
        return;
    }
    if (isVirtualWindowChannel(channel)) {
        appendVirtualWindowOutput(data, channel);
        return;
    }
    host_->editCommandLine(channel, data);
}

// ---- Channel lifecycle ----

void VirtualSerialChannels::retireVirtualSerialChannel(std::uint8_t channel) {
    if (isMIDIVirtualSerialChannel(channel)) {
        // Track and byte counts are read while the stream is still running, before
        // finishMIDIStream ends it.
        auto [completed, expected] = host_->midiPlaybackTrackCounts();
        reportActivity("MIDI channel retiring after " + plural(host_->midiFileBytesReceived(), "file byte") +
                       ", tracks " + decimal(completed) + "/" + decimal(expected));
        host_->finishMIDIStream();
    }
    auto bridge = virtualSerialTCPConnections().find(channel);
    if (bridge != virtualSerialTCPConnections().end()) {
        // Held by its own reference because the map is replaced below. The close report that may
        // follow runs later from the scheduler, finds no bridge recorded and so cannot queue a
        // second close.
        auto connection = bridge->second;
        connection->close();
    }
    // Takes its argument by value, so it edits a copy, and serves both the bridge map and the open
    // set.
    auto without = [channel](auto map) {
        map.erase(channel);
        return map;
    };
    virtualSerialTCPConnections.set(without(virtualSerialTCPConnections()));
    openVirtualSerialChannels.set(without(openVirtualSerialChannels()));
    virtualSerialInput_.erase(channel);
    host_->forgetCommandLine(channel);
    // Removes all entries of the channel, including duplicates that queueVirtualSerialChannelClose
    // may have added, so the channel is not reported closed again after a later reopening.
    std::erase(pendingClosedVirtualSerialChannels_, channel);
    putOutChannelLamps(channel);
    // Closing a window keeps its record and text and refreshes the rows when there is a record.
    // Window channels have no row of their own, so nothing is missed when there is none.
    if (isVirtualWindowChannel(channel)) {
        closeVirtualWindow(channel);
    } else {
        refreshVirtualSerialChannelStatuses();
    }
}

// Returns false when the reply did not fit, whether or not a failure text could be queued in its
// place. A text refused for its non-ASCII characters counts as zero bytes and does not by itself
// return false.
bool VirtualSerialChannels::enqueueVirtualSerialResponse(std::string_view text, std::uint8_t channel) {
    // All or nothing: a text with any character outside ASCII queues no byte at all.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto found = virtualSerialInput().find(channel);
    const std::size_t waiting = found == virtualSerialInput().end() ? 0 : found->second.size();
    // Declared outside the block because queued may view it until the insert below.
    std::string refusal;
    std::string_view queued = ascii ? text : std::string_view();
    // A reply that fills the queue exactly to the limit still fits.
    if (waiting + queued.size() > virtualSerialOutputLimit) {
        // A guest that asks without reading must not grow the channel without bound.
        reportActivity("VSerial(" + decimal(channel) + ") reply of " + decimal(text.size()) +
                           " bytes dropped: " + decimal(waiting) + " bytes wait unread on the channel",
                       false, true);
        refusal = tessarineAPIFailure(TessarineAPIFailureCode::notImplemented,
                                      "Reply of " + decimal(text.size()) + " bytes does not fit; " +
                                          decimal(waiting) + " bytes wait unread on this channel");
        // The failure text is held to the same limit, so a nearly full queue gets nothing rather
        // than part of a message.
        queued = waiting + refusal.size() > virtualSerialOutputLimit ? std::string_view() : refusal;
    }
    auto& bytes = virtualSerialInput_[channel];
    bytes.insert(bytes.end(), queued.begin(), queued.end());
    refreshVirtualSerialChannelStatuses();
    return refusal.empty();
}

// ---- Lamps and rows ----

void VirtualSerialChannels::pulseVirtualSerialChannel(std::uint8_t channel, bool incoming) {
    // Lamps exist for the channels that have a status row; traffic on windows and other channels
    // lights none.
    if (channel < 1 || channel > 8) {
        return;
    }
    // The lamp's one timer is armed by the first pulse; later pulses only move the deadline.
    if (channelLamps_[channel][incoming ? 0 : 1].pulse(host_->clock().now(), channelPulseDuration)) {
        armChannelLamp(channel, incoming, channelPulseDuration);
    }
    refreshVirtualSerialChannelStatuses();
}

// Stores the timer in the lamp, where a non-null timer also means lit. Index 0 is the lamp for
// guest writes, index 1 the one for guest reads.
void VirtualSerialChannels::armChannelLamp(std::uint8_t channel, bool incoming,
                                           common::Scheduler::Duration delay) {
    channelLamps_[channel][incoming ? 0 : 1].timer =
        host_->scheduler().postAfter(delay, whileAlive([channel, incoming](VirtualSerialChannels& channels) {
                                         channels.channelLampTimerFired(channel, incoming);
                                     }));
}

// With pulses at 0 and 100 ms, the timer fires at 220 ms, finds 100 ms left of the second pulse
// and is armed again for that time. With nothing left, the rows are rebuilt to show the lamp out.
void VirtualSerialChannels::channelLampTimerFired(std::uint8_t channel, bool incoming) {
    const auto left =
        channelLamps_[channel][incoming ? 0 : 1].timerFired(host_->clock().now(), channelPulseDuration);
    if (left > common::Scheduler::Duration::zero()) {
        // Pulses came meanwhile: wait for the latest one's time.
        armChannelLamp(channel, incoming, left);
        return;
    }
    refreshVirtualSerialChannelStatuses();
}

bool VirtualSerialChannels::isChannelLampLit(std::uint8_t channel, bool incoming) const {
    // Looks up without creating an entry, so refreshing the rows adds no lamps for quiet channels.
    const auto found = channelLamps_.find(channel);
    return found != channelLamps_.end() && found->second[incoming ? 0 : 1].timer != nullptr;
}

void VirtualSerialChannels::putOutChannelLamps(std::uint8_t channel) {
    const auto found = channelLamps_.find(channel);
    if (found == channelLamps_.end()) {
        return;
    }
    for (PulseLamp& lamp : found->second) {
        // A lamp that was not pulsed has no timer. The others are cancelled before the erase,
        // since a timer firing later would create the channel's entry anew.
        if (lamp.timer) {
            lamp.timer->cancel();
        }
    }
    channelLamps_.erase(found);
}

// Rebuilds all eight rows from the current state instead of patching one, so callers need not say
// what changed. The values in each row must follow the field order of
// TessarineVirtualChannelStatus.
void VirtualSerialChannels::refreshVirtualSerialChannelStatuses() {
    std::vector<TessarineVirtualChannelStatus> rows;
    rows.reserve(8);
    for (std::uint8_t channel = 1; channel <= 8; ++channel) {
        auto input = virtualSerialInput().find(channel);
        rows.push_back({
            channel,
            channel,
            openVirtualSerialChannels().count(channel) > 0,
            isChannelLampLit(channel, true),
            isChannelLampLit(channel, false),
            input == virtualSerialInput().end() ? 0 : static_cast<std::int64_t>(input->second.size()),
            virtualSerialTCPConnections().count(channel) > 0,
        });
    }
    virtualSerialChannels.set(std::move(rows));
}

// Sets a flag that the next poll turns into the restart answer; several requests before that poll
// give one restart.
void VirtualSerialChannels::requestCoCoReset() {
    clientRestartRequested.set(true);
    reportActivity("Guest reset requested");
}

// The same request as requestCoCoReset, without the activity message.
void VirtualSerialChannels::requestClientRestart() {
    clientRestartRequested.set(true);
}

// Adds without looking for an earlier entry. The channel stays open until a poll finds its input
// empty and retires it.
void VirtualSerialChannels::queueVirtualSerialChannelClose(std::uint8_t channel) {
    pendingClosedVirtualSerialChannels_.push_back(channel);
}

// ---- Guest session reset ----

void VirtualSerialChannels::resetChannels() {
    // Clears the channels' own state and leaves bridges and windows to resetBridgesAndWindows. The
    // status rows are not rebuilt here, so they show the old state until something refreshes them.
    openVirtualSerialChannels.set({});
    virtualSerialInput_.clear();
    pendingClosedVirtualSerialChannels_.clear();
    clientRestartRequested.set(false);
    // The lamps' timers are cancelled, so a pulse from before the reset puts out nothing afterwards.
    while (!channelLamps_.empty()) {
        putOutChannelLamps(channelLamps_.begin()->first);
    }
}

// The refresh comes last, so the rows show the bridges gone as well as whatever resetChannels
// cleared before.
void VirtualSerialChannels::resetBridgesAndWindows() {
    resetVirtualSerialTCPBridges();
    resetVirtualWindows();
    refreshVirtualSerialChannelStatuses();
}
