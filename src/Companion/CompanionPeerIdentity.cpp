/*
 * Decides whether a process or an application on disk matches a permitted identifier. Identifiers
 * lead to desktop entries, an entry's TryExec leads to an executable, and trustedExecutable checks
 * both files. authenticate then compares that executable with the image the peer is running, while
 * validateApplication stops at the files on disk. The helpers report failure as nullopt, and the
 * two entry points turn it into an untrustedPeer exception.
 */
#include "Companion/CompanionPeerIdentity.h"

#include "Companion/CompanionFailure.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CompanionTransport {

namespace PeerIdentity {

namespace {

constexpr qint64 maximumDesktopEntryBytes = 64 * 1024;

// Owned by root or by us, and writable by nobody else.
bool safelyOwned(const struct stat& status) {
    // Mode 0755 passes, while 0775 fails because of its group write bit.
    return (status.st_uid == 0 || status.st_uid == ::geteuid()) &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give "", so callers treat them alike.
    return value ? value : "";
}

std::optional<std::string> tryExecOf(const QByteArray& contents) {
    auto keys = desktopEntryKeys(contents);
    if (!keys) {
        return std::nullopt;
    }
    auto found = keys->find("TryExec");
    if (found == keys->end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

std::optional<std::map<std::string, std::string>> desktopEntryKeys(const QByteArray& contents) {
    std::map<std::string, std::string> keys;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        // Trimming also drops a carriage return, so files with CRLF line ends parse the same way.
        QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Any other header ends the main group, so a TryExec in a later group is not picked
            // up.
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup || line.startsWith('#')) {
            continue;
        }
        int equals = line.indexOf('=');
        // Skips lines without "=" (-1) and lines with an empty key (0). Only the first "=" splits:
        // "Exec=a b=c" gives the key "Exec" and the value "a b=c".
        if (equals > 0) {
            // The first value of a key counts, as desktop-entry readers do.
            keys.emplace(line.left(equals).trimmed().toStdString(),
                         line.mid(equals + 1).trimmed().toStdString());
        }
    }
    // A group that is present but empty gives an empty map instead.
    if (!sawMainGroup) {
        return std::nullopt;
    }
    return keys;
}

// The order is the search order: findDesktopEntry takes the first match, so the user's own folder
// comes before the system ones.
std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    std::string dataHome = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset. Without HOME as well, the user's folder is left
    // out.
    if (dataHome.empty() || dataHome.front() != '/') {
        std::string home = environment("HOME");
        dataHome = home.empty() ? "" : home + "/.local/share";
    }
    if (!dataHome.empty()) {
        folders.push_back(dataHome + "/applications");
    }
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    std::size_t start = 0;
    // For "/a:/b" (size 5) the pieces start at 0 and 3; then start becomes 6 and the loop ends.
    while (start <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string::npos)
            end = dataDirs.size();
        std::string folder = dataDirs.substr(start, end - start);
        // Relative entries are ignored, as the base directory rules ask.
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(folder + "/applications");
        }
        start = end + 1;
    }
    return folders;
}

std::optional<std::string> findDesktopEntry(const std::string& identifier) {
    // A slash would let the identifier lead to another folder.
    if (identifier.empty() || identifier.find('/') != std::string::npos) {
        return std::nullopt;
    }
    for (const std::string& folder : applicationFolders()) {
        std::string path = folder + "/" + identifier + ".desktop";
        // Tests existence only. The first entry found is final, even if trustedExecutable later
        // rejects it and a later folder holds another.
        if (::access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file to its end through the device, so it need not fit in memory, and returns
    // false when reading fails.
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    // The result is compared as text, so permitted digests must be lower-case hexadecimal too.
    return hash.result().toHex().toStdString();
}

std::optional<std::string> trustedExecutable(const std::string& desktopEntryPath,
                                             const std::set<std::string>& permittedDigests) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check then rejects.
    // Checking and reading go through this one descriptor, so both concern the same file even if
    // the path is replaced in between.
    int fd = ::open(desktopEntryPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    QFile entry;
    struct stat entryStatus {};
    // The open comes last because from then on entry owns the descriptor and closes it. When any
    // step fails, the descriptor is still ours to close.
    bool entryOK = ::fstat(fd, &entryStatus) == 0 && S_ISREG(entryStatus.st_mode) &&
                   safelyOwned(entryStatus) && entryStatus.st_size <= maximumDesktopEntryBytes &&
                   entry.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!entryOK) {
        ::close(fd);
        return std::nullopt;
    }
    // The limit applies again here, in case the file has grown since fstat.
    auto executable = tryExecOf(entry.read(maximumDesktopEntryBytes));
    // A bare command name is refused, not looked up in PATH.
    if (!executable || executable->empty() || executable->front() != '/') {
        return std::nullopt;
    }
    struct stat status {};
    // stat follows symbolic links, so type, mode and owner are those of the final target.
    if (::stat(executable->c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & S_IXUSR) == 0 || !safelyOwned(status)) {
        return std::nullopt;
    }
    if (!permittedDigests.empty()) {
        auto digest = sha256OfFile(*executable);
        if (!digest || !permittedDigests.contains(*digest)) {
            return std::nullopt;
        }
    }
    return executable;
}

} // namespace PeerIdentity

namespace {

// An absolute path whose file name is "<identifier>.desktop" for one of the identifiers.
bool namesIdentifier(const std::string& desktopEntryPath, const std::set<std::string>& identifiers) {
    if (desktopEntryPath.empty() || desktopEntryPath.front() != '/') {
        return false;
    }
    // The leading slash checked above guarantees that rfind finds one. "/a/org.x.desktop" gives
    // the name "org.x.desktop", and removing the 8 characters of the suffix leaves "org.x"; a file
    // named just ".desktop" is refused.
    std::string name = desktopEntryPath.substr(desktopEntryPath.rfind('/') + 1);
    const std::string suffix = ".desktop";
    return name.size() > suffix.size() && name.ends_with(suffix) &&
           identifiers.contains(name.substr(0, name.size() - suffix.size()));
}

} // namespace

std::vector<std::string> peerDesktopEntries(const Configuration& configuration,
                                            const std::set<std::string>& permittedIDs) {
    std::vector<std::string> entries;
    for (const std::string& identifier : permittedIDs) {
        // Passing a single identifier ties the configured entry to its own identifier; the others
        // are still searched for, and those without an entry are dropped.
        if (namesIdentifier(configuration.peerDesktopEntry, {identifier})) {
            entries.push_back(configuration.peerDesktopEntry);
        } else if (auto entry = PeerIdentity::findDesktopEntry(identifier)) {
            entries.push_back(*entry);
        }
    }
    return entries;
}

void authenticate(int fd, const Configuration& configuration, const std::set<std::string>& permittedIDs) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, not the peer's messages. A pid of 0 means that the
    // process is not visible from our PID namespace.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials || credentials.uid != ::geteuid() || credentials.pid <= 0) {
        throw Failure(FailureKind::untrustedPeer);
    }
    std::string processExecutable = "/proc/" + std::to_string(credentials.pid) + "/exe";
    struct stat running {};
    // Following this link reaches the file the process is running, even if its path has since been
    // renamed or reused.
    if (::stat(processExecutable.c_str(), &running) != 0) {
        throw Failure(FailureKind::untrustedPeer);
    }
    for (const std::string& entry : peerDesktopEntries(configuration, permittedIDs)) {
        auto executable = PeerIdentity::trustedExecutable(entry, configuration.permittedExecutableDigests);
        struct stat expected {};
        // A failed entry does not end the search; another permitted identifier may still match.
        if (!executable || ::stat(executable->c_str(), &expected) != 0) {
            continue;
        }
        // Device and inode together identify a file, so the match does not depend on which path or
        // link was used to start it.
        if (expected.st_dev != running.st_dev || expected.st_ino != running.st_ino) {
            continue;
        }
        // The running image itself must carry a permitted digest too (the file may have been replaced
        // after the process started).
        if (!configuration.permittedExecutableDigests.empty()) {
            auto digest = PeerIdentity::sha256OfFile(processExecutable);
            if (!digest || !configuration.permittedExecutableDigests.contains(*digest)) {
                continue;
            }
        }
        return;
    }
    // Also reached when no desktop entry was found at all.
    throw Failure(FailureKind::untrustedPeer);
}

void validateApplication(const std::string& desktopEntryPath, const std::set<std::string>& permittedBundleIDs,
                         const std::string& teamID, const std::set<std::string>& permittedDigests) {
    (void)teamID; // There is no signing team on Linux; the identifier and the executable are checked.
    if (!namesIdentifier(desktopEntryPath, permittedBundleIDs)) {
        throw Failure(FailureKind::untrustedPeer);
    }
    // Only success matters here, so the returned path is dropped.
    if (!PeerIdentity::trustedExecutable(desktopEntryPath, permittedDigests)) {
        throw Failure(FailureKind::untrustedPeer);
    }
}

} // namespace CompanionTransport
