/*
 * Checks that the per-user folder inside a given parent is created with mode 0700, reused when it
 * is already right, and refused when a link, a file or a folder with wider permissions holds its
 * name. Each situation gets its own parent folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "TemporaryFolder.h"
#include "common/FileFailure.h"
#include "common/PrivateTemporaryFolder.h"

namespace fs = std::filesystem;
using common::FileFailure;

namespace {
// No value means the folder was accepted, which compares unequal to any expected kind.
std::optional<FileFailure::Kind> refusal(const std::string& parent) {
    try {
        common::privateTemporaryFolderIn(parent);
        return std::nullopt;
    } catch (const FileFailure& failure) {
        return failure.kind();
    }
}

mode_t modeOf(const fs::path& path) {
    // Does not follow links, so the mode is that of the entry itself.
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}
} // namespace

TEST(PrivateTemporaryFolder, IsMadePrivateAndForeignEntriesAreRefused) {
    const std::string name = "tessarine-" + std::to_string(getuid());

    TemporaryFolder fresh;
    const std::string made = common::privateTemporaryFolderIn(fresh.path().string());
    EXPECT_EQ(made, (fresh.path() / name).string());
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_EQ(common::privateTemporaryFolderIn(fresh.path().string()), made); // used again as it is

    TemporaryFolder linked;
    fs::create_directory(linked.path() / "elsewhere");
    fs::create_directory_symlink(linked.path() / "elsewhere", linked.path() / name);
    EXPECT_EQ(refusal(linked.path().string()), FileFailure::Kind::linkRefused);

    TemporaryFolder file;
    { std::ofstream(file.path() / name) << "x"; }
    EXPECT_EQ(refusal(file.path().string()), FileFailure::Kind::notRegular);

    TemporaryFolder open;
    fs::create_directory(open.path() / name);
    // Set explicitly because the mode of a newly created folder depends on the process's umask.
    chmod((open.path() / name).c_str(), 0755);
    EXPECT_EQ(refusal(open.path().string()), FileFailure::Kind::system);
}
