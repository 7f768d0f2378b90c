#pragma once

#include "Companion/CompanionConfiguration.h"

#include <QByteArray>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Identity checks of the other end of the link. Linux has no code signatures: a peer is trusted when it
// runs as our effective user and its executable is the one named by the verified desktop entry of a
// permitted identifier ("<identifier>.desktop": the entry the configuration names, found or chosen by the
// user wherever it lies, else the one in the XDG application folders): its TryExec must be an
// absolute path to a regular executable owned by root or by us and writable by nobody else, and, when the
// build names SHA-256 digests, its contents must have one of them. No option or setting bypasses this.
namespace CompanionTransport {

namespace PeerIdentity {

// The keys and values of a desktop entry's "[Desktop Entry]" group (values trimmed, not unescaped), or
// nullopt when the text has no such group.
std::optional<std::map<std::string, std::string>> desktopEntryKeys(const QByteArray& contents);
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications (with the standard defaults).
std::vector<std::string> applicationFolders();
// The first "<identifier>.desktop" found in the application folders.
std::optional<std::string> findDesktopEntry(const std::string& identifier);
// The verified executable that a desktop entry names, or nullopt when the entry or the executable fails
// a check.
std::optional<std::string> trustedExecutable(const std::string& desktopEntryPath,
                                             const std::set<std::string>& permittedDigests);
// Lower-case hexadecimal SHA-256 of a file's contents, or nullopt when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

} // namespace PeerIdentity

// The desktop entries a peer of these identifiers is checked against: for each identifier, the
// configuration's own entry when its file name is "<identifier>.desktop", else the XDG application
// folders' entry.
std::vector<std::string> peerDesktopEntries(const Configuration& configuration,
                                            const std::set<std::string>& permittedIDs);

// Checks the process at the other end of a connected socket; throws untrustedPeer.
void authenticate(int fd, const Configuration& configuration, const std::set<std::string>& permittedIDs);

// Checks an application on disk, given its desktop entry; throws untrustedPeer. The entry's file name
// (without ".desktop") must be one of the permitted identifiers.
void validateApplication(const std::string& desktopEntryPath, const std::set<std::string>& permittedBundleIDs,
                         const std::string& teamID,
                         const std::set<std::string>& permittedDigests = buildPermittedExecutableDigests());

} // namespace CompanionTransport
