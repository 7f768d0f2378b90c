// "ts client", "ts instance", "ts log" and "ts net": restart the guest, look at the one protocol
// handler instance, read the activity log and list the TCP bridges of the channels.
#include <algorithm>
#include <cstdio>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

namespace Code = TessarineAPIFailureCode;

// Used when "ts log show" comes without a number. It is signed and 64 bits wide like the parsed
// number, so either can be the count.
constexpr std::int64_t defaultLogLineCount = 20;

// The text left-justified in a field of the width (never cut).
std::string leftJustified(std::string_view text, std::size_t width) {
    // The width is compared with the size in bytes, which equals the number of characters for the
    // ASCII words passed in here.
    std::string result(text);
    if (result.size() < width) {
        result.append(width - result.size(), ' ');
    }
    return result;
}

} // namespace

TessarineAPIResult TextCommandInterpreter::parseClientCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"restart",
         [this](TessarineAPIWords) {
             // This only places the request with the host; the reply goes out without waiting for
             // the guest to restart, hence "pending".
             host_->requestClientRestart();
             return TessarineAPIResult::success("Restart pending\r\n");
         }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::client, routes);
}

// The three life-cycle commands share one method and differ only in the word they pass for its
// messages. That word is a literal, so the view of it stays valid.
TessarineAPIResult TextCommandInterpreter::parseInstanceCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"restart", [this](TessarineAPIWords rest) { return instanceLifecycle(rest, "restart"); }},
        {"show", [this](TessarineAPIWords) { return instanceShow(); }},
        {"start", [this](TessarineAPIWords rest) { return instanceLifecycle(rest, "start"); }},
        {"stop", [this](TessarineAPIWords rest) { return instanceLifecycle(rest, "stop"); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::instance, routes);
}

// State, protocol and type are fixed text; only the numbers of drives and ports are asked of the
// host.
TessarineAPIResult TextCommandInterpreter::instanceShow() {
    std::string text = "Tessarine protocol handler instances:\r\n\n#0  (Ready)     ";
    text += "Proto: " + leftJustified("Tessarine", 11);
    text += "Type: " + leftJustified("tavro", 11);
    text += "Drives: " + std::to_string(host_->virtualDrives().size()) +
            " Ports: " + std::to_string(host_->openVirtualSerialChannels().size()) + "\r\n";
    return TessarineAPIResult::success(std::move(text));
}

// The host serves exactly one instance, number 0, whose life cannot be changed.
TessarineAPIResult TextCommandInterpreter::instanceLifecycle(TessarineAPIWords arguments,
                                                             std::string_view action) {
    // A string is needed because the messages below are built with +, which joins strings and
    // literals.
    const std::string name(action);
    // Each path through this method ends in a failure, and the order of the checks decides which:
    // no number or several, then not numeric, then not 0, and last the refusal itself. "stop 1"
    // gives the invalid instance error, "stop 0" the not implemented one.
    if (arguments.size() != 1) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error: ts instance " + name +
                                                             " requires an instance # as an argument");
    }
    const auto number = TessarineAPI::parseDecimalInteger(arguments.front());
    if (!number) {
        return TessarineAPIResult::failure(Code::syntax, "ts instance " + name +
                                                             " requires a numeric instance # as an argument");
    }
    if (*number != 0) {
        return TessarineAPIResult::failure(Code::invalidInstance, "Invalid instance number.");
    }
    return TessarineAPIResult::failure(
        Code::notImplemented, "Instance " + name + " is not supported by the single-instance Tavro server.");
}

TessarineAPIResult TextCommandInterpreter::parseLogCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"show", [this](TessarineAPIWords rest) { return logShow(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::log, routes);
}

TessarineAPIResult TextCommandInterpreter::logShow(TessarineAPIWords words) {
    std::int64_t count = defaultLogLineCount;
    if (!words.empty()) {
        const auto number =
            words.size() == 1 ? TessarineAPI::parseDecimalInteger(words.front()) : std::nullopt;
        // Zero is allowed and gives the heading alone. Negative numbers must be stopped here,
        // because the count is later cast to an unsigned size.
        if (!number || *number < 0) {
            return TessarineAPIResult::failure(Code::syntax, "Syntax error: non numeric # of log lines");
        }
        count = *number;
    }

    // Every entry ends with LF, so the piece after the last LF is empty; it counts like the others.
    std::vector<std::string_view> pieces;
    // The pieces are views into this text, not copies, so the log must stay in place and unchanged
    // until the entries are put together below.
    const std::string_view log = host_->log();
    std::size_t start = 0;
    // The text "a", LF, "b", LF gives the three pieces "a", "b" and an empty one, and the heading
    // then says 3 events. An empty log still gives one piece.
    for (;;) {
        const auto end = log.find('\n', start);
        if (end == std::string_view::npos) {
            pieces.push_back(log.substr(start));
            break;
        }
        pieces.push_back(log.substr(start, end - start));
        start = end + 1;
    }

    std::string text =
        "\r\nTessarine Server Log (" + std::to_string(pieces.size()) + " events in buffer):\r\n\n";
    // Limiting the count to the number of pieces keeps the start index below from wrapping under
    // zero when more lines are asked for than there are.
    const auto shown =
        static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(pieces.size())));
    std::string entries;
    // Takes the last pieces, oldest first, with CR LF between them. For "a", "b" and the empty
    // piece, a count of 2 starts at index 1 and gives "b" and CR LF, so the empty piece uses up
    // one of the two.
    for (std::size_t i = pieces.size() - shown; i < pieces.size(); ++i) {
        if (i != pieces.size() - shown) {
            entries += "\r\n";
        }
        entries += pieces[i];
    }
    // Stays empty for a count of 0, and also when the only piece shown is the empty last one; the
    // reply then ends after the heading.
    if (!entries.empty()) {
        text += entries;
        // The empty last piece usually leaves a CR LF at the end already; adding another would
        // show a blank line. A log whose last entry has no LF gets its line end here.
        if (!text.ends_with("\r\n")) {
            text += "\r\n";
        }
    }
    return TessarineAPIResult::success(std::move(text));
}

TessarineAPIResult TextCommandInterpreter::parseNetCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"show", [this](TessarineAPIWords) { return netShow(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::net, routes);
}

TessarineAPIResult TextCommandInterpreter::netShow() {
    std::string text = "\r\nTessarine Network Connections:\r\n\n";
    const auto bridges = host_->virtualSerialTCPBridges(); // ordered by channel
    if (bridges.empty()) {
        text += "No active network connections.\r\n";
    }
    // Numbers the rows from 0 and is independent of the channel: bridges on channels 2 and 5
    // appear as connection 0 to /N3 and connection 1 to /N6.
    std::size_t index = 0;
    for (const auto& bridge : bridges) {
        text += "Connection " + std::to_string(index++) + ": " + bridge.host + ":" +
                std::to_string(bridge.port) + " (connected to port /N" + std::to_string(bridge.channel + 1) +
                ")\r\n";
    }
    text += "\r\n";
    return TessarineAPIResult::success(std::move(text));
}
