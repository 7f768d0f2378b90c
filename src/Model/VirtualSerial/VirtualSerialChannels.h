#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Engine/CappedText.h"
#include "Model/Engine/PulseLamp.h"
#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineHostField.h"
#include "Model/VirtualSerial/PendingVirtualSerialTCPConnection.h"
#include "Model/VirtualSerial/TessarineVirtualChannelStatus.h"
#include "Model/VirtualSerial/TessarineVirtualWindow.h"
#include "Model/VirtualSerial/VirtualSerialChannelsHost.h"
#include "Model/VirtualSerial/VirtualSerialTCPConnection.h"
#include "Model/VirtualSerial/VirtualSerialTCPListener.h"
#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"
#include "Model/VirtualSerial/VirtualSerialTCPServiceOptions.h"
#include "common/Clock.h"
#include "common/Published.h"
#include "common/Scheduler.h"

// The channel rows of a fresh session: channels 1 to 8, closed, dark, empty.
std::vector<TessarineVirtualChannelStatus> defaultVirtualSerialChannelStatuses();

// The virtual serial channels of one guest connection: the serial operations, the bytes waiting
// for the guest on each channel, the routing of what the guest writes (to the command line, a TCP
// bridge, a /Z window or the MIDI stream), the channel lamps and status rows, the TCP bridges with
// their listeners and waiting connections, and the /Z windows with their texts. It reaches its
// host only through VirtualSerialChannelsHost; its published fields notify through the host's
// observable with the host's field identities, and only it changes them.
//
// The class is split by area: VirtualSerialChannels.cpp (operations, poll, reads, writes, channel
// lifecycle, lamps and rows, resets), VirtualSerialChannels+TCPBridges.cpp and
// VirtualSerialChannels+Windows.cpp.
class VirtualSerialChannels {
  public:
    template <typename T> using Published = common::Published<T, VirtualSerialChannels, TessarineHostField>;

    explicit VirtualSerialChannels(std::unique_ptr<VirtualSerialChannelsHost> host);
    ~VirtualSerialChannels();
    VirtualSerialChannels(const VirtualSerialChannels&) = delete;
    VirtualSerialChannels& operator=(const VirtualSerialChannels&) = delete;

    // ---- Serial operations ----
    // Each takes the guest's frame, its code first, and returns the bytes it consumed (0 while
    // the frame is incomplete). The host has already made the operation its current one.
    int serialInit(ByteView data);
    int serialTerm(ByteView data);
    int serialGetStatus(ByteView data);
    int serialSetStatus(ByteView data);
    int serialPoll(ByteView data);
    int serialReadBlock(ByteView data);
    int serialWrite(ByteView data);
    int serialWriteBlock(ByteView data);

    // ---- Channels ----
    // The two bytes that answer the guest's poll.
    Bytes pollVirtualSerial();
    // Takes up to count waiting bytes of the channel.
    Bytes readVirtualSerial(std::uint8_t channel, std::int64_t count);
    // The channel whose input a block read of the guest's channel number reads.
    std::uint8_t virtualSerialInputChannel(std::uint8_t guestChannel) const;
    // Routes guest bytes to a virtual serial channel, its bridge, its window or the MIDI stream.
    void writeVirtualSerial(std::uint8_t channel, ByteView data);
    // Removes every trace of the channel (waiting bytes, half-typed line, bridge, lamps).
    void retireVirtualSerialChannel(std::uint8_t channel);
    // Queues a reply text for the guest on the channel; a text that is not pure ASCII queues nothing.
    // A text that would take the channel's waiting bytes past virtualSerialOutputLimit is replaced
    // by a FAIL reply saying so (or dropped when even that does not fit), with an error line;
    // nothing already waiting is lost. False when the limit refused the text.
    bool enqueueVirtualSerialResponse(std::string_view text, std::uint8_t channel);
    // The most bytes that may wait for the guest on one channel: the largest reply (a 16 MiB
    // listing) with room to spare.
    static constexpr std::size_t virtualSerialOutputLimit = 16u * 1024 * 1024 + 64 * 1024;
    void refreshVirtualSerialChannelStatuses();
    // Lights the channel's incoming (the guest wrote) or outgoing (the guest read) lamp for 0.22 s.
    void pulseVirtualSerialChannel(std::uint8_t channel, bool incoming);
    // Asks the guest, at its next poll, to restart.
    void requestCoCoReset();
    // The same request, without a line in the log (the guest asked for it with "ts client restart").
    void requestClientRestart();
    // Reports the channel closed at a later poll, once the guest has read its waiting bytes
    // (appended each time it is asked).
    void queueVirtualSerialChannelClose(std::uint8_t channel);
    static bool isMIDIVirtualSerialChannel(std::uint8_t channel) { return channel == 14; }
    static bool isVirtualWindowChannel(std::uint8_t channel) { return channel >= 0x81 && channel <= 0x8F; }
    static std::uint8_t virtualWindowGuestChannel(std::uint8_t internalChannel) {
        return static_cast<std::uint8_t>((internalChannel & 0x0F) | 0x40);
    }
    // A count byte of a block frame: 0 stands for 256.
    static int serialMultiByteCount(std::uint8_t countByte) { return countByte == 0 ? 256 : countByte; }

    // Readable for diagnostics; nothing announces their changes.
    // Bytes waiting for the guest to read, by channel.
    const std::map<std::uint8_t, Bytes>& virtualSerialInput() const { return virtualSerialInput_; }
    // Channels whose closing the guest has not yet been told of, oldest first.
    const std::vector<std::uint8_t>& pendingClosedVirtualSerialChannels() const {
        return pendingClosedVirtualSerialChannels_;
    }

    // ---- Guest session reset, in two parts that the host calls in its order ----
    // Closes every channel and forgets waiting bytes, pending closes, the restart request and the
    // lamps.
    void resetChannels();
    // Closes every bridge, listener and waiting connection, empties the windows and publishes
    // the rows of a fresh session.
    void resetBridgesAndWindows();

    // ---- TCP bridges (VirtualSerialChannels+TCPBridges.cpp) ----
    // Bridges the channel to a new outgoing connection, replacing an earlier bridge of it. A
    // connection that fails at once ends like one that fails later: the channel is reported closed.
    void openVirtualSerialTCPConnection(std::uint8_t channel, const std::string& host, std::uint16_t port,
                                        bool telnetMode);
    // Bridges the channel to a new outgoing connection, like openVirtualSerialTCPConnection; a
    // connection that fails at once is refused instead (false, a line on standard output, nothing
    // changed).
    bool connectVirtualSerialTCP(std::uint8_t channel, const std::string& host, std::uint16_t port);
    // Listens on the port, replacing an earlier listener of it, and announces each accepted
    // connection on the channel, which it marks open. False (with a line on standard output) when
    // the port cannot be listened on.
    bool listenVirtualSerialTCP(std::uint16_t port, const VirtualSerialTCPServiceOptions& options,
                                std::uint8_t announceOn);
    // Bridges the channel to the accepted connection of the number, or drops that connection;
    // false when no connection of the number waits.
    bool joinVirtualSerialTCPConnection(std::int64_t number, std::uint8_t channel);
    bool killVirtualSerialTCPConnection(std::int64_t number);
    // A bridge stops taking bytes from its peer while this many wait for the guest on its channel,
    // and takes them again once the guest has read below it.
    static constexpr std::size_t virtualSerialTCPInputLimit = 64 * 1024;
    // Makes the bridges' connections and listeners: the host environment's.
    const std::shared_ptr<VirtualSerialTCPNetwork>& tcpNetwork() const { return tcpNetwork_; }

    // ---- /Z windows (VirtualSerialChannels+Windows.cpp) ----
    void openVirtualWindow(std::uint8_t channel);
    void closeVirtualWindow(std::uint8_t channel);
    // Turns what the guest wrote on a window channel into the window's text.
    void appendVirtualWindowOutput(ByteView data, std::uint8_t channel);
    void clearVirtualWindow(std::uint8_t channel);
    // Queues text typed into a window as the guest's input on its channel (not echoed).
    void sendVirtualWindowInput(std::string_view text, std::uint8_t channel);
    static std::string virtualWindowTitle(std::uint8_t channel);
    static constexpr std::size_t virtualWindowCharacterLimit = 12000;
    // What the guest wrote in the window, at most 12,000 characters, lines ending in LF; empty for
    // a channel without a window.
    const std::string& virtualWindowText(std::uint8_t channel) const;
    // The window's text as a stream (announced as TessarineHostField::virtualWindowText), or none.
    // A stream lives as long as the channels, across a guest session reset (which empties it), so
    // its running totals never go back.
    const CappedText* virtualWindowTextStream(std::uint8_t channel) const;

  private:
    std::unique_ptr<VirtualSerialChannelsHost> host_;
    common::Observable<TessarineHostField>& observable_;
    std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork_;
    // Cleared when the channels are destroyed; scheduled work holds it weakly.
    std::shared_ptr<VirtualSerialChannels*> lifeToken_;

    // Wraps work so that it runs only while these channels still exist.
    common::Scheduler::Work whileAlive(std::function<void(VirtualSerialChannels&)> work) const;
    void reportActivity(const std::string& message, bool isFrequent = false, bool isError = false);

    void markVirtualSerialChannelOpen(std::uint8_t channel);
    // The guest opened the channel (an init or an SS.Open): it is marked open, its row refreshed,
    // and a window channel gets its window.
    void guestOpenedChannel(std::uint8_t channel);
    // ---- Lamps ----
    void armChannelLamp(std::uint8_t channel, bool incoming, common::Scheduler::Duration delay);
    void channelLampTimerFired(std::uint8_t channel, bool incoming);
    bool isChannelLampLit(std::uint8_t channel, bool incoming) const;
    // Cancels the channel's lamp timers and forgets its lamps (dark).
    void putOutChannelLamps(std::uint8_t channel);
    // Lines of the serial operations that go to the log whatever the logging setting, and are
    // printed.
    void directLine(const std::string& line);

    // ---- Bridges ----
    // Bridges the channel to an opened or accepted connection, replacing an earlier bridge of it.
    void bridgeVirtualSerialTCPConnection(std::uint8_t channel, const std::string& host, std::uint16_t port,
                                          std::shared_ptr<VirtualSerialTCPSocket> connection,
                                          bool telnetMode);
    // Records a connection accepted on a listening port and announces it on the channel.
    void acceptVirtualSerialTCPConnection(std::shared_ptr<VirtualSerialTCPSocket> connection,
                                          const std::string& remoteAddress, std::uint16_t localPort,
                                          VirtualSerialTCPServiceOptions serviceOptions,
                                          std::uint8_t announceOn);
    // What a bridge reports, on the engine's thread; ignored unless the bridge is still the
    // channel's.
    void virtualSerialTCPReceived(std::uint8_t channel,
                                  const std::weak_ptr<VirtualSerialTCPConnection>& bridge, Bytes payload);
    void virtualSerialTCPClosed(std::uint8_t channel,
                                const std::weak_ptr<VirtualSerialTCPConnection>& bridge);
    // Lets the channel's bridge take bytes again when the guest has read enough of them.
    void resumeVirtualSerialTCPReceiving(std::uint8_t channel);
    void resetVirtualSerialTCPBridges();

    // ---- Windows ----
    // The window's position in virtualWindows, created in channel order when asked and missing.
    std::optional<std::size_t> virtualWindowIndex(std::uint8_t channel, bool createIfNeeded);
    void resetVirtualWindows();

    // ---- Bookkeeping (not announced) ----
    std::map<std::uint8_t, Bytes> virtualSerialInput_;
    std::vector<std::uint8_t> pendingClosedVirtualSerialChannels_;
    std::int64_t nextVirtualSerialTCPConnectionID_ = 1;
    // The incoming and outgoing lamps of each channel: lit while their timer is armed.
    std::map<std::uint8_t, std::array<PulseLamp, 2>> channelLamps_;
    // The /Z windows' texts by channel; changes are announced as TessarineHostField::virtualWindowText.
    std::map<std::uint8_t, CappedText> virtualWindowTexts_;

  public:
    // ---- Published fields (observable through the host) ----
    // The status rows of channels 1 to 8.
    Published<std::vector<TessarineVirtualChannelStatus>> virtualSerialChannels{
        observable_, TessarineHostField::virtualSerialChannels, defaultVirtualSerialChannelStatuses()};
    Published<std::set<std::uint8_t>> openVirtualSerialChannels{
        observable_, TessarineHostField::openVirtualSerialChannels};
    Published<bool> clientRestartRequested{observable_, TessarineHostField::clientRestartRequested, false};
    // The bridge of each bridged channel.
    Published<std::map<std::uint8_t, std::shared_ptr<VirtualSerialTCPConnection>>>
        virtualSerialTCPConnections{observable_, TessarineHostField::virtualSerialTCPConnections};
    // Listening ports made by "tcp listen".
    Published<std::map<std::uint16_t, std::shared_ptr<VirtualSerialTCPListener>>> virtualSerialTCPListeners{
        observable_, TessarineHostField::virtualSerialTCPListeners};
    // Accepted connections waiting for "tcp join", by connection number.
    Published<std::map<std::int64_t, PendingVirtualSerialTCPConnection>> pendingVirtualSerialTCPConnections{
        observable_, TessarineHostField::pendingVirtualSerialTCPConnections};
    // The /Z windows that exist, in channel order.
    Published<std::vector<TessarineVirtualWindow>> virtualWindows{observable_,
                                                                  TessarineHostField::virtualWindows};
};
