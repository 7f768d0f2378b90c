#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The guarded write through which every file the disk editor writes goes (exported files,
// edited copies, applied images, files promised by a drag): a size limit, no write over the
// disks and documents in use (also not under another name or inside a protected folder), a
// replacement only while the file still holds the bytes the editor read, and optionally new
// files only. Runs on any thread (the editor host calls it from worker threads); refusals are
// DiskEditorFailure values, system errors DiskEditorFileFailure.
namespace DiskEditorIO {

// What a file must still hold to be replaced: the bytes the editor read, or whatever a check
// accepts when keeping those bytes would cost a whole image (a served drive answers from its
// own baseline). Empty: no requirement.
class ExpectedBytes {
  public:
    ExpectedBytes() = default;
    ExpectedBytes(QByteArray bytes);                // exactly these bytes
    ExpectedBytes(std::optional<QByteArray> bytes); // these bytes when given, else no requirement
    explicit ExpectedBytes(std::function<bool(const QByteArray& held)> accepts);

    explicit operator bool() const { return accepts_ != nullptr; }
    bool accepts(const QByteArray& held) const { return (*accepts_)(held); }

  private:
    // Shared, so that copies of a request for a worker thread stay cheap.
    std::shared_ptr<const std::function<bool(const QByteArray&)>> accepts_;
};

struct Write {
    QByteArray data;
    QUrl target;
    QList<QUrl> protecting;    // files and folders the target must not be or lie in
    bool allowEmpty = false;   // whether zero bytes may be written
    ExpectedBytes replacing;   // when given, what the target must still hold
    bool requireNew = false;   // fail when the target exists
    bool coordinated = false;  // run under the editor's one file-coordination lock
    qint64 maximum = 16777216; // the most bytes that may be written
};

void write(const Write& request);

// The lock that coordinated writes take, so the editor's writes of one file never interleave.
std::mutex& coordination();

// Whether the process may write the existing file at `path`; replaceable by tests, which run
// with privileges that let every write through.
using WritableCheck = bool (*)(const QByteArray& path);
void setWritableCheck(WritableCheck check);
// The check in use, asked about the file at `path`.
bool mayWrite(const QByteArray& path);

} // namespace DiskEditorIO
