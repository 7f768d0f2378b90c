// Disk BASIC directory edits: create, kill and rename.
#include "disk/libdecb/DecbInternal.h"

#include "disk/include/cocofields.h"

#include <cstring>

namespace cocodisk {

using namespace decb;

namespace {

// Deletes the file of directory entry `index` on the disk that `parsed` names.
error_code killEntryAt(const DecbPathName& parsed, unsigned index) {
    // The entry is addressed by index, so the copy drops its file name and opens the disk as a
    // whole, with no lookup by name.
    DecbPathName disk = parsed;
    disk.file.clear();
    disk.wholeDisk = true;
    DecbPath* path = nullptr;
    if (error_code e = openParsed(disk, kDecbRead | kDecbWrite, path))
        return e;
    // From here the path must act as an open file: killOpenFile uses its entry, entry index and
    // map, and the next steps fill in the first two.
    path->wholeDisk = false;
    error_code e = _decb_seekdir(path, index);
    if (e == err::ok)
        e = _decb_readdir(path, path->entry);
    if (e == err::ok) {
        path->entryIndex = index;
        e = killOpenFile(path);
    }
    // The freed granules are so far marked only in path->map, and closing writes that map out, so
    // its result counts too. An earlier error takes precedence.
    const error_code closed = _decb_close(path);
    return e ? e : closed;
}

// Outcome of one createOnce call, meaningful when it returns ok: `done` hands over an open path,
// `again` asks for a fresh attempt with the disk read anew.
enum class CreateStep { done, again };

// One attempt at creating: on an existing name without "do not replace" that file is
// deleted and the caller starts again.
error_code createOnce(const DecbPathName& parsed, int mode, int fileType, int asciiFlag, DecbPath*& out,
                      CreateStep& step) {
    step = CreateStep::done;
    DecbPath* path = nullptr;
    if (error_code e = openParsed(parsed, mode, path))
        return e;
    // With the map put back equal to mapAsRead, _decb_close_image finds no change and skips the
    // map write. The code passed in is handed back so that callers can return it directly.
    auto fail = [&](error_code e) {
        std::memcpy(path->map, path->mapAsRead, sizeof path->map); // nothing reaches the disk
        _decb_close(path);
        return e;
    };
    if (path->mapError)
        return fail(path->mapError);
    unsigned granule = 0;
    // This picks a granule without taking it; the map changes only after the directory scan. From
    // 34 the search tries 34 and 35, then 32 and 33, then 36 and 37, so new files gather around
    // the directory track.
    if (error_code e = find_free_granule(path, kDecbGranules / 2, &granule))
        return fail(e);

    // Zero filling leaves the last-sector byte count at 0. With the one-sector mark set in the map
    // below, lastGranuleBytes gives (1 - 1) * 256 + 0 = 0, an empty file.
    unsigned char entry[kDecbEntryBytes] = {};
    CStringToDECBString(entry + kDecbEntryName, entry + kDecbEntryExtension, path->fileName.c_str());
    entry[kDecbEntryType] = static_cast<unsigned char>(fileType);
    entry[kDecbEntryAscii] = static_cast<unsigned char>(asciiFlag);

    int freeSlot = -1;
    unsigned char existing[kDecbEntryBytes];
    // The scan goes on past the first free slot, because an entry with the same name may lie
    // further along.
    for (unsigned index = 0; index < kDecbDirectoryEntries; ++index) {
        if (error_code e = _decb_readdir(path, existing))
            return fail(e);
        if (!entryInUse(existing)) {
            if (freeSlot < 0)
                freeSlot = int(index);
            continue;
        }
        if (sameEntryName(existing, entry)) {
            if (mode & kDecbNoReplace)
                return fail(err::alreadyExists);
            // Given ok, this simply closes the path. It has to come before killEntryAt, which
            // opens the disk again and frees granules in its own copy of the map, leaving this
            // path's copy out of date.
            fail(err::ok);
            if (error_code e = killEntryAt(parsed, index))
                return e;
            step = CreateStep::again;
            return err::ok;
        }
    }
    if (freeSlot < 0)
        return fail(err::diskFull);

    path->map[granule] = kDecbLastGranule + 1; // last granule, one sector, no bytes yet
    entry[kDecbEntryFirstGranule] = static_cast<unsigned char>(granule);
    std::memcpy(path->entry, entry, sizeof entry);
    path->entryIndex = unsigned(freeSlot);
    // The entry reaches the disk here, while the map waits for the close of the path. If the write
    // fails, `fail` also gives the granule back.
    if (error_code e = rewriteEntry(path))
        return fail(e);
    path->cursor = path->entryIndex;
    path->position = 0;
    out = path;
    return err::ok;
}

} // namespace

// Creates an empty file and leaves it open in *out, which the caller must pass to _decb_close. On
// error *out stays null once the arguments have passed their check.
error_code _decb_create(DecbPath** out, const char* name, int mode, int fileType, int asciiFlag) {
    if (!out || !name)
        return err::badArgument;
    *out = nullptr;
    DecbPathName parsed;
    if (error_code e = SplitDecbPathName(name, parsed))
        return e;
    // The name must fit the 8 + 3 fields, or the entry would hold a different name.
    if (_decb_prsnam(parsed.file.c_str()))
        return err::badName;
    if (mode & kDecbDirectory)
        return err::notADirectoryMode;
    // Each replacement deletes one of at most 72 entries, so this ends.
    for (unsigned attempt = 0; attempt <= kDecbDirectoryEntries; ++attempt) {
        DecbPath* path = nullptr;
        CreateStep step;
        if (error_code e = createOnce(parsed, mode, fileType, asciiFlag, path, step))
            return e;
        if (step == CreateStep::done) {
            *out = path;
            return err::ok;
        }
    }
    return err::alreadyExists;
}

error_code _decb_kill(const char* name) {
    DecbPath* path = nullptr;
    if (error_code e = _decb_open(&path, name, kDecbRead | kDecbWrite))
        return e;
    if (path->wholeDisk) {
        _decb_close(path);
        return err::badName;
    }
    const error_code e = killOpenFile(path);
    if (e)
        std::memcpy(path->map, path->mapAsRead, sizeof path->map);
    const error_code closed = _decb_close(path);
    return e ? e : closed;
}

error_code _decb_rename(const char* name, const char* newName) {
    return _decb_rename_ex(name, newName, nullptr);
}

// Renames by rewriting the directory entry in place; the granule chain and the map stay as they
// are. A non-null lastEntry must have room for kDecbEntryBytes and receives the entry read last.
error_code _decb_rename_ex(const char* name, const char* newName, unsigned char* lastEntry) {
    if (!name || !newName)
        return err::badArgument;
    DecbPathName parsed;
    if (error_code e = SplitDecbPathName(name, parsed))
        return e;
    // The file name itself is checked (without an HDB-DOS disk number after it).
    if (_decb_prsnam(parsed.file.c_str()) || _decb_prsnam(newName))
        return err::badName;
    DecbPath* path = nullptr;
    if (error_code e = _decb_open(&path, name, kDecbRead | kDecbWrite))
        return e;

    unsigned char renamed[kDecbEntryBytes];
    // Working from a copy of the entry keeps its type, ASCII flag, first granule and last-sector
    // byte count; just the name fields are replaced.
    std::memcpy(renamed, path->entry, sizeof renamed);
    CStringToDECBString(renamed + kDecbEntryName, renamed + kDecbEntryExtension, newName);

    unsigned char entry[kDecbEntryBytes];
    // _decb_open left the cursor at the file's own entry, so the scan must be rewound to see the
    // entries before it.
    _decb_seekdir(path, 0);
    for (unsigned index = 0; index < kDecbDirectoryEntries; ++index) {
        if (error_code e = _decb_readdir(path, entry)) {
            _decb_close(path);
            return e;
        }
        if (lastEntry)
            std::memcpy(lastEntry, entry, sizeof entry);
        // The file's own entry is skipped, so a change of letter case alone, such as game.bas to
        // GAME.BAS, is not taken for a clash.
        if (index != path->entryIndex && entryInUse(entry) && sameEntryName(entry, renamed)) {
            _decb_close(path);
            return err::alreadyExists;
        }
    }
    // rewriteEntry writes out path->entry, so the new name has to be placed there first.
    std::memcpy(path->entry, renamed, sizeof renamed);
    const error_code written = rewriteEntry(path);
    const error_code closed = _decb_close(path);
    return written ? written : closed;
}

} // namespace cocodisk
