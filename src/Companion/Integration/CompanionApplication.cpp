/*
 * Decides whether a desktop entry belongs to the matching companion application and lists the
 * places to look for one. passes() reads the entry, parses its keys and compares them one after
 * another, giving false at the first mismatch; the full identity check comes last. candidates()
 * only orders locations and tests none of them. Nothing is cached, so each call sees the files as
 * they are then.
 */
#include "Companion/Integration/CompanionApplication.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionPeerIdentity.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"

#include <sys/stat.h>

namespace CompanionApplication {

namespace {

constexpr std::uint64_t maximumEntryBytes = 64 * 1024;

// Keeps a missing key (none) apart from a key with an empty value, which matters for the version
// comparison in passes().
std::optional<std::string> value(const std::map<std::string, std::string>& keys, const char* key) {
    auto found = keys.find(key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The entry's program is there to run: an absolute path to an executable regular file.
bool opens(const std::map<std::string, std::string>& keys) {
    auto program = value(keys, "TryExec");
    // A bare program name is refused, since it would need a search path to mean one particular
    // file.
    if (!program || program->empty() || program->front() != '/') {
        return false;
    }
    struct stat status {};
    // stat follows links, so a link to an executable regular file counts; a folder does not,
    // although it has execute bits too.
    return ::stat(program->c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & S_IXUSR) != 0;
}

} // namespace

QString ownShortVersion() {
    return QStringLiteral(TESSARINE_SHORT_VERSION);
}

QString fixedLocation() {
    return QStringLiteral(TESSARINE_COMPANION_DESKTOP_ENTRY);
}

std::optional<QString> registeredLocation() {
    auto found = CompanionTransport::PeerIdentity::findDesktopEntry(bundleIdentifier);
    if (!found) {
        return std::nullopt;
    }
    return QString::fromStdString(*found);
}

bool passes(const QString& desktopEntryPath, const std::optional<QString>& ownVersion) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = common::readRegularFile(desktopEntryPath.toStdString(), maximumEntryBytes);
    } catch (const common::FileFailure&) {
        return false;
    }
    auto keys = CompanionTransport::PeerIdentity::desktopEntryKeys(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    if (!keys || !opens(*keys)) {
        return false;
    }
    // Compared as optionals, so an entry without the key fails as well.
    if (value(*keys, "X-Bundle-Identifier") != std::optional<std::string>(bundleIdentifier)) {
        return false;
    }
    // A missing key becomes an empty text, which differs from "1" and fails.
    if (value(*keys, "X-YarrowCompanionProtocolVersion").value_or("") != protocolVersion) {
        return false;
    }
    std::optional<std::string> theirs = value(*keys, "X-Short-Version");
    std::optional<std::string> ours;
    if (ownVersion) {
        ours = ownVersion->toStdString();
    }
    // Equal texts match, and so do two missing versions; one missing side does not. "1.4" and
    // "1.4.0" differ, because the numbers are not interpreted.
    if (theirs != ours) {
        return false;
    }
    try {
        CompanionTransport::validateApplication(desktopEntryPath.toStdString(), {bundleIdentifier},
                                                std::string());
    } catch (const CompanionTransport::Failure&) {
        return false;
    }
    return true;
}

// Gives one to three places, as the fixed one is always listed. Without a current choice but with
// a registered entry, the list is fixed, registered.
std::vector<QString> candidates(const std::optional<QString>& current, const QString& fixed,
                                const std::optional<QString>& registered) {
    std::vector<QString> list;
    if (current) {
        list.push_back(*current);
    }
    list.push_back(fixed);
    if (registered) {
        list.push_back(*registered);
    }
    return list;
}

} // namespace CompanionApplication
