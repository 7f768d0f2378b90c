#pragma once

#include <cstdint>
#include <string>

// Checks that a host path really lies inside the root folder once symbolic links are followed,
// so that a link inside the root cannot lead the guest out of it. The path must already have
// passed the lexical root test (it is standardized and carries no "." or ".." component).
class RFMContainment {
  public:
    enum class Outcome {
        inside,     // the real path lies inside the real root
        outside,    // a link leads out of the root
        unresolved, // the root or an existing part of the path could not be resolved
    };

    struct Result {
        Outcome outcome = Outcome::unresolved;
        // The path with every existing component resolved; missing trailing components are
        // appended as they are. Only meaningful when the outcome is inside.
        std::string realPath;
    };

    // followLast false keeps the last component as it is (a link there is the item itself, as
    // for removing it); true resolves it too (as for opening it).
    static Result resolve(const std::string& standardizedPath, const std::string& root, bool followLast);

    // The whole check of a guest's name against the served root: the name joined to the root and
    // standardized must lie inside the root as text (else notAccessible), and again once links are
    // followed (a link out: notAccessible; a part that cannot be resolved: pathNotFound).
    struct Checked {
        std::uint8_t status = 0; // RFMStatus::success when inside
        bool insideAsText = false;
        std::string standardized;
        std::string standardizedRoot;
        std::string realPath; // only meaningful when status is success
    };
    static Checked check(const std::string& rootPath, const std::string& name, bool followLast);
};
