// The command line of a plain virtual serial channel: the line editor that collects what the
// guest types, and the interpreter of a submitted line ("ts" command, "tcp" command, or refused).
// The reply is queued on the channel the line was typed on.
#include <algorithm>
#include <cctype>

#include "Model/Commands/TessarineAPIResult.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/CappedText.h"
#include "Model/Engine/ControlBytes.h"
#include "common/Console.h"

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

void TextCommandInterpreter::editVirtualSerialCommandLine(std::uint8_t channel, ByteView data) {
    // A copy of the bytes: a command that runs at a CR may reset the session and empty the buffer
    // that data views.
    Bytes bytes(data.begin(), data.end());
    for (std::uint8_t byte : bytes) {
        if (byte == 0x0D) {
            // The line is taken before it runs: the command may retire the channel or reset the session.
            std::string line = trimmedLine(commandLines_[channel]);
            commandLines_[channel].clear();
            if (overlongCommandLines_.erase(channel)) {
                refuseOverlongVirtualSerialCommandLine(channel);
            } else {
                processVirtualSerialCommand(line, channel);
            }
        } else if (overlongCommandLines_.count(channel)) {
            // The rest of an overlong line is dropped up to its CR.
        } else if (byte == 0x08 || byte == 0x7F) {
            removeLastCharacter(commandLines_[channel]);
        } else if (byte >= 0x20) {
            auto& line = commandLines_[channel];
            appendLatin1(line, byte);
            if (line.size() > virtualSerialCommandLineLimit &&
                CappedText::countCharacters(line) > virtualSerialCommandLineLimit) {
                line.clear();
                overlongCommandLines_.insert(channel);
            }
        }
        // Other control bytes (LF, TAB, NUL) are ignored.
    }
}

void TextCommandInterpreter::forgetVirtualSerialCommandLine(std::uint8_t channel) {
    commandLines_.erase(channel);
    overlongCommandLines_.erase(channel);
}

void TextCommandInterpreter::resetVirtualSerialCommandLines() {
    commandLines_.clear();
    overlongCommandLines_.clear();
}

void TextCommandInterpreter::refuseOverlongVirtualSerialCommandLine(std::uint8_t channel) {
    std::string limit = std::to_string(virtualSerialCommandLineLimit);
    host_->enqueueVirtualSerialResponse(
        tessarineAPIFailure(TessarineAPIFailureCode::syntax,
                            "Command line longer than " + limit + " characters"),
        channel);
    host_->reportActivity("VSerial(" + std::to_string(channel) + ") command line longer than " + limit +
                          " characters discarded");
}

void TextCommandInterpreter::processVirtualSerialCommand(const std::string& line, std::uint8_t channel) {
    if (line.empty()) {
        return;
    }
    if (beginsWithCommandWord(line, "ts")) {
        // A successful command closes the channel once the guest has read the reply. A disk command
        // answers once its image is read; the guest is served meanwhile and finds no reply yet. A
        // guest that reset or left meanwhile never gets it: its channels are not the ones the line
        // was typed on.
        runTessarineAPICommand(
            line, [this, channel, session = host_->guestSession()](const std::string& reply) {
                if (host_->guestSession() != session) {
                    return;
                }
                if (host_->enqueueVirtualSerialResponse(reply, channel) && reply.starts_with("OK ")) {
                    host_->queueVirtualSerialChannelClose(channel);
                }
            });
    } else if (beginsWithCommandWord(line, "tcp")) {
        host_->enqueueVirtualSerialResponse(processVirtualSerialTCPCommand(line, channel), channel);
    } else {
        host_->enqueueVirtualSerialResponse(
            tessarineAPIFailure(TessarineAPIFailureCode::syntax, "Unknown command '" + line + "'"), channel);
    }
    std::string entry = "VSerial(" + std::to_string(channel) + ") command: " + line;
    host_->appendLogLine(entry);
    host_->console().writeLine(escapedControlBytes(entry));
}
