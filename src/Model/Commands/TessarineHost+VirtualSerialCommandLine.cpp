// The command line of a plain virtual serial channel: the line editor that collects what the
// guest types, and the interpreter of a submitted line ("ts" command, "tcp" command, or refused).
// The reply is queued on the channel the line was typed on.
#include <algorithm>
#include <cctype>

#include "Model/Commands/TessarineAPIResult.h"
#include "Model/Engine/ControlBytes.h"
#include "Model/Engine/TessarineHost.h"

namespace {

// Removes the last character of a UTF-8 line: its lead byte and any continuation bytes.
void removeLastCharacter(std::string& line) {
    while (!line.empty()) {
        auto byte = static_cast<unsigned char>(line.back());
        line.pop_back();
        if ((byte & 0xC0) != 0x80) {
            return;
        }
    }
}

// Appends the character whose code point is the byte value (0x80 to 0xFF are Latin-1) as UTF-8.
void appendLatin1(std::string& line, std::uint8_t byte) {
    if (byte < 0x80) {
        line += static_cast<char>(byte);
        return;
    }
    line += static_cast<char>(0xC0 | (byte >> 6));
    line += static_cast<char>(0x80 | (byte & 0x3F));
}

// Length of the white space at the front (or, with fromEnd, the back) of a line built by the
// editor: blanks, and the Latin-1 blanks NEL (U+0085) and no-break space (U+00A0).
std::size_t blankLength(std::string_view text, bool fromEnd) {
    if (text.empty()) {
        return 0;
    }
    if ((fromEnd ? text.back() : text.front()) == ' ') {
        return 1;
    }
    if (text.size() < 2) {
        return 0;
    }
    std::string_view pair = fromEnd ? text.substr(text.size() - 2) : text.substr(0, 2);
    return pair == "\xC2\x85" || pair == "\xC2\xA0" ? 2 : 0;
}

std::string trimmedLine(std::string_view line) {
    while (auto n = blankLength(line, false)) {
        line.remove_prefix(n);
    }
    while (auto n = blankLength(line, true)) {
        line.remove_suffix(n);
    }
    return std::string(line);
}

// Whether the line's first word is the command word: the word alone, or followed by a blank
// (a tab does not count), in any case.
bool beginsWithCommandWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) {
            return false;
        }
    }
    return line.size() == word.size() || line[word.size()] == ' ';
}

} // namespace

void TessarineHost::editVirtualSerialCommandLine(std::uint8_t channel, ByteView data) {
    // A copy of the bytes: a command that runs at a CR may reset the session and empty the buffer
    // that data views.
    Bytes bytes(data.begin(), data.end());
    for (std::uint8_t byte : bytes) {
        if (byte == 0x0D) {
            std::string line;
            virtualSerialCommandBuffers.mutate([&](auto& lines) {
                line = trimmedLine(lines[channel]);
                lines[channel].clear();
            });
            if (overlongVirtualSerialCommandLines_.erase(channel)) {
                refuseOverlongVirtualSerialCommandLine(channel);
            } else {
                processVirtualSerialCommand(line, channel);
            }
        } else if (overlongVirtualSerialCommandLines_.count(channel)) {
            // The rest of an overlong line is dropped up to its CR.
        } else if (byte == 0x08 || byte == 0x7F) {
            virtualSerialCommandBuffers.mutate(
                [channel](auto& lines) { removeLastCharacter(lines[channel]); });
        } else if (byte >= 0x20) {
            virtualSerialCommandBuffers.mutate([&](auto& lines) {
                auto& line = lines[channel];
                appendLatin1(line, byte);
                if (line.size() > virtualSerialCommandLineLimit &&
                    characterCount(line) > virtualSerialCommandLineLimit) {
                    line.clear();
                    overlongVirtualSerialCommandLines_.insert(channel);
                }
            });
        }
        // Other control bytes (LF, TAB, NUL) are ignored.
    }
}

void TessarineHost::refuseOverlongVirtualSerialCommandLine(std::uint8_t channel) {
    std::string limit = std::to_string(virtualSerialCommandLineLimit);
    enqueueVirtualSerialResponse(tessarineAPIFailure(TessarineAPIFailureCode::syntax,
                                                     "Command line longer than " + limit + " characters"),
                                 channel);
    reportActivity("VSerial(" + std::to_string(channel) + ") command line longer than " + limit +
                   " characters discarded");
}

void TessarineHost::processVirtualSerialCommand(const std::string& line, std::uint8_t channel) {
    if (line.empty()) {
        return;
    }
    if (beginsWithCommandWord(line, "ts")) {
        std::string reply = processTessarineAPICommand(line);
        // A successful command closes the channel once the guest has read the reply.
        if (enqueueVirtualSerialResponse(reply, channel) && reply.starts_with("OK ")) {
            pendingClosedVirtualSerialChannels.mutate([channel](auto& list) { list.push_back(channel); });
        }
    } else if (beginsWithCommandWord(line, "tcp")) {
        enqueueVirtualSerialResponse(processVirtualSerialTCPCommand(line, channel), channel);
    } else {
        enqueueVirtualSerialResponse(
            tessarineAPIFailure(TessarineAPIFailureCode::syntax, "Unknown command '" + line + "'"), channel);
    }
    std::string entry = "VSerial(" + std::to_string(channel) + ") command: " + line;
    appendLogLine(entry);
    console().writeLine(escapedControlBytes(entry));
}
