/*
 * These tests pin down where the companion's sockets live and which files the client and servers
 * agree to use. The configuration tests compare the paths derived from a user id, an environment
 * variable or a launch context. The endpoint tests build real files under a PrivateFolder, change
 * one property at a time, such as mode, owner or a symbolic link, and compare the message of the
 * thrown Failure. Most steps therefore depend on the state left by the step before them, and their
 * order matters.
 */
#include "CompanionTestSupport.h"

#include "Companion/CompanionConfiguration.h"
#include "Companion/CompanionFailure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace CompanionTransport;
using namespace companion_test;

namespace {

// One message covers refused folders, sockets, locks and overlong paths, so a match does not tell
// which check refused. The folder and socket tests therefore put back a good mode before they try
// the next defect.
const std::string unsafe = "The companion service location is not private or has changed.";

// Turns the outcome into text that can be compared in one line. Only Failure is caught; another
// exception type escapes and fails the running test.
template <typename F> std::string failureText(F&& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.userMessage();
    }
    return "no failure";
}

} // namespace

TEST(CompanionConfigurationTest, PresetsNameThePrivateFolderAndEachRolesSocket) {
    auto client = Configuration::production(501);
    auto server = Configuration::tessarine(501);
    EXPECT_EQ(client.directory, "/tmp/yarrowplus-companion-501");
    EXPECT_EQ(client.socketPath(), "/tmp/yarrowplus-companion-501/service.sock");
    EXPECT_EQ(server.socketPath(), "/tmp/yarrowplus-companion-501/tessarine.sock");
    EXPECT_EQ(server.lockPath(), "/tmp/yarrowplus-companion-501/tessarine.sock.lock");
    EXPECT_EQ(client.timeout, 120.0);
    EXPECT_EQ(client.serverBundleIDs, std::set<std::string>{"com.quenbury.yarrowplus.mac"});
    EXPECT_EQ(server.clientBundleIDs, std::set<std::string>{"com.quenbury.yarrowplus.mac"});
    EXPECT_EQ(client.teamID, server.teamID);
}

// The variable is read anew on each call, so one process can go through all the cases. Relative
// and empty values fall back to the fixed folder exactly as an unset variable does.
TEST(CompanionConfigurationTest, AProcessGivenAPrivateFolderUsesItAndOnlyAnAbsoluteOne) {
    // The overload taking a user id ignores the variable, so this value is a sound reference even
    // if the variable is set when the test starts.
    const std::string fixed = Configuration::production(::geteuid()).directory;
    const struct {
        const char* given; // nullptr: unset
        std::string expected;
    } cases[] = {{nullptr, fixed},
                 {"/tmp/tessarine-test-1234/companion", "/tmp/tessarine-test-1234/companion"},
                 {"relative/folder", fixed},
                 {"", fixed}};
    for (const auto& c : cases) {
        if (c.given) {
            ::setenv("TESSARINE_COMPANION_FOLDER", c.given, 1);
        } else {
            ::unsetenv("TESSARINE_COMPANION_FOLDER");
        }
        EXPECT_EQ(Configuration::production().directory, c.expected) << (c.given ? c.given : "unset");
        EXPECT_EQ(Configuration::tessarine().socketPath(), c.expected + "/tessarine.sock");
        EXPECT_EQ(Configuration::yarrowRozo().directory, c.expected);
        // The presets of a user id stay the fixed folder.
        EXPECT_EQ(Configuration::production(501).directory, "/tmp/yarrowplus-companion-501");
    }
    ::unsetenv("TESSARINE_COMPANION_FOLDER");
}

// Two separate refusals are covered. An option must match a whole argument, so the form with "=x"
// passes as an ordinary one. The last two bundle identifiers are refused for themselves, without
// any option.
TEST(CompanionConfigurationTest, ValidationOptionsAndTestIdentifiersRefuseBothRoles) {
    using CompanionValidation::LaunchContext;
    const std::string untrusted = "The companion application's identity could not be verified.";
    struct Case {
        LaunchContext launch;
        std::string expected;
    } cases[] = {
        {{{"tessarine"}, "com.quenbury.yarrowplus.tessarine"}, "no failure"},
        {{{"tessarine", "--companion-validation-peer"}, "com.quenbury.yarrowplus.tessarine"}, untrusted},
        {{{"tessarine", "--companion-validation-root"}, "com.quenbury.yarrowplus.tessarine"}, untrusted},
        {{{"tessarine", "--companion-validation-peer=x"}, "com.quenbury.yarrowplus.tessarine"}, "no failure"},
        {{{"tessarine"}, "com.quenbury.yarrowplus.mac.uitesting"}, unsafe},
        {{{"tessarine"}, "com.quenbury.yarrowplus.tessarine.companionpreview"}, unsafe},
    };
    for (const Case& c : cases) {
        // Both values of the role flag must give the same result, so neither role can be
        // configured in a refused launch.
        for (bool role : {true, false}) {
            EXPECT_EQ(failureText([&] { CompanionValidation::configuration(role, c.launch); }), c.expected)
                << c.launch.arguments.back() << " " << c.launch.bundleIdentifier;
        }
        // Only the option cases count as a validation request. The two refused identifiers fail in
        // configuration() alone: requested() is false for them and context() accepts them.
        bool optionGiven = c.expected == untrusted;
        EXPECT_EQ(CompanionValidation::requested(c.launch), optionGiven);
        EXPECT_EQ(failureText([&] { CompanionValidation::context(c.launch); }),
                  optionGiven ? untrusted : "no failure");
    }
}

TEST(CompanionEndpointTest, FolderMustBeAPrivateDirectoryOfOurs) {
    PrivateFolder base;
    std::string folder = base.path() + "/link";
    // The folder does not exist yet, and with false as second argument it is not created but
    // refused.
    EXPECT_EQ(failureText([&] { Endpoint::checkDirectory(folder, false); }), unsafe);
    // With true the missing folder is created, which the chmod below relies on.
    Endpoint::checkDirectory(folder, true);
    EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
    // An existing folder with a loose mode is refused even when creation is allowed; its mode is
    // not quietly repaired.
    EXPECT_EQ(failureText([&] { Endpoint::checkDirectory(folder, true); }), unsafe);
    // Back to a good mode, so that the link and the owner are the only defects in the checks that
    // follow.
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);

    std::string linked = base.path() + "/linked";
    ASSERT_EQ(::symlink(folder.c_str(), linked.c_str()), 0);
    // The link leads to a folder that would pass, so the check has to judge the path itself and
    // not its target.
    EXPECT_EQ(failureText([&] { Endpoint::checkDirectory(linked, false); }), unsafe);

    // Giving a folder to another user needs root, so other users skip this part. The mode is still
    // 0700 here, which leaves the owner as the only difference.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(failureText([&] { Endpoint::checkDirectory(folder, false); }), unsafe);
    }
}

TEST(CompanionEndpointTest, SocketFileChecksAndPathLength) {
    PrivateFolder base;
    std::string socketPath = base.path() + "/s.sock";
    // A missing socket means that no service is there, which gets its own message instead of the
    // one for an unsafe location.
    EXPECT_EQ(failureText([&] { Endpoint::checkSocket(socketPath); }),
              "Yarrow Rozo's companion service is not available.");
    int listener = listenOn(socketPath);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0600), 0);
    EXPECT_EQ(failureText([&] { Endpoint::checkSocket(socketPath); }), "no failure");
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    EXPECT_EQ(failureText([&] { Endpoint::checkSocket(socketPath); }), unsafe);
    // Restored so that the link below points to a socket that would pass by itself.
    ASSERT_EQ(::chmod(socketPath.c_str(), 0600), 0);
    std::string linked = base.path() + "/l.sock";
    ASSERT_EQ(::symlink(socketPath.c_str(), linked.c_str()), 0);
    EXPECT_EQ(failureText([&] { Endpoint::checkSocket(linked); }), unsafe);
    ::close(listener);

    // The padding brings the whole path to exactly 103 and then 104 bytes, whatever the folder's
    // length. A folder path of 103 bytes or more would wrap the unsigned subtraction. Linux could
    // hold 107 bytes and a null in sun_path, so the limit tested here is tighter than that
    // platform's.
    std::string prefix = base.path() + "/";
    EXPECT_EQ(failureText([&] { Endpoint::unixAddress(prefix + std::string(103 - prefix.size(), 'a')); }),
              "no failure");
    EXPECT_EQ(failureText([&] { Endpoint::unixAddress(prefix + std::string(104 - prefix.size(), 'a')); }),
              unsafe);
}

TEST(CompanionEndpointTest, StaleSocketIsRemovedButALiveOneOrAnImpostorIsLeftAlone) {
    PrivateFolder base;
    std::string socketPath = base.path() + "/s.sock";
    int listener = listenOn(socketPath);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0600), 0);
    // The listener is still open, so the socket is in use: the call must fail and leave the file
    // where it is.
    EXPECT_EQ(failureText([&] { Endpoint::removeStaleSocket(socketPath); }),
              "Another Yarrow Rozo companion service is already running.");
    EXPECT_EQ(::access(socketPath.c_str(), F_OK), 0);
    ::close(listener);
    // Closing a listening Unix socket does not unlink its file. What remains is a name that nobody
    // serves, and that is removed.
    Endpoint::removeStaleSocket(socketPath);
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0);
    // Nothing is left at the path now. The call must accept that silently, since an exception
    // would fail the test.
    Endpoint::removeStaleSocket(socketPath);

    std::string regular = base.path() + "/r.sock";
    int fd = ::open(regular.c_str(), O_CREAT | O_WRONLY, 0600);
    ::close(fd);
    // A regular file is not a stale socket, even under a socket's name, and must survive the
    // refused call.
    EXPECT_EQ(failureText([&] { Endpoint::removeStaleSocket(regular); }), unsafe);
    EXPECT_EQ(::access(regular.c_str(), F_OK), 0);
}

TEST(CompanionEndpointTest, LockFileIsExclusivePrivateAndNeverAFollowedLink) {
    PrivateFolder base;
    std::string lockPath = base.path() + "/s.sock.lock";
    {
        EndpointLock first(lockPath);
        // Both locks belong to one process, so the exclusion cannot rest on classic fcntl record
        // locks alone, which do not conflict within a process.
        EXPECT_EQ(failureText([&] { EndpointLock second(lockPath); }),
                  "Another Yarrow Rozo companion service is already running.");
    }
    // Succeeds only because the end of the block destroyed the first lock and thereby released it.
    EndpointLock again(lockPath);
    again.release();
    // The file outlives release(), otherwise this chmod would fail. Its looser mode is then enough
    // to refuse a lock nobody holds.
    ASSERT_EQ(::chmod(lockPath.c_str(), 0644), 0);
    EXPECT_EQ(failureText([&] { EndpointLock loose(lockPath); }), unsafe);

    std::string linked = base.path() + "/t.sock.lock";
    ASSERT_EQ(::symlink(lockPath.c_str(), linked.c_str()), 0);
    EXPECT_EQ(failureText([&] { EndpointLock followed(linked); }), unsafe);
}
