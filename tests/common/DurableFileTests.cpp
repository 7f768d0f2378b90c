/*
 * Exercises writes that put a complete new file at a path or leave what was there, and reads that
 * accept regular files up to a size cap. The tests work in temporary folders, and several compare
 * the folder's whole listing afterwards, so a leftover temporary file fails them just as wrong
 * bytes do. Errors arrive as FileFailure, whose kind or errno value is checked against the
 * expected one. They are provoked by a file-size limit, folder permissions, a cancelled token, or
 * fsync and close steps swapped for failing ones. The size limit and the permissions outlive a
 * single call, so they are put back before the result is inspected.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TemporaryFolder.h"
#include "common/DurableFile.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"

namespace fs = std::filesystem;

namespace {

using common::FileFailure;
using common::SymlinkRule;

// The braces pick the iterator-range constructor, since string iterators cannot become byte
// elements; the terminating null is not included.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A file that cannot be opened reads as an empty string, so a caller that must tell absent from
// empty has to check the names as well.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no fixed order, so the names go into a set that compares equal whatever
// order they came in. Hidden files are listed too, but subfolders are not entered.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Puts the file-size limit back and lets writes past it fail with EFBIG instead of a signal.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit drops, because its default action would end the
        // test process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowering the soft limit alone keeps the hard limit as it was; an unprivileged process
        // could not raise that one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes up first, so the old signal handler is not
    // back while the small limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    // The limits as they stood on entry, both soft and hard.
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// One row of the link-rule table: the folder before the write, the rule applied, and the error and
// listing expected after it.
struct WriteCase {
    const char* name;
    SymlinkRule rule;
    // Prepares the folder and returns the path to write.
    std::function<std::string(const TemporaryFolder&)> prepare;
    // The failure expected, or none when the write succeeds.
    std::optional<FileFailure::Kind> failure;
    // Compared only when a failure is expected; the succeeding rows hold 0.
    int errorNumber;
    // What the folder holds afterwards: name -> contents ("->x" for a link to x, "/" for a folder).
    std::map<std::string, std::string> after;
};

// Turns a folder into a map that a test can compare in one step. A link named link to target
// becomes {"link", "->target"}, whether or not the target exists.
std::map<std::string, std::string> describeFolder(const TemporaryFolder& folder) {
    std::map<std::string, std::string> found;
    for (const auto& name : namesIn(folder.path())) {
        const auto path = folder.path() / name;
        // Links are tested first, without following them. The directory check follows links, so a
        // link to a folder would otherwise show up as "/", and a dangling one as an empty file.
        if (fs::is_symlink(fs::symlink_status(path))) {
            // Only the last part of the link's target is kept, which keeps the expected values
            // free of the temporary folder's path.
            found[name] = "->" + fs::read_symlink(path).filename().string();
        } else if (fs::is_directory(path)) {
            found[name] = "/";
        } else {
            found[name] = contents(path.string());
        }
    }
    return found;
}

} // namespace

// Runs the same three-byte write against each starting folder and compares both the error and
// everything the folder holds afterwards.
TEST(DurableFile, ReplacesFilesAndFollowsTheLinkRule) {
    // The link's target is relative, so it resolves inside the temporary folder wherever the tests
    // are started from.
    auto withLink = [](const TemporaryFolder& folder) {
        folder.write("target", bytesOf("old"));
        fs::create_symlink("target", folder.path() / "link");
        return folder.file("link");
    };
    // Nothing named missing exists. Under replaceTarget the link itself then becomes the new file
    // and missing is not created; under refuseLink it stays as it is.
    auto dangling = [](const TemporaryFolder& folder) {
        fs::create_symlink("missing", folder.path() / "link");
        return folder.file("link");
    };
    const std::vector<WriteCase> cases = {
        {"regular file",
         SymlinkRule::replaceTarget,
         [](const TemporaryFolder& folder) { return folder.write("file", bytesOf("old")); },
         std::nullopt,
         0,
         {{"file", "new"}}},
        {"new file",
         SymlinkRule::refuseLink,
         [](const TemporaryFolder& folder) { return folder.file("file"); },
         std::nullopt,
         0,
         {{"file", "new"}}},
        {"link, replace target",
         SymlinkRule::replaceTarget,
         withLink,
         std::nullopt,
         0,
         {{"link", "->target"}, {"target", "new"}}},
        {"link, replace link",
         SymlinkRule::replaceLink,
         withLink,
         std::nullopt,
         0,
         {{"link", "new"}, {"target", "old"}}},
        {"link, refuse",
         SymlinkRule::refuseLink,
         withLink,
         FileFailure::Kind::linkRefused,
         ELOOP,
         {{"link", "->target"}, {"target", "old"}}},
        {"dangling link, replace target",
         SymlinkRule::replaceTarget,
         dangling,
         std::nullopt,
         0,
         {{"link", "new"}}},
        {"dangling link, refuse",
         SymlinkRule::refuseLink,
         dangling,
         FileFailure::Kind::linkRefused,
         ELOOP,
         {{"link", "->missing"}}},
        {"folder at the name",
         SymlinkRule::replaceTarget,
         [](const TemporaryFolder& folder) {
             // A folder in the way is reported as EISDIR and has to survive the attempt.
             fs::create_directory(folder.path() / "file");
             return folder.file("file");
         },
         FileFailure::Kind::system,
         EISDIR,
         {{"file", "/"}}},
        {"missing folder",
         SymlinkRule::replaceTarget,
         [](const TemporaryFolder& folder) { return folder.file("absent/file"); },
         FileFailure::Kind::system,
         ENOENT,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so names left by one case cannot show up in the listing of
        // the next.
        TemporaryFolder folder;
        const std::string path = c.prepare(folder);
        // The exception is copied out of the handler so that success and failure go through the
        // same checks below.
        std::optional<FileFailure> failure;
        try {
            common::writeFileDurably(path, bytesOf("new"), c.rule);
        } catch (const FileFailure& caught) {
            failure = caught;
        }
        // This must be an assertion that ends the test: past it, a caught failure implies that
        // c.failure holds a value, which the next check dereferences.
        ASSERT_EQ(failure.has_value(), c.failure.has_value()) << (failure ? failure->what() : "no failure");
        if (failure) {
            EXPECT_EQ(failure->kind(), *c.failure);
            EXPECT_EQ(failure->errorNumber(), c.errorNumber);
            // The failure names the path the caller passed, even when that is a link, and not a
            // temporary name.
            EXPECT_EQ(failure->path(), path);
        }
        EXPECT_EQ(describeFolder(folder), c.after); // no temporary file is left behind either
    }
}

// The replacement must take over the old file's permission bits instead of those a newly created
// file would get.
TEST(DurableFile, KeepsTheModeOfTheFileItReplaces) {
    TemporaryFolder folder;
    const std::string path = folder.write("file", bytesOf("old"));
    ::chmod(path.c_str(), 0640);
    common::writeFileDurably(path, bytesOf("new"), SymlinkRule::replaceTarget);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permission, set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(DurableFile, FailedWritesLeaveTheOldFileWhole) {
    TemporaryFolder folder;
    const std::string path = folder.write("file", bytesOf("old contents"));
    {
        // The new text has 19 bytes, so a limit of 4 stops the write partway. The block ends the
        // limit before the folder is examined.
        FileSizeLimit limit(4);
        EXPECT_THROW(
            common::writeFileDurably(path, bytesOf("longer new contents"), SymlinkRule::replaceTarget),
            FileFailure);
    }
    EXPECT_EQ(describeFolder(folder), (std::map<std::string, std::string>{{"file", "old contents"}}));
}

TEST(DurableFile, ReadOnlyFoldersAreNotWritten) {
    // The permission check is what this test relies on, and it does not apply to the superuser.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "a privileged user writes into read-only folders";
    }
    TemporaryFolder folder;
    const std::string path = folder.write("file", bytesOf("old contents"));
    // Reading and searching stay allowed, but no name can be added. The file itself is still
    // writable, so overwriting it in place would succeed; EACCES shows that the write needs a new
    // entry in the folder.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        common::writeFileDurably(path, bytesOf("new"), SymlinkRule::replaceTarget);
        ADD_FAILURE() << "a read-only folder was written";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.errorNumber(), EACCES);
    }
    // Write permission on the folder has to return before its entries can be deleted.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(contents(path), "old contents");
}

// Creating differs from replacing in that a taken name is an error, EEXIST, whatever holds the
// name.
TEST(DurableFile, CreateNeverReplacesAnything) {
    TemporaryFolder folder;
    const std::string path = folder.write("file", bytesOf("old"));
    // The link leads nowhere, so a check that follows links would find the name free; it must
    // count as taken all the same.
    fs::create_symlink("missing", folder.path() / "link");
    for (const std::string& taken : {path, folder.file("link")}) {
        try {
            common::createFileDurably(taken, bytesOf("new"));
            ADD_FAILURE() << taken << " was replaced";
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.errorNumber(), EEXIST);
        }
    }
    common::createFileDurably(folder.file("fresh"), bytesOf("new"));
    // One listing covers three things: both taken names are untouched, the free name was written,
    // and the refused attempts left no extra entries.
    EXPECT_EQ(describeFolder(folder),
              (std::map<std::string, std::string>{{"file", "old"}, {"fresh", "new"}, {"link", "->missing"}}));
}

// A write cancelled before it starts, or while its pieces go out (the token is cancelled from a
// piece's write), leaves nothing behind and says it was cancelled.
TEST(DurableFile, ACancelledCreateLeavesNothing) {
    TemporaryFolder folder;
    // At 5 MiB the write lasts long enough for the other thread to have a chance of cancelling it
    // midway.
    const std::vector<std::uint8_t> large(5 * 1024 * 1024, 0x5A);
    common::CancellationSource before;
    // Cancelled before its token is handed out, so the first case does not depend on timing.
    before.cancel();
    common::CancellationSource during;
    std::thread canceller;
    struct Case {
        const char* name;
        common::CancellationToken token;
    };
    for (const Case& c : {Case{"before", before.token()}, Case{"during", during.token()}}) {
        SCOPED_TRACE(c.name);
        // The second case cancels from another thread once the temporary file has grown.
        if (c.name == std::string("during")) {
            // Waits until a name appears in the folder, then cancels. The count bounds the wait:
            // if nothing is seen in 100,000 looks, it cancels anyway and the thread still ends.
            canceller = std::thread([&] {
                for (int i = 0; i < 100'000 && namesIn(folder.path()).empty(); ++i) {
                    std::this_thread::yield();
                }
                during.cancel();
            });
        }
        try {
            common::createFileDurably(folder.file("job.prn"), large, c.token);
            // A write fast enough to end before the cancel lands is whole.
            EXPECT_EQ(contents(folder.file("job.prn")).size(), large.size());
            // Removed so that the empty-folder check below holds for both outcomes of the race.
            fs::remove(folder.file("job.prn"));
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.errorNumber(), ECANCELED);
        }
        // The first case starts no thread. In the second, joining ends the other thread's use of
        // the folder and the source, and a thread still joinable at destruction would terminate
        // the process.
        if (canceller.joinable()) {
            canceller.join();
        }
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

TEST(DurableWriter, PlacesThePiecesAtTheDestinationOnlyOnCommit) {
    TemporaryFolder folder;
    const std::string path = folder.file("manual.pdf");
    {
        common::DurableWriter writer(path);
        writer.write(bytesOf("first "));
        writer.write(bytesOf("second"));
        // Six bytes from each piece, counting the space after the first word.
        EXPECT_EQ(writer.size(), 12u);
        EXPECT_FALSE(fs::exists(path));
        writer.commit();
    }
    // Comparing the full set of names also proves that the temporary name is gone after the
    // commit.
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"manual.pdf"});
    EXPECT_EQ(contents(path), "first second");

    {
        // Leaving the block without a commit is how a write is abandoned; the destructor has to
        // clean up.
        common::DurableWriter abandoned(folder.file("other.pdf"));
        abandoned.write(bytesOf("half"));
    }
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"manual.pdf"})
        << "an abandoned write leaves nothing";
}

// A flush or close that fails late (a full disk, a network file system) is reported and never costs
// the file at the destination: before the rename the old file stays as it was and no temporary file
// is left; when only the folder flush after the rename fails, the new file stays in place.
TEST(DurableWriter, ALateFailureIsReportedAndKeepsAWholeFile) {
    // One late failure and the contents that must be at the destination after it.
    struct Case {
        const char* name;
        int failingFsync; // which call of fsync fails (1: the file, 2: the folder; 0: none)
        bool failingClose;
        int errorNumber;
        const char* keptContents;
    };
    const Case cases[] = {
        {"file flush", 1, false, EIO, "old"},
        {"close", 0, true, EDQUOT, "old"},
        {"folder flush", 2, false, EIO, "new"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const std::string destination = folder.file("manual.pdf");
        // Written without the replaced steps, so its own flushes do not advance the counter below.
        common::writeFileDurably(destination, bytesOf("old"), common::SymlinkRule::replaceLink);
        int fsyncCalls = 0;
        common::DurableSteps steps;
        // Calls are counted from 1, so a failingFsync of 0 matches none. With 2, the file's flush
        // goes through and the folder's fails, by which time the rename is done.
        steps.fsync = [&](int fd) {
            if (++fsyncCalls == c.failingFsync) {
                errno = c.errorNumber;
                return -1;
            }
            return ::fsync(fd);
        };
        // The descriptor is really closed before the failure is reported, so the simulated error
        // does not leak it.
        steps.close = [&](int fd) {
            ::close(fd);
            if (c.failingClose) {
                errno = c.errorNumber;
                return -1;
            }
            return 0;
        };
        std::optional<FileFailure> failure;
        try {
            // The writer lives inside the try block, so its destructor has run by the time the
            // handler is entered and the folder is listed.
            common::DurableWriter writer(destination, steps);
            writer.write(bytesOf("new"));
            writer.commit();
        } catch (const FileFailure& caught) {
            failure = caught;
        }
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->errorNumber(), c.errorNumber) << c.name;
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"manual.pdf"}) << c.name;
        EXPECT_EQ(contents(destination), c.keptContents) << c.name;
    }
}

// Checks which kinds of path are read and that the size cap is inclusive: the file has 12 bytes,
// so a cap of 12 passes and 11 is tooLarge.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheCap) {
    TemporaryFolder folder;
    folder.write("file", bytesOf("twelve bytes"));
    fs::create_symlink("file", folder.path() / "link");
    fs::create_directory(folder.path() / "folder");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::uint64_t cap;
        common::LinkRule links;
        std::optional<FileFailure::Kind> failure;
    };
    // A folder is reported as a system error, while the pipe and the device count as notRegular.
    // An empty path fails like an absent one.
    const std::vector<Case> cases = {
        {folder.file("file"), 12, common::LinkRule::follow, std::nullopt},
        {folder.file("file"), 11, common::LinkRule::follow, FileFailure::Kind::tooLarge},
        {folder.file("link"), 12, common::LinkRule::follow, std::nullopt},
        {folder.file("link"), 12, common::LinkRule::refuse, FileFailure::Kind::linkRefused},
        {folder.file("folder"), 12, common::LinkRule::follow, FileFailure::Kind::system},
        {folder.file("fifo"), 12, common::LinkRule::follow, FileFailure::Kind::notRegular}, // never blocks
        {"/dev/zero", 12, common::LinkRule::follow, FileFailure::Kind::notRegular},
        {folder.file("absent"), 12, common::LinkRule::follow, FileFailure::Kind::system},
        {"", 12, common::LinkRule::follow, FileFailure::Kind::system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            auto bytes = common::readRegularFile(c.path, c.cap, c.links);
            EXPECT_FALSE(c.failure.has_value());
            EXPECT_EQ(bytes, bytesOf("twelve bytes"));
        } catch (const FileFailure& failure) {
            // Ends the test on an unexpected failure, since the next line needs the optional to
            // hold a value.
            ASSERT_TRUE(c.failure.has_value()) << failure.what();
            EXPECT_EQ(failure.kind(), *c.failure);
        }
    }
}
