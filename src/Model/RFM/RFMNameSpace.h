#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The name space of the remote file manager: how a guest name becomes a path below the root
// folder, and the name operations on it (listing, make-directory, delete, change-directory).
// The host keeps the state (current directories, synthetic LSNs); these functions receive what
// they need of it.
namespace RFMNameSpace {

using Bytes = std::vector<std::uint8_t>;
using DirectoryTable = std::map<std::int64_t, std::string>;
using LSNForPath = std::function<std::int64_t(const std::string& hostPath)>;

// The entry of the table for the parent process, else for the process; nothing when neither has
// one.
const std::string* currentDirectory(const DirectoryTable& table, std::int64_t processID,
                                    std::int64_t parentProcessID);

// An absolute name is expanded; a relative one is joined to the current directory and expanded,
// or used as sent when the process has no current directory.
std::string resolve(const std::string& name, std::int64_t processID, std::int64_t parentProcessID,
                    const DirectoryTable& directories);

// The listing of a directory opened in directory mode (pathname root-relative): "..", "." and
// every name in the folder in byte order, 32 bytes each. LSNs are handed out in that order.
Bytes directoryListing(const std::string& rootPath, const std::string& pathname,
                       const LSNForPath& lsnForPath);

// Make-directory with intermediate folders; a status byte.
std::uint8_t makeDirectory(const std::string& rootPath, const std::string& resolved);

// Delete of a file or an empty folder; a status byte.
std::uint8_t deleteItem(const std::string& rootPath, const std::string& resolved);

// Where a change-directory leads.
struct ChangeDirectoryTarget {
    std::uint8_t status = 0;
    std::string target;       // the host path of the folder (when status is 0)
    std::string newDirectory; // its root-relative form, as the current-directory tables keep it
};
ChangeDirectoryTarget changeDirectoryTarget(const std::string& rootPath, const std::string& resolved);

// The effective name of a context variant: the name itself when it begins with "/", else the
// root-relative form of the host path behind the LSN joined with the name. Nothing when the LSN
// is 0, unknown, or not below the root.
bool contextName(const std::string& rootPath, const std::string& name, std::int64_t lsn,
                 const std::map<std::int64_t, std::string>& lsnToPath, std::string& effectiveName);

} // namespace RFMNameSpace
