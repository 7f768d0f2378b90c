#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TemporaryFolder.h"
#include "common/FileFailure.h"
#include "common/RedoJournal.h"

namespace fs = std::filesystem;

namespace {

using common::FilePatch;
using common::JournalStep;

// Stops a journaled write at one step, as a crash there would.
struct Crash {
    JournalStep step;
};

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 64 KiB file and two patches far apart, so the first patch applied alone leaves a mix.
struct PatchCase {
    TemporaryFolder folder;
    std::vector<std::uint8_t> before = std::vector<std::uint8_t>(65536, 0x11);
    std::vector<std::uint8_t> first = std::vector<std::uint8_t>(512, 0xa1);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(300, 0xb2);
    std::string path = folder.write("volume.dsk", before);
    std::vector<FilePatch> patches{{256, first}, {60000, second}};

    std::vector<std::uint8_t> after() const {
        std::vector<std::uint8_t> bytes = before;
        std::copy(first.begin(), first.end(), bytes.begin() + 256);
        std::copy(second.begin(), second.end(), bytes.begin() + 60000);
        return bytes;
    }

    // Runs the journaled write of `patches` and stops it at `step`, as a crash there would.
    void crashAt(JournalStep step) {
        EXPECT_THROW(common::patchFileDurably(path, patches,
                                              [step](JournalStep reached) {
                                                  if (reached == step) {
                                                      throw Crash{reached};
                                                  }
                                              }),
                     Crash);
    }
};

TEST(RedoJournal, WritesThePatchesInPlaceAndLeavesNoJournal) {
    PatchCase file;
    common::patchFileDurably(file.path, file.patches);
    EXPECT_EQ(readAll(file.path), file.after());
    EXPECT_FALSE(fs::exists(common::journalPathOf(file.path)));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.folder.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(common::replayJournal(file.path));
}

// A crash at any step leaves, once the file is opened again (which replays the journal), either
// the old bytes or the new ones, never a mix.
TEST(RedoJournal, ACrashAtAnyStepLeavesTheOldOrTheNewFileAfterReplay) {
    const struct {
        JournalStep step;
        bool journalLeft;
    } cases[] = {
        {JournalStep::journalWritten, true},
        {JournalStep::firstPatchApplied, true},
        {JournalStep::patchesApplied, true},
        {JournalStep::journalRemoved, false},
    };
    for (const auto& crash : cases) {
        SCOPED_TRACE(int(crash.step));
        PatchCase file;
        file.crashAt(crash.step);
        EXPECT_EQ(fs::exists(common::journalPathOf(file.path)), crash.journalLeft);
        EXPECT_EQ(common::replayJournal(file.path), crash.journalLeft);
        EXPECT_EQ(readAll(file.path), file.after());
        EXPECT_FALSE(fs::exists(common::journalPathOf(file.path)));
    }
}

// A journal that did not reach the disk whole is dropped: the file was not touched yet.
TEST(RedoJournal, ADamagedJournalIsDroppedAndTheFileKeepsItsOldBytes) {
    PatchCase file;
    file.crashAt(JournalStep::journalWritten);
    const std::string journal = common::journalPathOf(file.path);
    std::vector<std::uint8_t> written = readAll(journal);
    const std::vector<std::vector<std::uint8_t>> damaged{
        std::vector<std::uint8_t>(written.begin(), written.end() - 9), // cut short
        [&] {
            auto flipped = written;
            flipped[40] ^= 0x01; // a block that did not land
            return flipped;
        }(),
        {},
    };
    for (const auto& bytes : damaged) {
        file.folder.write("volume.dsk.journal", bytes);
        EXPECT_FALSE(common::replayJournal(file.path));
        EXPECT_EQ(readAll(file.path), file.before);
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A journal whose file was removed (or replaced whole after replaying) has nothing to complete.
TEST(RedoJournal, AJournalWhoseFileIsGoneIsDropped) {
    PatchCase file;
    file.crashAt(JournalStep::journalWritten);
    fs::remove(file.path);
    EXPECT_FALSE(common::replayJournal(file.path));
    EXPECT_FALSE(fs::exists(common::journalPathOf(file.path)));
    EXPECT_FALSE(fs::exists(file.path));
}

// A later write first completes the one a crash interrupted, then makes its own change.
TEST(RedoJournal, AWriteAfterACrashFinishesTheInterruptedOneFirst) {
    PatchCase file;
    file.crashAt(JournalStep::firstPatchApplied);
    const std::vector<std::uint8_t> third(16, 0xc3);
    common::patchFileDurably(file.path, {{0, third}});
    std::vector<std::uint8_t> expected = file.after();
    std::copy(third.begin(), third.end(), expected.begin());
    EXPECT_EQ(readAll(file.path), expected);
    EXPECT_FALSE(fs::exists(common::journalPathOf(file.path)));
}

TEST(RedoJournal, APatchPastTheEndIsRefusedBeforeAnythingIsWritten) {
    PatchCase file;
    const std::vector<std::uint8_t> tail(16, 0xff);
    EXPECT_THROW(common::patchFileDurably(file.path, {{0, file.first}, {65530, tail}}), common::FileFailure);
    EXPECT_EQ(readAll(file.path), file.before);
    EXPECT_FALSE(fs::exists(common::journalPathOf(file.path)));
}

} // namespace
