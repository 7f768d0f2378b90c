#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Engine/FileError.h"
#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineStatistics.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "Model/VirtualSerial/VirtualSerialTCPServiceOptions.h"

class VirtualDrive;

namespace common {
class Console;
class UserDefaultsStore;
} // namespace common

// What the text command interpreter needs of the host it runs in: the host's operations and the
// few readings its listings show. Everything it changes goes through an operation of the host.
// All members are called on the engine's thread.
class TextCommandHost {
  public:
    virtual ~TextCommandHost() = default;

    // ---- Log ----
    virtual void reportActivity(const std::string& message) = 0;
    // Appends a line and a line feed to the activity log, unfiltered.
    virtual void appendLogLine(const std::string& line) = 0;
    virtual const std::string& log() const = 0;
    virtual common::Console& console() const = 0;
    virtual bool detailedOpcodeLogging() const = 0;
    virtual const TessarineStatistics& statistics() const = 0;
    virtual std::string opCodeDisplayName(std::uint8_t code) const = 0;
    virtual bool isMainThread() const = 0;
    // The guest session being served (TessarineHost::guestSession): a reply that comes later goes
    // out only while the session that typed the command lasts.
    virtual std::uint64_t guestSession() const = 0;
    // The user's saved preferences ("ts config save" keeps the items there).
    virtual common::UserDefaultsStore& userDefaults() const = 0;

    // ---- Drives ----
    virtual const std::vector<std::shared_ptr<VirtualDrive>>& virtualDrives() const = 0;
    // The first drive in the table with the number, or none.
    virtual std::shared_ptr<VirtualDrive> firstDrive(std::int64_t driveNumber) const = 0;
    // Throws FileError when the image cannot be used.
    virtual void insertVirtualDisk(std::int64_t driveNumber, const std::string& imagePath) = 0;
    // The same with the image read elsewhere: done gets none once the drive is in place, or the
    // error that kept it out; later or at once, and never once the host is gone.
    virtual void loadVirtualDisk(std::int64_t driveNumber, std::string imagePath,
                                 std::function<void(std::optional<FileError>)> done) = 0;
    virtual void ejectVirtualDisk(std::int64_t driveNumber) = 0;
    // Reads the drive's file again elsewhere and then reloads the drive; a file that cannot be read
    // keeps the image and is logged, and so is a drive that left the table meanwhile. done is called
    // as for loadVirtualDisk.
    virtual void reloadVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::function<void()> done) = 0;
    // Saves the drive's image to path, or to its own file, elsewhere; done gets none once it is
    // saved, or the error; called as for loadVirtualDisk.
    virtual void saveVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::optional<std::string> path,
                                  std::function<void(std::optional<FileError>)> done) = 0;
    // Ejects the drives of the number and appends a new blank drive of it, held in memory only.
    virtual void insertBlankVirtualDisk(std::int64_t driveNumber) = 0;
    // Empties the drive table; false, ejecting nothing, while a drive is being edited.
    virtual bool ejectAllVirtualDisks() = 0;

    // ---- Virtual serial channels ----
    // Queues a reply text on the channel; false when it was refused (see the host's operation).
    virtual bool enqueueVirtualSerialResponse(std::string_view text, std::uint8_t channel) = 0;
    // Reports the channel closed at the guest's next poll after its waiting bytes are read.
    virtual void queueVirtualSerialChannelClose(std::uint8_t channel) = 0;
    virtual void retireVirtualSerialChannel(std::uint8_t channel) = 0;
    virtual const std::set<std::uint8_t>& openVirtualSerialChannels() const = 0;
    // Number of bytes waiting for the guest on the channel.
    virtual std::size_t virtualSerialWaitingByteCount(std::uint8_t channel) const = 0;
    virtual std::size_t pendingClosedVirtualSerialChannelCount() const = 0;
    // Asks the guest to restart at its next poll.
    virtual void requestClientRestart() = 0;
    virtual bool clientRestartRequested() const = 0;

    // ---- TCP bridges of channels ----
    // The peer of one bridged channel.
    struct Bridge {
        std::uint8_t channel = 0;
        std::string host;
        std::uint16_t port = 0;
    };
    // The bridges, ordered by channel.
    virtual std::vector<Bridge> virtualSerialTCPBridges() const = 0;
    // Bridges the channel to host:port; a connection that fails at once is reported closed later.
    virtual void openVirtualSerialTCPConnection(std::uint8_t channel, const std::string& host,
                                                std::uint16_t port) = 0;
    // Bridges the channel to host:port; false, changing nothing, when the connection fails at once.
    virtual bool connectVirtualSerialTCP(std::uint8_t channel, const std::string& host,
                                         std::uint16_t port) = 0;
    // Listens on the port, announcing accepted connections on the channel; false when it cannot.
    virtual bool listenVirtualSerialTCP(std::uint16_t port, const VirtualSerialTCPServiceOptions& options,
                                        std::uint8_t channel) = 0;
    // Bridges the channel to the accepted connection of the number; false when there is none.
    virtual bool joinVirtualSerialTCPConnection(std::int64_t number, std::uint8_t channel) = 0;
    // Drops the accepted connection of the number; false when there is none.
    virtual bool killVirtualSerialTCPConnection(std::int64_t number) = 0;

    // ---- Printer ----
    // Appends bytes to the print job in progress.
    virtual void writePrinterData(ByteView data) = 0;

    // ---- MIDI ----
    virtual std::vector<TessarineMIDIDevice> midiOutputDevices() const = 0;
    virtual std::vector<std::string> midiStatusLines() const = 0;
    virtual std::optional<std::string> selectedMIDIOutputName() const = 0;
    // Select or reset the output; the error, if any, is also shown in the host's MIDI status.
    virtual TessarineMIDIResult selectMIDIOutput(std::int64_t index) = 0;
    virtual TessarineMIDIResult resetMIDIOutput() = 0;
};
