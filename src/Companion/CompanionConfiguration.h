#pragma once

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace CompanionTransport {

inline constexpr const char* companionBundleID = "com.quenbury.yarrowplus.mac";
inline constexpr const char* tessarineBundleID = "com.quenbury.yarrowplus.tessarine";

// One role of the companion link: the shared private folder, this role's socket, the time limit of a
// call and the identities accepted of the other side.
struct Configuration {
    std::string directory;
    double timeout = 120.0;
    std::string socketName;
    // The maker's identifier; carried for equality checks of a peer's identity.
    std::string teamID;
    std::set<std::string> serverBundleIDs;
    std::set<std::string> clientBundleIDs;
    // SHA-256 digests (lower-case hexadecimal) one of which the companion's executable must have;
    // empty when the build names none.
    std::set<std::string> permittedExecutableDigests;
    // The companion application's desktop entry this program found or the user chose (an absolute
    // path). A peer of its identifier is checked against this entry alone, wherever it lies; without
    // one, against the entry the XDG application folders hold for the identifier.
    std::string peerDesktopEntry;

    std::string socketPath() const { return directory + "/" + socketName; }
    std::string lockPath() const { return socketPath() + ".lock"; }

    // The folder "/tmp/yarrowplus-companion-<euid>".
    static Configuration production(uid_t euid);
    static Configuration tessarine(uid_t euid);
    // This process's presets: those of its effective user id, in the folder that the environment
    // variable TESSARINE_COMPANION_FOLDER names (an absolute path) when it is set; tests set it so
    // that they never use the user's folder.
    static Configuration production();
    static Configuration yarrowRozo();
    static Configuration tessarine();
};

// The digests the build names for the companion's executable.
std::set<std::string> buildPermittedExecutableDigests();

} // namespace CompanionTransport

// Chooses the link's configuration for a role. This system has no validation mode: the launch options
// a validation harness would use make the link refuse to start.
namespace CompanionValidation {

inline constexpr const char* rootOption = "--companion-validation-root";
inline constexpr const char* peerOption = "--companion-validation-peer";

// What the process was launched with.
struct LaunchContext {
    std::vector<std::string> arguments;
    std::string bundleIdentifier;

    // The running application's arguments and this program's identifier.
    static LaunchContext current();
};

bool requested(const LaunchContext& context = LaunchContext::current());
// Never yields a context; throws untrustedPeer when a validation option was given.
void context(const LaunchContext& launch = LaunchContext::current());
inline constexpr bool enabled = false;

CompanionTransport::Configuration configuration(bool forYarrowRozo,
                                                const LaunchContext& launch = LaunchContext::current());

} // namespace CompanionValidation
