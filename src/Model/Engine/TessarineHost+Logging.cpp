// The activity log, its trimming, and the display names of operation and status codes.
#include <cstdio>

#include "Model/Engine/TessarineHost.h"

namespace {

// Length of the UTF-8 sequence that starts with this byte, or 1 for a byte that cannot start one
// (each such byte then counts as a character of its own).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
    switch (length) {
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    default:
        return byte(0);
    }
}

// Code points that join the character before them: combining marks, variation selectors and the
// zero-width joiner (with the code point after it).
bool extendsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D;
}

// Byte offsets at which user-perceived characters begin, plus the text's size at the end.
std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 1);
    bool joinNext = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = sequenceLength(text, at);
        char32_t c = decode(text, at, length);
        bool joins = !starts.empty() && (joinNext || extendsPrevious(c) ||
                                         (c == '\n' && at > 0 && text[at - 1] == '\r'));
        if (!joins) {
            starts.push_back(at);
        }
        joinNext = c == 0x200D;
        at += length;
    }
    starts.push_back(text.size());
    return starts;
}

std::string upperHex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

std::string hexName(std::int64_t code) {
    if (code < 0) {
        return "0x-" + upperHex(static_cast<std::uint64_t>(-(code + 1)) + 1);
    }
    return "0x" + upperHex(static_cast<std::uint64_t>(code));
}

} // namespace

std::size_t TessarineHost::characterCount(std::string_view text) {
    return characterStarts(text).size() - 1;
}

std::string TessarineHost::trimmedLog(const std::string& text) {
    // Cheap exit: a text of at most the limit in bytes has at most that many characters.
    if (text.size() <= logCharacterLimit) {
        return text;
    }
    auto starts = characterStarts(text);
    std::size_t count = starts.size() - 1;
    if (count <= logCharacterLimit) {
        return text;
    }
    std::size_t keep = logCharacterLimit - characterCount(logTrimMarker);
    std::size_t from = starts[count - keep];
    std::string result;
    result.reserve(logTrimMarker.size() + text.size() - from);
    result.append(logTrimMarker);
    result.append(text, from, std::string::npos);
    return result;
}

void TessarineHost::setLog(const std::string& text) {
    logStorage.set(trimmedLog(text));
}

void TessarineHost::appendLogLine(const std::string& line) {
    setLog(log() + line + "\n");
}

void TessarineHost::reportActivity(const std::string& message, bool isFrequent, bool isError) {
    if (!isError && isFrequent && !detailedOpcodeLogging()) {
        return;
    }
    appendLogLine(message);
    if (isError) {
        console().writeLine(message);
    }
}

std::string TessarineHost::ssCodeName(std::int64_t code) {
    static const char* const names[] = {
        "SS.Opt",   "SS.Ready", "SS.Size",  "SS.Reset", "SS.WTrk",  "SS.Pos",   "SS.EOF",   "SS.Link",
        "SS.ULink", "SS.Feed",  "SS.Frz",   "SS.SPT",   "SS.SQD",   "SS.DCmd",  "SS.DevNm", "SS.FD",
        "SS.Ticks", "SS.Lock",  "SS.DStat", "SS.Joy",   "SS.BlkRd", "SS.BlkWr", "SS.Reten", "SS.RFM",
        "SS.RFM",   "SS.ELog",  "SS.FSig",  "SS.Relea", "SS.AlfaS", "SS.Break", "SS.RsBit", "SS.DirEnt",
        "SS.FDInf", "SS.Cursr", "SS.ScSiz", "SS.KySns", "SS.DevNm", "SS.FD",    "SS.Ticks", "SS.Lock",
        "SS.ComSt", "SS.Open",  "SS.Close", "SS.HngUp", "SS.FSig",
    };
    if (code >= 0 && code < static_cast<std::int64_t>(std::size(names))) {
        return names[code];
    }
    return hexName(code);
}

std::string TessarineHost::statusCodeDisplayName(std::uint8_t code) {
    return ssCodeName(code);
}

std::string TessarineHost::opCodeDisplayName(std::uint8_t code) {
    switch (code) {
    case 0x00: return "Idle";
    case 0x01: return "OP_NAMEOBJMOUNT";
    case 0x02: return "OP_NAMEOBJCREATE";
    case 0x23: return "OP_TIME";
    case 0x42: return "OP_WIREBUG";
    case 0x43: return "OP_SERREAD";
    case 0x44: return "OP_SERGETSTAT";
    case 0x45: return "OP_SERINIT";
    case 0x46: return "OP_PRINTFLUSH";
    case 0x47: return "OP_GETSTAT";
    case 0x49: return "OP_INIT";
    case 0x50: return "OP_PRINT";
    case 0x52: return "OP_READ";
    case 0x53: return "OP_SETSTAT";
    case 0x54: return "OP_TERM";
    case 0x57: return "OP_WRITE";
    case 0x5A: return "OP_TSINIT";
    case 0x63: return "OP_SERREADM";
    case 0x64: return "OP_SERWRITEM";
    case 0x72: return "OP_REREAD";
    case 0x77: return "OP_REWRITE";
    case 0xC3: return "OP_SERWRITE";
    case 0xC4: return "OP_SERSETSTAT";
    case 0xC5: return "OP_SERTERM";
    case 0xD2: return "OP_READEX";
    case 0xD6: return "OP_RFM";
    case 0xF2: return "OP_REREADEX";
    case 0xF8: return "OP_RESET3";
    case 0xFE: return "OP_RESET2";
    case 0xFF: return "OP_RESET";
    default: break;
    }
    if ((code >= 0x80 && code <= 0x8E) || (code >= 0x91 && code <= 0x9E)) {
        return "OP_FASTWRITE";
    }
    return hexName(code);
}
