// The "tcp" command line of a channel: connect to a TCP peer, listen on a port, join an accepted
// connection to the channel, or drop one. Every refusal answers "FAIL\n\r" and changes nothing.
#include <algorithm>
#include <optional>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPICommand.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

const std::string tcpHelp = "tcp commands:\n\r"
                            "    connect <server> <port>\n\r"
                            "    listen <port>\n\r"
                            "    join <con#>\n\r"
                            "    kill <con#>\n\r";

// A TCP port from 1 to 65535 by the decimal rule ("+23" is 23).
std::optional<std::uint16_t> tcpPort(const std::string& word) {
    // Signs and digits are left to the shared parser, while the range is checked here before
    // narrowing: without that check 65536 would become port 0 and 65537 port 1.
    const auto number = TessarineAPI::parseDecimalInteger(word);
    if (!number || *number < 1 || *number > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

// Takes its own copy, so the caller's word keeps its spelling. It changes only the ASCII letters A
// to Z and leaves all other bytes as they are, whatever the locale.
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

std::string TextCommandInterpreter::processVirtualSerialTCPCommand(const std::string& line,
                                                                   std::uint8_t channel) {
    const auto words = TessarineAPI::splitWords(line);
    // A bare "tcp" gets the help text, not a failure. The check also guarantees the two words that
    // words[1] and subspan(2) rely on.
    if (words.size() < 2) {
        return tcpHelp;
    }
    // Only the sub-command ignores case: "tcp CONNECT Host 23" runs connect with "Host" as typed.
    const std::string command = lowercased(words[1]);
    // Starts after "tcp" and the sub-command, so it is empty for "tcp listen"; each handler
    // therefore checks the count before it indexes.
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
    // An unknown sub-command fails without showing the help.
    return std::string(virtualSerialTCPFailure);
}

std::string TextCommandInterpreter::tcpConnect(TessarineAPIWords arguments, std::uint8_t channel) {
    // Words after the port are ignored.
    if (arguments.size() < 2) {
        return std::string(virtualSerialTCPFailure);
    }
    const auto port = tcpPort(arguments[1]);
    // A connection whose failure is already known is refused here; a later failure closes the channel.
    if (!port || !host_->connectVirtualSerialTCP(channel, arguments[0], *port)) {
        return std::string(virtualSerialTCPFailure);
    }
    return std::string(virtualSerialTCPSuccess);
}

std::string TextCommandInterpreter::tcpListen(TessarineAPIWords arguments, std::uint8_t channel) {
    if (arguments.empty()) {
        return std::string(virtualSerialTCPFailure);
    }
    const auto port = tcpPort(arguments[0]);
    if (!port) {
        return std::string(virtualSerialTCPFailure);
    }
    // What follows the port becomes the service options; for "tcp listen 6809" that is an empty
    // list.
    const auto options = VirtualSerialTCPServiceOptions::fromArguments(arguments.subspan(1));
    return std::string(host_->listenVirtualSerialTCP(*port, options, channel) ? virtualSerialTCPSuccess
                                                                              : virtualSerialTCPFailure);
}

std::string TextCommandInterpreter::tcpJoin(TessarineAPIWords arguments, std::uint8_t channel) {
    // The emptiness test guards arguments[0]. A missing word and an unreadable number both end as
    // no number, and so as FAIL.
    const auto number = arguments.empty() ? std::nullopt : TessarineAPI::parseDecimalInteger(arguments[0]);
    // The number goes to the host without a range check here, so the host's answer decides whether
    // such a connection can be joined.
    return std::string(number && host_->joinVirtualSerialTCPConnection(*number, channel)
                           ? virtualSerialTCPSuccess
                           : virtualSerialTCPFailure);
}

std::string TextCommandInterpreter::tcpKill(TessarineAPIWords arguments) {
    // Parsed as in tcpJoin, but the host gets no channel: the request doesn't say which channel
    // typed it.
    const auto number = arguments.empty() ? std::nullopt : TessarineAPI::parseDecimalInteger(arguments[0]);
    return std::string(number && host_->killVirtualSerialTCPConnection(*number) ? virtualSerialTCPSuccess
                                                                                : virtualSerialTCPFailure);
}
