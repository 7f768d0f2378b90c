#pragma once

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
};
