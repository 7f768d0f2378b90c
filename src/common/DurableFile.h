#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/CancellationToken.h"

namespace common {

// What a durable write does when the path names a symbolic link.
enum class SymlinkRule {
    replaceTarget, // the file the link points to is replaced and the link stays (user files); a
                   // dangling link is replaced by the new file; a new file gets mode 0666 less the umask
    replaceLink,   // the link itself is replaced by the new file (private working files; a new file
                   // gets mode 0600)
    refuseLink     // nothing is written (private working files that must not be redirected; a new
                   // file gets mode 0600)
};

// Replaces a file's contents durably: the bytes go into a new temporary file in the same folder
// (created exclusively, given the mode of the file it replaces), which is flushed to the disk and
// then renamed over the file, and the folder is flushed too. Readers see the old file or the new
// one, never a mix; a failed write leaves the old file as it was. Throws FileFailure; when only the
// folder flush after the rename fails, the new file stays in place and the failure is still thrown.
void writeFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, SymlinkRule rule);

// Writes a new file at path the same durable way, but never replaces anything: when anything (a
// file, a folder, a link) is already at path, nothing is written and FileFailure (EEXIST) is thrown.
// Cancelling stops the writing between pieces: the temporary file is removed and FileFailure
// (ECANCELED) is thrown, so a cancelled write leaves nothing behind.
void createFileDurably(const std::string& path, std::span<const std::uint8_t> bytes,
                       const CancellationToken& cancel = {});

// Flushes a folder to the disk, so that the names placed in it or taken from it (a rename, a new
// or removed file) survive a crash of the system: 0 or the error number of the failure. A file
// system that cannot flush folders at all (EINVAL) counts as done. fsync: the flush (tests).
int flushFolder(const std::string& folder, const std::function<int(int fd)>& fsync = {});
// The folder of a path: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path);

// The late steps of a durable write whose failure is rare but real (a full or failing disk, a
// network file system): tests replace them to see that a failure is reported.
struct DurableSteps {
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
};

// A durable write fed in pieces, for contents that arrive over time (a download): the pieces go
// into a new temporary file next to the destination (created exclusively, mode 0644); commit()
// flushes it, closes it, renames it over the destination and flushes the folder. Any failure on
// the way throws FileFailure. Before the rename a failure removes the temporary file and leaves the
// destination as it was; a folder flush that fails after the rename is reported the same way as by
// writeFileDurably, with the new file kept in place. A writer destroyed without commit() removes its
// temporary file.
class DurableWriter {
  public:
    explicit DurableWriter(std::string path, DurableSteps steps = {});
    ~DurableWriter();
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    std::uint64_t size() const { return size_; }
    void commit();

  private:
    void failWith(int errorNumber);

    std::string path_;
    std::string temporary_;
    DurableSteps steps_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool placed_ = false;
};

} // namespace common
