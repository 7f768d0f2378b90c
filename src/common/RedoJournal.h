#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace common {

// Bytes to put at one offset of a file, inside its present size.
struct FilePatch {
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

// The points a journaled write passes, in order. A crash after any of them leaves the file with
// its old bytes or, once the journal is written, with bytes that replayJournal completes.
enum class JournalStep {
    journalWritten, // the journal is on the disk, the file not yet touched
    firstPatchApplied,
    patchesApplied, // every patch is in the file and flushed
    journalRemoved
};

// Called at each step; a test throws from it to stop the write there, as a crash would.
using JournalCheckpoint = std::function<void(JournalStep)>;

// The journal beside a file: its path with ".journal" after it.
std::string journalPathOf(const std::string& path);

// Changes a few ranges of a large file in place, crash-safely, without rewriting the whole file:
// the patches (offsets and bytes, with a checksum) are written durably to the journal beside the
// file (a new file flushed with its folder, so it either exists complete or not at all), then
// written into the file in place, the file is flushed, and the journal is removed and the folder
// flushed. A journal left by an earlier interrupted write is replayed first. The file is opened
// without following a symbolic link; patches past its end are refused before anything is
// written. Throws FileFailure: a failure before the journal is written leaves the file as it was;
// a later one leaves the journal, which the next replayJournal completes.
void patchFileDurably(const std::string& path, const std::vector<FilePatch>& patches,
                      const JournalCheckpoint& checkpoint = {});

// Finishes an interrupted patchFileDurably: a complete journal beside the file is applied to it
// and removed; one that is damaged (the file was not touched yet), or whose file is gone, is only
// removed. A write that replaces such a file whole calls this first, so that no journal older
// than the new contents is left to be applied over them. True when a
// journal was applied. Throws FileFailure when a complete journal cannot be applied (it stays).
bool replayJournal(const std::string& path);

} // namespace common
