// "ts server": browse, list and print host files, and show the host's state. The host paths
// come from the guest's own user, as typed; files are read whole only when they are regular
// files within the text cap, so a path can neither block the host nor trigger a device.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>

#include "Model/Commands/TessarineAPIAsciiText.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TessarineAPIPaths.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/RegularFileReader.h"

namespace {

namespace Code = TessarineAPIFailureCode;

// Built on the first call and shared by the later ones. The keys must be lower case, since the
// lookup lowers the typed word first, and the order of the map is the order in which the topics
// are listed.
const std::map<std::string, std::string, std::less<>>& helpTopics() {
    static const std::map<std::string, std::string, std::less<>> topics{
        {"config", "View and update Tessarine protocol handler configuration."},
        {"disk", "Create, insert, eject, inspect, and write Tessarine disk images."},
        {"log", "View recent Tavro server log entries."},
        {"midi", "Show MIDI status, select an output device, and reset the selected synthesizer."},
        {"net", "Show TCP connections used by virtual serial ports."},
        {"port", "Show, close, or connect virtual serial ports."},
        {"server", "Show server status and access host-side files."},
    };
    return topics;
}

// Changes only the letters A to Z, whatever the locale, so the bytes of longer UTF-8 characters
// pass through untouched.
std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// Number of characters of a UTF-8 text (every byte that does not continue a character).
std::size_t characterLength(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 picks out. The two bytes C3
    // A9 thus count as one character, as the columns of the directory listing need.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUTF8(const std::vector<std::uint8_t>& bytes) {
    // At the top of the loop this index stands on the first byte of a character; each round checks
    // one whole character and steps over it. Empty input is valid.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        // Only the second byte can have a narrower range. After E0 it starts at A0 and after F0 at
        // 90, which bars overlong forms; after ED it ends at 9F, which bars surrogates; after F4
        // it ends at 8F, which keeps the value within U+10FFFF.
        std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only begin
            // overlong forms, and by F5 and above.
            return false;
        }
        // The length test must come first: for a lead byte C3 at the very end, i + 2 is past the
        // size, and the missing second byte is never read.
        if (i + length > bytes.size() || bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        // The third and fourth bytes may take the full range 80 to BF, so the plain mask test is
        // enough.
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The text of a file as the guest sees it. UTF-8 (and so ASCII) is taken as it is; any other
// bytes are read one by one as the characters of the same code points, with LF made CR LF.
std::string fileText(const std::vector<std::uint8_t>& bytes) {
    // Line ends are left alone on this path; only the byte-by-byte path below rewrites LF.
    if (isValidUTF8(bytes)) {
        return std::string(bytes.begin(), bytes.end());
    }
    std::string text;
    // The extra eighth is only a first guess at the growth from added CRs and two-byte characters;
    // the string grows further if needed.
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const std::uint8_t byte : bytes) {
        if (byte == 0x0A) {
            text += "\r\n";
        } else if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // The top two bits go into the lead byte and the low six into the second. E9 gives C0
            // | 03 = C3 and 80 | 29 = A9, the UTF-8 form of U+00E9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// "%40@ %3d %-8@ %-14@\r\n".
std::string threadRow(std::string_view name, int number, std::string_view group, std::string_view state) {
    char row[128];
    // A string_view need not end in a zero byte, so each length is passed as the precision. The
    // name is right-aligned in 40, the group and state left-aligned in 8 and 14. Such a row takes
    // 70 characters with its CR LF, and snprintf would cut one longer than the buffer.
    std::snprintf(row, sizeof row, "%40.*s %3d %-8.*s %-14.*s\r\n", static_cast<int>(name.size()),
                  name.data(), number, static_cast<int>(group.size()), group.data(),
                  static_cast<int>(state.size()), state.data());
    return row;
}

} // namespace

// Routes that take arguments or have a further level pass the remaining words on; "status" and
// "turbo" ignore them.
TessarineAPIResult TextCommandInterpreter::parseServerCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"dir", [this](TessarineAPIWords rest) { return serverDir(rest); }},
        {"help", [this](TessarineAPIWords rest) { return serverHelp(rest); }},
        {"list", [this](TessarineAPIWords rest) { return serverList(rest); }},
        {"print", [this](TessarineAPIWords rest) { return serverPrint(rest); }},
        {"show", [this](TessarineAPIWords rest) { return serverShow(rest); }},
        {"status", [this](TessarineAPIWords) { return serverStatus(); }},
        {"turbo", [this](TessarineAPIWords) { return serverTurbo(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::server, routes);
}

// Collects all names first and formats them afterwards, because the column width depends on the
// longest one.
TessarineAPIResult TextCommandInterpreter::serverDir(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "ts server dir requires a URI or path as an argument");
    }
    // The words are joined again, so a path that was split into several words is treated as one.
    const auto folder = TessarineAPI::serverFileURL(TessarineAPI::joinWords(words));

    std::vector<std::string> names;
    std::error_code error;
    // With an error code the constructor reports a failed opening there instead of throwing, so
    // the loop below is skipped and the failure reply is built.
    std::filesystem::directory_iterator entries(folder, error);
    while (!error && entries != std::filesystem::directory_iterator()) {
        names.push_back(entries->path().filename().string());
        // A failed step sets the error and ends the loop. The names read so far are then dropped,
        // and the guest gets an error rather than a partial listing.
        entries.increment(error);
    }
    if (error) {
        // Only the numbers of these two categories are passed on as errno values; a number from
        // any other category could mean something else, so EIO stands in for it.
        const int errorNumber =
            error.category() == std::generic_category() || error.category() == std::system_category()
                ? error.value()
                : EIO;
        return TessarineAPIResult::failure(
            Code::folderUnlistable,
            TessarineAPI::asciiForm(FileError::reading(folder.string(), errorNumber).description()));
    }
    // A directory iterator gives no promised order. The sort compares bytes, so "Zebra" comes
    // before "apple".
    std::sort(names.begin(), names.end());

    std::string text = "Directory of " + folder.string() + ":\r\n";
    std::size_t longest = 1;
    if (!names.empty()) {
        longest = 0;
        for (const auto& name : names) {
            longest = std::max(longest, characterLength(name));
        }
    }
    const std::size_t width = longest + 2;
    // A column is the longest name plus two blanks: with 18 characters the width is 20 and four
    // names fit in 80. Beyond 80 the division would give 0, and the remainder below would divide
    // by zero, hence the fixed 1.
    const std::size_t perRow = width <= 80 ? 80 / width : 1;
    for (std::size_t k = 1; k <= names.size(); ++k) {
        const auto& name = names[k - 1];
        text += name;
        // The blanks are counted in characters, not bytes, so names with accents line up too. No
        // name is longer than the longest, so the difference is at least 2 and cannot wrap.
        text.append(width - characterLength(name), ' ');
        if (k % perRow == 0) {
            text += "\r\n";
        }
    }
    // Ends a row that was not filled, as with five names at four per row. A full last row, or the
    // heading alone for an empty folder, already has its line end.
    if (!text.ends_with("\r\n")) {
        text += "\r\n";
    }
    return TessarineAPIResult::success(std::move(text));
}

// Shows the file as text, while the print command below reads it in the same way but passes the
// bytes on as they are.
TessarineAPIResult TextCommandInterpreter::serverList(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "ts server list requires a URI or local file path as an argument");
    }
    const auto path = TessarineAPI::serverFileURL(TessarineAPI::joinWords(words));
    std::vector<std::uint8_t> bytes;
    try {
        // The reader signals failure by throwing; catching it here turns it into an ordinary reply
        // with the reader's message.
        bytes = RegularFileReader::readAll(path.string(), RegularFileReader::textCap);
    } catch (const std::exception& failure) {
        return TessarineAPIResult::failure(Code::fileUnusable, TessarineAPI::asciiForm(failure.what()));
    }
    std::string text = fileText(bytes);
    // A last line without a line end gets one. An empty file has none either, so its reply is a
    // single CR LF.
    if (!text.ends_with('\r') && !text.ends_with('\n')) {
        text += "\r\n";
    }
    return TessarineAPIResult::success(std::move(text));
}

TessarineAPIResult TextCommandInterpreter::serverPrint(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(
            Code::syntax, "ts server print requires a URI or local file path as an argument");
    }
    const auto path = TessarineAPI::serverFileURL(TessarineAPI::joinWords(words));
    std::vector<std::uint8_t> bytes;
    try {
        bytes = RegularFileReader::readAll(path.string(), RegularFileReader::textCap);
    } catch (const std::exception& failure) {
        return TessarineAPIResult::failure(Code::fileUnusable, TessarineAPI::asciiForm(failure.what()));
    }
    // The raw bytes go to the printer without the text conversion, since a change of line ends or
    // character codes would damage printer data that is not text.
    host_->writePrinterData(bytes);
    return TessarineAPIResult::success("Sent item to printer\r\n");
}

// The topics are fixed in the program, so "reload" has nothing to read and only answers.
TessarineAPIResult TextCommandInterpreter::serverHelp(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"reload",
         [](TessarineAPIWords) { return TessarineAPIResult::success("Help topics reloaded.\r\n"); }},
        {"show", [this](TessarineAPIWords rest) { return serverHelpShow(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::serverHelp, routes);
}

TessarineAPIResult TextCommandInterpreter::serverHelpShow(TessarineAPIWords words) {
    const auto& topics = helpTopics();
    if (words.empty()) {
        std::string text = "Help Topics:\r\n\r\n";
        bool first = true;
        for (const auto& [name, help] : topics) {
            // The separator goes before each name but the first, so the one CR LF after the loop
            // ends the list without a blank line.
            text += (first ? "" : "\r\n") + name;
            first = false;
        }
        text += "\r\n";
        return TessarineAPIResult::success(std::move(text));
    }
    // Only the first word is looked up; the rest are ignored. The reply repeats it as typed, so
    // "MIDI" finds "midi" and answers "Help for MIDI:".
    const std::string& typed = words.front();
    const auto topic = topics.find(lowercased(typed));
    if (topic == topics.end()) {
        // An unmatched word may hold any characters, so the message goes through the ASCII form. A
        // matched word consists of plain letters and needs no conversion.
        return TessarineAPIResult::failure(Code::itemNotFound,
                                           TessarineAPI::asciiForm("Help topic '" + typed + "' not found."));
    }
    return TessarineAPIResult::success("Help for " + typed + ":\r\n\r\n" + topic->second + "\r\n");
}

TessarineAPIResult TextCommandInterpreter::serverShow(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"serial", [this](TessarineAPIWords) { return serverShowSerial(); }},
        {"threads", [this](TessarineAPIWords) { return serverShowThreads(); }},
        {"timers", [this](TessarineAPIWords) { return serverShowTimers(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::serverShow, routes);
}

TessarineAPIResult TextCommandInterpreter::serverShowSerial() {
    std::string text = "\r\nTessarine serial status:\r\n\n";
    text += "Open virtual channels: ";
    bool first = true;
    for (const auto channel : host_->openVirtualSerialChannels()) { // ascending
        // Channels count from 0 and ports from 1: open channels 0 and 2 appear as "/N1, /N3". With
        // none open the label is followed directly by the line end.
        text += (first ? "/N" : ", /N") + std::to_string(channel + 1);
        first = false;
    }
    text += "\r\n";
    text += "TCP-backed channels: " + std::to_string(host_->virtualSerialTCPBridges().size()) + "\r\n";
    text +=
        "Pending close notifications: " + std::to_string(host_->pendingClosedVirtualSerialChannelCount()) +
        "\r\n";
    text += std::string("Client restart pending: ") + (host_->clientRestartRequested() ? "true" : "false") +
            "\r\n";
    return TessarineAPIResult::success(std::move(text));
}

TessarineAPIResult TextCommandInterpreter::serverShowThreads() {
    std::string text = "\r\nTessarine Server Threads:\r\n\n";
    // The state depends on the thread that runs this very command: "RUNNABLE" when the host says
    // it is the main one, "UNKNOWN" otherwise.
    text += threadRow("main", 0, "Tavro", host_->isMainThread() ? "RUNNABLE" : "UNKNOWN");
    // One row stands for all bridges together; a single bridge is enough to make it "RUNNABLE".
    text += threadRow("virtual-serial-tcp", 0, "Tavro",
                      host_->virtualSerialTCPBridges().empty() ? "IDLE" : "RUNNABLE");
    return TessarineAPIResult::success(std::move(text));
}

// A fixed answer that asks nothing of the host.
TessarineAPIResult TextCommandInterpreter::serverShowTimers() {
    return TessarineAPIResult::success(
        "Tessarine instance timers (not shown == 0):\r\n\r\nNo active instance timers.\r\n");
}

TessarineAPIResult TextCommandInterpreter::serverStatus() {
    const auto& counters = host_->statistics();
    std::string text = "Tessarine Tavro status:\r\n\nDevice:        Tavro host\r\nTS4 support:   enabled\r\n";
    // The disks and ports are counted when the command runs, while the opcode, reads and writes
    // come from the host's counters.
    text += "Virtual disks: " + std::to_string(host_->virtualDrives().size()) + "\r\n";
    text += "Open ports:    " + std::to_string(host_->openVirtualSerialChannels().size()) + "\r\n";
    text += "Last opcode:   " + host_->opCodeDisplayName(counters.lastOpCode) + "\r\n";
    text += "Reads:         " + std::to_string(counters.readCount) + "\r\n";
    text += "Writes:        " + std::to_string(counters.writeCount) + "\r\n";
    return TessarineAPIResult::success(std::move(text));
}

// The host cannot switch the guest link to a faster rate; the command still succeeds.
TessarineAPIResult TextCommandInterpreter::serverTurbo() {
    return TessarineAPIResult::success(
        "Failed to enable DATurbo mode: active device does not support serial baud-rate switching.\r\n");
}
