// Session operations: start, keep alive and end the guest's session, the time of day, the
// guest reset, and the mounting or creating of disk images by name (read by the image loader,
// answered once the drive is in place).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Model/Engine/ControlBytes.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Console.h"

namespace {

// Lines of the session operations go to the log whatever the logging setting, and are printed.
void logAndPrint(TessarineHost& host, const std::string& line) {
    host.appendLogLine(line);
    host.console().writeLine(escapedControlBytes(line));
}

} // namespace

int TessarineHost::OP_TSINIT(ByteView data) {
    currentTransaction_ = OPTSINIT;
    if (data.size() < 2) {
        return 0;
    }
    guestCapabilityByte.set(data[1]);
    reply({0xFF});
    resetState();
    return 2;
}

int TessarineHost::OP_INIT(ByteView) {
    currentTransaction_ = OPINIT;
    resetState();
    statistics.assign(TessarineStatistics{});
    resetRFMState();
    notifyTransactionCompleted();
    logAndPrint(*this, "OP_INIT");
    return 1;
}

int TessarineHost::OP_TERM(ByteView) {
    currentTransaction_ = OPTERM;
    resetState();
    notifyTransactionCompleted();
    logAndPrint(*this, "OP_TERM");
    return 1;
}

int TessarineHost::OP_NOP(ByteView) {
    currentTransaction_ = OPNOP;
    resetState();
    notifyTransactionCompleted();
    return 1;
}

int TessarineHost::OP_TIME(ByteView) {
    currentTransaction_ = OPTIME;
    common::LocalDateTime now = clock().localNow();
    resetState();
    // The year travels as one byte counted from 1900; a clock outside 1900..2155 sends the
    // nearest year the byte can carry.
    auto yearByte = static_cast<std::uint8_t>(std::clamp(now.year - 1900, 0, 255));
    reply({yearByte, static_cast<std::uint8_t>(now.month), static_cast<std::uint8_t>(now.day),
           static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
           static_cast<std::uint8_t>(now.second)});
    notifyTransactionCompleted();
    char line[64];
    std::snprintf(line, sizeof line, "OP_TIME -> %d/%d/%d %d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    logAndPrint(*this, line);
    return 1;
}

int TessarineHost::OP_RESET(ByteView) {
    currentTransaction_ = OPRESET;
    resetGuestSessionState();
    notifyTransactionCompleted();
    // The log starts over: the earlier text is dropped, not trimmed.
    setLog("OP_RESET\n");
    console().writeLine("OP_RESET");
    return 1;
}

int TessarineHost::OP_WIREBUG(ByteView data) {
    currentTransaction_ = OPWIREBUG;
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

namespace {

// The reply byte for a drive number; drives beyond one byte cannot be named to the guest.
std::optional<std::uint8_t> driveReply(std::int64_t driveNumber) {
    if (driveNumber < 0 || driveNumber > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(driveNumber);
}

} // namespace

void TessarineHost::answerNamedObject(std::uint8_t opcode, std::uint64_t session, std::uint8_t answer) {
    // A guest that reset or left while the image was read is not the one that asked.
    if (session != guestSession_) {
        return;
    }
    reply({answer});
    if (delegate_) {
        delegate_->transactionCompleted(opcode);
    }
}

void TessarineHost::loadNamedObject(std::uint8_t number, const std::string& name,
                                    std::function<void(bool mounted)> done) {
    // The number stays taken while the file is read, so that a second request takes another.
    namedObjectDrivesLoading_.insert(number);
    loadVirtualDisk(number, name,
                    [this, number, done = std::move(done)](const std::optional<FileError>& error) {
                        namedObjectDrivesLoading_.erase(number);
                        done(!error);
                    });
}

void TessarineHost::mountNamedObject(const std::optional<std::string>& name, NamedObjectAnswer answer) {
    if (!name || !nameObjectPathStaysInside(*name)) {
        answer(0);
        return;
    }
    if (auto drive = findVirtualDisk(*name)) {
        answer(driveReply(drive->driveNumber()).value_or(0));
        return;
    }
    auto number = driveReply(findAvailableVirtualDrive());
    if (!number) {
        answer(0);
        return;
    }
    loadNamedObject(*number, *name,
                    [number = *number, answer](bool mounted) { answer(mounted ? number : 0); });
}

void TessarineHost::createNamedObject(const std::optional<std::string>& name, NamedObjectAnswer answer) {
    if (!name || !nameObjectPathStaysInside(*name) || findVirtualDisk(*name)) {
        answer(0);
        return;
    }
    std::error_code error;
    // Anything at the name counts, a dangling symbolic link too: nothing is created through it.
    if (std::filesystem::symlink_status(*name, error).type() != std::filesystem::file_type::not_found) {
        answer(0);
        return;
    }
    auto number = driveReply(findAvailableVirtualDrive());
    if (!number) {
        answer(0);
        return;
    }
    // "x": create exclusively, so an existing file is never truncated.
    std::FILE* file = std::fopen(name->c_str(), "wbx");
    if (!file) {
        answer(0);
        return;
    }
    std::fclose(file);
    // A file created here that cannot be mounted is removed again.
    loadNamedObject(*number, *name, [number = *number, path = *name, answer](bool mounted) {
        if (!mounted) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        answer(mounted ? number : 0);
    });
}

int TessarineHost::OP_NAMEOBJ_MOUNT(ByteView data) {
    currentTransaction_ = OPNAMEOBJMOUNT;
    if (data.size() < 2) {
        return 0;
    }
    nameLength_ = data[1];
    if (data[1] == 0) {
        resetState();
        reply({0x00});
        notifyTransactionCompleted();
        return 2;
    }
    processor_ = [this](ByteView name) { return OP_NAMEOBJ_MOUNT2(name); };
    return 2;
}

int TessarineHost::OP_NAMEOBJ_MOUNT2(ByteView data) {
    auto length = static_cast<std::size_t>(nameLength());
    if (data.size() < length) {
        return 0;
    }
    resetState();
    // The image is read by the image loader; the guest is served meanwhile and answered once the
    // drive is in place.
    mountNamedObject(decodedNameObjectPath(data, nameLength()),
                     [this, session = guestSession_](std::uint8_t answer) {
                         answerNamedObject(OPNAMEOBJMOUNT, session, answer);
                     });
    return static_cast<int>(length);
}

int TessarineHost::OP_NAMEOBJ_CREATE(ByteView data) {
    currentTransaction_ = OPNAMEOBJCREATE;
    if (data.size() < 2) {
        return 0;
    }
    std::size_t length = data[1];
    if (length == 0) {
        resetState();
        reply({0x00});
        notifyTransactionCompleted();
        return 2;
    }
    processor_ = [this, length](ByteView name) {
        if (name.size() < length) {
            return 0;
        }
        resetState();
        createNamedObject(decodedNameObjectPath(name, static_cast<std::int64_t>(length)),
                          [this, session = guestSession_](std::uint8_t answer) {
                              answerNamedObject(OPNAMEOBJCREATE, session, answer);
                          });
        return static_cast<int>(length);
    };
    return 2;
}
