// Creating, deleting and renaming entries of OS-9 directories.
#include "disk/librbf/RbfInternal.h"

#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"
#include "disk/include/cocotime.h"

#include <cstring>
#include <memory>

namespace cocodisk {

using namespace rbf;

namespace {

// Closes a path when it goes out of scope unless it was handed on.
struct PathGuard {
    Os9Path* path = nullptr;
    // The result of this close is lost, so paths that must report a failed close call close()
    // themselves.
    ~PathGuard() {
        if (path)
            _os9_close(path);
    }
    error_code close() {
        Os9Path* p = path;
        // Cleared before closing, so the destructor cannot close the same path again.
        path = nullptr;
        return p ? _os9_close(p) : err::ok;
    }
};

bool isDotName(const std::string& name) {
    return name == "." || name == "..";
}

// A directory entry naming `name` (at most 29 characters, bit 7 on the last) and `lsn`.
void buildEntry(unsigned char* entry, const std::string& name, uint32_t lsn) {
    std::memset(entry, 0, kOs9EntrySize);
    const size_t length = std::min<size_t>(name.size(), 29);
    std::memcpy(entry, name.data(), length);
    if (length > 0)
        entry[length - 1] |= 0x80;
    // The sector number fills bytes 29 to 31, directly behind the longest possible name.
    _int3(lsn, entry + 29);
}

// Reads the next entry; false at the end of the directory (`error` 0) or on a read error.
bool nextEntry(Os9Path* directory, unsigned char* entry, error_code& error) {
    // Deleted entries, whose first byte is 0, are returned like the others; callers have to test
    // for them.
    error = _os9_readdir(directory, entry);
    if (error == err::endOfFile) {
        error = err::ok;
        return false;
    }
    return error == err::ok;
}

// Rewrites the entry just read.
error_code rewriteEntry(Os9Path* directory, const unsigned char* entry) {
    // Reading moved the position past the entry, so it goes back by one entry before writing. The
    // size is widened before it is negated.
    if (error_code e = _os9_seek(directory, -int64_t(kOs9EntrySize), kOs9SeekCur))
        return e;
    return _os9_writedir(directory, entry);
}

// An entry name that, joined into an image path name, would address something else.
bool addressableName(const std::string& name) {
    // True when the name can be joined: a '/' would add a level, a ',' would end the path piece,
    // and a final '@' would select the whole disk.
    return !name.empty() && name.find('/') == std::string::npos && name.find(',') == std::string::npos &&
           name.back() != '@';
}

error_code deleteDirectoryTree(const std::string& name, int depth);

} // namespace

// Opens the directory that holds `name` and puts the final component in `last`. "disk.dsk,A/B/C"
// opens "disk.dsk,A/B/." with last "C", and "disk.dsk,C" opens "disk.dsk,.". On success the caller
// owns the path and must close it.
error_code _os9_open_parent_directory(Os9Path** path, const char* name, int mode, std::string& last) {
    if (!path || !name)
        return err::badArgument;
    *path = nullptr;
    Os9PathName parts;
    if (error_code e = SplitOs9PathName(name, parts))
        return e;
    const size_t slash = parts.path.rfind('/');
    std::string parent;
    if (slash == std::string::npos) {
        last = parts.path;
        parent = ".";
    } else {
        last = parts.path.substr(slash + 1);
        parent.assign(parts.path, 0, slash + 1);
        parent.push_back('.');
    }
    std::string full = parts.image;
    full.push_back(',');
    full.append(parent);
    return _os9_open(path, full.c_str(), mode);
}

// The result reads backwards from the name: ok means no entry matches, alreadyExists means one
// does, and other codes are failures. The search rewinds first and leaves the position behind the
// match or at the end.
error_code _os9_file_exists(Os9Path* directory, const char* name) {
    if (!directory || !name)
        return err::badArgument;
    if (error_code e = _os9_seek(directory, 0, kOs9SeekSet))
        return e;
    unsigned char entry[kOs9EntrySize];
    error_code e = err::ok;
    while (nextEntry(directory, entry, e))
        if (entry[0] != 0 && entryNameIs(entry, name))
            return err::alreadyExists;
    return e;
}

// Clears the bitmap bits of the clusters in the file's segments. It changes neither the descriptor
// nor the directory entry, and the descriptor's own cluster is left to the caller.
error_code _os9_freefile(Os9Path* directory, uint32_t descriptorLsn) {
    if (!directory)
        return err::badArgument;
    unsigned char descriptor[kDescriptorBytes];
    if (error_code e = readDescriptor(directory, descriptorLsn, descriptor))
        return e;
    const unsigned spc = directory->sectorsPerCluster;
    if (spc == 0)
        return err::badSector;
    const uint32_t usable = usableClusters(directory);
    for (unsigned i = 0; i < kSegmentCount; ++i) {
        const Segment s = segmentAt(descriptor, i);
        if (s.lsn == 0)
            break;
        if (s.count == 0)
            continue;
        const uint32_t first = s.lsn / spc;
        // Added in 64 bits so that a large segment cannot wrap. With 4 sectors per cluster, a
        // segment of 3 sectors at 5 has first 1 and last (5 + 3 - 1) / 4 = 1.
        const uint32_t last = uint32_t((uint64_t(s.lsn) + s.count - 1) / spc);
        // The second test keeps a damaged segment from reaching beyond the bitmap.
        for (uint32_t c = first; c <= last && c < usable; ++c)
            markCluster(directory, c, false);
    }
    return err::ok;
}

error_code _os9_create(Os9Path** out, const char* name, int mode, int attributes) {
    if (!out || !name)
        return err::badArgument;
    *out = nullptr;
    Os9PathName parts;
    if (error_code e = SplitOs9PathName(name, parts))
        return e;

    PathGuard parent;
    std::string last;
    if (error_code e = _os9_open_parent_directory(&parent.path, name, 0x82, last))
        return e;
    // Leaves the loop only with the name free. Each replacing pass deletes one entry and looks
    // again, so duplicate entries of the same name go one by one. A directory is not replaced,
    // because _os9_delete refuses it and that error ends the call.
    for (;;) {
        if (_os9_prsnam(last.c_str()))
            return err::badName;
        const error_code exists = _os9_file_exists(parent.path, last.c_str());
        if (exists == err::ok)
            break;
        if (exists != err::alreadyExists)
            return exists;
        if (mode & kOs9NoReplace)
            return err::alreadyExists;
        // Replace: delete the existing file, then look again.
        parent.close();
        // _os9_delete opens the directory through a path of its own. The parent is closed before
        // and reopened after it, so that no entries or bitmap from before the deletion are used.
        if (error_code e = _os9_delete(name))
            return e;
        if (error_code e = _os9_open_parent_directory(&parent.path, name, 0x82, last))
            return e;
    }

    Os9Path* dir = parent.path;
    // Checked before a cluster is taken or anything is written.
    if (dir->bitmapError)
        return dir->bitmapError;
    unsigned char descriptor[kDescriptorBytes] = {};
    descriptor[0] = static_cast<unsigned char>(attributes);
    // Bytes 3 to 7 hold the five-byte modification time; they stay zero if the time cannot be
    // converted.
    UnixToOS9Time(GetSafeTimestamp(), descriptor + 3);
    // The link count, which _os9_delete counts down; at 0 the file's space is released.
    descriptor[8] = 1;
    // The creation date keeps only year, month and day.
    std::memcpy(descriptor + 13, descriptor + 3, 3);
    uint32_t lsn = 0;
    if (error_code e = _os9_getfreebit(dir, &lsn))
        return e;
    const unsigned spc = dir->sectorsPerCluster;
    // The descriptor needs just the first sector of its cluster, so the rest becomes the first
    // data segment: with 4 sectors per cluster and the descriptor at 40, the segment is 3 sectors
    // from 41. With one sector per cluster the file starts without segments.
    if (spc > 1)
        setSegment(descriptor, 0, {lsn + 1, spc - 1});
    // The descriptor goes to disk before the entry, so the directory does not come to name a
    // sector that was never filled in. If the write fails, the cluster is marked free again.
    if (error_code e = writeDescriptor(dir, lsn, descriptor)) {
        markCluster(dir, lsn / spc, false);
        return e;
    }

    unsigned char entry[kOs9EntrySize];
    buildEntry(entry, last, lsn);
    error_code e = _os9_seek(dir, 0, kOs9SeekSet);
    unsigned char existing[kOs9EntrySize];
    bool placed = false;
    // Takes the first deleted slot. If there is none, the scan ends with `e` at ok and the
    // position at the end, which is where the write below appends.
    while (!e && nextEntry(dir, existing, e)) {
        if (existing[0] == 0) {
            e = rewriteEntry(dir, entry);
            placed = true;
            break;
        }
    }
    if (!e && !placed)
        e = _os9_writedir(dir, entry); // at the end: the directory grows
    if (e) {
        markCluster(dir, lsn / spc, false);
        return e;
    }
    // A failed close is reported before the new file is opened, so the caller gets no path in that
    // case.
    if (error_code closed = parent.close())
        return closed;
    return _os9_open(out, name, mode);
}

error_code _os9_makdir(const char* name) {
    if (!name)
        return err::badArgument;
    uint32_t parentLsn = 0;
    {
        PathGuard parent;
        std::string last;
        if (error_code e = _os9_open_parent_directory(&parent.path, name, 0x82, last))
            return e;
        // Noted now for the ".." entry; the parent must be closed again because _os9_create opens
        // it itself.
        parentLsn = parent.path->descriptorLsn;
        if (error_code e = parent.close())
            return e;
    }
    PathGuard directory;
    if (error_code e = _os9_create(&directory.path, name, 0x182, 0xBF))
        return e;
    unsigned char entry[kOs9EntrySize];
    buildEntry(entry, "..", parentLsn);
    if (error_code e = _os9_writedir(directory.path, entry))
        return e;
    // The directory's own sector number is known only after _os9_create, so "." can't be prepared
    // earlier.
    buildEntry(entry, ".", directory.path->descriptorLsn);
    if (error_code e = _os9_writedir(directory.path, entry))
        return e;
    return directory.close();
}

error_code _os9_delete(const char* name) {
    if (!name)
        return err::badArgument;
    {
        // "." and ".." are links of their directories, never files to delete.
        Os9PathName parts;
        if (error_code e = SplitOs9PathName(name, parts))
            return e;
        const size_t slash = parts.path.rfind('/');
        if (isDotName(slash == std::string::npos ? parts.path : parts.path.substr(slash + 1)))
            return err::badArgument;
        Os9Path* asDirectory = nullptr;
        // Opening the name as a directory serves purely as a test: if it works, the call refuses.
        // Directories go through _os9_delete_directory.
        if (_os9_open(&asDirectory, name, 0x81) == err::ok) {
            _os9_close(asDirectory);
            return err::isDirectory;
        }
    }
    PathGuard parent;
    std::string last;
    if (error_code e = _os9_open_parent_directory(&parent.path, name, 0x82, last))
        return e;
    if (isDotName(last))
        return err::badArgument;
    Os9Path* dir = parent.path;
    unsigned char entry[kOs9EntrySize];
    error_code e = err::ok;
    bool found = false;
    while (nextEntry(dir, entry, e)) {
        if (entry[0] == 0 || !entryNameIs(entry, last))
            continue;
        found = true;
        // Tested before the link count changes, because freeing space later needs a readable
        // bitmap.
        if (dir->bitmapError)
            return dir->bitmapError;
        const uint32_t lsn = int3(entry + 29);
        unsigned char descriptor[kDescriptorBytes];
        if ((e = readDescriptor(dir, lsn, descriptor)))
            return e;
        // A count of 2 drops to 1 and only this entry disappears; a count already at 0 stays there
        // instead of wrapping to 255.
        const unsigned links = descriptor[8] > 0 ? descriptor[8] - 1u : 0u;
        descriptor[8] = static_cast<unsigned char>(links);
        if ((e = writeDescriptor(dir, lsn, descriptor)))
            return e;
        if (links == 0) {
            if ((e = _os9_freefile(dir, lsn)))
                return e;
            // _os9_freefile released the data clusters, and this releases the descriptor's. With
            // several sectors per cluster both can be the same cluster, and clearing it twice does
            // no harm.
            if (dir->sectorsPerCluster > 0)
                markCluster(dir, lsn / dir->sectorsPerCluster, false);
        }
        // A zero first byte marks the slot as deleted, and _os9_create may reuse it. The remaining
        // bytes stay.
        entry[0] = 0;
        if ((e = rewriteEntry(dir, entry)))
            return e;
        break;
    }
    if (e)
        return e;
    if (!found)
        return err::notFound;
    return parent.close();
}

namespace {

error_code deleteDirectoryTree(const std::string& name, int depth) {
    // Limits the recursion, which would otherwise not end if a damaged directory contained an
    // entry leading back to one of its ancestors.
    if (depth > kOs9MaxTreeDepth)
        return err::badType;
    PathGuard directory;
    if (error_code e = _os9_open(&directory.path, name.c_str(), 0x81))
        return e;
    unsigned char entry[kOs9EntrySize];
    error_code e = err::ok;
    while (nextEntry(directory.path, entry, e)) {
        if (entry[0] == 0)
            continue;
        const std::string child = entryName(entry);
        if (isDotName(child))
            continue;
        if (!addressableName(child))
            return err::badName;
        const std::string joined = name + "/" + child;
        // Closed while the child is deleted, since _os9_delete opens and changes this same
        // directory through another path.
        directory.close();

        Os9Path* probe = nullptr;
        if (_os9_open(&probe, joined.c_str(), 0x81) == err::ok) {
            _os9_close(probe);
            if (error_code sub = deleteDirectoryTree(joined, depth + 1))
                return sub;
            const error_code removed = _os9_delete(joined.c_str());
            // The recursive call already ended by deleting `joined` itself, so notFound is the
            // normal answer here. The second call matters only if another entry has the same name.
            if (removed && removed != err::notFound)
                return removed;
        } else if (error_code removed = _os9_delete(joined.c_str())) {
            return removed;
        }
        // The scan starts over from the first entry. It still ends, because every child removed so
        // far now has a zero first byte and is skipped.
        if (error_code reopened = _os9_open(&directory.path, name.c_str(), 0x82))
            return reopened;
    }
    if (e)
        return e;
    if (error_code closed = directory.close())
        return closed;

    // The emptied directory becomes a plain file and is deleted as one.
    if (error_code reopened = _os9_open(&directory.path, name.c_str(), 0x82))
        return reopened;
    unsigned char descriptor[kDescriptorBytes];
    if (error_code r = _os9_gs_fd(directory.path, sizeof descriptor, descriptor))
        return r;
    // Without this change _os9_delete would open the name as a directory and refuse it. The
    // descriptor must be written and the path closed before that call.
    descriptor[0] = static_cast<unsigned char>(descriptor[0] & ~kOs9AttrDirectory);
    if (error_code w = _os9_ss_fd(directory.path, sizeof descriptor, descriptor))
        return w;
    if (error_code closed = directory.close())
        return closed;
    return _os9_delete(name.c_str());
}

} // namespace

// Works from the leaves upwards and stops at the first error; what was deleted until then stays
// deleted.
error_code _os9_delete_directory(const char* name) {
    if (!name)
        return err::badArgument;
    return deleteDirectoryTree(name, 0);
}

// Renames in two passes: the first reads the whole directory for a conflict, the second changes
// the entry, so a conflict leaves the directory untouched. `lastEntry`, if given, receives each
// entry as read, so after a success it holds the renamed entry with its old name.
error_code _os9_rename_ex(const char* name, const char* newName, unsigned char* lastEntry) {
    if (!name || !newName)
        return err::badArgument;
    const std::string replacement = newName;
    // The prefix test refuses every name beginning with "..", such as "..x", not just ".." itself.
    if (replacement == "." || replacement.rfind("..", 0) == 0)
        return err::badArgument;
    if (_os9_prsnam(newName))
        return err::badName;
    PathGuard parent;
    std::string last;
    if (error_code e = _os9_open_parent_directory(&parent.path, name, 0x82, last))
        return e;
    if (isDotName(last))
        return err::badArgument;
    Os9Path* dir = parent.path;
    unsigned char entry[kOs9EntrySize];
    error_code e = err::ok;
    while (nextEntry(dir, entry, e)) {
        if (lastEntry)
            std::memcpy(lastEntry, entry, kOs9EntrySize);
        // An entry that matches both names is the file being renamed, so a new name that compares
        // equal to the old one is no conflict.
        if (entry[0] != 0 && entryNameIs(entry, replacement) && !entryNameIs(entry, last))
            return err::alreadyExists;
    }
    if (e)
        return e;
    if ((e = _os9_seek(dir, 0, kOs9SeekSet)))
        return e;
    bool renamed = false;
    while (nextEntry(dir, entry, e)) {
        if (lastEntry)
            std::memcpy(lastEntry, entry, kOs9EntrySize);
        if (entry[0] == 0 || !entryNameIs(entry, last))
            continue;
        const size_t length = replacement.size();
        std::memcpy(entry, replacement.data(), length);
        // _os9_prsnam has ensured a length of 1 to 29, so this index is valid and the copy above
        // stays clear of the sector number.
        entry[length - 1] |= 0x80;
        // At 29 characters the next byte already belongs to the sector number and must not be
        // touched. For shorter names the rest of the old name may stay, because the name ends at
        // the byte with bit 7 set.
        if (length < 29)
            entry[length] = 0;
        e = rewriteEntry(dir, entry);
        renamed = true;
        break;
    }
    if (!e && !renamed)
        e = err::notFound;
    parent.close();
    return e;
}

error_code _os9_rename(const char* name, const char* newName) {
    return _os9_rename_ex(name, newName, nullptr);
}

} // namespace cocodisk
