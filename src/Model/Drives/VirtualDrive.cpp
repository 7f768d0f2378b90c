#include "Model/Drives/VirtualDrive.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Model/Drives/ImageFileIdentity.h"
#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/RegularFileReader.h"
#include "common/Console.h"
#include "common/ContentHash.h"

namespace {

VirtualDrive::Bytes readImage(const std::string& path) {
    return RegularFileReader::readAll(path, VirtualDrive::maximumImageSize);
}

} // namespace

VirtualDrive::LoadedImage VirtualDrive::LoadedImage::of(Bytes bytes) {
    const std::uint64_t digest = common::ContentHash::of(bytes);
    return {std::move(bytes), digest};
}

VirtualDrive::ImageRead VirtualDrive::readImageFile(const std::string& path) {
    try {
        return LoadedImage::of(readImage(path));
    } catch (const FileError& error) {
        return error;
    }
}

std::string VirtualDrive::reloadFailureLine(std::int64_t driveNumber, const std::string& reason) {
    return "Failed to reload drive " + std::to_string(driveNumber) + ": " + reason;
}

VirtualDrive::VirtualDrive(const DiskReference& profileReference)
    : driveNumber_(profileReference.driveNumber), imagePath_(profileReference.imagePath),
      bookmarkData_(profileReference.bookmarkData) {}

VirtualDrive::VirtualDrive(std::int64_t driveNumber) : driveNumber_(driveNumber), isStorageLoaded_(true) {}

VirtualDrive::VirtualDrive(std::int64_t driveNumber, std::string imagePath)
    : driveNumber_(driveNumber), imagePath_(std::move(imagePath)) {
    storageContainer_ = readImage(imagePath_);
    resetBaseline();
    // Computed with the read, which is off the main thread, rather than at the first write.
    noteImageFile(ImageFileEvent::read);
    isStorageLoaded_ = true;
}

VirtualDrive::VirtualDrive(std::int64_t driveNumber, std::string imagePath, LoadedImage image)
    : driveNumber_(driveNumber), imagePath_(std::move(imagePath)), storageContainer_(std::move(image.bytes)) {
    resetBaseline();
    baselineDigest_ = image.digest;
    noteImageFile(ImageFileEvent::read);
    isStorageLoaded_ = true;
}

VirtualDrive::~VirtualDrive() {
    releaseImage(std::move(storageContainer_));
}

void VirtualDrive::releaseImage(Bytes image) {
    if (imageReleaser_ && !image.empty()) {
        imageReleaser_(std::move(image));
    }
}

void VirtualDrive::replaceImage(LoadedImage image) {
    releaseImage(std::exchange(storageContainer_, std::move(image.bytes)));
    resetBaseline();
    baselineDigest_ = image.digest;
}

std::string VirtualDrive::imagePath() const {
    std::lock_guard guard(storageLock_);
    return imagePath_;
}

common::Uuid VirtualDrive::mediaIdentity() const {
    std::lock_guard guard(storageLock_);
    return mediaGeneration_;
}

bool VirtualDrive::isBeingEdited() const {
    std::lock_guard guard(storageLock_);
    return editorLease_.has_value();
}

VirtualDrive::EditorLease VirtualDrive::beginEditorLease() {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        throw FileError(FileError::Code::fileLocking);
    }
    refuseWhileSaving();
    ensureStorageLoaded();
    if (!isStorageLoaded_ || storageContainer_.empty()) {
        throw FileError(FileError::Code::fileReadCorruptFile);
    }
    editorLease_ = common::Uuid::random();
    announceChange();
    return EditorLease{*editorLease_, std::span<const std::uint8_t>(storageContainer_)};
}

void VirtualDrive::finishEditorLease(const common::Uuid& token, std::optional<LoadedImage> replacement) {
    std::lock_guard guard(storageLock_);
    if (!editorLease_ || *editorLease_ != token) {
        throw FileError(FileError::Code::fileLocking);
    }
    if (replacement) {
        replaceImage(std::move(*replacement));
        // The editor wrote the replacement into the file: the journal's changes are in it.
        discardJournal(GuestChanges::Reason::saved);
        noteImageFile(ImageFileEvent::ownWrite);
        isStorageLoaded_ = true;
        mediaGeneration_ = common::Uuid::random();
    }
    editorLease_.reset();
    announceChange();
}

std::optional<VirtualDrive::Bytes> VirtualDrive::recoverySnapshotIfChanged(WhileLeased whileLeased) const {
    std::lock_guard guard(storageLock_);
    if (editorLease_ && whileLeased == WhileLeased::refuse) {
        throw FileError(FileError::Code::fileLocking);
    }
    if (!isStorageLoaded_ || !differsFromBaseline()) {
        return std::nullopt;
    }
    Bytes snapshot = storageContainer_;
    // The guest's writes held while a save runs are part of what it sees.
    for (const auto& [lsn, sector] : writesDuringSave_) {
        const std::uint64_t end = (lsn + 1) * sectorSize;
        if (snapshot.size() < end) {
            snapshot.resize(end, 0xFF);
        }
        std::memcpy(snapshot.data() + lsn * sectorSize, sector.data(), sectorSize);
    }
    return snapshot;
}

std::optional<VirtualDrive::ChangesForCopy> VirtualDrive::changesForCopy(WhileLeased whileLeased) {
    std::lock_guard guard(storageLock_);
    std::optional<Bytes> image = recoverySnapshotIfChanged(whileLeased);
    if (!image) {
        if (isStorageLoaded_) {
            discardJournal(GuestChanges::Reason::unchanged);
        }
        return std::nullopt;
    }
    return ChangesForCopy{std::move(*image), changes_.copyStarts()};
}

void VirtualDrive::finishCopy(const GuestChanges::CopyTicket& ticket, bool durable) {
    std::lock_guard guard(storageLock_);
    changes_.copyEnded(ticket, durable);
}

void VirtualDrive::dropChanges() {
    std::lock_guard guard(storageLock_);
    discardJournal(GuestChanges::Reason::dropped);
}

void VirtualDrive::keepChangesForNextStart(const std::string& why) {
    std::lock_guard guard(storageLock_);
    changes_.keepForNextStart(why);
}

GuestChanges::State VirtualDrive::changesState() const {
    std::lock_guard guard(storageLock_);
    return changes_.state();
}

std::optional<VirtualDrive::LeavingChanges> VirtualDrive::takeChangedImage() {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        throw FileError(FileError::Code::fileLocking);
    }
    refuseWhileSaving();
    if (!isStorageLoaded_ || !differsFromBaseline()) {
        if (isStorageLoaded_) {
            discardJournal(GuestChanges::Reason::unchanged);
        }
        return std::nullopt;
    }
    LeavingChanges leaving{std::exchange(storageContainer_, {}), changes_.leave()};
    isStorageLoaded_ = false;
    resetBaseline();
    return leaving;
}

bool VirtualDrive::matchesBaseline(std::span<const std::uint8_t> bytes) const {
    std::lock_guard guard(storageLock_);
    if (bytes.size() != baselineSize_ || storageContainer_.size() < baselineSize_) {
        return false;
    }
    // The kept sectors against their saved bytes, the stretches between them against the image.
    std::uint64_t from = 0;
    const auto sameAsImage = [&](std::uint64_t start, std::uint64_t end) {
        return start >= end ||
               std::memcmp(bytes.data() + start, storageContainer_.data() + start, end - start) == 0;
    };
    for (const auto& [lsn, sector] : baselineSectors_) {
        const std::uint64_t start = lsn * sectorSize;
        const std::uint64_t length = std::min<std::uint64_t>(sectorSize, baselineSize_ - start);
        if (!sameAsImage(from, start) || std::memcmp(bytes.data() + start, sector.data(), length) != 0) {
            return false;
        }
        from = start + length;
    }
    return sameAsImage(from, baselineSize_);
}

void VirtualDrive::resetBaseline() {
    baselineSize_ = storageContainer_.size();
    baselineSectors_.clear();
    keptSectors_.clear();
    baselineDigest_.reset();
}

std::uint64_t VirtualDrive::baselineDigest() {
    if (!baselineDigest_) {
        // The baseline: the image, with the kept bytes of each sector written since.
        common::ContentHash hash;
        std::uint64_t from = 0;
        for (const auto& [lsn, sector] : baselineSectors_) {
            const std::uint64_t start = lsn * sectorSize;
            const std::uint64_t length = std::min<std::uint64_t>(sectorSize, baselineSize_ - start);
            hash.add(std::span(storageContainer_.data() + from, start - from));
            hash.add(std::span(sector.data(), length));
            from = start + length;
        }
        hash.add(std::span(storageContainer_.data() + from, baselineSize_ - from));
        baselineDigest_ = hash.value();
    }
    return *baselineDigest_;
}

void VirtualDrive::discardJournal(GuestChanges::Reason why) {
    if (changes_.hasJournal()) {
        changes_.discard(why);
    }
}

void VirtualDrive::setJournalStore(std::shared_ptr<DriveJournalStore> store, std::string transport) {
    std::lock_guard guard(storageLock_);
    if (store == journalStore_ && transport == journalTransport_) {
        return;
    }
    changes_.letGo();
    journalStore_ = std::move(store);
    journalTransport_ = std::move(transport);
}

void VirtualDrive::journalWrite(std::uint64_t lsn, std::span<const std::uint8_t> sector) {
    if (!journalStore_) {
        return;
    }
    // A stopped journal is replaced once a new one holds every change so far.
    if (!changes_.hasJournal() || changes_.retryDue()) {
        std::shared_ptr<DriveWriteJournal> fresh = beginJournal();
        if (fresh) {
            changes_.begin(std::move(fresh));
        }
        if (!changes_.hasJournal()) {
            return;
        }
    }
    changes_.record(lsn, sector);
}

std::shared_ptr<DriveWriteJournal> VirtualDrive::beginJournal() {
    std::shared_ptr<DriveWriteJournal> journal =
        journalStore_->begin({journalTransport_, driveNumber_, imagePath_, baselineSize_, baselineDigest()});
    if (!journal) {
        return nullptr;
    }
    // The changes made before this journal began (an earlier one went with a recovery copy, or
    // stopped).
    bool whole = true;
    for (const auto& [changed, kept] : baselineSectors_) {
        whole = journal->append(changed,
                                std::span(storageContainer_.data() + changed * sectorSize, sectorSize)) &&
                whole;
    }
    for (std::uint64_t grown = (baselineSize_ + sectorSize - 1) / sectorSize;
         (grown + 1) * sectorSize <= storageContainer_.size(); ++grown) {
        whole =
            journal->append(grown, std::span(storageContainer_.data() + grown * sectorSize, sectorSize)) &&
            whole;
    }
    // A stopped journal stays rather than one that holds less; a first one is kept either way (it
    // counts what it could not record).
    if (!whole && changes_.hasJournal()) {
        journal->discard();
        return nullptr;
    }
    return journal;
}

void VirtualDrive::keepBaselineSector(std::uint64_t lsn) {
    const std::uint64_t start = lsn * sectorSize;
    if (start >= baselineSize_ || (lsn < keptSectors_.size() && keptSectors_[lsn])) {
        return;
    }
    if (keptSectors_.size() <= lsn) {
        keptSectors_.resize((baselineSize_ + sectorSize - 1) / sectorSize);
    }
    keptSectors_[lsn] = true;
    Sector& kept = baselineSectors_[lsn];
    const std::uint64_t length = std::min<std::uint64_t>(sectorSize, baselineSize_ - start);
    std::memcpy(kept.data(), storageContainer_.data() + start, length);
}

bool VirtualDrive::differsFromBaseline() const {
    if (storageContainer_.size() != baselineSize_ || !writesDuringSave_.empty()) {
        return true;
    }
    for (const auto& [lsn, sector] : baselineSectors_) {
        const std::uint64_t start = lsn * sectorSize;
        const std::uint64_t length = std::min<std::uint64_t>(sectorSize, baselineSize_ - start);
        if (std::memcmp(storageContainer_.data() + start, sector.data(), length) != 0) {
            return true;
        }
    }
    return false;
}

std::string VirtualDrive::imageProblem() const {
    std::lock_guard guard(storageLock_);
    return imageProblem_;
}

void VirtualDrive::noteImageFile(ImageFileEvent event) {
    const std::optional<ImageFileIdentity> now =
        ImageFileIdentity::of(imagePath_, storageContainer_.size(), baselineDigest());
    if (!now) {
        imageProblem_.clear();
        return;
    }
    const std::optional<ImageFileIdentity> before = ImageFileIdentity::decode(bookmarkData_);
    // A file the drive (or the editor for it) has just written is its own: compared with what was
    // known of it before, it would look replaced (an atomic write makes a new inode).
    imageProblem_ = imageFileProblem(event == ImageFileEvent::read ? before : std::nullopt, *now);
    // A bookmark of another kind (from another platform's program) is left as it is.
    if (before || bookmarkData_.empty()) {
        bookmarkData_ = now->encoded();
    }
}

DiskReference VirtualDrive::profileReference() const {
    std::lock_guard guard(storageLock_);
    return DiskReference{driveNumber_, imagePath_, bookmarkData_};
}

void VirtualDrive::loadProfileStorage() {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        throw FileError(FileError::Code::fileLocking);
    }
    refuseWhileSaving();
    Bytes bytes;
    try {
        bytes = readImage(imagePath_);
    } catch (const FileError&) {
        profileLoadFailed_ = true;
        throw;
    }
    profileLoadFailed_ = false;
    releaseImage(std::exchange(storageContainer_, std::move(bytes)));
    // A profile's drive is loaded before the guest is served: no change of it is journaled yet.
    discardJournal(GuestChanges::Reason::unchanged);
    resetBaseline();
    // The digest is computed with the read, which is off the main thread, rather than at the first
    // write.
    noteImageFile(ImageFileEvent::read);
    isStorageLoaded_ = true;
}

void VirtualDrive::ensureStorageLoaded() {
    std::lock_guard guard(storageLock_);
    if (isStorageLoaded_ || profileLoadFailed_ || imagePath_.empty()) {
        return;
    }
    const ReloadResult result = reloadStorage(false);
    if (result.error) {
        // Each access that needs the image tries the file again; the console says why it failed.
        common::StandardOutputConsole().writeLine(
            reloadFailureLine(driveNumber_, result.error->description()));
    }
}

VirtualDrive::ReloadResult VirtualDrive::reload() {
    return reloadStorage(true);
}

VirtualDrive::ReloadResult VirtualDrive::reloadStorage(bool replacingIdentity) {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        return {ReloadResult::Outcome::refusedWhileEdited, std::nullopt};
    }
    if (imagePath_.empty()) {
        // A drive made in memory has no file to read again: its image and identity stay, since
        // dropping the image would lose the only copy of what the guest wrote.
        return {ReloadResult::Outcome::noImageFile, std::nullopt};
    }
    if (saving_) {
        return {ReloadResult::Outcome::unreadable, FileError(FileError::Code::fileLocking)};
    }
    return adoptReloadedImage(readImageFile(imagePath_), replacingIdentity);
}

VirtualDrive::ReloadResult VirtualDrive::finishReload(ImageRead read) {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        return {ReloadResult::Outcome::refusedWhileEdited, std::nullopt};
    }
    if (imagePath_.empty()) {
        return {ReloadResult::Outcome::noImageFile, std::nullopt};
    }
    if (saving_) {
        return {ReloadResult::Outcome::unreadable, FileError(FileError::Code::fileLocking)};
    }
    return adoptReloadedImage(std::move(read), true);
}

VirtualDrive::ReloadResult VirtualDrive::adoptReloadedImage(ImageRead read, bool replacingIdentity) {
    profileLoadFailed_ = false;
    if (auto* error = std::get_if<FileError>(&read)) {
        return {ReloadResult::Outcome::unreadable, std::move(*error)};
    }
    if (replacingIdentity) {
        mediaGeneration_ = common::Uuid::random();
    }
    // The guest's changes leave the drive with this reload: they are handed on first.
    std::optional<Bytes> discarded;
    std::shared_ptr<GuestChanges> discardedChanges;
    if (isStorageLoaded_ && differsFromBaseline()) {
        // Moved, not copied: the handler is the image's next holder, and a copy of a 512 MiB image
        // here would hold up the guest's service.
        discarded = std::move(storageContainer_);
        // The journal goes with the image; the image's copy decides what becomes of it.
        discardedChanges = changes_.leave();
    } else {
        discardJournal(GuestChanges::Reason::unchanged);
    }
    replaceImage(std::get<LoadedImage>(std::move(read)));
    noteImageFile(ImageFileEvent::read);
    isStorageLoaded_ = true;
    if (discarded && discardedImageHandler_) {
        discardedImageHandler_(std::move(*discarded), std::move(discardedChanges));
    }
    announceChange();
    return {ReloadResult::Outcome::reloaded, std::nullopt};
}

void VirtualDrive::setChangeHandler(std::function<void()> handler) {
    std::lock_guard guard(storageLock_);
    changeHandler_ = std::move(handler);
}

void VirtualDrive::setImageReleaser(std::function<void(Bytes)> releaser) {
    std::lock_guard guard(storageLock_);
    imageReleaser_ = std::move(releaser);
}

void VirtualDrive::setDiscardedImageHandler(
    std::function<void(Bytes, std::shared_ptr<GuestChanges>)> handler) {
    std::lock_guard guard(storageLock_);
    discardedImageHandler_ = std::move(handler);
}

void VirtualDrive::announceChange() const {
    if (changeHandler_) {
        changeHandler_();
    }
}

bool VirtualDrive::fitsHDBDOSGeometry(std::int64_t lsn) const {
    return lsn < hdbDOSSectorCount && storageContainer_.size() == hdbDOSImageSize;
}

VirtualDrive::SectorRead VirtualDrive::readSector(std::int64_t lsn, bool requiresHDBDOSGeometry) {
    std::lock_guard guard(storageLock_);
    SectorRead refused{statusBadUnit, {}};
    if (editorLease_ || lsn < 0 || lsn >= lsnLimit) {
        return refused;
    }
    ensureStorageLoaded();
    if (!isStorageLoaded_ || (requiresHDBDOSGeometry && !fitsHDBDOSGeometry(lsn))) {
        return refused;
    }
    SectorRead result;
    auto start = static_cast<std::uint64_t>(lsn) * sectorSize;
    if (!writesDuringSave_.empty()) {
        if (auto held = writesDuringSave_.find(static_cast<std::uint64_t>(lsn));
            held != writesDuringSave_.end()) {
            result.bytes = held->second;
            return result;
        }
        // Below a held write past the image's end, the image has grown by 0xFF bytes.
        if (start >= storageContainer_.size() &&
            lsn < static_cast<std::int64_t>(writesDuringSave_.rbegin()->first)) {
            result.bytes.fill(0xFF);
            return result;
        }
    }
    if (storageContainer_.size() >= start + sectorSize) {
        std::memcpy(result.bytes.data(), storageContainer_.data() + start, sectorSize);
    }
    return result;
}

int VirtualDrive::writeSector(std::int64_t lsn, std::span<const std::uint8_t> sector,
                              bool requiresHDBDOSGeometry) {
    std::lock_guard guard(storageLock_);
    if (editorLease_ || lsn < 0 || lsn >= lsnLimit || sector.size() != sectorSize) {
        return statusBadUnit;
    }
    ensureStorageLoaded();
    if (!isStorageLoaded_ || (requiresHDBDOSGeometry && !fitsHDBDOSGeometry(lsn))) {
        return statusBadUnit;
    }
    // The guest may not grow an image without bound.
    if (static_cast<std::uint64_t>(lsn) * sectorSize + sectorSize > maximumImageSize) {
        return statusBadUnit;
    }
    if (saving_) {
        // The image is being written elsewhere: the write is journaled now and applied when the
        // save ends.
        journalWrite(static_cast<std::uint64_t>(lsn), sector);
        std::memcpy(writesDuringSave_[static_cast<std::uint64_t>(lsn)].data(), sector.data(), sectorSize);
        return statusOK;
    }
    applyWrite(static_cast<std::uint64_t>(lsn), sector, true);
    isStorageLoaded_ = true;
    return statusOK;
}

void VirtualDrive::applyWrite(std::uint64_t lsn, std::span<const std::uint8_t> sector, bool journaled) {
    const std::uint64_t start = lsn * sectorSize;
    const std::uint64_t end = start + sectorSize;
    if (storageContainer_.size() < end) {
        storageContainer_.resize(end, 0xFF);
    }
    if (journaled) {
        journalWrite(lsn, sector);
    }
    keepBaselineSector(lsn);
    std::memcpy(storageContainer_.data() + start, sector.data(), sectorSize);
}

void VirtualDrive::refuseWhileSaving() const {
    if (saving_) {
        throw FileError(FileError::Code::fileLocking);
    }
}

bool VirtualDrive::isSaving() const {
    std::lock_guard guard(storageLock_);
    return saving_;
}

VirtualDrive::SaveOutcome VirtualDrive::writeImageFile(const std::string& path,
                                                       std::span<const std::uint8_t> image) {
    try {
        AtomicFileWriter::write(path, image);
    } catch (const FileError& error) {
        return error;
    }
    return common::ContentHash::of(image);
}

void VirtualDrive::save(const std::optional<std::string>& path) {
    const SaveJob job = beginSave(path);
    finishSave(path, writeImageFile(job.target, job.image));
}

VirtualDrive::SaveJob VirtualDrive::beginSave(const std::optional<std::string>& path) {
    std::lock_guard guard(storageLock_);
    if (editorLease_) {
        throw FileError(FileError::Code::fileLocking);
    }
    refuseWhileSaving();
    ensureStorageLoaded();
    if (!isStorageLoaded_) {
        throw FileError(FileError::Code::fileReadCorruptFile);
    }
    const std::string target = path ? *path : imagePath_;
    if (target.empty()) {
        throw FileError(FileError::Code::fileNoSuchFile);
    }
    saving_ = true;
    return SaveJob{target, std::span<const std::uint8_t>(storageContainer_)};
}

void VirtualDrive::finishSave(const std::optional<std::string>& path, SaveOutcome outcome) {
    std::lock_guard guard(storageLock_);
    saving_ = false;
    const std::map<std::uint64_t, Sector> heldWrites = std::exchange(writesDuringSave_, {});
    if (auto* error = std::get_if<FileError>(&outcome)) {
        // The old baseline stays, and its journal already holds the writes made meanwhile.
        for (const auto& [lsn, sector] : heldWrites) {
            applyWrite(lsn, sector, false);
        }
        throw std::move(*error);
    }
    discardJournal(GuestChanges::Reason::saved);
    resetBaseline();
    // Hashed where the bytes were written: the next guest write starts its journal from it.
    baselineDigest_ = std::get<std::uint64_t>(outcome);
    const bool otherFile = path && *path != imagePath_;
    if (otherFile) {
        // The drive now stands for another file, which its profile keeps.
        imagePath_ = *path;
    }
    const std::string problem = imageProblem_;
    noteImageFile(ImageFileEvent::ownWrite);
    // The guest's writes made while the image was written are changes to the new baseline.
    for (const auto& [lsn, sector] : heldWrites) {
        applyWrite(lsn, sector, true);
    }
    if (otherFile || problem != imageProblem_) {
        announceChange();
    }
}
