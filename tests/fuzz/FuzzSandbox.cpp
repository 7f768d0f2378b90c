/*
 * Restricts the calling process with a Landlock ruleset: it asks the kernel for its Landlock
 * version, picks the rights that version knows, adds a rule for each writable folder and then
 * applies the set. Rights the ruleset handles are denied wherever no rule grants them, so read
 * rights are left out of it. A failing Landlock step ends the process with kSandboxUnavailable,
 * while a folder that cannot be opened is skipped.
 */
#include "FuzzSandbox.h"

#include "FuzzWorkspace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/landlock.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

namespace {

// Rights and fields of later Landlock versions than the installed kernel headers may know.
constexpr __u64 kAccessFsTruncate = 1ULL << 14; // version 3
constexpr __u64 kAccessNetBindTcp = 1ULL << 0;  // version 4
constexpr __u64 kAccessNetConnectTcp = 1ULL << 1;

// The kernel reads this struct as raw bytes, so field order and sizes must match its own. The
// network field stays last so that a shorter size can leave it out.
struct RulesetAttributes {
    __u64 handledAccessFs = 0;
    __u64 handledAccessNet = 0; // version 4
};

[[noreturn]] void unavailable(const char* why) {
    std::fprintf(stderr,
                 "fuzz sandbox: %s (%s); this target changes files named by its input and does not run "
                 "without Landlock\n",
                 why, std::strerror(errno));
    std::exit(kSandboxUnavailable);
}

// The folders libFuzzer writes to: the first corpus folder and the artifact prefix's folder (the
// current folder when no prefix is given).
std::vector<std::string> fuzzerFolders(int argc, char** argv) {
    std::vector<std::string> folders;
    bool corpusSeen = false;
    bool prefixSeen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string prefix = "-artifact_prefix=";
        if (argument.rfind(prefix, 0) == 0) {
            prefixSeen = true;
            std::string value = argument.substr(prefix.size());
            const std::filesystem::path path(value);
            // A value ending in a slash is the folder itself; otherwise its last part is the start
            // of a file name. So "out/" stays "out/", "out/crash-" gives "out", and "crash-" gives
            // an empty string, which becomes "." below.
            folders.push_back(!value.empty() && value.back() == '/' ? value : path.parent_path().string());
        } else if (!argument.empty() && argument[0] != '-' && !corpusSeen &&
                   std::filesystem::is_directory(argument)) {
            corpusSeen = true;
            folders.push_back(argument);
        }
    }
    if (!prefixSeen)
        folders.push_back(".");
    for (std::string& folder : folders)
        if (folder.empty())
            folder = ".";
    return folders;
}

} // namespace

void restrictWritesToWorkspace(int argc, char** argv) {
    // With a null attribute, size 0 and the version flag the call makes no ruleset; it returns the
    // highest supported version, or -1 on failure.
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        unavailable("Landlock is not available");

    RulesetAttributes ruleset;
    ruleset.handledAccessFs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                              LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                              LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                              LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                              LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    std::size_t rulesetSize = sizeof ruleset.handledAccessFs;
    // The kernel refuses a ruleset holding a right it does not know, so each later right is added
    // only from the version that brought it in.
    if (abi >= 2)
        ruleset.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        ruleset.handledAccessFs |= kAccessFsTruncate;
    if (abi >= 4) {
        // No rule below grants a port, so handling these two rights refuses TCP binds and connects
        // altogether.
        ruleset.handledAccessNet = kAccessNetBindTcp | kAccessNetConnectTcp;
        rulesetSize = sizeof ruleset;
    }

    const int rulesetFd = int(syscall(SYS_landlock_create_ruleset, &ruleset, rulesetSize, 0));
    if (rulesetFd < 0)
        unavailable("the Landlock ruleset could not be made");

    std::vector<std::string> allowed = fuzzerFolders(argc, argv);
    // Calling shared here makes the workspace, if nothing has yet, while the process may still
    // create folders outside it.
    allowed.push_back(FuzzWorkspace::shared().path());
    for (const std::string& folder : allowed) {
        const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
        if (fd < 0)
            continue; // a folder that does not exist yet cannot be written by libFuzzer either
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = ruleset.handledAccessFs;
        beneath.parent_fd = fd;
        const long added = syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        ::close(fd);
        if (added != 0)
            unavailable("a Landlock rule could not be added");
    }
    // An unprivileged process may restrict itself only after setting no-new-privileges, so this
    // must come first.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        unavailable("no-new-privileges could not be set");
    if (syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0)
        unavailable("the Landlock restriction could not be applied");
    ::close(rulesetFd);
}

} // namespace fuzzsupport
