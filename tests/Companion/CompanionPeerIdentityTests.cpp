/*
 * Checks who is accepted as the companion by running real programs against the check. A desktop
 * entry is written to a temporary folder that XDG_DATA_HOME points to, a process connects to a
 * Unix socket, and the accepted descriptor goes to authenticate, whose Failure text becomes the
 * outcome. The last test needs no socket and passes entry paths to validateApplication. The
 * variable belongs to the whole process, so the entry folder must stay in scope until the check
 * returns.
 */
#include "ChildProcessGroup.h"
#include "CompanionTestSupport.h"

#include "Companion/CompanionConfiguration.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionPeerIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace CompanionTransport;
using namespace companion_test;

namespace {

const char* identifier = "com.quenbury.yarrowplus.mac";
const std::string untrusted = "The companion application's identity could not be verified.";

// A private XDG data folder holding the companion's desktop entry.
struct DesktopEntryFolder {
    PrivateFolder base;
    std::string previous;
    explicit DesktopEntryFolder(const std::string& tryExec) {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied because setenv below may invalidate the pointer from getenv. Unset and empty are
        // both kept as an empty string, and the destructor unsets the variable for either.
        previous = old ? old : "";
        std::string applications = base.path() + "/applications";
        ::mkdir(applications.c_str(), 0700);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the variable leads to it.
        std::ofstream(applications + "/" + identifier + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Yarrow Rozo\nExec=" << tryExec
            << "\nTryExec=" << tryExec << "\n";
        ::setenv("XDG_DATA_HOME", base.path().c_str(), 1);
    }
    ~DesktopEntryFolder() {
        if (previous.empty()) {
            ::unsetenv("XDG_DATA_HOME");
        } else {
            ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
        }
    }
    std::string entry() const { return base.path() + "/applications/" + identifier + ".desktop"; }
};

// A socat process connected to our listening socket, kept alive while the check runs. It runs a shell
// that sleeps; its whole group is ended with it.
struct SocatPeer {
    ChildProcessGroup group;
    explicit SocatPeer(const std::string& socketPath)
        : group({"/usr/bin/socat", "UNIX-CONNECT:" + socketPath, "SYSTEM:sleep 30"}) {}
};

std::string checkPeer(const std::string& tryExec, const std::set<std::string>& digests) {
    DesktopEntryFolder entries(tryExec);
    PrivateFolder folder;
    std::string socketPath = folder.path() + "/p.sock";
    int listener = listenOn(socketPath);
    // Started only after listenOn has returned, since the socket path must exist when socat
    // connects.
    SocatPeer peer(socketPath);
    int fd = acceptOne(listener);
    ::close(listener);
    if (fd < 0)
        return "no connection";
    Configuration configuration = Configuration::production();
    configuration.permittedExecutableDigests = digests;
    std::string outcome = "trusted";
    try {
        authenticate(fd, configuration, {identifier});
    } catch (const Failure& failure) {
        outcome = failure.userMessage();
    }
    ::close(fd);
    return outcome;
}

} // namespace

TEST(CompanionPeerIdentityTest, PeerMustRunTheExecutableOfTheCompanionsDesktopEntry) {
    if (::access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    auto socatDigest = PeerIdentity::sha256OfFile("/usr/bin/socat");
    ASSERT_TRUE(socatDigest);
    // The peer is socat in each row, so only the entry and the digest set decide. With an empty
    // set the path match is enough; a set without socat's own digest refuses even the right path;
    // a bare name in TryExec is refused although it names the same program.
    struct Case {
        std::string tryExec;
        std::set<std::string> digests;
        std::string expected;
    } cases[] = {
        {"/usr/bin/socat", {}, "trusted"},
        {"/usr/bin/socat", {*socatDigest}, "trusted"},
        {"/usr/bin/socat", {std::string(64, '0')}, untrusted},
        {"/bin/sh", {}, untrusted},
        {"socat", {}, untrusted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkPeer(c.tryExec, c.digests), c.expected) << c.tryExec << " " << c.digests.size();
    }
}

TEST(CompanionPeerIdentityTest, PeerOfAnotherUserIsUntrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    DesktopEntryFolder entries("/usr/bin/socat");
    PrivateFolder folder;
    // QTemporaryDir creates its folder for the owner alone, which would keep the other user from
    // reaching the socket inside.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    std::string socketPath = folder.path() + "/u.sock";
    int listener = listenOn(socketPath);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = Endpoint::unixAddress(socketPath);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        // Blocks until the parent closes its end, so the peer is still running while authenticate
        // looks at it.
        char byte;
        (void)::read(fd, &byte, 1);
        _exit(0);
    }
    int fd = acceptOne(listener);
    ::close(listener);
    ASSERT_GE(fd, 0);
    std::string outcome = "trusted";
    try {
        authenticate(fd, Configuration::production(), {identifier});
    } catch (const Failure& failure) {
        outcome = failure.userMessage();
    }
    ::close(fd);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(outcome, untrusted);
}

TEST(CompanionPeerIdentityTest, ApplicationOnDiskIsCheckedByItsDesktopEntry) {
    DesktopEntryFolder entries("/usr/bin/socat");
    auto check = [&](const std::string& path, const std::set<std::string>& permitted) {
        try {
            validateApplication(path, permitted, "QUENBURY01", {});
        } catch (const Failure& failure) {
            return failure.userMessage();
        }
        return std::string("trusted");
    };
    EXPECT_EQ(check(entries.entry(), {identifier}), "trusted");
    EXPECT_EQ(check(entries.entry(), {}), untrusted);
    EXPECT_EQ(check(entries.entry(), {"com.example.other"}), untrusted);
    EXPECT_EQ(check("relative.desktop", {identifier}), untrusted);
    // Path and identifier are those accepted by the first check, so the write permission for group
    // and others alone brings the refusal.
    ASSERT_EQ(::chmod(entries.entry().c_str(), 0666), 0);
    EXPECT_EQ(check(entries.entry(), {identifier}), untrusted);
}
