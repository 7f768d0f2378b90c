// Session operations: start, keep alive and end the guest's session, the time of day, the
// guest reset, and the mounting or creating of disk images by name.
#include <algorithm>
#include <cstdio>

#include "TessarineHost.h"

namespace {

// Lines of the session operations go to the log whatever the logging setting, and are printed.
void logAndPrint(TessarineHost& host, const std::string& line) {
    host.appendLogLine(line);
    host.console().writeLine(line);
}

} // namespace

int TessarineHost::OP_TSINIT(ByteView data) {
    currentTransaction.set(OPTSINIT);
    if (data.size() < 2) {
        return 0;
    }
    guestCapabilityByte.set(data[1]);
    reply({0xFF});
    resetState();
    return 2;
}

int TessarineHost::OP_INIT(ByteView) {
    currentTransaction.set(OPINIT);
    resetState();
    statistics.assign(TessarineStatistics{});
    resetRFMState();
    notifyTransactionCompleted();
    logAndPrint(*this, "OP_INIT");
    return 1;
}

int TessarineHost::OP_TERM(ByteView) {
    currentTransaction.set(OPTERM);
    resetState();
    notifyTransactionCompleted();
    logAndPrint(*this, "OP_TERM");
    return 1;
}

int TessarineHost::OP_NOP(ByteView) {
    currentTransaction.set(OPNOP);
    resetState();
    notifyTransactionCompleted();
    return 1;
}

int TessarineHost::OP_TIME(ByteView) {
    currentTransaction.set(OPTIME);
    LocalDateTime now = clock().localNow();
    resetState();
    // The year travels as one byte counted from 1900; a clock outside 1900..2155 sends the
    // nearest year the byte can carry.
    auto yearByte = static_cast<std::uint8_t>(std::clamp(now.year - 1900, 0, 255));
    reply({yearByte, static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day),
           static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
           static_cast<std::uint8_t>(now.second)});
    notifyTransactionCompleted();
    char line[64];
    std::snprintf(line, sizeof line, "OP_TIME -> %d/%d/%d %d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    logAndPrint(*this, line);
    return 1;
}

int TessarineHost::OP_RESET(ByteView) {
    currentTransaction.set(OPRESET);
    resetGuestSessionState();
    notifyTransactionCompleted();
    // The log starts over: the earlier text is dropped, not trimmed.
    setLog("OP_RESET\n");
    console().writeLine("OP_RESET");
    return 1;
}

int TessarineHost::OP_WIREBUG(ByteView data) {
    currentTransaction.set(OPWIREBUG);
    if (data.size() < 24) {
        return 0;
    }
    resetState();
    notifyTransactionCompleted();
    return 24;
}

std::optional<std::string> TessarineHost::decodedNameObjectPath(ByteView data, std::int64_t length) {
    if (length <= 0 || data.size() < static_cast<std::uint64_t>(length)) {
        return std::nullopt;
    }
    std::string name;
    name.reserve(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        auto c = static_cast<std::uint8_t>(data[i] & 0x7F);
        if (c < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
        name.push_back(static_cast<char>(c));
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

bool TessarineHost::nameObjectPathStaysInside(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string_view component(name.data() + start, end - start);
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}
