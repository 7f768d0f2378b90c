#include "Bridge/PrivateFiles.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/VolumeBytes.h"
#include "common/DurableFile.h"
#include "common/FileDescriptor.h"
#include "common/FileFailure.h"
#include "common/RedoJournal.h"
#include "common/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>

namespace yarrow {

namespace {

constexpr uint64_t kSmallestImage = 256;
constexpr uint64_t kLargestImage = 536870912; // 512 MiB

const char* const kLocalPathMessage = "Choose a local private working image with no comma in its path.";
const char* const kRestoreMessage =
    "A working-image operation failed and its private copy could not be restored. "
    "Close the editor and reopen the original image.";

// The file-system path of a local file URL without commas; empty when there is none. A zero
// byte would cut the path short at the host, so it is refused as well.
std::string localPath(const QUrl& url) {
    if (!url.isLocalFile())
        return std::string();
    const QByteArray encoded = QFile::encodeName(url.toLocalFile());
    const std::string path(encoded.constData(), size_t(encoded.size()));
    if (path.empty() || path.find(',') != std::string::npos || path.find('\0') != std::string::npos)
        return std::string();
    return path;
}

FileStamp stampOf(const struct stat& status) {
    const auto nanoseconds = [](const struct timespec& time) {
        return int64_t(time.tv_sec) * 1000000000 + int64_t(time.tv_nsec);
    };
    return FileStamp{uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_size),
                     nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// Completes an edit a crash interrupted, before the file is read: a complete journal beside it
// is applied, a damaged one dropped.
void finishInterruptedEdit(const std::string& path) {
    try {
        common::replayJournal(path);
    } catch (const common::FileFailure&) {
        fail(kRestoreMessage);
    }
}

// The runs of sectors that may differ from the file, in order and apart: those the bytes record
// as written when they know them (VolumeBytes.h), else all of them.
std::vector<SectorRun> sectorsToCompare(const VolumeBytes& bytes) {
    const uint64_t sectors = (bytes.size() + kSector - 1) / kSector;
    if (!bytes.written())
        return {SectorRun{0, sectors}};
    std::vector<SectorRun> written = *bytes.written();
    std::sort(written.begin(), written.end(),
              [](const SectorRun& a, const SectorRun& b) { return a.first < b.first; });
    std::vector<SectorRun> runs;
    for (const SectorRun& run : written) {
        if (!runs.empty() && run.first <= runs.back().end)
            runs.back().end = std::max(runs.back().end, run.end);
        else
            runs.push_back(run);
    }
    for (SectorRun& run : runs)
        run.end = std::min(run.end, sectors);
    return runs;
}

// The runs of 256-byte sectors in which `bytes` differ from the file, read in pieces of 1 MiB
// so the comparison needs no second copy of the volume; none when the file does not have their
// size (the caller then replaces it whole). Only the sectors that may differ are read.
std::optional<std::vector<common::FilePatch>> changedSectors(const std::string& path,
                                                             const VolumeBytes& bytes) {
    constexpr uint64_t kPiece = 4096 * kSector;
    common::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        uint64_t(status.st_size) != bytes.size())
        return std::nullopt;
    std::vector<common::FilePatch> patches;
    std::vector<uint8_t> piece(size_t(std::min<uint64_t>(kPiece, bytes.size())));
    for (const SectorRun& run : sectorsToCompare(bytes)) {
        const uint64_t runEnd = std::min<uint64_t>(run.end * kSector, bytes.size());
        for (uint64_t start = run.first * kSector; start < runEnd; start += kPiece) {
            const size_t length = size_t(std::min(kPiece, runEnd - start));
            if (common::readFullyAt(file.get(), std::span<uint8_t>(piece.data(), length), off_t(start)) !=
                ssize_t(length))
                return std::nullopt;
            // Most pieces are unchanged: one comparison passes them over whole.
            const uint8_t* held = bytes.data() + start;
            if (std::equal(piece.begin(), piece.begin() + ptrdiff_t(length), held))
                continue;
            for (size_t at = 0; at < length; at += kSector) {
                const size_t width = size_t(std::min<uint64_t>(kSector, length - at));
                if (std::equal(piece.begin() + ptrdiff_t(at), piece.begin() + ptrdiff_t(at + width),
                               held + at))
                    continue;
                const uint64_t offset = start + at;
                common::FilePatch* last = patches.empty() ? nullptr : &patches.back();
                if (last && last->offset + last->bytes.size() == offset)
                    *last = {last->offset, std::span<const uint8_t>(bytes.data() + last->offset,
                                                                    last->bytes.size() + width)};
                else
                    patches.push_back({offset, std::span<const uint8_t>(bytes.data() + offset, width)});
            }
        }
    }
    return patches;
}

} // namespace

std::optional<FileStamp> currentStamp(const QUrl& url) {
    const std::string path = localPath(url);
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}

std::vector<uint8_t> load(const QUrl& url, FileStamp* stamp) {
    const std::string path = localPath(url);
    if (path.empty())
        fail(kLocalPathMessage);
    finishInterruptedEdit(path);
    // Taken before the read: a change in between leaves a stamp that no later look matches.
    if (stamp)
        *stamp = currentStamp(url).value_or(FileStamp{});

    // No following of a link in the last component; a FIFO or device is refused without blocking.
    std::vector<uint8_t> bytes;
    try {
        bytes = common::readRegularFile(path, kLargestImage, common::LinkRule::refuse);
    } catch (const common::FileFailure& failure) {
        const bool wrongKind = failure.kind() == common::FileFailure::Kind::notRegular ||
                               failure.kind() == common::FileFailure::Kind::tooLarge ||
                               failure.errorNumber() == EISDIR;
        fail(wrongKind ? "Choose a regular disk image between 256 bytes and 512 MiB."
                       : "The working disk image could not be opened.");
    }
    if (bytes.size() < kSmallestImage)
        fail("Choose a regular disk image between 256 bytes and 512 MiB.");
    return bytes;
}

VolumeBytes mapPrivately(const QUrl& url, FileStamp* stamp) {
    const std::string path = localPath(url);
    if (path.empty())
        fail(kLocalPathMessage);
    finishInterruptedEdit(path);
    if (stamp)
        *stamp = currentStamp(url).value_or(FileStamp{});
    // No following of a link in the last component; a FIFO must not block the open.
    common::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.valid() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        uint64_t(status.st_size) >= kSmallestImage && uint64_t(status.st_size) <= kLargestImage) {
        VolumeBytes mapped = VolumeBytes::mapPrivately(file.get(), size_t(status.st_size));
        if (!mapped.empty())
            return mapped;
    }
    // Whatever cannot be mapped is read, which refuses it with the sentence it deserves.
    return load(url, stamp);
}

std::vector<uint8_t> loadSectors(const QUrl& url, const std::vector<uint64_t>& sectors, uint64_t size) {
    const std::string path = localPath(url);
    if (path.empty())
        fail(kLocalPathMessage);
    finishInterruptedEdit(path);
    // No following of a link in the last component; a FIFO must not block the open.
    common::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file.valid())
        fail("The working disk image could not be opened.");
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        fail("Choose a regular disk image between 256 bytes and 512 MiB.");
    std::vector<uint8_t> bytes(size);
    uint64_t done = 0;
    for (const uint64_t sector : sectors) {
        if (done >= size)
            break;
        const size_t wanted = size_t(std::min(kSector, size - done));
        if (common::readFullyAt(file.get(), std::span<uint8_t>(bytes.data() + done, wanted),
                                off_t(sector * kSector)) != ssize_t(wanted))
            fail("The file could not be read completely.");
        done += wanted;
    }
    if (done < size)
        fail("The file could not be read completely.");
    return bytes;
}

void restore(const QUrl& url, std::span<const uint8_t> bytes) {
    const std::string target = localPath(url);
    if (target.empty())
        fail(kRestoreMessage);
    try {
        // An interrupted rewrite is completed first: its journal must not outlive the new file.
        common::replayJournal(target);
        // A link at the path is replaced itself, never written through.
        common::writeFileDurably(target, bytes, common::SymlinkRule::replaceLink);
    } catch (const common::FileFailure&) {
        fail(kRestoreMessage);
    }
}

void rewrite(const QUrl& url, const VolumeBytes& bytes) {
    const std::string target = localPath(url);
    if (target.empty())
        fail(kRestoreMessage);
    try {
        finishInterruptedEdit(target);
        const auto patches = changedSectors(target, bytes);
        size_t changed = 0;
        for (const common::FilePatch& patch : patches.value_or(std::vector<common::FilePatch>()))
            changed += patch.bytes.size();
        // Through the journal every changed byte is written twice: when most of the file changed,
        // writing it whole once costs less.
        if (patches && changed <= bytes.size() / 2)
            common::patchFileDurably(target, *patches);
        else
            common::writeFileDurably(target, bytes, common::SymlinkRule::replaceLink);
    } catch (const common::FileFailure&) {
        fail(kRestoreMessage);
    }
}

std::string toolPath(const QUrl& url, const std::string& path) {
    const std::string image = localPath(url);
    if (image.empty())
        fail(kLocalPathMessage);
    return image + "," + path;
}

} // namespace yarrow
