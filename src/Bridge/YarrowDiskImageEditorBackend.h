#pragma once

#include "Bridge/BackendFrame.h"
#include "Bridge/YarrowDiskImageEditorError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// The disk editor's only way to read and change disk images. A class of static methods only:
// no instances and no state between calls. Its one caller, the editor's store, names a private
// file (the working image or the volume file) in every call; each method reads that file
// afresh, validates the whole volume before it uses it, runs inside `perform` (BackendFrame.h)
// and reports any failure as one YarrowDiskImageEditorError with one sentence.
//
// The methods build on the shared pieces next to this file: the records (Volume, ByteRange,
// Image, Node, OpenPath), the names and paths (EntryNames.h), the private files
// (PrivateFiles.h) and the failures (BackendFailure.h).
class YarrowDiskImageEditorBackend {
  public:
    YarrowDiskImageEditorBackend() = delete;

    // Whole volumes of a working image (YarrowDiskImageEditorBackend+Volumes.cpp).

    // The volumes of a raw working image, the OS-9 volume first, then the Disk BASIC disks by
    // offset: one map each with "id", "format" ("os9" or "decb"), "name", "offset_bytes",
    // "byte_count" and "index".
    static std::optional<QVariantList> discoverVolumesAtURL(const QUrl& imageURL,
                                                            YarrowDiskImageEditorError* error = nullptr);
    // Copies the volume with the id into the volume file (a separate file).
    static bool extractVolume(const QString& volumeId, const QUrl& imageURL, const QUrl& outputURL,
                              YarrowDiskImageEditorError* error = nullptr);
    // Writes a valid volume file of the same size and kind back over its volume in the image.
    static bool replaceVolume(const QString& volumeId, const QUrl& imageURL, const QUrl& volumeURL,
                              YarrowDiskImageEditorError* error = nullptr);
    // Describes a volume file: "format", "format_name", "byte_count", "writable",
    // "capacity_bytes", "used_bytes", "free_bytes", "allocation_unit_bytes",
    // "protected_suffix_bytes".
    static std::optional<QVariantMap> inspectImageAtURL(const QUrl& volumeURL,
                                                        YarrowDiskImageEditorError* error = nullptr);

    // Reading a volume file (YarrowDiskImageEditorBackend+Reading.cpp).

    // The entries of one directory (the empty path is the root), in name order: maps with
    // "name", "path", "size", "is_directory", "type", "file_type", "encoding", "ascii",
    // "attributes", "permissions", "owner", "group" and "modified" (null where absent).
    static std::optional<QVariantList> listDirectory(const QString& path, const QUrl& imageURL,
                                                     YarrowDiskImageEditorError* error = nullptr);
    // The whole content of one file of at most 16 MiB.
    static std::optional<QByteArray> readFile(const QString& path, const QUrl& imageURL,
                                              YarrowDiskImageEditorError* error = nullptr);
    // A report of the OS-9 memory modules the file consists of, one paragraph per module.
    static std::optional<QString> identifyFile(const QString& path, const QUrl& imageURL,
                                               YarrowDiskImageEditorError* error = nullptr);

    // Changing a volume file (YarrowDiskImageEditorBackend+Edits.cpp). Each edit validates the
    // whole volume before and after the change and, on any failure, leaves the volume file
    // holding exactly the bytes it held before.

    // Imports `data` as `fileName` into `directory` (the empty path is the root); `fileType`
    // (0 to 3) and `ascii` are stored on Disk BASIC. An existing file is replaced only with
    // `replace`; a directory never is.
    static bool importData(const QByteArray& data, const QString& fileName, const QString& directory,
                           const QUrl& imageURL, qint64 fileType, bool ascii, bool replace,
                           YarrowDiskImageEditorError* error = nullptr);
    // Makes an OS-9 directory named `newName` in `inDirectory`.
    static bool makeDirectory(const QString& newName, const QString& inDirectory, const QUrl& imageURL,
                              YarrowDiskImageEditorError* error = nullptr);
    // Renames the entry at `path` to `toName` in the same directory.
    static bool renameEntry(const QString& path, const QString& toName, const QUrl& imageURL,
                            YarrowDiskImageEditorError* error = nullptr);
    // Deletes the file, or the empty directory, at `path`; `directory` says which is expected.
    static bool deleteEntry(const QString& path, bool directory, const QUrl& imageURL,
                            YarrowDiskImageEditorError* error = nullptr);
    // Moves 1 to 4096 regular OS-9 files (paths as texts) into `toDirectory`.
    static bool moveFiles(const QVariantList& paths, const QString& toDirectory, const QUrl& imageURL,
                          YarrowDiskImageEditorError* error = nullptr);
    // Sets an OS-9 entry's owner user and group (0 to 255) and permission bits (0 to 127); the
    // directory bit is kept.
    static bool setOS9MetadataForPath(const QString& path, const QUrl& imageURL, qint64 ownerUser,
                                      qint64 ownerGroup, qint64 permissions,
                                      YarrowDiskImageEditorError* error = nullptr);
};
