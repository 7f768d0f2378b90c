#include "common/RedoJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/DurableFile.h"
#include "common/FileDescriptor.h"
#include "common/FileFailure.h"
#include "common/LittleEndian.h"
#include "common/RegularFile.h"

namespace common {

namespace {

// Layout: the magic, the patch count, then per patch its offset, length and bytes, and last a
// checksum of everything before it. Numbers are little-endian.
constexpr char kMagic[8] = {'T', 'S', 'R', 'J', 'R', 'N', 'L', '1'};
constexpr std::uint64_t kLargestJournal = std::uint64_t(1) << 31;

[[noreturn]] void fail(const std::string& path, int errorNumber) {
    throw FileFailure(FileFailure::Kind::system, path, errorNumber);
}

// FNV-1a, 64 bits: catches a journal whose blocks did not all reach the disk.
std::uint64_t checksumOf(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

using common::littleEndian::append;
constexpr auto numberAt = common::littleEndian::read;

std::vector<std::uint8_t> encode(const std::vector<FilePatch>& patches) {
    // Sized once: growing a journal of many megabytes would copy it several times.
    std::size_t size = sizeof kMagic + 8 + 8;
    for (const FilePatch& patch : patches) {
        size += 12 + patch.bytes.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    append(out, patches.size(), 8);
    for (const FilePatch& patch : patches) {
        append(out, patch.offset, 8);
        append(out, patch.bytes.size(), 4);
        out.insert(out.end(), patch.bytes.begin(), patch.bytes.end());
    }
    append(out, checksumOf(out), 8);
    return out;
}

// The patches of a complete journal, pointing into `journal`; false when it is damaged.
bool decode(std::span<const std::uint8_t> journal, std::vector<FilePatch>& patches) {
    constexpr std::size_t header = sizeof kMagic + 8;
    if (journal.size() < header + 8 || std::memcmp(journal.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    const std::size_t body = journal.size() - 8;
    if (checksumOf(journal.first(body)) != numberAt(journal, body, 8)) {
        return false;
    }
    const std::uint64_t count = numberAt(journal, sizeof kMagic, 8);
    std::size_t at = header;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (body - at < 12) {
            return false;
        }
        const std::uint64_t offset = numberAt(journal, at, 8);
        const std::uint64_t length = numberAt(journal, at + 8, 4);
        at += 12;
        if (body - at < length) {
            return false;
        }
        patches.push_back({offset, journal.subspan(at, std::size_t(length))});
        at += std::size_t(length);
    }
    return at == body;
}

FileDescriptor openForPatching(const std::string& path, std::uint64_t& size) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0) {
        fail(path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileFailure(FileFailure::Kind::notRegular, path, EINVAL);
    }
    size = std::uint64_t(status.st_size);
    return file;
}

bool fits(const FilePatch& patch, std::uint64_t size) {
    return patch.offset <= size && patch.bytes.size() <= size - patch.offset;
}

// Writes the patches into the open file and flushes it, then removes the journal and flushes the
// folder, so no later write of the file can be undone by a replay of this journal.
void apply(const std::string& path, FileDescriptor& file, const std::vector<FilePatch>& patches,
           const JournalCheckpoint& checkpoint) {
    bool first = true;
    for (const FilePatch& patch : patches) {
        if (const int failure = writeAllAt(file.get(), patch.bytes, off_t(patch.offset))) {
            fail(path, failure);
        }
        if (first && checkpoint) {
            checkpoint(JournalStep::firstPatchApplied);
        }
        first = false;
    }
    if (::fsync(file.get()) != 0) {
        fail(path, errno);
    }
    if (const int failure = file.close()) {
        fail(path, failure);
    }
    if (checkpoint) {
        checkpoint(JournalStep::patchesApplied);
    }
    const std::string journal = journalPathOf(path);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        fail(journal, errno);
    }
    if (const int failure = flushFolder(folderOf(path))) {
        fail(journal, failure);
    }
    if (checkpoint) {
        checkpoint(JournalStep::journalRemoved);
    }
}

} // namespace

std::string journalPathOf(const std::string& path) {
    return path + ".journal";
}

void patchFileDurably(const std::string& path, const std::vector<FilePatch>& patches,
                      const JournalCheckpoint& checkpoint) {
    replayJournal(path);
    if (patches.empty()) {
        return;
    }
    std::uint64_t size = 0;
    FileDescriptor file = openForPatching(path, size);
    for (const FilePatch& patch : patches) {
        if (!fits(patch, size)) {
            fail(path, EINVAL);
        }
    }
    createFileDurably(journalPathOf(path), encode(patches));
    if (checkpoint) {
        checkpoint(JournalStep::journalWritten);
    }
    apply(path, file, patches, checkpoint);
}

bool replayJournal(const std::string& path) {
    const std::string journalPath = journalPathOf(path);
    struct stat status {};
    if (::lstat(journalPath.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail(journalPath, errno);
    }
    const std::vector<std::uint8_t> journal = readRegularFile(journalPath, kLargestJournal, LinkRule::refuse);
    std::vector<FilePatch> patches;
    std::uint64_t size = 0;
    FileDescriptor file;
    if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
        file = openForPatching(path, size);
    }
    // A journal whose file is gone has nothing left to complete.
    bool complete = file.valid() && decode(journal, patches);
    for (const FilePatch& patch : patches) {
        complete = complete && fits(patch, size);
    }
    if (!complete) {
        // Only a complete, flushed journal is ever followed by a write to the file, so the file
        // still holds its old bytes (or is gone).
        if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT) {
            fail(journalPath, errno);
        }
        // An incomplete journal that comes back after a system crash is removed again then.
        (void)flushFolder(folderOf(path));
        return false;
    }
    apply(path, file, patches, {});
    return true;
}

} // namespace common
