/*
 * Turns a guest's open request into a host file or folder and serves reads, writes and sector data
 * from it. An open expands the dots in pathname, has the containment check yield a real path, and
 * branches on the mode to the folder or the file half, both of which fill attributes. Later calls
 * tell the two apart by localFile: when it is set they use the handle, otherwise fileContents,
 * which the caller fills after opening a folder. Both kinds share filePosition, which counts bytes
 * from the start.
 */
#include "Model/RFM/RFMPathDescriptor.h"

#include <algorithm>
#include <unistd.h>

#include "Model/RFM/RFMContainment.h"
#include "Model/RFM/RFMMode.h"
#include "Model/RFM/RFMPathText.h"
#include "Model/RFM/RFMStatus.h"

namespace {

bool consistsOfDots(const std::string& component) {
    return !component.empty() &&
           std::all_of(component.begin(), component.end(), [](char c) { return c == '.'; });
}

// Puts a slash only between neighbours, so empty parts survive: "a", "" and "b" give "a//b".
std::string join(const std::vector<std::string>& parts) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += parts[i];
    }
    return result;
}

// Writes three bytes, or five with the time, so the caller must leave that much room. Without a
// date the bytes keep the value they had.
void putDate(std::uint8_t* at, const std::optional<RFMFileAttributes::TimePoint>& date,
             const common::Clock& clock, bool withTime) {
    if (!date) {
        return;
    }
    common::LocalDateTime fields = clock.localDateTime(*date);
    // One byte holds the years since 1900: 2024 becomes 124. The clamp holds earlier years at 0
    // and those after 2155 at 255 instead of letting them wrap.
    at[0] = static_cast<std::uint8_t>(std::clamp(fields.year - 1900, 0, 255));
    at[1] = static_cast<std::uint8_t>(fields.month);
    at[2] = static_cast<std::uint8_t>(fields.day);
    if (withTime) {
        at[3] = static_cast<std::uint8_t>(fields.hour);
        at[4] = static_cast<std::uint8_t>(fields.minute);
    }
}

} // namespace

RFMPathDescriptor::AccessCheck RFMPathDescriptor::systemAccessCheck() {
    return [](const std::string& path, int accessMode) { return ::access(path.c_str(), accessMode) == 0; };
}

std::uint8_t RFMPathDescriptor::openLocalFile(const std::string& rootPath, bool shouldCreate,
                                              const AccessCheck& access) {
    // An embedded NUL would end the name early in host calls that take C strings, which would then
    // act on a shorter path than the one checked.
    if (pathname.empty() || pathname.find('\0') != std::string::npos) {
        return RFMStatus::pathNotFound;
    }
    const std::string expanded = expandMultiDots(pathname);
    // Everything below works on the real path: the text and the links have been checked.
    auto contained = RFMContainment::check(rootPath, expanded, true);
    if (contained.status != RFMStatus::success) {
        return contained.status;
    }
    if (RFMMode::has(mode, RFMMode::directory)) {
        return openDirectory(contained.standardized, contained.standardizedRoot, contained.realPath);
    }
    return openFile(contained.realPath, shouldCreate, access);
}

std::uint8_t RFMPathDescriptor::openDirectory(const std::string& standardized,
                                              const std::string& standardizedRoot,
                                              const std::string& realPath) {
    if (standardized == standardizedRoot) {
        return RFMStatus::pathNotFound; // the root folder itself is not a guest directory
    }
    auto found = RFMFileAttributes::read(realPath, true);
    if (!found || !found->isDirectory()) {
        return RFMStatus::pathNotFound;
    }
    attributes = *found;
    // Cutting off the root leaves the form the listing needs, leading slash included: root
    // "/srv/os9" and folder "/srv/os9/CMDS" give "/CMDS".
    pathname = standardized.substr(standardizedRoot.size());
    return RFMStatus::success;
}

std::uint8_t RFMPathDescriptor::openFile(const std::string& realPath, bool shouldCreate,
                                         const AccessCheck& access) {
    const bool forWriting = RFMMode::has(mode, RFMMode::write) || shouldCreate;
    auto existing = RFMFileAttributes::read(realPath, true);
    std::optional<RFMFileHandle> handle;
    if (!existing) {
        if (!shouldCreate) {
            return RFMStatus::pathNotFound;
        }
        // Creating adds an entry to the parent folder, so the parent's write permission decides;
        // the file itself has none yet.
        if (!access(RFMPathText::deletingLastPathComponent(realPath), W_OK)) {
            return RFMStatus::notAccessible;
        }
        handle = RFMFileHandle::create(realPath);
    } else {
        if (existing->isDirectory()) {
            return RFMStatus::notAccessible;
        }
        if (existing->type != RFMFileAttributes::Type::regular) {
            return RFMStatus::notAccessible; // devices, pipes and sockets are not served
        }
        if (forWriting && !access(realPath, W_OK)) {
            return RFMStatus::notAccessible;
        }
        // Read access is required even when the guest asked only to write, because the handle is
        // then opened for both.
        if (!access(realPath, R_OK)) {
            return RFMStatus::notAccessible;
        }
        handle = RFMFileHandle::open(realPath, forWriting ? RFMFileHandle::Access::readWrite
                                                          : RFMFileHandle::Access::readOnly);
    }
    if (!handle) {
        return RFMStatus::pathNotFound;
    }
    // The attributes are read again through the open descriptor, so they describe the very file
    // that was opened, including one just created.
    localFile = std::move(handle);
    auto opened = RFMFileAttributes::read(localFile->fileDescriptor());
    if (!opened) {
        return RFMStatus::pathNotFound;
    }
    attributes = *opened;
    return RFMStatus::success;
}

// The handle is asked first because writes can make the file grow. The size kept in attributes
// serves only when that query fails or gives a negative value.
std::int64_t RFMPathDescriptor::byteCount() const {
    if (localFile) {
        if (auto size = localFile->size(); size && *size >= 0) {
            return *size;
        }
        return attributes.size.value_or(0);
    }
    return static_cast<std::int64_t>(fileContents.size());
}

// A count below 1 succeeds with no data and leaves the position alone. For a listing of 96 bytes
// at position 64 with a maximum of 100, end is min(96, 164) = 96: 32 bytes are returned, and the
// next read reports the end of file.
std::pair<std::uint8_t, RFMPathDescriptor::Bytes> RFMPathDescriptor::readFromFile(std::int64_t maximumCount) {
    if (maximumCount < 1) {
        return {RFMStatus::success, {}};
    }
    if (localFile) {
        if (filePosition < 0) {
            return {RFMStatus::readError, {}};
        }
        Bytes data;
        if (!localFile->read(filePosition, static_cast<std::size_t>(maximumCount), data)) {
            return {RFMStatus::readError, {}};
        }
        if (data.empty()) {
            return {RFMStatus::endOfFile, {}};
        }
        filePosition += static_cast<std::int64_t>(data.size());
        return {RFMStatus::success, std::move(data)};
    }
    const auto size = static_cast<std::int64_t>(fileContents.size());
    if (filePosition < 0 || filePosition >= size) {
        return {RFMStatus::endOfFile, {}};
    }
    const std::int64_t end = std::min(size, filePosition + maximumCount);
    Bytes data(fileContents.begin() + filePosition, fileContents.begin() + end);
    filePosition = end;
    return {RFMStatus::success, std::move(data)};
}

// Reads a whole block, then gives back what lies behind the line end. For "AB", 0x0A, "CD" and a
// maximum of 5, the position first rises by 5; kept is 3, so 2 are taken off and the next read
// starts at "C". A block without a line end is returned unchanged.
std::pair<std::uint8_t, RFMPathDescriptor::Bytes>
RFMPathDescriptor::readLineFromFile(std::int64_t maximumCount) {
    auto [status, data] = readFromFile(maximumCount);
    if (status != RFMStatus::success) {
        return {status, std::move(data)};
    }
    auto end = std::find_if(data.begin(), data.end(), [](std::uint8_t b) { return b == 0x0A || b == 0x0D; });
    if (end == data.end()) {
        return {status, std::move(data)};
    }
    const auto kept = static_cast<std::size_t>(end - data.begin()) + 1;
    filePosition -= static_cast<std::int64_t>(data.size() - kept);
    data.resize(kept);
    data.back() = 0x0D;
    return {status, std::move(data)};
}

std::uint8_t RFMPathDescriptor::writeToFile(const Bytes& data, bool translateCR) {
    if (!localFile) {
        return RFMStatus::pathNotFound;
    }
    Bytes out;
    if (translateCR) {
        for (std::uint8_t b : data) {
            if (b == 0x0D) {
                out.push_back(0x0A);
                break;
            }
            if (b == 0xFF) {
                break;
            }
            out.push_back(b);
        }
    } else {
        out = data;
    }
    // Reached with an empty block, or in line mode with one that starts with 0xFF; the file is not
    // touched.
    if (out.empty()) {
        return RFMStatus::success;
    }
    if (filePosition < 0 || !localFile->write(filePosition, out) || !localFile->synchronize()) {
        return RFMStatus::writeError;
    }
    // The position moves only after both the write and the flush succeeded, so a failed write
    // leaves it where it was.
    filePosition += static_cast<std::int64_t>(out.size());
    attributes.size = byteCount();
    if (auto now = RFMFileAttributes::read(localFile->fileDescriptor())) {
        attributes.modificationDate = now->modificationDate;
    }
    return RFMStatus::success;
}

// The owner's rights go to bits 0 to 2 and those of others to bits 3 to 5; the group's are not
// used. Mode 0755 gives 0x07 | 0x28 = 0x2F, and a folder adds 0x80, which makes 0xAF.
std::uint8_t RFMPathDescriptor::attributeByte() const {
    const std::uint8_t directoryFlag = attributes.isDirectory() ? 0x80 : 0x00;
    if (!attributes.posixPermissions) {
        return directoryFlag | 0x0F;
    }
    const unsigned permissions = *attributes.posixPermissions;
    std::uint8_t result = directoryFlag;
    if (permissions & 0400)
        result |= 0x01;
    if (permissions & 0200)
        result |= 0x02;
    if (permissions & 0100)
        result |= 0x04;
    if (permissions & 0004)
        result |= 0x08;
    if (permissions & 0002)
        result |= 0x10;
    if (permissions & 0001)
        result |= 0x20;
    return result;
}

RFMPathDescriptor::Bytes RFMPathDescriptor::synthesizeFD(int count, const common::Clock& clock) const {
    // The fixed fields reach offset 15 whatever count asks for, so at least 16 bytes are
    // allocated. The resize at the end cuts the result back: a count of 4 gives four bytes, a
    // negative one gives none.
    Bytes sector(static_cast<std::size_t>(std::max(count, 16)), 0);
    sector[0] = attributeByte();
    // Owner (offsets 1 and 2) stays 0.
    putDate(&sector[3], attributes.modificationDate, clock, true);
    sector[8] = 1; // link count
    std::int64_t size = localFile ? byteCount() : attributes.size.value_or(0);
    const auto low = static_cast<std::uint32_t>(size);
    sector[9] = static_cast<std::uint8_t>(low >> 24);
    sector[10] = static_cast<std::uint8_t>(low >> 16);
    sector[11] = static_cast<std::uint8_t>(low >> 8);
    sector[12] = static_cast<std::uint8_t>(low);
    putDate(&sector[13], attributes.creationDate, clock, false);
    sector.resize(static_cast<std::size_t>(std::max(count, 0)));
    return sector;
}

// In an absolute path the dots act at once: "/a/b/c/..." drops two components and gives "/a", and
// a single "." just vanishes. A relative path is only rewritten, as "x/.../y" to "x/../../y",
// because what lies above it is not known here.
std::string RFMPathDescriptor::expandMultiDots(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        auto parts = RFMPathText::components(path);
        if (parts.empty()) {
            return "/";
        }
        std::vector<std::string> kept{parts.front()};
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (consistsOfDots(parts[i])) {
                std::size_t drop = parts[i].size() - 1;
                while (drop > 0 && kept.size() > 1) {
                    kept.pop_back();
                    --drop;
                }
            } else {
                kept.push_back(parts[i]);
            }
        }
        return "/" + join(kept);
    }
    // Relative: empty components are kept, so the text keeps its shape.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    for (auto& part : parts) {
        if (part.size() >= 2 && consistsOfDots(part)) {
            std::vector<std::string> ups(part.size() - 1, "..");
            part = join(ups);
        }
    }
    return join(parts);
}

// The set top bit marks where the name ends: "ab" is stored as 61 E2 followed by zeros. Longer
// names are cut at 29 bytes, and only the low 24 bits of the LSN are kept, high byte first.
RFMPathDescriptor::Bytes RFMPathDescriptor::makeOS9DirEntry(const std::string& name, std::int64_t lsn) {
    Bytes entry(32, 0);
    const std::size_t length = std::min<std::size_t>(name.size(), 29);
    std::copy_n(name.begin(), length, entry.begin());
    if (length > 0) {
        entry[length - 1] |= 0x80;
    }
    const auto low = static_cast<std::uint32_t>(lsn) & 0xFFFFFFu;
    entry[29] = static_cast<std::uint8_t>(low >> 16);
    entry[30] = static_cast<std::uint8_t>(low >> 8);
    entry[31] = static_cast<std::uint8_t>(low);
    return entry;
}
