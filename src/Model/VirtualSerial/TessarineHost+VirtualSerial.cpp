// The host's side of the virtual serial channels: the operation table's handlers of the eight
// serial operations, the accessor, and the adapter through which the channels reach the host.
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// Forwards the channels' few needs to the host's public operations. The observable and the TCP
// network are the host's own, handed over when the host makes its channels.
class TessarineHostVirtualSerialChannelsHost final : public VirtualSerialChannelsHost {
  public:
    // Keeps plain references to the host and its observable, so both must outlive the adapter; the
    // network is held by shared ownership instead.
    TessarineHostVirtualSerialChannelsHost(TessarineHost& host, TessarineHost::Observable& observable,
                                           std::shared_ptr<VirtualSerialTCPNetwork> network)
        : host_(host), observable_(observable), network_(std::move(network)) {}

    common::Observable<TessarineHostField>& observable() override { return observable_; }

    void reply(ByteView data) override { host_.reply(data); }
    void resetState() override { host_.resetState(); }
    void notifyTransactionCompleted() override { host_.notifyTransactionCompleted(); }
    void resetGuestSessionState() override { host_.resetGuestSessionState(); }

    void appendLogLine(const std::string& line) override { host_.appendLogLine(line); }
    void reportActivity(const std::string& message, bool isFrequent, bool isError) override {
        host_.reportActivity(message, isFrequent, isError);
    }
    // The lookup is static on the host, so it depends on no host state.
    std::string ssCodeName(std::int64_t code) const override { return TessarineHost::ssCodeName(code); }

    std::int64_t midiFileBytesReceived() const override { return host_.midiFileBytesReceived(); }
    std::pair<std::int64_t, std::int64_t> midiPlaybackTrackCounts() const override {
        return host_.standardMIDIPlaybackTrackCounts();
    }
    void handleMIDIData(ByteView data) override { host_.handleMIDIData(data); }
    void finishMIDIStream() override { host_.finishMIDIStream(); }

    // Command line editing belongs to the host's text command interpreter, which is told the
    // channel, so the channels need not know that class.
    void editCommandLine(std::uint8_t channel, ByteView data) override {
        host_.textCommands().editVirtualSerialCommandLine(channel, data);
    }
    void forgetCommandLine(std::uint8_t channel) override {
        host_.textCommands().forgetVirtualSerialCommandLine(channel);
    }

    // These const methods can still hand out non-const references, because the adapter's constness
    // does not reach through the host_ reference.
    common::Scheduler& scheduler() const override { return host_.scheduler(); }
    const common::Clock& clock() const override { return host_.clock(); }
    common::Console& console() const override { return host_.console(); }
    // Returns a copy of the pointer, so a caller holding it keeps the network alive even after the
    // adapter is gone.
    std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork() const override { return network_; }

  private:
    TessarineHost& host_;
    TessarineHost::Observable& observable_;
    std::shared_ptr<VirtualSerialTCPNetwork> network_;
};

} // namespace

// The adapter is moved into the constructor of the channels, and the caller owns the result. As a
// member of TessarineHost, this function may read observable_ and environment_ whatever their
// access, so it passes them in rather than having the adapter fetch them.
std::unique_ptr<VirtualSerialChannels> TessarineHost::makeVirtualSerialChannels(TessarineHost& host) {
    return std::make_unique<VirtualSerialChannels>(std::make_unique<TessarineHostVirtualSerialChannelsHost>(
        host, host.observable_, host.environment_.tcpNetwork));
}

// Dereferences without a check, so virtualSerial_ must be set before the first call; the same
// holds for the handlers below.
VirtualSerialChannels& TessarineHost::virtualSerial() {
    return *virtualSerial_;
}

const VirtualSerialChannels& TessarineHost::virtualSerial() const {
    return *virtualSerial_;
}

// The serial handlers share one shape: the opcode is recorded first, so that a callback from the
// channels into the host already finds the current transaction set, then the whole data view is
// passed on. The channels' result is returned unchanged, so checking the length of the data is
// left to them.
int TessarineHost::OP_SERINIT(ByteView data) {
    currentTransaction_ = OPSERINIT;
    return virtualSerial_->serialInit(data);
}

int TessarineHost::OP_SERTERM(ByteView data) {
    currentTransaction_ = OPSERTERM;
    return virtualSerial_->serialTerm(data);
}

int TessarineHost::OP_SERGETSTAT(ByteView data) {
    currentTransaction_ = OPSERGETSTAT;
    return virtualSerial_->serialGetStatus(data);
}

int TessarineHost::OP_SERSETSTAT(ByteView data) {
    currentTransaction_ = OPSERSETSTAT;
    return virtualSerial_->serialSetStatus(data);
}

// This one maps to serialPoll; the block read is OP_SERREADM.
int TessarineHost::OP_SERREAD(ByteView data) {
    currentTransaction_ = OPSERREAD;
    return virtualSerial_->serialPoll(data);
}

int TessarineHost::OP_SERREADM(ByteView data) {
    currentTransaction_ = OPSERREADM;
    return virtualSerial_->serialReadBlock(data);
}

int TessarineHost::OP_SERWRITE(ByteView data) {
    currentTransaction_ = OPSERWRITE;
    return virtualSerial_->serialWrite(data);
}

// Differs from OP_SERWRITE in the recorded opcode and the channel method, so the two must be kept
// paired.
int TessarineHost::OP_SERWRITEM(ByteView data) {
    currentTransaction_ = OPSERWRITEM;
    return virtualSerial_->serialWriteBlock(data);
}
