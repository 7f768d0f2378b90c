#pragma once

#include "Bridge/Image.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/Volume.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Validation results of the private files, reused while a file is unchanged. The backend is
// the only writer of its private files, but a result is trusted only when the file's stamp
// (device, inode, size, modification and status-change times) is the one it was validated at,
// and only when the file's last change was well before it was read: a change made within the
// file system's timestamp granularity of a read could keep every field of the stamp, so such a
// file is validated again on every use until its last change lies far enough in the past.
// An edit starts from the kept result when the file is unchanged since, and validates in full
// after the change; the check after it is kept as the file's result whatever its age, since it
// was made on the bytes the edit itself wrote, and every write of a private file by the backend
// first drops what was kept for it.

namespace yarrow {

// A whole file as read, with its stamp and the time the read began.
struct StampedBytes {
    std::vector<uint8_t> bytes;
    FileStamp stamp;
    int64_t readAt = 0; // nanoseconds since 1970
};

class ValidationCache {
  public:
    ValidationCache() = delete;

    // How long before a read a file's last change must lie for its result to be kept.
    static constexpr int64_t kSettleNanoseconds = 100'000'000;
    // Results kept per kind (volume files, working images), the least recently used dropped first.
    static constexpr size_t kEntries = 8;

    static StampedBytes load(const QUrl& url);

    // The validated volume file without its bytes (OS-9 file contents are read from the file
    // when needed): a kept result while the file is unchanged, else a full inspection.
    static std::shared_ptr<const Image> volume(const QUrl& url);
    // The validated volume file holding its bytes as a private copy-on-write mapping
    // (PrivateFiles.h mapPrivately), for an edit: the kept result when the file is unchanged
    // since it was checked, else a full inspection.
    static Image editable(const QUrl& url);

    // The volumes of a whole working image, from the file mapped (a container that is not a raw
    // image is refused) or from bytes just loaded.
    static std::vector<Volume> volumes(const QUrl& url);
    static std::vector<Volume> volumes(const QUrl& url, const StampedBytes& image);
    static std::vector<Volume> volumes(const QUrl& url, std::span<const uint8_t> bytes,
                                       const FileStamp& stamp, int64_t readAt);

    // The clock the settle rule compares file times with (nanoseconds since 1970); tests set
    // one that makes every file count as settled. An empty function restores the real clock.
    static void setClock(std::function<int64_t()> now);
    // Keeps the check an edit ran on the volume file it just wrote (read as `file`, validated as
    // `image`): the next listing reuses it instead of validating the file again.
    static void keepEdited(const QUrl& url, const FileStamp& stamp, Image image);
    // Drops what is kept for the file, before the backend writes it.
    static void forget(const QUrl& url);
    // Drops every kept result.
    static void clear();
};

} // namespace yarrow
