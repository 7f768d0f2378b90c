/*
 * Keeps one library handle per file system, the decb flag choosing which one open fills, and
 * closes each through its matching library call.
 */
#include "Bridge/OpenPath.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "disk/include/decbpath.h"
#include "disk/include/os9path.h"

namespace yarrow {

OpenPath::~OpenPath() {
    release();
}

void OpenPath::release() {
    if (decbPath)
        cocodisk::_decb_close(decbPath);
    if (os9Path)
        cocodisk::_os9_close(os9Path);
    decbPath = nullptr;
    os9Path = nullptr;
}

void OpenPath::open(const QUrl& url, const std::string& path, int mode) {
    // Built before the release: a URL that toolPath refuses fails here, with the file held so far
    // still open.
    const std::string name = toolPath(url, path);
    release();
    const cocodisk::error_code result = decb ? cocodisk::_decb_open(&decbPath, name.c_str(), mode)
                                             : cocodisk::_os9_open(&os9Path, name.c_str(), mode);
    check(result, "Open image file");
}

void OpenPath::close() {
    if (decbPath) {
        // The member is cleared before the result is checked, so a failed close is not repeated by
        // the destructor.
        cocodisk::DecbPath* held = decbPath;
        decbPath = nullptr;
        check(cocodisk::_decb_close(held), "Close image file");
    }
    if (os9Path) {
        cocodisk::Os9Path* held = os9Path;
        os9Path = nullptr;
        check(cocodisk::_os9_close(held), "Close image file");
    }
}

} // namespace yarrow
