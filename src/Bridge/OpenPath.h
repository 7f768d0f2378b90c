#pragma once

#include <QUrl>

#include <string>

namespace cocodisk {
struct DecbPath;
struct Os9Path;
} // namespace cocodisk

namespace yarrow {

// One file opened through the disk library, on a Disk BASIC or an OS-9 volume. Whatever it
// still holds is closed when it goes away (that close's result is ignored).
class OpenPath {
  public:
    explicit OpenPath(bool decb) : decb(decb) {}
    ~OpenPath();
    OpenPath(const OpenPath&) = delete;
    OpenPath& operator=(const OpenPath&) = delete;

    // Opens `path` inside the volume file with the library's open mode; a library error
    // fails with "Open image file failed (disk library error N)."
    void open(const QUrl& url, const std::string& path, int mode);
    // Closes what is held; a library error fails with "Close image file failed (...)".
    void close();

    bool decb = false;
    cocodisk::DecbPath* decbPath = nullptr;
    cocodisk::Os9Path* os9Path = nullptr;

  private:
    void release();
};

} // namespace yarrow
