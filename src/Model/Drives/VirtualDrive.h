#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Model/Drives/DiskReference.h"
#include "Model/Drives/DriveWriteJournal.h"
#include "Model/Drives/GuestChangeKeeper.h"
#include "Model/Engine/FileError.h"
#include "common/Uuid.h"

// One drive number bound to one disk image, held whole in memory as 256-byte sectors. The guest's
// sector reads and writes work on the memory copy; the file is read when the drive is made, loaded
// or reloaded, and written only by save(). The drive also keeps an editor lease (while it is held
// the guest gets status 240), a random media identity that changes when the contents are replaced
// from outside the guest, and a baseline (the bytes last loaded, saved or handed back) that tells
// whether the guest changed the disk. The baseline is kept copy-on-write: its size and, for each
// sector the guest has written since, the bytes it held before the first of those writes; every
// other byte of the baseline is the image's own. A served drive so holds little more than its
// image.
//
// With a journal store, every accepted guest write is also recorded in the drive's journal before
// it is acknowledged (the image file itself is still never written but by save()). What becomes of
// that journal is decided by the drive's GuestChanges (GuestChangeKeeper.h): it goes when the
// baseline is reset, stays with the drive while a recovery copy of it is written, and is handed on
// with the image whenever the guest's changes leave the drive.
//
// Every operation holds the drive's own recursive lock, so a drive may be used from any thread.
// Values handed out are copies. Operations that fail throw FileError.
class VirtualDrive {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using Sector = std::array<std::uint8_t, 256>;

    static constexpr std::int64_t sectorSize = 256;
    // The largest LSN bound (exclusive) for which LSN * 256 + 256 fits a signed 64-bit integer.
    static constexpr std::int64_t lsnLimit = 36028797018963967;
    // An HDB-DOS disk: 35 tracks of 18 sectors.
    static constexpr std::int64_t hdbDOSSectorCount = 630;
    static constexpr std::size_t hdbDOSImageSize = 161280;
    // Images are read up to this size, and guest writes do not grow an image past it.
    static constexpr std::uint64_t maximumImageSize = 512ull * 1024 * 1024;

    static constexpr int statusOK = 0;
    static constexpr int statusBadUnit = 240;

    struct SectorRead {
        int status = statusOK;
        Sector bytes{};
    };

    // A lease and the drive's own image, handed over without a copy (an image may be 512 MiB, and
    // the lease is taken on the thread that serves the guest). Nothing changes the image while the
    // lease is held (the guest and every file operation are refused), so the holder may read it on
    // any thread, without the drive's lock, until it ends the lease; it keeps the drive alive for as
    // long. What must outlive the lease the holder copies, away from the guest's service.
    struct EditorLease {
        common::Uuid token;
        std::span<const std::uint8_t> image;
    };

    // An image's bytes with the digest of them that a journal of the drive's changes starts from.
    // Both are made together, on the thread that made the bytes (a worker for an image of up to
    // 512 MiB): the drive that takes the image then never hashes it on the thread serving the guest.
    struct LoadedImage {
        Bytes bytes;
        std::uint64_t digest = 0;

        static LoadedImage of(Bytes bytes);
    };
    // An image file read whole, or why it could not be read.
    using ImageRead = std::variant<LoadedImage, FileError>;

    // What a reload did. Only `reloaded` changes the image and the identity; every other outcome
    // leaves the image (with the guest's changes) as it was.
    struct ReloadResult {
        enum class Outcome {
            reloaded,
            refusedWhileEdited, // an editor lease is held
            noImageFile,        // the drive was made in memory
            unreadable,         // the file could not be read: `error` says why
            driveGone,          // the drive left the host's table while its file was being read
        };
        Outcome outcome = Outcome::reloaded;
        std::optional<FileError> error;
    };

    // Reads the image file at path (regular files only, up to maximumImageSize) and takes its digest;
    // never throws. Safe on any thread: it touches no drive.
    static ImageRead readImageFile(const std::string& path);
    // Writes an image durably to the file at path (AtomicFileWriter) and takes the digest of what it
    // wrote; never throws. Safe on any thread: it touches no drive.
    static std::variant<std::uint64_t, FileError> writeImageFile(const std::string& path,
                                                                 std::span<const std::uint8_t> image);
    // The log line of a reload that could not read the drive's file.
    static std::string reloadFailureLine(std::int64_t driveNumber, const std::string& reason);

    // A drive of a profile: takes the three fields and reads no file; loadProfileStorage() follows.
    explicit VirtualDrive(const DiskReference& profileReference);
    // A drive without a file: an empty image held only in memory.
    explicit VirtualDrive(std::int64_t driveNumber);
    // A drive whose image is read from the file at imagePath; throws the read error.
    VirtualDrive(std::int64_t driveNumber, std::string imagePath);
    // A drive whose image file at imagePath was read (or its bytes made) elsewhere, off the main
    // thread, into image.
    VirtualDrive(std::int64_t driveNumber, std::string imagePath, LoadedImage image);
    // Hands the image to the image releaser, when there is one.
    ~VirtualDrive();

    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    std::int64_t driveNumber() const { return driveNumber_; }
    std::string imagePath() const;

    common::Uuid mediaIdentity() const;
    bool isBeingEdited() const;
    EditorLease beginEditorLease();
    // Ends the lease. A replacement (the editor's applied image, with its digest made where its
    // bytes were) becomes the image and the baseline.
    void finishEditorLease(const common::Uuid& token, std::optional<LoadedImage> replacement);
    // Whether a recovery snapshot may be taken while an editor lease is held. The guest cannot
    // write a leased drive, so its image is then the one the guest last saw; the lease holder's
    // copy is never read.
    enum class WhileLeased { refuse, readGuestImage };
    // The image when it differs from the baseline; none when unchanged or not loaded. Throws
    // fileLocking while leased unless `whileLeased` says to read the guest's image.
    std::optional<Bytes> recoverySnapshotIfChanged(WhileLeased whileLeased = WhileLeased::refuse) const;
    // The image for a recovery copy, as recoverySnapshotIfChanged(), with what the copy covers:
    // tell the drive how the copy ended with finishCopy(). The journal stays with the drive until
    // then.
    struct ChangesForCopy {
        Bytes image;
        GuestChanges::CopyTicket ticket;
    };
    std::optional<ChangesForCopy> changesForCopy(WhileLeased whileLeased = WhileLeased::refuse);
    void finishCopy(const GuestChanges::CopyTicket& ticket, bool durable);
    // The user chose to lose the guest's changes: their journal goes (the image stays as it is).
    void dropChanges();
    // The program ends without a copy of the changes: their journal is kept for the next start.
    void keepChangesForNextStart(const std::string& why);
    // The image and the keeper of its changes, as they leave the drive.
    struct LeavingChanges {
        Bytes image;
        std::shared_ptr<GuestChanges> changes;
    };
    // For a drive that has left the host: hands over its image when it differs from the baseline,
    // without a copy (it may be 512 MiB, and drives leave on the thread that serves the guest), with
    // the keeper of its changes, and leaves the drive holding no image; a later use reads its file
    // again. None when unchanged (the journal goes) or not loaded; throws fileLocking while leased
    // (the lease holder has the image).
    std::optional<LeavingChanges> takeChangedImage();
    // Whether `bytes` are exactly the baseline (the bytes last loaded, saved or handed back).
    // While an editor lease is held the baseline cannot change, so the editor asks this from a
    // worker thread instead of keeping a copy.
    bool matchesBaseline(std::span<const std::uint8_t> bytes) const;
    DiskReference profileReference() const;
    // What is wrong with the image file as it was last read (it was replaced or cut short since the
    // profile last knew it, or it is not a whole number of sectors), in sentences for the drive's
    // row; empty when nothing is.
    std::string imageProblem() const;

    // Reads the image file again (also when an image is loaded); keeps the identity.
    void loadProfileStorage();
    // Reads the image file again into a temporary and, when that worked, makes it the image with a
    // new media identity. Never throws: a file that cannot be read leaves the image, the guest's
    // changes and the identity as they were, so a vanished file never costs the guest its disk.
    ReloadResult reload();
    ReloadResult reloadStorage(bool replacingIdentity);
    // The second half of reload() for a file read elsewhere (off the main thread): the lease is
    // tested here, under the drive's lock, when the image would be replaced.
    ReloadResult finishReload(ImageRead read);

    SectorRead readSector(std::int64_t lsn, bool requiresHDBDOSGeometry);
    int writeSector(std::int64_t lsn, std::span<const std::uint8_t> sector, bool requiresHDBDOSGeometry);

    // Writes the whole image atomically to path, or to the drive's own file when none is given, on
    // the calling thread (beginSave, write and digest, finishSave): for workers and tests. The host
    // saves through its image loader instead (TessarineHost::saveVirtualDrive).
    void save(const std::optional<std::string>& path = std::nullopt);

    // A save in two halves, so that the writing, flushing and hashing of an image of up to 512 MiB
    // happen on a worker. beginSave makes the checks of save() (throwing FileError) and answers the
    // file to write and the image to write into it: the drive's own bytes, not a copy, which stay
    // as they are until finishSave. Meanwhile the guest is served: its writes are journaled as
    // always and held beside the image (its reads see them), and applied on top of it when the save
    // ends. What would replace or hand over the image meanwhile (a reload, an editor lease, a
    // profile load, another save, the drive leaving with its changes) is refused with file locking.
    struct SaveJob {
        std::string target;
        std::span<const std::uint8_t> image;
    };
    SaveJob beginSave(const std::optional<std::string>& path = std::nullopt);
    // What the writing gave: the digest of the bytes written, or why they could not be written.
    using SaveOutcome = std::variant<std::uint64_t, FileError>;
    // Ends the save begun with the same path. Written: the bytes become the baseline with the
    // digest (no hashing here), the journal goes, and the guest's writes made meanwhile are applied
    // on top and journaled anew. Not written: the baseline and journal stay, the writes are applied,
    // and the error is thrown.
    void finishSave(const std::optional<std::string>& path, SaveOutcome outcome);
    // Whether a save has begun and not finished.
    bool isSaving() const;

    // Called after an editor lease begins or ends and after a reload, on the thread that made the
    // change, with the drive's lock held: it should only pass the news on (the host posts it to
    // its own thread). Empty: nobody is told.
    void setChangeHandler(std::function<void()> handler);
    // Called when a reload replaces an image that differs from its baseline, with that image and
    // the keeper of its changes, on the thread that reloads and with the drive's lock held: it
    // should only pass them on (the host posts them to its own thread, where the image becomes a
    // recovery copy). Empty: the image is gone.
    void setDiscardedImageHandler(std::function<void(Bytes image, std::shared_ptr<GuestChanges>)> handler);
    // Takes every image the drive lets go of (replaced by a reload, a profile load or an editor's
    // hand-back, or held when the drive is destroyed) unless it went to the discarded-image handler,
    // so that freeing hundreds of MiB happens where it does not hold up the guest. Called on
    // whichever thread lets go, possibly the one destroying the drive; it must not throw. Empty: the
    // image is freed in place.
    void setImageReleaser(std::function<void(Bytes image)> releaser);

    // Where the journals of this drive's guest writes are made, and the transport recorded in
    // them; null: writes are not journaled. Setting the store the drive already has changes
    // nothing; another one lets an undecided journal go (a fault, logged; it stays for the next
    // start). After a journal went, a later write begins a new one that first records every sector
    // still differing from the baseline.
    void setJournalStore(std::shared_ptr<DriveJournalStore> store, std::string transport);
    // The state of the drive's journal (tests).
    GuestChanges::State changesState() const;

  private:
    // The image as it is now becomes the baseline.
    void resetBaseline();
    // After the image file was read, or written by the program itself: what is wrong with it, and
    // its identity for the profile (with the baseline's digest, which is what the file holds). Under
    // the lock.
    enum class ImageFileEvent { read, ownWrite };
    void noteImageFile(ImageFileEvent event);
    // Keeps the baseline's bytes of the sector before the guest's first write of it.
    void keepBaselineSector(std::uint64_t lsn);
    bool differsFromBaseline() const;
    void ensureStorageLoaded();
    // Makes a file's bytes the image (with the drive's lock held); a read error changes nothing.
    ReloadResult adoptReloadedImage(ImageRead read, bool replacingIdentity);
    // Makes image the drive's image and its digest the baseline's; the image it replaces goes to
    // the releaser. Under the lock.
    void replaceImage(LoadedImage image);
    void releaseImage(Bytes image);
    void announceChange() const;
    // Records an accepted write in the journal, beginning one when there is none.
    void journalWrite(std::uint64_t lsn, std::span<const std::uint8_t> sector);
    // A new journal of the store holding every change since the baseline; null when none was made,
    // or when it could not record them all while the drive has a journal.
    std::shared_ptr<DriveWriteJournal> beginJournal();
    // The digest of the baseline's bytes (computed once per baseline).
    std::uint64_t baselineDigest();
    // The journal goes: its records are now part of the baseline.
    void discardJournal(GuestChanges::Reason why);
    // A guest write accepted into the image: grows it when needed, journals it when `journaled`,
    // and keeps the baseline's bytes of the sector first. Under the lock, not while saving.
    void applyWrite(std::uint64_t lsn, std::span<const std::uint8_t> sector, bool journaled);
    // Throws file locking while a save runs: the image is being written and may not be replaced.
    void refuseWhileSaving() const;
    bool fitsHDBDOSGeometry(std::int64_t lsn) const;

    const std::int64_t driveNumber_;
    std::string imagePath_;
    Bytes bookmarkData_;
    std::string imageProblem_;
    Bytes storageContainer_;
    bool isStorageLoaded_ = false;
    bool profileLoadFailed_ = false;
    mutable std::recursive_mutex storageLock_;
    std::optional<common::Uuid> editorLease_;
    // The baseline's size, and its bytes of each sector written since (by LSN; a sector that the
    // baseline's end cuts holds only the bytes before the end).
    std::uint64_t baselineSize_ = 0;
    std::map<std::uint64_t, Sector> baselineSectors_;
    // Which sectors baselineSectors_ holds, by LSN: looked up on every guest write, where a walk of
    // the map's nodes misses the cache once the guest has written a few hundred sectors.
    std::vector<bool> keptSectors_;
    common::Uuid mediaGeneration_ = common::Uuid::random();
    std::function<void()> changeHandler_;
    std::function<void(Bytes, std::shared_ptr<GuestChanges>)> discardedImageHandler_;
    std::function<void(Bytes)> imageReleaser_;
    std::shared_ptr<DriveJournalStore> journalStore_;
    std::string journalTransport_;
    GuestChanges changes_{driveNumber_};
    std::optional<std::uint64_t> baselineDigest_;
    // While a save runs: the guest's writes since it began, by LSN, applied when it ends.
    bool saving_ = false;
    std::map<std::uint64_t, Sector> writesDuringSave_;
};
