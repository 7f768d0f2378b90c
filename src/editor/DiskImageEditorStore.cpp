/*
 * Keeps a disk image under edit as two files in a private folder, the whole image and one volume
 * extracted from it. Each asynchronous operation queues a job on the editor pool that calls its
 * synchronous form, which takes serial_ and then runs the steps further down. Edits go to the
 * volume file first, are written back into the whole image, and end with a fresh listing read from
 * both files. Restores and edits first read the whole image as a fallback, so a failure at a later
 * step can be undone. The selected volume's identifier has its own mutex, taken after serial_
 * where both are needed.
 */
#include "editor/DiskImageEditorStore.h"

#include "editor/DiskEditorFailure.h"
#include "editor/PerUserTemporaryFolder.h"
#include "editor/WorkingFolder.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "common/DurableFile.h"
#include "common/FileFailure.h"
#include "common/RedoJournal.h"
#include "common/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <span>
#include <sys/stat.h>

using Backend = YarrowDiskImageEditorBackend;

namespace {

constexpr std::chrono::seconds kStaleAfter{60};

// Calls a backend method and turns its refusal into the editor's failure.
template <typename Call> auto engine(Call&& call) {
    YarrowDiskImageEditorError error;
    auto result = call(&error);
    // A result that tests false counts as a refusal, so callers can dereference what comes back
    // without checking it.
    if (!result)
        throw DiskEditorEngineFailure(error);
    return result;
}

// A URL that is not a local file gives an empty path, which hostBytes tests for.
std::string pathOf(const QUrl& url) {
    return QFile::encodeName(url.toLocalFile()).toStdString();
}

// The span borrows the array's memory, so the array must outlive it unchanged.
std::span<const std::uint8_t> spanOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

// The flag is per process, not per parent: after one successful sweep, later calls do nothing even
// for another folder. If the sweep throws, the flag stays unset and the next call tries again.
void sweepOnce(const QString& parent) {
    static std::once_flag swept;
    std::call_once(swept, [&] { WorkingFolder::sweepStale(parent, kStaleAfter); });
}

// The leading slash is part of the constant because it is appended directly to a folder path. The
// constructor and offerLeftovers share it, so leftovers are looked for under the name the store
// writes.
const QString workingImageName = QStringLiteral("/Working.dsk");

} // namespace

void DiskImageEditorStore::offerLeftovers(const std::function<bool(const QString& workingImage)>& keep) {
    const QString parent = PerUserTemporaryFolder::path();
    if (parent.isEmpty())
        return;
    // The age passed is zero, not kStaleAfter as in sweepOnce, so recent leftovers are not held
    // back by the one-minute limit.
    for (const auto& folder : WorkingFolder::claimStale(parent, std::chrono::seconds(0))) {
        const QString image = folder->path() + workingImageName;
        struct stat status {};
        // lstat does not follow links, so a symbolic link in the image's place is not offered. The
        // && order means keep is asked only about an existing regular file, and the folder is
        // removed here only after it answers true.
        if (::lstat(QFile::encodeName(image).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            keep(image))
            folder->removeNow();
    }
}

DiskImageEditorStore::DiskImageEditorStore(std::unique_ptr<WorkingFolder> folder)
    : folder_(std::move(folder)) {
    // The paths come from the member folder_, since the parameter was emptied by the move. Only
    // names are set here; prepare creates the contents.
    directory_ = QUrl::fromLocalFile(folder_->path());
    image_ = QUrl::fromLocalFile(folder_->path() + workingImageName);
    volume_ = QUrl::fromLocalFile(folder_->path() + QStringLiteral("/Volume.dsk"));
}

DiskImageEditorStore::~DiskImageEditorStore() {
    // The pointer is null when create has already removed the folder of a store that failed to
    // open.
    if (folder_)
        folder_->removeLater();
}

std::shared_ptr<DiskImageEditorStore>
DiskImageEditorStore::create(const QByteArray& data, const std::optional<QString>& selectedVolumeID) {
    // An empty image is refused with the same message as one that is too large: 0 and 536870913
    // bytes fail, 1 and 536870912 pass.
    if (!acceptsImageSize(data.size()))
        throw DiskEditorFailure(QStringLiteral("Choose a disk image within the 512 MiB limit."));
    const QString parent = PerUserTemporaryFolder::path();
    sweepOnce(parent);
    // The constructor is private, so std::make_shared could not call it. The shared pointer is
    // also what lets shared_from_this work in the asynchronous operations.
    std::shared_ptr<DiskImageEditorStore> store(new DiskImageEditorStore(WorkingFolder::create(parent)));
    try {
        store->prepare(data, selectedVolumeID);
    } catch (const std::exception&) { // the working copy goes with a store that could not open
        store->folder_->removeNow();
        // Dropping the folder keeps the destructor from scheduling a second removal when the
        // exception releases the store.
        store->folder_.reset();
        throw;
    }
    return store;
}

namespace {
// Built in an ordinary function: the job must not be made inside a coroutine.
QFuture<common::Outcome<std::shared_ptr<DiskImageEditorStore>>> launchCreate(QByteArray data,
                                                                             std::optional<QString> id) {
    // The identifier travels as a text and a flag (an optional inside the job's optional trips
    // the compiler's uninitialised-use analysis).
    const bool given = id.has_value();
    return platform::offThread(
        platform::WorkPool::editor(), [data = std::move(data), text = id.value_or(QString()), given] {
            // Keeping the flag apart from the text preserves a difference prepare relies on: no
            // identifier picks the first volume, while an empty one that was given is refused.
            return DiskImageEditorStore::create(data, given ? std::optional<QString>(text) : std::nullopt);
        });
}
} // namespace

QCoro::Task<std::shared_ptr<DiskImageEditorStore>>
DiskImageEditorStore::open(QByteArray data, std::optional<QString> selectedVolumeID) {
    return platform::valueOf(launchCreate(std::move(data), std::move(selectedVolumeID)));
}

void DiskImageEditorStore::prepare(const QByteArray& data, const std::optional<QString>& selectedVolumeID) {
    // The image must be on disk first, because discover and extract both read it from there.
    writeWorking(data);
    const QList<DiskEditorVolume> volumes = discover();
    const QString chosen =
        selectedVolumeID ? *selectedVolumeID : (volumes.isEmpty() ? QString() : volumes.first().id);
    const bool listed = std::any_of(volumes.begin(), volumes.end(),
                                    [&](const DiskEditorVolume& v) { return v.id == chosen; });
    // An image without volumes leaves the choice empty when no identifier was given, and an
    // identifier must match a listed one exactly.
    if (chosen.isEmpty() || !listed)
        throw DiskEditorFailure(QStringLiteral("The selected volume is unavailable in this image."));
    {
        // The block releases the lock before the extraction, so volumeID() does not wait for the
        // backend. Setting the identifier early does no harm: if extract throws, create discards
        // the store.
        std::lock_guard<std::mutex> lock(idMutex_);
        volumeID_ = chosen;
    }
    extract(chosen);
}

QString DiskImageEditorStore::volumeID() const {
    // Callers may hold serial_ but never idMutex_, which is not recursive. Nothing here takes
    // serial_ while holding idMutex_, and that order rules out a deadlock between the two.
    std::lock_guard<std::mutex> lock(idMutex_);
    return volumeID_;
}

// ---- Operations on the worker threads -------------------------------------------------------

namespace {
template <typename Result, typename Operation>
QFuture<common::Outcome<Result>> launchOn(std::shared_ptr<DiskImageEditorStore> store, Operation operation) {
    // The job holds its own shared pointer, so the store and its folder live until the job has
    // run, even if the caller has let go of the store meanwhile.
    return platform::offThread(
        platform::WorkPool::editor(),
        [store = std::move(store), operation = std::move(operation)] { return operation(*store); });
}
} // namespace

QCoro::Task<DiskEditorContents> DiskImageEditorStore::contents(QString path) {
    return platform::valueOf(launchOn<DiskEditorContents>(
        shared_from_this(), [path](DiskImageEditorStore& store) { return store.contentsNow(path); }));
}

QCoro::Task<DiskEditorContents> DiskImageEditorStore::selectVolume(QString volumeID) {
    return platform::valueOf(
        launchOn<DiskEditorContents>(shared_from_this(), [volumeID](DiskImageEditorStore& store) {
            return store.selectVolumeNow(volumeID);
        }));
}

QCoro::Task<DiskEditorContents> DiskImageEditorStore::restore(QByteArray bytes, QString path) {
    // The snapshot is captured by value, but QByteArray shares its data implicitly, so this does
    // not duplicate the image.
    return platform::valueOf(
        launchOn<DiskEditorContents>(shared_from_this(), [bytes, path](DiskImageEditorStore& store) {
            return store.restoreNow(bytes, path);
        }));
}

QCoro::Task<DiskEditorContents> DiskImageEditorStore::change(DiskImageEditorChange change, QString path) {
    return platform::valueOf(
        launchOn<DiskEditorContents>(shared_from_this(), [change, path](DiskImageEditorStore& store) {
            return store.changeNow(change, path);
        }));
}

QCoro::Task<QByteArray> DiskImageEditorStore::read(QString path) {
    return platform::valueOf(launchOn<QByteArray>(
        shared_from_this(), [path](DiskImageEditorStore& store) { return store.readNow(path); }));
}

QCoro::Task<QString> DiskImageEditorStore::info(QString path) {
    return platform::valueOf(launchOn<QString>(
        shared_from_this(), [path](DiskImageEditorStore& store) { return store.infoNow(path); }));
}

DiskEditorContents DiskImageEditorStore::contentsNow(const QString& path) {
    // The lock covers the whole listing, which makes several backend calls on both files; an edit
    // in between would mix two states.
    std::lock_guard<std::mutex> lock(serial_);
    return list(path);
}

DiskEditorContents DiskImageEditorStore::selectVolumeNow(const QString& volumeID) {
    std::lock_guard<std::mutex> lock(serial_);
    const QString remembered = this->volumeID();
    const auto setID = [this](const QString& id) {
        std::lock_guard<std::mutex> idLock(idMutex_);
        volumeID_ = id;
    };
    try {
        // The identifier changes only once the extraction has succeeded, and before list, which
        // copies it into the contents and uses it to find the volume's size.
        extract(volumeID);
        setID(volumeID);
        return list(QString());
    } catch (const std::exception&) {
        try {
            // Extracting again is enough to go back: switching never writes the whole image, and
            // changeNow has already put finished edits into it.
            extract(remembered);
        } catch (const std::exception&) {
            // The volume that was open cannot be opened again either: the first failure is the one told.
        }
        setID(remembered);
        // The inner handler has ended by now, so this rethrows the failure that started the outer
        // one.
        throw;
    }
}

DiskEditorContents DiskImageEditorStore::restoreNow(const QByteArray& bytes, const QString& path) {
    std::lock_guard<std::mutex> lock(serial_);
    // Read outside the try block: if this fails, nothing has been changed and there is nothing to
    // roll back.
    const QByteArray fallback = readWorking();
    try {
        writeWorking(bytes);
        // The selected volume stays the same across a restore, so a snapshot that lacks it fails
        // here and is rolled back.
        extract(volumeID());
        return list(path);
    } catch (const std::exception&) {
        rollBack(fallback, std::current_exception());
    }
}

DiskEditorContents DiskImageEditorStore::changeNow(const DiskImageEditorChange& change, const QString& path) {
    std::lock_guard<std::mutex> lock(serial_);
    const QByteArray fallback = readWorking();
    try {
        perform(change, path);
        // perform has changed only the volume file, and this step carries the edit into the whole
        // image. The listing stays inside the try block too, so an edit whose folder cannot be
        // listed afterwards is undone as well.
        engine([&](auto* e) { return Backend::replaceVolume(volumeID(), image_, volume_, e); });
        return list(path);
    } catch (const std::exception&) {
        rollBack(fallback, std::current_exception());
    }
}

QByteArray DiskImageEditorStore::readNow(const QString& path) {
    std::lock_guard<std::mutex> lock(serial_);
    // Reads from the extracted volume, which matches the whole image whenever serial_ is free
    // after a successful operation.
    return *engine([&](auto* e) { return Backend::readFile(path, volume_, e); });
}

QString DiskImageEditorStore::infoNow(const QString& path) {
    std::lock_guard<std::mutex> lock(serial_);
    return *engine([&](auto* e) { return Backend::identifyFile(path, volume_, e); });
}

// ---- The steps ------------------------------------------------------------------------------

DiskEditorContents DiskImageEditorStore::list(const QString& path) const {
    // The caller must hold serial_, since the listing combines separate reads of the volume file
    // and the whole image.
    const QVariantMap inspection = *engine([&](auto* e) { return Backend::inspectImageAtURL(volume_, e); });
    const QVariantList entries = *engine([&](auto* e) { return Backend::listDirectory(path, volume_, e); });
    DiskEditorContents contents;
    contents.volumes = discover();
    contents.bytes = readWorking();
    for (const QVariant& entry : entries)
        contents.entries.append(DiskEditorEntry::fromDictionary(entry.toMap()));
    // A figure that is missing, null or of an unsuitable type stays empty instead of becoming 0,
    // so unknown and zero remain distinct.
    const auto figure = [&](const char* key) -> std::optional<std::int64_t> {
        const QVariant value = inspection.value(QLatin1String(key));
        if (!value.isValid() || value.isNull() || !value.canConvert<qint64>())
            return std::nullopt;
        return value.toLongLong();
    };
    const QVariant format = inspection.value(QStringLiteral("format"));
    contents.format = format.metaType().id() == QMetaType::QString ? format.toString() : QString();
    contents.capacity = figure("capacity_bytes");
    contents.used = figure("used_bytes");
    contents.free = figure("free_bytes");
    contents.volumeID = volumeID();
    std::int64_t selectedBytes = 0;
    for (const DiskEditorVolume& volume : contents.volumes)
        if (volume.id == contents.volumeID) {
            selectedBytes = volume.byteCount;
            break;
        }
    // This counts the image's bytes outside the selected volume: a 1000000-byte image with a
    // 300000-byte volume gives 700000. If no listed volume matches the identifier, the whole size
    // is counted.
    contents.preservedBytes = contents.bytes.size() - selectedBytes;
    return contents;
}

QList<DiskEditorVolume> DiskImageEditorStore::discover() const {
    const QVariantList found = *engine([&](auto* e) { return Backend::discoverVolumesAtURL(image_, e); });
    QList<DiskEditorVolume> volumes;
    for (const QVariant& volume : found)
        volumes.append(DiskEditorVolume::fromDictionary(volume.toMap()));
    return volumes;
}

// Leaves volumeID_ alone, so a caller that switches volumes must set it. The method is const only
// in that no member changes; the volume file does.
void DiskImageEditorStore::extract(const QString& volumeID) const {
    engine([&](auto* e) { return Backend::extractVolume(volumeID, image_, volume_, e); });
}

// The backend writes the working image by its changed sectors through a journal beside it; one
// left by a crash is completed before the image is read or replaced whole.
void DiskImageEditorStore::finishInterruptedWrite() const {
    try {
        common::replayJournal(pathOf(image_));
    } catch (const common::FileFailure& failure) {
        throw DiskEditorFileFailure(userMessage(failure));
    }
}

QByteArray DiskImageEditorStore::readWorking() const {
    finishInterruptedWrite();
    QFile file(image_.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        throw DiskEditorFileFailure(file.errorString());
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kLargestImage)
        throw DiskEditorFailure(QStringLiteral("Choose a disk image within the 512 MiB limit."));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got and reports trouble only through error(). Without this test
    // a truncated image could become a fallback or an undo snapshot.
    if (file.error() != QFileDevice::NoError)
        throw DiskEditorFileFailure(file.errorString());
    return bytes;
}

void DiskImageEditorStore::writeWorking(const QByteArray& bytes) const {
    // A journal still lying there would be replayed by the next read, putting its old sectors over
    // the new image.
    finishInterruptedWrite();
    try {
        common::writeFileDurably(pathOf(image_), spanOf(bytes), common::SymlinkRule::refuseLink);
    } catch (const common::FileFailure& failure) {
        throw DiskEditorFileFailure(userMessage(failure));
    }
}

void DiskImageEditorStore::perform(const DiskImageEditorChange& change, const QString& path) const {
    namespace Change = DiskImageEditorStoreChange;
    // A kind of change without a branch here would do nothing and still be reported as a success
    // by changeNow, so each new alternative needs its own.
    if (const auto* import = std::get_if<Change::ImportFiles>(&change)) {
        for (const QUrl& url : import->urls) {
            // Files are read and imported one by one. If the third of three fails, the first two
            // are already in the volume file, and rollBack removes them by extracting the volume
            // again.
            const QByteArray data = hostBytes(url, kLargestFile);
            engine([&](auto* e) {
                return Backend::importData(data, url.fileName(), path, volume_, import->type, import->ascii,
                                           import->replace, e);
            });
        }
    } else if (const auto* folder = std::get_if<Change::Folder>(&change)) {
        engine([&](auto* e) { return Backend::makeDirectory(folder->name, path, volume_, e); });
    } else if (const auto* rename = std::get_if<Change::Rename>(&change)) {
        engine([&](auto* e) { return Backend::renameEntry(rename->path, rename->name, volume_, e); });
    } else if (const auto* remove = std::get_if<Change::Delete>(&change)) {
        for (const DiskEditorEntry& entry : remove->entries)
            engine([&](auto* e) { return Backend::deleteEntry(entry.path, entry.directory, volume_, e); });
    } else if (const auto* metadata = std::get_if<Change::Os9Metadata>(&change)) {
        engine([&](auto* e) {
            return Backend::setOS9MetadataForPath(metadata->path, volume_, metadata->ownerUser,
                                                  metadata->ownerGroup, metadata->permissions, e);
        });
    } else if (const auto* move = std::get_if<Change::MoveFiles>(&change)) {
        QVariantList paths;
        for (const QString& moved : move->paths)
            paths.append(moved);
        // All paths go to the backend in a single call, unlike imports and deletions, which make
        // one call per item.
        engine([&](auto* e) { return Backend::moveFiles(paths, move->destination, volume_, e); });
    }
}

void DiskImageEditorStore::rollBack(const QByteArray& fallback, std::exception_ptr failure) const {
    // The whole image goes back first because the extraction reads from it. An exception from
    // either step leaves in place of the original failure.
    writeWorking(fallback);
    extract(volumeID());
    std::rethrow_exception(failure);
}

// ---- Host files -----------------------------------------------------------------------------

QByteArray DiskImageEditorStore::hostBytes(const QUrl& url, qint64 maximum) {
    const std::string path = pathOf(url);
    struct stat status {};
    if (!url.isLocalFile() || path.empty())
        throw DiskEditorFailure(QStringLiteral("Import regular files, not folders."));
    // stat follows symbolic links, as LinkRule::follow does below, so a link to a regular file is
    // accepted.
    if (::stat(path.c_str(), &status) != 0)
        throw DiskEditorFileFailure::fromErrno(errno, url.toLocalFile());
    if (!S_ISREG(status.st_mode))
        throw DiskEditorFailure(QStringLiteral("Import regular files, not folders."));
    try {
        // Opened without blocking and checked again once open, so a FIFO swapped in meanwhile
        // is refused as well.
        const std::vector<std::uint8_t> bytes =
            common::readRegularFile(path, std::uint64_t(maximum), common::LinkRule::follow);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const common::FileFailure& failure) {
        // The limit is told in whole MiB by integer division: 16777216 / 1048576 gives 16.
        if (failure.kind() == common::FileFailure::Kind::tooLarge)
            throw DiskEditorFailure(
                QStringLiteral("This file exceeds the %1 MiB limit.").arg(maximum / 1048576));
        if (failure.kind() == common::FileFailure::Kind::notRegular || failure.errorNumber() == EISDIR)
            throw DiskEditorFailure(QStringLiteral("Import regular files, not folders."));
        throw DiskEditorFileFailure(userMessage(failure));
    }
}
