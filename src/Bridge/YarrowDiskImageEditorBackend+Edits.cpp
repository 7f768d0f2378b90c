// Edits of a volume file: importing a file, making a folder, renaming, deleting and moving
// entries, and setting OS-9 owners and permissions. Each runs inside the edit protocol
// (VolumeEdit.h). Disk BASIC volumes and OS-9 volumes with one-sector clusters change through
// the disk library; OS-9 volumes with larger clusters, and all moves, change directly in
// memory (DirectClusterEditing.h, FileMoves.h), validated and written back whole.
#include "Bridge/YarrowDiskImageEditorBackend.h"

#include "Bridge/BackendClock.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/DirectClusterEditing.h"
#include "Bridge/EntryNames.h"
#include "Bridge/FileMoves.h"
#include "Bridge/OpenPath.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/VolumeBytes.h"
#include "Bridge/VolumeEdit.h"
#include "disk/include/cocoerror.h"
#include "disk/include/decbpath.h"
#include "disk/include/os9path.h"

#include <algorithm>
#include <span>

using namespace yarrow;

namespace {

// Besides limiting imports, this keeps the uint32_t counts in importThroughLibrary's write loop
// from being cut short.
constexpr uint64_t kLargestImport = 16777216; // 16 MiB
constexpr size_t kMostMoved = 4096;

constexpr int kWriteMode = cocodisk::kOs9Write;                              // 2
constexpr int kWriteNewMode = cocodisk::kOs9Write | cocodisk::kOs9NoReplace; // 258
constexpr int kImportAttributes = 11; // owner read and write, public read
constexpr unsigned char kAsciiFlag = 255;

// The imported bytes where they lie, not copied.
std::span<const uint8_t> bytesOf(const QByteArray& data) {
    // The span borrows the QByteArray's storage, so the array must outlive it and stay unmodified;
    // here it is importData's own argument, which lasts for the whole edit.
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}

// Resolves a caller's path and insists on a directory; `notADirectory` is the sentence shown
// otherwise. The node returned belongs to `image`, so it must not be used after the image is gone.
const Node& directoryAt(const Image& image, const QString& path, const char* notADirectory) {
    const Node& node = image.find(imagePath(path, image.decb, true));
    if (!node.directory)
        fail(notADirectory);
    return node;
}

// Nodes are keyed by lower-case path, so two names that differ only in case count as the same
// entry: with CMDS/Foo on the volume, cmds/foo exists too.
bool exists(const Image& image, const std::string& path) {
    return image.nodes.count(lower(path)) != 0;
}

// Creates the file through the library and writes all of `data` into it.
void importThroughLibrary(const QUrl& volumeURL, const Image& image, const std::string& path,
                          std::span<const uint8_t> data, int fileType, bool ascii, bool replace) {
    OpenPath file(image.decb);
    const std::string name = toolPath(volumeURL, path);
    // importData has already refused an existing name when `replace` is false; the no-replace bit
    // asks the library to hold to the same rule.
    const int mode = replace ? kWriteMode : kWriteNewMode;
    // Only Disk BASIC takes the file type and ASCII flag. An OS-9 file gets the fixed import
    // attributes instead, so both arguments have no effect there.
    check(image.decb
              ? cocodisk::_decb_create(&file.decbPath, name.c_str(), mode, fileType, ascii ? kAsciiFlag : 0)
              : cocodisk::_os9_create(&file.os9Path, name.c_str(), mode, kImportAttributes),
          "Create image file");
    uint64_t done = 0;
    // Empty data skips the loop, leaving a file that was created and closed with nothing written
    // to it.
    while (done < data.size()) {
        const uint32_t wanted = uint32_t(data.size() - done);
        // The count goes in as the bytes wanted and comes back as the bytes written. With 1000
        // bytes and a first write of 600, `done` becomes 600 and the next round asks for 400.
        uint32_t count = wanted;
        check(image.decb ? cocodisk::_decb_write(file.decbPath, data.data() + done, &count)
                         : cocodisk::_os9_write(file.os9Path, data.data() + done, &count),
              "Write image file");
        // A zero count would repeat the loop forever, and a count above `wanted` would carry
        // `done` past the end of the data.
        if (count == 0 || count > wanted)
            fail("The image writer did not complete the file.");
        done += count;
    }
    // The path is closed before the edit protocol reads the file again for its check.
    file.close();
}

// Sets the three descriptor bytes through a whole-disk path of the library, then checks that
// nothing else of the volume file changed.
void setMetadataThroughLibrary(const QUrl& volumeURL, const Image& image, uint64_t descriptorSector,
                               const std::array<uint8_t, 3>& fields) {
    // These are the bytes validated before the edit. This function runs only for volumes that
    // edit() holds in memory, so the library's writes to the file do not show through here.
    const auto validated = image.bytes.begin() + ptrdiff_t(descriptorSector * kSector);
    std::array<uint8_t, kSector> sector{};
    OpenPath disk(false);
    disk.open(volumeURL, "@", kWriteMode);
    check(cocodisk::_os9_lsn_get(disk.os9Path, uint32_t(descriptorSector), 0, sector.data(), sector.size()),
          "Read OS-9 descriptor");
    // The whole sector is written back below, not just three bytes, so it must first match the
    // validated one; otherwise the write would build on a descriptor nobody has checked.
    if (!std::equal(sector.begin(), sector.end(), validated))
        fail("The OS-9 descriptor changed while its metadata was being edited.");
    // The fields go to bytes 0 to 2 of the descriptor, in the order attributes, group, user. The
    // rest of the sector goes back as it was read.
    std::copy(fields.begin(), fields.end(), sector.begin());
    check(cocodisk::_os9_lsn_put(disk.os9Path, uint32_t(descriptorSector), 0, sector.data(), sector.size()),
          "Write OS-9 metadata");
    disk.close();

    // The expected result is built in a copy because edit() needs `image.bytes` unchanged to
    // restore the file if the comparison fails.
    std::vector<uint8_t> expected(image.bytes.begin(), image.bytes.end());
    std::copy(fields.begin(), fields.end(), expected.begin() + ptrdiff_t(descriptorSector * kSector));
    // This compares the whole file, not just the descriptor, so a stray write anywhere is caught.
    // The exception reaches edit(), which writes the held bytes back.
    if (load(volumeURL) != expected)
        fail("The metadata edit changed bytes outside the entry's attributes and owner. "
             "The private working image has been restored.");
}

} // namespace

// Checks the request against the validated image first, then follows one of two routes: new volume
// bytes returned for the protocol to validate and write, or a write through the library, signalled
// by returning nothing.
bool YarrowDiskImageEditorBackend::importData(const QByteArray& data, const QString& fileName,
                                              const QString& directory, const QUrl& imageURL, qint64 fileType,
                                              bool ascii, bool replace, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            // The type is range-checked on OS-9 volumes as well, though only Disk BASIC stores it.
            // A file of exactly 16777216 bytes is still accepted.
            if (uint64_t(data.size()) > kLargestImport || fileType < 0 || fileType > 3)
                fail("Choose a supported file type and a file no larger than 16 MiB.");
            const Node& folder = directoryAt(image, directory, "The import destination is not a directory.");
            const std::string entryName = name(string(fileName), image.decb);
            const std::string path = joinPath(folder.path, entryName);
            const auto existing = image.nodes.find(lower(path));
            // `replace` applies to files only: a directory with the same name is refused whatever
            // its value.
            if (existing != image.nodes.end()) {
                if (existing->second.directory)
                    fail("A directory already has that name.");
                if (!replace)
                    fail("A file already has that name. Confirm replacement or use a different name.");
            }
            // The comparison is with the volume's whole capacity, not its free bytes, so passing
            // it does not mean the data fits beside the files already there.
            if (uint64_t(data.size()) > image.capacity)
                fail("This file is larger than the disk's usable capacity.");

            // The bytes may be moved out, but `folder` stays valid because it refers to the
            // image's nodes. After such a move edit() finds the bytes empty and skips its restore,
            // which is right because nothing has been written to the file yet.
            if (editedInMemory(image))
                return createClusterEntry(std::move(image.bytes), image, folder, entryName, bytesOf(data),
                                          false, replace, localNow());
            // From here the file itself changes, and any failure is undone by edit() from the
            // bytes it holds.
            importThroughLibrary(imageURL, image, path, bytesOf(data), int(fileType), ascii, replace);
            return std::nullopt;
        });
    });
}

// Follows the same two routes as importData, without a replace option: any entry of that name,
// file or folder, stops it.
bool YarrowDiskImageEditorBackend::makeDirectory(const QString& newName, const QString& inDirectory,
                                                 const QUrl& imageURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            // A Disk BASIC disk has a single flat directory, so there is nothing to nest a folder
            // in.
            if (image.decb)
                fail("Disk BASIC images do not support folders.");
            const Node& folder = directoryAt(image, inDirectory, "The destination is not a directory.");
            const std::string entryName = name(string(newName), false);
            const std::string path = joinPath(folder.path, entryName);
            if (exists(image, path))
                fail("An entry already has that name.");
            // The same builder serves files and folders: here it gets no data, the directory flag
            // set and replacement off.
            if (editedInMemory(image))
                return createClusterEntry(std::move(image.bytes), image, folder, entryName, {}, true, false,
                                          localNow());
            check(cocodisk::_os9_makdir(toolPath(imageURL, path).c_str()), "Create OS-9 directory");
            return std::nullopt;
        });
    });
}

// Changes only the entry's name within its parent directory; putting an entry in another folder is
// the work of moveFiles.
bool YarrowDiskImageEditorBackend::renameEntry(const QString& path, const QString& toName,
                                               const QUrl& imageURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            const Node& node = image.find(imagePath(path, image.decb, false));
            const std::string newName = name(string(toName), image.decb);
            // The entry's own key takes part in this lookup, so a change of case alone, such as
            // Startup to STARTUP, is refused as an existing name.
            if (exists(image, joinPath(node.parentPath, newName)))
                fail("An entry already has that name.");
            if (editedInMemory(image)) {
                // The record's byte offset is looked up while the image still has its bytes; after
                // the move on the next line the search would have no directory content to read.
                const uint64_t record = findDirectoryEntry(image, image.find(node.parentPath), node);
                VolumeBytes bytes = std::move(image.bytes);
                // The new record keeps the old descriptor sector, so the entry still leads to the
                // same descriptor and data, and only this directory record is overwritten.
                const auto renamed = directoryEntry(newName, node.descriptorSector);
                std::copy(renamed.begin(), renamed.end(), bytes.write(record, renamed.size()).begin());
                return bytes;
            }
            const std::string oldPath = toolPath(imageURL, node.path);
            // The library takes the full path of the old entry but only the bare new name.
            check(image.decb ? cocodisk::_decb_rename(oldPath.c_str(), newName.c_str())
                             : cocodisk::_os9_rename(oldPath.c_str(), newName.c_str()),
                  "Rename image entry");
            return std::nullopt;
        });
    });
}

// Deletes one file or one empty folder; there is no recursive delete, so a caller must empty a
// folder first.
bool YarrowDiskImageEditorBackend::deleteEntry(const QString& path, bool directory, const QUrl& imageURL,
                                               YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            const Node& node = image.find(imagePath(path, image.decb, false));
            // `directory` is what the caller believes the entry to be. If the volume has changed
            // since it was listed, a request to delete a file must not remove a folder, or the
            // reverse.
            if (node.directory != directory)
                fail("The selected entry changed type. Refresh the directory.");
            if (node.directory) {
                // Nodes form one flat map, so children are found by comparing parent paths over
                // all of it. One direct child is enough to refuse, so deeper levels need no
                // search. The node under the empty key never counts as a child.
                const std::string own = lower(node.path);
                for (const auto& [key, child] : image.nodes)
                    if (!key.empty() && lower(child.parentPath) == own)
                        fail("Delete the folder's contents before deleting the folder.");
            }
            if (editedInMemory(image)) {
                // The bytes are moved to a local that deleteClusterEntry edits in place, while
                // `image` still supplies the nodes, among them the `node` reference.
                VolumeBytes bytes = std::move(image.bytes);
                deleteClusterEntry(bytes, image, node);
                return bytes;
            }
            const std::string name = toolPath(imageURL, node.path);
            check(image.decb       ? cocodisk::_decb_kill(name.c_str())
                  : node.directory ? cocodisk::_os9_delete_directory(name.c_str())
                                   : cocodisk::_os9_delete(name.c_str()),
                  "Delete image entry");
            return std::nullopt;
        });
    });
}

// Unlike the other edits, this never goes through the library, even on volumes with one-sector
// clusters: it returns new bytes whatever the cluster size.
bool YarrowDiskImageEditorBackend::moveFiles(const QVariantList& paths, const QString& toDirectory,
                                             const QUrl& imageURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            if (image.decb)
                fail("Moving files between folders is available only for OS-9 images.");
            if (paths.isEmpty() || size_t(paths.size()) > kMostMoved)
                fail("Select from one to 4096 regular files to move.");
            // The destination is held as a copy, not a reference, so it does not depend on the
            // image's nodes while the moves are applied.
            const Node destination = directoryAt(image, toDirectory, "Choose an OS-9 destination folder.");
            // The whole selection is resolved before anything is applied, and the result is one
            // set of bytes. The file therefore receives all the moves together or none of them.
            const std::vector<Move> moves = movedOS9Files(image, paths, destination);
            return applyMoves(image, destination, moves);
        });
    });
}

bool YarrowDiskImageEditorBackend::setOS9MetadataForPath(const QString& path, const QUrl& imageURL,
                                                         qint64 ownerUser, qint64 ownerGroup,
                                                         qint64 permissions,
                                                         YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        editVolumeInMemory(imageURL, [&](Image& image) -> std::optional<VolumeBytes> {
            if (image.decb)
                fail("Disk BASIC entries do not have OS-9 ownership or permission attributes.");
            // The limit of 127 leaves bit 7, the directory bit, out of the caller's reach; the
            // owner values must each fit one descriptor byte.
            if (ownerUser < 0 || ownerUser > 255 || ownerGroup < 0 || ownerGroup > 255 || permissions < 0 ||
                permissions > 127)
                fail("Use owner user and group values from 0 to 255 and permission bits from 0 to 127. "
                     "The directory type cannot be changed.");
            const Node& node = image.find(imagePath(path, false, true));
            // The byte offset of the descriptor in the volume; its first three bytes are the ones
            // replaced.
            const uint64_t descriptor = node.descriptorSector * kSector;
            // Bit 7 is carried over from the current descriptor, so a folder stays a folder.
            // Permissions 27 on a folder give 0x1B | 0x80 = 0x9B; with group 1 and user 5 the
            // fields are 9B 01 05. This must be worked out before the bytes are moved out below.
            const std::array<uint8_t, 3> fields{
                uint8_t(uint8_t(permissions) | (image.bytes[descriptor] & 0x80)), uint8_t(ownerGroup),
                uint8_t(ownerUser)};
            if (!editedInMemory(image)) {
                setMetadataThroughLibrary(imageURL, image, node.descriptorSector, fields);
                return std::nullopt;
            }
            // Only three bytes change here, so no comparison of the whole volume is needed; the
            // protocol still validates the result before writing it.
            VolumeBytes bytes = std::move(image.bytes);
            std::copy(fields.begin(), fields.end(), bytes.write(descriptor, fields.size()).begin());
            return bytes;
        });
    });
}
