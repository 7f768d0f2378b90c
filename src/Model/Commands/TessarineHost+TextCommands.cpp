// The host's side of the text command interpreter: an adapter that gives the interpreter the
// host's public operations and readings it needs, and nothing else.
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// Forwards each call to the host or its virtual serial part and keeps no state of its own, so
// every reading is the host's current one. An operation the interpreter needs has to be added to
// TextCommandHost and here.
class TessarineHostTextCommandHost final : public TextCommandHost {
  public:
    // The host is borrowed, not owned.
    explicit TessarineHostTextCommandHost(TessarineHost& host) : host_(host) {}

    void reportActivity(const std::string& message) override { host_.reportActivity(message); }
    void appendLogLine(const std::string& line) override { host_.appendLogLine(line); }
    // Returns the host's own string and not a copy, so a caller that needs the text after the log
    // changes must copy it.
    const std::string& log() const override { return host_.log(); }
    // A const method can still hand out a console to write to, because constness of the adapter
    // does not extend through the host_ reference. The same holds for userDefaults.
    common::Console& console() const override { return host_.console(); }
    bool detailedOpcodeLogging() const override { return host_.detailedOpcodeLogging(); }
    const TessarineStatistics& statistics() const override { return host_.statistics(); }
    // Calls a static function of TessarineHost, so the name does not depend on this host's state.
    std::string opCodeDisplayName(std::uint8_t code) const override {
        return TessarineHost::opCodeDisplayName(code);
    }
    bool isMainThread() const override { return host_.isMainThread(); }
    std::uint64_t guestSession() const override { return host_.guestSession(); }
    common::UserDefaultsStore& userDefaults() const override { return host_.userDefaults(); }

    // This is the host's live list; a loop over it must not insert or eject disks without first
    // taking a copy.
    const std::vector<std::shared_ptr<VirtualDrive>>& virtualDrives() const override {
        return host_.virtualDrives();
    }
    std::shared_ptr<VirtualDrive> firstDrive(std::int64_t driveNumber) const override {
        return host_.firstDrive(driveNumber);
    }
    void insertVirtualDisk(std::int64_t driveNumber, const std::string& imagePath) override {
        host_.insertVirtualDisk(driveNumber, imagePath);
    }
    // The outcome arrives through done, which gets an error or an empty optional, and not through
    // a return value.
    void loadVirtualDisk(std::int64_t driveNumber, std::string imagePath,
                         std::function<void(std::optional<FileError>)> done) override {
        host_.loadVirtualDisk(driveNumber, std::move(imagePath), std::move(done));
    }
    void ejectVirtualDisk(std::int64_t driveNumber) override { host_.ejectVirtualDisk(driveNumber); }
    void reloadVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::function<void()> done) override {
        // The interpreter's callback takes no argument, so the reload result is dropped here: done
        // says that the reload is over, not how it went.
        host_.loadAndReloadVirtualDrive(
            std::move(drive), [done = std::move(done)](const VirtualDrive::ReloadResult&) { done(); });
    }
    // The path is optional and is passed on as it is, so the host decides what a save without one
    // means.
    void saveVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::optional<std::string> path,
                          std::function<void(std::optional<FileError>)> done) override {
        host_.saveVirtualDrive(std::move(drive), std::move(path), std::move(done));
    }
    void insertBlankVirtualDisk(std::int64_t driveNumber) override {
        host_.insertBlankVirtualDisk(driveNumber);
    }
    bool ejectAllVirtualDisks() override { return host_.ejectAllVirtualDisks(); }

    // The bool is the host's answer to whether the response was queued, so a caller can hold back
    // steps that depend on the guest reading it.
    bool enqueueVirtualSerialResponse(std::string_view text, std::uint8_t channel) override {
        return host_.virtualSerial().enqueueVirtualSerialResponse(text, channel);
    }
    void queueVirtualSerialChannelClose(std::uint8_t channel) override {
        host_.virtualSerial().queueVirtualSerialChannelClose(channel);
    }
    void retireVirtualSerialChannel(std::uint8_t channel) override {
        host_.virtualSerial().retireVirtualSerialChannel(channel);
    }
    // A reference to the live set; opening or closing a channel while looping over it can
    // invalidate the loop.
    const std::set<std::uint8_t>& openVirtualSerialChannels() const override {
        return host_.virtualSerial().openVirtualSerialChannels();
    }
    std::size_t virtualSerialWaitingByteCount(std::uint8_t channel) const override {
        const auto& inputs = host_.virtualSerial().virtualSerialInput();
        // Uses find because the map is read-only here and a channel without input has no entry;
        // such a channel counts as 0 waiting bytes.
        const auto input = inputs.find(channel);
        return input == inputs.end() ? 0 : input->second.size();
    }
    // Gives only the number of channels waiting to be closed, not which ones they are.
    std::size_t pendingClosedVirtualSerialChannelCount() const override {
        return host_.virtualSerial().pendingClosedVirtualSerialChannels().size();
    }
    void requestClientRestart() override { host_.virtualSerial().requestClientRestart(); }
    bool clientRestartRequested() const override { return host_.virtualSerial().clientRestartRequested(); }

    // Builds a new list, so the caller can open or close connections while going through it.
    std::vector<Bridge> virtualSerialTCPBridges() const override {
        std::vector<Bridge> bridges;
        for (const auto& [channel, connection] : host_.virtualSerial().virtualSerialTCPConnections()) {
            bridges.push_back(Bridge{channel, connection->host(), connection->port()});
        }
        return bridges;
    }
    void openVirtualSerialTCPConnection(std::uint8_t channel, const std::string& host,
                                        std::uint16_t port) override {
        // The last argument is fixed to false, as the interface has no parameter for it.
        host_.virtualSerial().openVirtualSerialTCPConnection(channel, host, port, false);
    }
    // Unlike openVirtualSerialTCPConnection, this one reports through its result whether it
    // succeeded.
    bool connectVirtualSerialTCP(std::uint8_t channel, const std::string& host, std::uint16_t port) override {
        return host_.virtualSerial().connectVirtualSerialTCP(channel, host, port);
    }
    bool listenVirtualSerialTCP(std::uint16_t port, const VirtualSerialTCPServiceOptions& options,
                                std::uint8_t channel) override {
        return host_.virtualSerial().listenVirtualSerialTCP(port, options, channel);
    }
    // The number names a waiting connection and the channel is the one to attach it to; killing
    // needs the number alone.
    bool joinVirtualSerialTCPConnection(std::int64_t number, std::uint8_t channel) override {
        return host_.virtualSerial().joinVirtualSerialTCPConnection(number, channel);
    }
    bool killVirtualSerialTCPConnection(std::int64_t number) override {
        return host_.virtualSerial().killVirtualSerialTCPConnection(number);
    }

    void writePrinterData(ByteView data) override { host_.writePrinterData(data); }

    // The backend may be missing, so the three MIDI readings test for it and answer with an empty
    // value instead of failing.
    std::vector<TessarineMIDIDevice> midiOutputDevices() const override {
        const auto backend = host_.midiBackend();
        return backend ? backend->outputDevices() : std::vector<TessarineMIDIDevice>{};
    }
    std::vector<std::string> midiStatusLines() const override {
        const auto backend = host_.midiBackend();
        return backend ? backend->statusLines() : std::vector<std::string>{};
    }
    std::optional<std::string> selectedMIDIOutputName() const override {
        const auto backend = host_.midiBackend();
        // An empty result has two sources, no backend or a backend that gives no name, and the
        // caller cannot tell them apart.
        return backend ? backend->selectedOutputName() : std::nullopt;
    }
    TessarineMIDIResult selectMIDIOutput(std::int64_t index) override {
        // Selecting and resetting go through the host and not straight to the backend as the
        // readings do, so the host takes part in each change.
        return host_.selectMIDIOutput(index);
    }
    TessarineMIDIResult resetMIDIOutput() override { return host_.resetMIDIOutput(); }

  private:
    // A reference cannot be reseated, so an adapter serves one host for its whole life.
    TessarineHost& host_;
};

} // namespace

// The interpreter owns the adapter, but the adapter only refers to the host, so the host must
// outlive the returned interpreter.
std::unique_ptr<TextCommandInterpreter> TessarineHost::makeTextCommandInterpreter(TessarineHost& host) {
    return std::make_unique<TextCommandInterpreter>(std::make_unique<TessarineHostTextCommandHost>(host));
}
