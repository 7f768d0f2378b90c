// The activity log, its trimming, and the display names of operation and status codes.

#include "Model/Engine/ControlBytes.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Console.h"
#include "common/TextFormat.h"

namespace {

// Negating the smallest 64-bit value directly would overflow, so the magnitude is formed in two
// steps: for -5, -(code + 1) is 4, and the unsigned 1 added afterwards makes it 5.
std::string hexName(std::int64_t code) {
    if (code < 0) {
        return "0x-" + common::hex(static_cast<std::uint64_t>(-(code + 1)) + 1);
    }
    return "0x" + common::hex(static_cast<std::uint64_t>(code));
}

} // namespace

std::size_t TessarineHost::characterCount(std::string_view text) {
    return CappedText::countCharacters(text);
}

// Uses a temporary CappedText, so the cut text can be had without touching logText_.
std::string TessarineHost::trimmedLog(const std::string& text) {
    CappedText trimmed(logCharacterLimit, logTrimMarker);
    trimmed.assign(text);
    return trimmed.text();
}

void TessarineHost::setLog(const std::string& text) {
    // The stored log is already cut, so the new text is cut before comparing; an overlong text set
    // twice would otherwise look changed and notify observers again.
    if (trimmedLog(text) == logText_.text()) {
        return;
    }
    logText_.assign(text);
    observable_.notifyChanged(Field::log);
}

void TessarineHost::appendLogLine(const std::string& line) {
    // Escaping also turns a line feed inside the line into \x0A, so one call adds exactly one
    // line.
    logText_.appendLine(escapedControlBytes(line));
    observable_.notifyChanged(Field::log);
}

// Frequent messages are dropped unless detailed logging is on; errors pass in either case and also
// go to the console.
void TessarineHost::reportActivity(const std::string& message, bool isFrequent, bool isError) {
    if (!isError && isFrequent && !detailedOpcodeLogging()) {
        return;
    }
    appendLogLine(message);
    if (isError) {
        // Escaped here separately, because the console does not go through appendLogLine(), which
        // escapes its own copy.
        console().writeLine(escapedControlBytes(message));
    }
}

// The position in the table is the code, so 5 gives "SS.Pos", and inserting a name would shift all
// that follow. Some names occur twice (14 and 36 are both "SS.DevNm"), so a name does not lead
// back to one code.
std::string TessarineHost::ssCodeName(std::int64_t code) {
    static const char* const names[] = {
        "SS.Opt",   "SS.Ready", "SS.Size",  "SS.Reset", "SS.WTrk",  "SS.Pos",   "SS.EOF",   "SS.Link",
        "SS.ULink", "SS.Feed",  "SS.Frz",   "SS.SPT",   "SS.SQD",   "SS.DCmd",  "SS.DevNm", "SS.FD",
        "SS.Ticks", "SS.Lock",  "SS.DStat", "SS.Joy",   "SS.BlkRd", "SS.BlkWr", "SS.Reten", "SS.RFM",
        "SS.RFM",   "SS.ELog",  "SS.FSig",  "SS.Relea", "SS.AlfaS", "SS.Break", "SS.RsBit", "SS.DirEnt",
        "SS.FDInf", "SS.Cursr", "SS.ScSiz", "SS.KySns", "SS.DevNm", "SS.FD",    "SS.Ticks", "SS.Lock",
        "SS.ComSt", "SS.Open",  "SS.Close", "SS.HngUp", "SS.FSig",
    };
    // Negative codes and those past the last entry, from 45 up, are shown in hex.
    if (code >= 0 && code < static_cast<std::int64_t>(std::size(names))) {
        return names[code];
    }
    return hexName(code);
}

std::string TessarineHost::statusCodeDisplayName(std::uint8_t code) {
    return ssCodeName(code);
}

// The cases are literal values, separate from the operation table: an operation added there needs
// a case here too, or the log shows its number.
std::string TessarineHost::opCodeDisplayName(std::uint8_t code) {
    switch (code) {
    case 0x00:
        return "Idle";
    case 0x01:
        return "OP_NAMEOBJMOUNT";
    case 0x02:
        return "OP_NAMEOBJCREATE";
    case 0x23:
        return "OP_TIME";
    case 0x42:
        return "OP_WIREBUG";
    case 0x43:
        return "OP_SERREAD";
    case 0x44:
        return "OP_SERGETSTAT";
    case 0x45:
        return "OP_SERINIT";
    case 0x46:
        return "OP_PRINTFLUSH";
    case 0x47:
        return "OP_GETSTAT";
    case 0x49:
        return "OP_INIT";
    case 0x50:
        return "OP_PRINT";
    case 0x52:
        return "OP_READ";
    case 0x53:
        return "OP_SETSTAT";
    case 0x54:
        return "OP_TERM";
    case 0x57:
        return "OP_WRITE";
    case 0x5A:
        return "OP_TSINIT";
    case 0x63:
        return "OP_SERREADM";
    case 0x64:
        return "OP_SERWRITEM";
    case 0x72:
        return "OP_REREAD";
    case 0x77:
        return "OP_REWRITE";
    case 0xC3:
        return "OP_SERWRITE";
    case 0xC4:
        return "OP_SERSETSTAT";
    case 0xC5:
        return "OP_SERTERM";
    case 0xD2:
        return "OP_READEX";
    case 0xD6:
        return "OP_RFM";
    case 0xF2:
        return "OP_REREADEX";
    case 0xF8:
        return "OP_RESET3";
    case 0xFE:
        return "OP_RESET2";
    case 0xFF:
        return "OP_RESET";
    default:
        break;
    }
    // The same two ranges that OP_OPCODE treats as fast writes; 0x8F and 0x90 lie between them and
    // come out in hex.
    if ((code >= 0x80 && code <= 0x8E) || (code >= 0x91 && code <= 0x9E)) {
        return "OP_FASTWRITE";
    }
    return hexName(code);
}
