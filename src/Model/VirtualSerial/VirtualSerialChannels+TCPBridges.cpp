// TCP bridges of virtual serial channels: bridging a channel to an outgoing connection, listening
// for incoming ones, the bytes and the end that a bridge reports, accepted connections waiting for
// "tcp join", and the session reset of bridges, listeners and waiting connections. Everything
// here runs on the engine's thread; what a bridge or listener reports reaches the channels through
// the scheduler and only while they exist.
#include <algorithm>

#include "Model/Engine/ControlBytes.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

// Sockets and listeners report through callbacks that post work to the scheduler; that work looks
// up the channels through a weak life token and, for a bridge, checks that the reporting bridge is
// still the one recorded for its channel. An outgoing connection becomes a bridge at once, while
// an accepted one waits under a number until it is joined, killed or reset. Received bytes go into
// the input queue that polls and block reads drain, and a full queue pauses the bridge until a
// read makes room. A record is taken out of its map before its connection is closed or handed on,
// or the whole map is emptied afterwards, so late reports match nothing.
void VirtualSerialChannels::openVirtualSerialTCPConnection(std::uint8_t channel, const std::string& host,
                                                           std::uint16_t port, bool telnetMode) {
    // Without a network the result is built by hand with a null value and the unavailable message,
    // so both kinds of failure take the path below.
    auto opened = tcpNetwork_ ? tcpNetwork_->connect(host, port)
                              : VirtualSerialTCPNetwork::Opened<VirtualSerialTCPSocket>{
                                    nullptr, VirtualSerialTCPNetwork::unavailableMessage};
    if (opened.value) {
        bridgeVirtualSerialTCPConnection(channel, host, port, std::move(opened.value), telnetMode);
        return;
    }
    host_->console().writeLine(escapedControlBytes("Virtual serial TCP connect failed to " + host + ":" +
                                                   std::to_string(port) + ": " + opened.error));
    // The same end as a connection that fails later: the channel is open, without a bridge, and
    // reported closed to the guest.
    std::shared_ptr<VirtualSerialTCPConnection> previous;
    if (auto found = virtualSerialTCPConnections().find(channel);
        found != virtualSerialTCPConnections().end()) {
        // The copy keeps the bridge alive once the map entry is erased. Because the entry goes
        // first, the close report that may follow finds no bridge for the channel and is dropped.
        previous = found->second;
        virtualSerialTCPConnections.mutate([channel](auto& bridges) { bridges.erase(channel); });
        previous->close();
    }
    markVirtualSerialChannelOpen(channel);
    // Removing the channel before adding it leaves one entry, at the end of the queue. For channel
    // 3 a later poll then answers 0x10, 3, after any unread input of the channel has been taken.
    std::erase(pendingClosedVirtualSerialChannels_, channel);
    pendingClosedVirtualSerialChannels_.push_back(channel);
    refreshVirtualSerialChannelStatuses();
}

// Connects before touching the channel, so a failure returns false and leaves an existing bridge,
// the open mark and the queued input as they were. openVirtualSerialTCPConnection instead drops
// the old bridge and queues a close when it fails.
bool VirtualSerialChannels::connectVirtualSerialTCP(std::uint8_t channel, const std::string& host,
                                                    std::uint16_t port) {
    auto opened = tcpNetwork_ ? tcpNetwork_->connect(host, port)
                              : VirtualSerialTCPNetwork::Opened<VirtualSerialTCPSocket>{
                                    nullptr, VirtualSerialTCPNetwork::unavailableMessage};
    if (!opened.value) {
        host_->console().writeLine(escapedControlBytes("Virtual serial TCP connect failed to " + host + ":" +
                                                       std::to_string(port) + ": " + opened.error));
        return false;
    }
    bridgeVirtualSerialTCPConnection(channel, host, port, std::move(opened.value), false);
    return true;
}

// Starts a listener whose accepted connections are announced as text on announceOn. It returns
// true once the listener is recorded under its port and announceOn is marked open; on failure it
// reports to the console and does not open announceOn.
bool VirtualSerialChannels::listenVirtualSerialTCP(std::uint16_t port,
                                                   const VirtualSerialTCPServiceOptions& options,
                                                   std::uint8_t announceOn) {
    // The earlier listener of the port lets the port go first; it stays recorded until replaced.
    if (auto earlier = virtualSerialTCPListeners().find(port); earlier != virtualSerialTCPListeners().end()) {
        earlier->second->cancel();
    }

    // The callbacks below hold the scheduler and console by reference and not this object, so they
    // can run after the channels are gone. Both references must outlive the listener's last
    // callback.
    common::Scheduler& engineScheduler = host_->scheduler();
    common::Console& engineConsole = host_->console();
    std::weak_ptr<VirtualSerialChannels*> token = lifeToken_;
    auto accepted = [&engineScheduler, token, port, options, announceOn](
                        std::shared_ptr<VirtualSerialTCPSocket> connection, std::string remoteAddress) {
        // The token is checked inside the posted work, not in the callback, because the channels
        // may be destroyed between the two.
        engineScheduler.post([token, port, options, announceOn, connection = std::move(connection),
                              remoteAddress = std::move(remoteAddress)]() mutable {
            if (auto alive = token.lock(); alive && *alive) {
                (*alive)->acceptVirtualSerialTCPConnection(std::move(connection), remoteAddress, port,
                                                           options, announceOn);
            } else {
                // With the channels gone there is no pending list to own the connection, so it is
                // ended here instead of being left open without a reader.
                connection->cancel();
            }
        });
    };
    // A listener that stops working later is reported on standard output only.
    auto failed = [&engineScheduler, &engineConsole, token, port](std::string error) {
        engineScheduler.post([&engineConsole, token, port, error = std::move(error)] {
            if (auto alive = token.lock(); alive && *alive) {
                engineConsole.writeLine("Virtual serial TCP listen failed on " + std::to_string(port) + ": " +
                                        error);
            }
        });
    };
    // Connections past the program's limit are refused; each run of refusals is said once, there too.
    auto refused = [&engineScheduler, &engineConsole, token, port](int openConnections) {
        engineScheduler.post([&engineConsole, token, port, openConnections] {
            if (auto alive = token.lock(); alive && *alive) {
                engineConsole.writeLine(
                    "Virtual serial TCP listen on " + std::to_string(port) +
                    " refused connections: " + std::to_string(openConnections) +
                    " accepted connections are already open, the most Tessarine keeps at once");
            }
        });
    };
    auto opened = tcpNetwork_ ? tcpNetwork_->listen(port, accepted, failed, refused)
                              : VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>{
                                    nullptr, VirtualSerialTCPNetwork::unavailableMessage};
    if (!opened.value) {
        host_->console().writeLine("Virtual serial TCP listen failed on " + std::to_string(port) + ": " +
                                   opened.error);
        return false;
    }
    // Assigning to the port's slot drops the reference to the earlier listener, which was
    // cancelled above.
    virtualSerialTCPListeners.mutate([&](auto& listeners) { listeners[port] = std::move(opened.value); });
    markVirtualSerialChannelOpen(announceOn);
    refreshVirtualSerialChannelStatuses();
    return true;
}

// The number is the one given in the announcement. It works once: the waiting record is removed
// before bridging, so a second join, or a join after a kill, returns false.
bool VirtualSerialChannels::joinVirtualSerialTCPConnection(std::int64_t number, std::uint8_t channel) {
    auto found = pendingVirtualSerialTCPConnections().find(number);
    if (found == pendingVirtualSerialTCPConnections().end()) {
        return false;
    }
    // Copied out because the erase on the next line destroys the record that found points to.
    PendingVirtualSerialTCPConnection waiting = found->second;
    pendingVirtualSerialTCPConnections.mutate([&](auto& pending) { pending.erase(number); });
    // The peer's address and the listener's local port take the places of the host and port of an
    // outgoing connection; telnet mode comes from the options given when listening began.
    bridgeVirtualSerialTCPConnection(channel, waiting.remoteAddress, waiting.localPort,
                                     std::move(waiting.connection), waiting.serviceOptions.telnet);
    return true;
}

// Reaches connections that still wait. A joined one has left the pending list, so its number
// returns false here and its bridge is untouched.
bool VirtualSerialChannels::killVirtualSerialTCPConnection(std::int64_t number) {
    auto found = pendingVirtualSerialTCPConnections().find(number);
    if (found == pendingVirtualSerialTCPConnections().end()) {
        return false;
    }
    // This reference keeps the connection alive between the erase and the cancel.
    auto connection = found->second.connection;
    pendingVirtualSerialTCPConnections.mutate([&](auto& pending) { pending.erase(number); });
    connection->cancel();
    return true;
}

// Makes the connection the channel's bridge, replacing an earlier one. The order matters: the new
// bridge is recorded and the channel marked open before start, so the first bytes or an immediate
// end are matched to a bridge that the channel already has.
void VirtualSerialChannels::bridgeVirtualSerialTCPConnection(
    std::uint8_t channel, const std::string& host, std::uint16_t port,
    std::shared_ptr<VirtualSerialTCPSocket> connection, bool telnetMode) {
    common::Scheduler& engineScheduler = host_->scheduler();
    std::weak_ptr<VirtualSerialChannels*> token = lifeToken_;
    auto onReceive = [&engineScheduler, token, channel](VirtualSerialTCPConnection& bridge, Bytes payload) {
        // The weak pointer tells the later work which bridge sent the bytes without keeping that
        // bridge alive. The channel number alone would not do, since another bridge may hold the
        // channel by the time the work runs.
        engineScheduler.post(
            [token, channel, weak = bridge.weak_from_this(), payload = std::move(payload)]() mutable {
                if (auto alive = token.lock(); alive && *alive) {
                    (*alive)->virtualSerialTCPReceived(channel, weak, std::move(payload));
                }
            });
    };
    auto onClose = [&engineScheduler, token, channel](VirtualSerialTCPConnection& bridge) {
        engineScheduler.post([token, channel, weak = bridge.weak_from_this()] {
            if (auto alive = token.lock(); alive && *alive) {
                (*alive)->virtualSerialTCPClosed(channel, weak);
            }
        });
    };
    auto bridge = std::make_shared<VirtualSerialTCPConnection>(std::move(connection), host, port, telnetMode,
                                                               std::move(onReceive), std::move(onClose));

    std::shared_ptr<VirtualSerialTCPConnection> previous;
    // A channel without a bridge gets a new null slot here, which leaves previous null. The old
    // bridge is moved out so that it can be closed after the map has changed.
    virtualSerialTCPConnections.mutate([&](auto& bridges) {
        auto& slot = bridges[channel];
        previous = std::move(slot);
        slot = bridge;
    });
    // The replaced bridge is no longer the channel's, so its closing changes nothing.
    if (previous) {
        previous->close();
    }
    // A close left over from an earlier connection must go, or the next poll could retire the
    // channel and close the new bridge with it.
    std::erase(pendingClosedVirtualSerialChannels_, channel);
    markVirtualSerialChannelOpen(channel);
    refreshVirtualSerialChannelStatuses();
    bridge->start();
}

void VirtualSerialChannels::virtualSerialTCPReceived(std::uint8_t channel,
                                                     const std::weak_ptr<VirtualSerialTCPConnection>& bridge,
                                                     Bytes payload) {
    auto current = bridge.lock();
    auto found = virtualSerialTCPConnections().find(channel);
    // Bytes from a bridge that has been replaced, closed or destroyed are dropped, so they cannot
    // mix with the input of the channel's present connection.
    if (!current || found == virtualSerialTCPConnections().end() || found->second != current) {
        return;
    }
    auto& waiting = virtualSerialInput_[channel];
    // The payload is kept whole even when it passes the limit; the limit decides when to pause and
    // cuts nothing. Replies queued for the same channel count towards it too.
    waiting.insert(waiting.end(), payload.begin(), payload.end());
    const std::size_t waitingCount = waiting.size();
    // A peer faster than the guest is held back instead of filling memory.
    if (waitingCount >= virtualSerialTCPInputLimit) {
        current->setReceiving(false);
    }
    refreshVirtualSerialChannelStatuses();
}

// Called by readVirtualSerial after it takes bytes. The pause starts at the limit and ends below
// it, so taking one byte from a queue of exactly the limit is enough to resume. It may also tell a
// bridge to receive that was not paused.
void VirtualSerialChannels::resumeVirtualSerialTCPReceiving(std::uint8_t channel) {
    auto bridge = virtualSerialTCPConnections().find(channel);
    if (bridge == virtualSerialTCPConnections().end()) {
        return;
    }
    auto input = virtualSerialInput().find(channel);
    if (input == virtualSerialInput().end() || input->second.size() < virtualSerialTCPInputLimit) {
        auto connection = bridge->second;
        connection->setReceiving(true);
    }
}

void VirtualSerialChannels::virtualSerialTCPClosed(std::uint8_t channel,
                                                   const std::weak_ptr<VirtualSerialTCPConnection>& bridge) {
    auto current = bridge.lock();
    auto found = virtualSerialTCPConnections().find(channel);
    if (!current || found == virtualSerialTCPConnections().end() || found->second != current) {
        return;
    }
    // The record goes before the close, so a further report from this bridge fails the check
    // above. current still holds the bridge after the erase.
    virtualSerialTCPConnections.mutate([channel](auto& bridges) { bridges.erase(channel); });
    current->close();
    // The channel stays open; the poll reports it closed once the guest has read what arrived.
    auto& pending = pendingClosedVirtualSerialChannels_;
    // A channel already queued keeps its place and is not reported twice.
    if (std::find(pending.begin(), pending.end(), channel) == pending.end()) {
        pending.push_back(channel);
    }
    refreshVirtualSerialChannelStatuses();
}

void VirtualSerialChannels::acceptVirtualSerialTCPConnection(
    std::shared_ptr<VirtualSerialTCPSocket> connection, const std::string& remoteAddress,
    std::uint16_t localPort, VirtualSerialTCPServiceOptions serviceOptions, std::uint8_t announceOn) {
    // Numbers rise by one for each accepted connection and restart at 1 with the session reset, so
    // within a session none is given out again.
    const std::int64_t number = nextVirtualSerialTCPConnectionID_++;
    pendingVirtualSerialTCPConnections.mutate([&](auto& pending) {
        pending[number] = PendingVirtualSerialTCPConnection{std::move(connection), localPort, remoteAddress,
                                                            serviceOptions};
    });
    // The record is stored before the announcement, so the guest can join by a number as soon as
    // it reads it. The first connection of a session on port 2000 is announced as "1 2000 "
    // followed by the remote address and LF, CR.
    enqueueVirtualSerialResponse(
        std::to_string(number) + " " + std::to_string(localPort) + " " + remoteAddress + "\n\r", announceOn);
}

// Closes every bridge connection, listener and pending connection of the session.
void VirtualSerialChannels::resetVirtualSerialTCPBridges() {
    // Each of the three maps is copied and the copy walked, so the loop does not depend on the
    // member staying unchanged while connections and listeners shut down.
    auto bridges = virtualSerialTCPConnections();
    for (auto& [channel, connection] : bridges) {
        connection->close();
    }
    virtualSerialTCPConnections.set({});

    auto listeners = virtualSerialTCPListeners();
    for (auto& [port, listener] : listeners) {
        listener->cancel();
    }
    virtualSerialTCPListeners.set({});

    auto pending = pendingVirtualSerialTCPConnections();
    for (auto& [number, waiting] : pending) {
        waiting.connection->cancel();
    }
    pendingVirtualSerialTCPConnections.set({});

    // Restarting the count cannot clash with a waiting connection, because the pending map has
    // just been emptied.
    nextVirtualSerialTCPConnectionID_ = 1;
}
