// "ts port": close a channel, bridge a channel to a TCP host, and list the state of channels 0
// to 14 (shown to the guest as the ports /N1 to /N15).
#include <algorithm>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

// Both the check of typed numbers and the listing use this bound, so a port that can be typed is
// also one that is shown.
constexpr std::int64_t portCount = 15;

// Pads with blanks or cuts, so the result is exactly the given number of bytes and the columns of
// the listing stay in line: "/N1" in a width of 6 gets three blanks.
std::string fitted(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A port number of 0 to 14 by the decimal rule.
std::optional<std::uint8_t> portNumber(const std::string& word) {
    // The range is checked on the wide number before the cast to eight bits; cast first, 256 would
    // wrap to 0 and pass as a real channel.
    auto number = TessarineAPI::parseDecimalInteger(word);
    if (!number || *number < 0 || *number >= portCount) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*number);
}

TessarineAPIResult syntaxFailure(std::string message) {
    return TessarineAPIResult::failure(TessarineAPIFailureCode::syntax, std::move(message));
}

} // namespace

// Closing and opening take a typed port number, the channel counted from 0, whereas the listing
// shows the channel plus one: "ts port close 3" acts on the row /N4. Words after "show" are
// ignored.
TessarineAPIResult TextCommandInterpreter::parsePortCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"close", [this](TessarineAPIWords rest) { return portClose(rest); }},
        {"open", [this](TessarineAPIWords rest) { return portOpen(rest); }},
        {"show", [this](TessarineAPIWords) { return portShow(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::port, routes);
}

TessarineAPIResult TextCommandInterpreter::portClose(TessarineAPIWords words) {
    if (words.empty()) {
        return syntaxFailure("ts port close requires a port # as an argument");
    }
    // Extra words, text that is no number and numbers outside 0 to 14 all end in the same syntax
    // error.
    auto port = words.size() == 1 ? portNumber(words[0]) : std::nullopt;
    if (!port) {
        return syntaxFailure("Syntax error: non numeric port #");
    }
    // The channel is not first checked for being open, so closing a closed one gets the same
    // reply.
    host_->retireVirtualSerialChannel(*port);
    return TessarineAPIResult::success("Port #" + std::to_string(*port) + " closed.\r\n");
}

TessarineAPIResult TextCommandInterpreter::portOpen(TessarineAPIWords words) {
    // Only a lower bound: words after the address are ignored.
    if (words.size() < 2) {
        return syntaxFailure("ts port open requires a port # and tcphost:port as an argument");
    }
    auto port = portNumber(words[0]);
    if (!port) {
        return syntaxFailure("Syntax error: non numeric port #");
    }
    const std::string& address = words[1];
    // The last colon splits the address, so a host may hold colons itself: "::1:23" gives the host
    // "::1" and the TCP port 23.
    auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        return syntaxFailure("Syntax error: expected tcphost:port");
    }
    std::string host = address.substr(0, colon);
    auto tcpPort = TessarineAPI::parseDecimalInteger(address.substr(colon + 1));
    // An empty host, as in ":23", shares the error of a bad port. The bounds must be tested before
    // the cast to 16 bits below, where 65536 would turn into 0.
    if (host.empty() || !tcpPort || *tcpPort < 1 || *tcpPort > 65535) {
        return syntaxFailure("Syntax error: non numeric tcp port");
    }
    host_->openVirtualSerialTCPConnection(*port, host, static_cast<std::uint16_t>(*tcpPort));
    return TessarineAPIResult::success("Port #" + std::to_string(*port) + " open.\r\n");
}

TessarineAPIResult TextCommandInterpreter::portShow() {
    std::string text = "\r\nCurrent port status:\r\n\n";
    // The bridges are fetched once for the whole listing, while the open channels and the waiting
    // bytes are asked for again on each row.
    const auto bridges = host_->virtualSerialTCPBridges();
    for (std::uint8_t channel = 0; channel < portCount; ++channel) {
        text += fitted("/N" + std::to_string(channel + 1), 6);
        // A bridge is looked up only for an open channel. Channel 0 with 5 waiting bytes and no
        // bridge gives "/N1" filled to 6, "open" filled to 8 and "buf: 5" filled to 9, with a
        // blank between the fields.
        if (host_->openVirtualSerialChannels().count(channel)) {
            const std::size_t waiting = host_->virtualSerialWaitingByteCount(channel);
            text += " " + fitted("open", 8) + " " + fitted("buf: " + std::to_string(waiting), 9);
            auto bridge = std::find_if(bridges.begin(), bridges.end(),
                                       [channel](const auto& each) { return each.channel == channel; });
            if (bridge != bridges.end()) {
                text += " tcp: " + bridge->host + ":" + std::to_string(bridge->port);
            }
        } else {
            text += " closed";
        }
        text += "\r\n";
    }
    return TessarineAPIResult::success(text);
}
