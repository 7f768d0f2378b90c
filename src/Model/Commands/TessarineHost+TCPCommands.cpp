// The "tcp" command line of a channel: connect to a TCP peer, listen on a port, join an accepted
// connection to the channel, or drop one. Every refusal answers "FAIL\n\r" and changes nothing.
#include <algorithm>
#include <optional>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPICommand.h"
#include "Model/Engine/ControlBytes.h"
#include "Model/Engine/TessarineHost.h"

namespace {

const std::string tcpHelp = "tcp commands:\n\r"
                            "    connect <server> <port>\n\r"
                            "    listen <port>\n\r"
                            "    join <con#>\n\r"
                            "    kill <con#>\n\r";

// A TCP port from 1 to 65535 by the decimal rule ("+23" is 23).
std::optional<std::uint16_t> tcpPort(const std::string& word) {
    // The range is tested on the wide integer before narrowing; otherwise 65536 would wrap to port
    // 0 and 65559 to port 23.
    const auto number = TessarineAPI::parseDecimalInteger(word);
    if (!number || *number < 1 || *number > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

// Changes only the ASCII letters, whatever the locale, and leaves other bytes as they are.
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

std::string TessarineHost::processVirtualSerialTCPCommand(const std::string& line, std::uint8_t channel) {
    // words[0] is the "tcp" word itself and words[1] the command, so a line with fewer than two
    // words gets the help text.
    const auto words = TessarineAPI::splitWords(line);
    if (words.size() < 2) {
        return tcpHelp;
    }
    const std::string command = lowercased(words[1]);
    // The arguments are a view into words, which must stay alive until the handler returns. Only
    // the command word is lowercased; a host name reaches tcpConnect as typed.
    const TessarineAPIWords arguments = TessarineAPIWords(words).subspan(2);
    if (command == "connect") {
        return tcpConnect(arguments, channel);
    }
    if (command == "listen") {
        return tcpListen(arguments, channel);
    }
    if (command == "join") {
        return tcpJoin(arguments, channel);
    }
    if (command == "kill") {
        return tcpKill(arguments);
    }
    return std::string(virtualSerialTCPFailure);
}

// Needs a host and a port; words after these two are ignored.
std::string TessarineHost::tcpConnect(TessarineAPIWords arguments, std::uint8_t channel) {
    if (arguments.size() < 2) {
        return std::string(virtualSerialTCPFailure);
    }
    const auto port = tcpPort(arguments[1]);
    if (!port) {
        return std::string(virtualSerialTCPFailure);
    }
    const std::string& host = arguments[0];
    // With no network installed, an empty value with the standard message stands in for a failed
    // connect, so both take the refusal below.
    auto opened = virtualSerialTCPNetwork ? virtualSerialTCPNetwork->connect(host, *port)
                                          : VirtualSerialTCPNetwork::Opened<VirtualSerialTCPSocket>{
                                                nullptr, VirtualSerialTCPNetwork::unavailableMessage};
    // A connection whose failure is already known is refused here; a later failure closes the channel.
    if (!opened.value) {
        // The host name was typed by the guest, so control bytes are escaped before the line
        // reaches the console.
        console().writeLine(escapedControlBytes("Virtual serial TCP connect failed to " + host + ":" +
                                                std::to_string(*port) + ": " + opened.error));
        return std::string(virtualSerialTCPFailure);
    }
    // The last argument is the telnet setting, which tcpJoin takes from the listener's options; an
    // outgoing connection has it off.
    bridgeVirtualSerialTCPConnection(channel, host, *port, std::move(opened.value), false);
    return std::string(virtualSerialTCPSuccess);
}

// Opens the port and records the listener. Connections arrive later through the accepted callback,
// which carries the options and the channel given here.
std::string TessarineHost::tcpListen(TessarineAPIWords arguments, std::uint8_t channel) {
    if (arguments.empty()) {
        return std::string(virtualSerialTCPFailure);
    }
    const auto port = tcpPort(arguments[0]);
    if (!port) {
        return std::string(virtualSerialTCPFailure);
    }
    // All words after the port are read as service options.
    const auto options = VirtualSerialTCPServiceOptions::fromArguments(arguments.subspan(1));

    // The earlier listener of the port lets the port go first; it stays recorded until replaced.
    if (auto earlier = virtualSerialTCPListeners().find(*port);
        earlier != virtualSerialTCPListeners().end()) {
        // Cancelled before the new listen call, since the earlier listener would otherwise still
        // hold the same port.
        earlier->second->cancel();
    }

    common::Scheduler& engineScheduler = scheduler();
    common::Console& engineConsole = console();
    // The callbacks can run after this call, even once the host is gone, so they hold a weak token
    // instead of this. The scheduler is captured by reference and has to outlive them.
    std::weak_ptr<TessarineHost*> token = lifeToken_;
    const std::uint16_t localPort = *port;
    auto accepted = [&engineScheduler, token, localPort, options,
                     channel](std::shared_ptr<VirtualSerialTCPSocket> connection, std::string remoteAddress) {
        // The callback itself only posts; the host is touched in the posted job, on the engine's
        // scheduler. The job is mutable so that the connection can be moved on out of the capture.
        engineScheduler.post([token, localPort, options, channel, connection = std::move(connection),
                              remoteAddress = std::move(remoteAddress)]() mutable {
            // Tested when the job runs and not when it is posted, because the host may go away in
            // between. Both the token and the pointer inside it must still be there.
            if (auto alive = token.lock(); alive && *alive) {
                (*alive)->acceptVirtualSerialTCPConnection(std::move(connection), remoteAddress, localPort,
                                                           options, channel);
            } else {
                // With no host left to take the connection, it is cancelled so the peer is not
                // left waiting.
                connection->cancel();
            }
        });
    };
    // A listener that stops working later is reported on standard output only.
    auto failed = [&engineScheduler, &engineConsole, token, localPort](std::string error) {
        engineScheduler.post([&engineConsole, token, localPort, error = std::move(error)] {
            // The console belongs to the engine, so it is used only while the host is known to be
            // alive.
            if (auto alive = token.lock(); alive && *alive) {
                engineConsole.writeLine("Virtual serial TCP listen failed on " + std::to_string(localPort) +
                                        ": " + error);
            }
        });
    };
    auto opened = virtualSerialTCPNetwork ? virtualSerialTCPNetwork->listen(localPort, accepted, failed)
                                          : VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>{
                                                nullptr, VirtualSerialTCPNetwork::unavailableMessage};
    // Returning here leaves the channel unopened and records no new listener.
    if (!opened.value) {
        console().writeLine("Virtual serial TCP listen failed on " + std::to_string(localPort) + ": " +
                            opened.error);
        return std::string(virtualSerialTCPFailure);
    }
    // The assignment replaces an earlier entry for the port, so the map holds at most one listener
    // per port.
    virtualSerialTCPListeners.mutate(
        [&](auto& listeners) { listeners[localPort] = std::move(opened.value); });
    // Done only once the listener is in place, so a refused listen never opens the channel.
    markVirtualSerialChannelOpen(channel);
    refreshVirtualSerialChannelStatuses();
    return std::string(virtualSerialTCPSuccess);
}

std::string TessarineHost::tcpJoin(TessarineAPIWords arguments, std::uint8_t channel) {
    // A missing word and a word that is not a number both lead to the end iterator, and so to the
    // same refusal as an unknown connection number.
    const auto number = arguments.empty() ? std::nullopt : TessarineAPI::parseDecimalInteger(arguments[0]);
    auto found = number ? pendingVirtualSerialTCPConnections().find(*number)
                        : pendingVirtualSerialTCPConnections().end();
    if (found == pendingVirtualSerialTCPConnections().end()) {
        return std::string(virtualSerialTCPFailure);
    }
    // Copied out first, because the erase below invalidates found.
    PendingVirtualSerialTCPConnection waiting = found->second;
    // Removed from the waiting list before it is bridged, so the same number cannot be joined
    // twice or killed afterwards.
    pendingVirtualSerialTCPConnections.mutate([&](auto& pending) { pending.erase(*number); });
    // The bridge is labelled with the peer's address but with the local port that accepted it, and
    // telnet follows the options of that listener.
    bridgeVirtualSerialTCPConnection(channel, waiting.remoteAddress, waiting.localPort,
                                     std::move(waiting.connection), waiting.serviceOptions.telnet);
    return std::string(virtualSerialTCPSuccess);
}

// Looks only among connections still waiting to be joined; one already bridged to a channel is not
// found here and is refused.
std::string TessarineHost::tcpKill(TessarineAPIWords arguments) {
    const auto number = arguments.empty() ? std::nullopt : TessarineAPI::parseDecimalInteger(arguments[0]);
    auto found = number ? pendingVirtualSerialTCPConnections().find(*number)
                        : pendingVirtualSerialTCPConnections().end();
    if (found == pendingVirtualSerialTCPConnections().end()) {
        return std::string(virtualSerialTCPFailure);
    }
    // Keeps the connection reachable after its entry is erased. By the time cancel runs, the
    // number is already gone from the list.
    auto connection = found->second.connection;
    pendingVirtualSerialTCPConnections.mutate([&](auto& pending) { pending.erase(*number); });
    connection->cancel();
    return std::string(virtualSerialTCPSuccess);
}
