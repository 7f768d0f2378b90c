// Fuzz target: the disk library on arbitrary image bytes.
//
// Each input is written to a file of a private folder and taken through every layer the way the
// editor and the text commands use them: container identification and opening, every sector of
// the container, the OS-9 tree from its root (every directory listed, every file read with its
// descriptor), the Disk BASIC directory and its files (also on the second HDB-DOS disk of a large
// raw image), then a few edits on each file system (create, write, rename, delete, make a
// directory). Any crash, sanitizer report, hang or unbounded allocation is a finding.

#include "FuzzWorkspace.h"

#include "disk/include/cocoerror.h"
#include "disk/include/cocopath.h"
#include "disk/include/decbpath.h"
#include "disk/include/diskimage.h"
#include "disk/include/os9path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace cocodisk;

namespace {

// Bounds of the walk: they keep one input fast, they are not limits of the library.
constexpr unsigned kMaxSectors = 4096;
constexpr unsigned kMaxDepth = 8;
constexpr unsigned kMaxFiles = 128;
constexpr uint32_t kMaxFileBytes = 256 * 1024;

struct Walk {
    std::string image;
    std::set<uint32_t> seenDirectories;
    unsigned files = 0;
};

void readAllSectors(const std::string& image) {
    DiskImage* handle = nullptr;
    if (_diskimage_open(&handle, image.c_str(), kImageRead) != err::ok)
        return;
    DiskGeometry geometry;
    _diskimage_query_geometry(handle, &geometry);
    unsigned char buffer[1024];
    unsigned visited = 0;
    if (handle->linear || handle->format == kFormatRaw) {
        const unsigned sides = geometry.sides ? geometry.sides : 1;
        const unsigned perTrack = geometry.raw ? 18 : geometry.sectorsPerTrack;
        const unsigned first = geometry.raw ? 1 : geometry.firstSector;
        for (unsigned cylinder = 0; visited < kMaxSectors; ++cylinder) {
            bool any = false;
            for (unsigned side = 0; side < sides; ++side)
                for (unsigned s = 0; s < perTrack && visited < kMaxSectors; ++s, ++visited) {
                    size_t length = sizeof buffer;
                    if (_diskimage_read_sector(handle, cylinder, side, first + s, buffer, &length) !=
                        err::badSector)
                        any = true;
                }
            if (!any)
                break;
        }
    } else {
        const std::vector<SectorEntry> table = handle->table;
        for (const SectorEntry& entry : table) {
            if (++visited > kMaxSectors)
                break;
            size_t length = sizeof buffer;
            _diskimage_read_sector(handle, entry.cylinder, entry.side, entry.sector, buffer, &length);
        }
    }
    _diskimage_close(handle);
}

void readOs9File(Walk& walk, const std::string& name) {
    if (++walk.files > kMaxFiles)
        return;
    Os9Path* path = nullptr;
    if (_os9_open(&path, (walk.image + "," + name).c_str(), kOs9Read) != err::ok)
        return;
    uint32_t size = 0;
    _os9_gs_size(path, &size);
    unsigned char descriptor[256];
    _os9_gs_fd(path, sizeof descriptor, descriptor);
    std::vector<unsigned char> buffer(4096);
    uint32_t total = 0;
    while (total < kMaxFileBytes) {
        uint32_t count = uint32_t(buffer.size());
        if (_os9_read(path, buffer.data(), &count) != err::ok || count == 0)
            break;
        total += count;
    }
    _os9_gs_eof(path);
    _os9_close(path);
}

void walkOs9Directory(Walk& walk, const std::string& name, unsigned depth) {
    if (depth > kMaxDepth || walk.files > kMaxFiles)
        return;
    Os9Path* path = nullptr;
    if (_os9_open(&path, (walk.image + "," + name).c_str(), kOs9Read | kOs9Directory) != err::ok)
        return;
    if (!walk.seenDirectories.insert(path->descriptorLsn).second) {
        _os9_close(path);
        return;
    }
    std::vector<std::string> children;
    unsigned char entry[kOs9EntrySize];
    for (unsigned k = 0; k < 1024 && _os9_readdir(path, entry) == err::ok; ++k) {
        if (entry[0] == 0)
            continue;
        const std::string child = OS9StringToCString(entry, 29);
        if (child == "." || child == "..")
            continue;
        children.push_back(child);
    }
    _os9_close(path);
    for (const std::string& child : children) {
        const std::string full = name == "/" ? "/" + child : name + "/" + child;
        readOs9File(walk, full);
        walkOs9Directory(walk, full, depth + 1);
    }
}

// `disk` is empty for the image's first disk or an HDB-DOS suffix such as ":1".
void readDecbVolume(const std::string& image, const std::string& disk) {
    DecbPath* whole = nullptr;
    if (_decb_open(&whole, (image + "," + disk).c_str(), kDecbRead) != err::ok)
        return;
    std::vector<std::string> names;
    unsigned char entry[kDecbEntryBytes];
    for (unsigned index = 0; index < kDecbDirectoryEntries && _decb_readdir(whole, entry) == err::ok;
         ++index) {
        if (entry[0] == 0x00 || entry[0] == 0xFF)
            continue;
        names.push_back(DECBStringToCString(entry + kDecbEntryName, entry + kDecbEntryExtension));
    }
    unsigned char sector[kDecbSectorBytes];
    _decb_gs_sector(whole, kDecbDirectoryTrack, kDecbMapSector, sector);
    unsigned free = 0;
    find_free_granule(whole, 0, &free);
    uint32_t count = sizeof sector;
    _decb_raw_read(whole, sector, &count);
    _decb_close(whole);

    for (const std::string& name : names) {
        DecbPath* file = nullptr;
        if (_decb_open(&file, (image + "," + name + disk).c_str(), kDecbRead) != err::ok)
            continue;
        uint32_t size = 0;
        _decb_gs_size(file, &size);
        std::vector<unsigned> chain;
        _decb_gs_chain(file, chain);
        std::vector<unsigned char> buffer(4096);
        uint32_t total = 0;
        while (total < kMaxFileBytes) {
            uint32_t count = uint32_t(buffer.size());
            if (_decb_read(file, buffer.data(), &count) != err::ok || count == 0)
                break;
            total += count;
        }
        _decb_close(file);
    }
}

void editOs9(const std::string& image) {
    std::vector<unsigned char> data(3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    Os9Path* path = nullptr;
    if (_os9_create(&path, (image + ",FuzzFile").c_str(), kOs9Read | kOs9Write,
                    kOs9AttrOwnerRead | kOs9AttrOwnerWrite) == err::ok) {
        uint32_t count = uint32_t(data.size());
        _os9_write(path, data.data(), &count);
        _os9_seek(path, 100, kOs9SeekSet);
        count = 500;
        _os9_write(path, data.data(), &count);
        unsigned char descriptor[256];
        if (_os9_gs_fd(path, sizeof descriptor, descriptor) == err::ok)
            _os9_ss_fd(path, sizeof descriptor, descriptor);
        _os9_close(path);
    }
    // Raw sectors through the whole disk: LSN0 and the bitmap written back as they are read.
    Os9Path* whole = nullptr;
    if (_os9_open(&whole, (image + ",@").c_str(), kOs9Read | kOs9Write) == err::ok) {
        unsigned char sectors[512];
        if (_os9_lsn_get(whole, 0, 0, sectors, sizeof sectors) == err::ok)
            _os9_lsn_put(whole, 0, 0, sectors, sizeof sectors);
        _os9_seek(whole, -256, kOs9SeekEnd);
        uint32_t count = 256;
        _os9_read(whole, sectors, &count);
        _os9_close(whole);
    }
    _os9_makdir((image + ",FuzzDir").c_str());
    _os9_rename((image + ",FuzzFile").c_str(), "Renamed");
    _os9_delete((image + ",Renamed").c_str());
    _os9_delete_directory((image + ",FuzzDir").c_str());
}

void editDecb(const std::string& image) {
    std::vector<unsigned char> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    DecbPath* path = nullptr;
    if (_decb_create(&path, (image + ",FUZZ.DAT").c_str(), kDecbWrite, 1, 0) == err::ok) {
        uint32_t count = uint32_t(data.size());
        _decb_write(path, data.data(), &count);
        _decb_close(path);
    }
    // Raw sectors through the whole disk: the first sectors and the granule map written back.
    DecbPath* whole = nullptr;
    if (_decb_open(&whole, (image + ",").c_str(), kDecbRead | kDecbWrite) == err::ok) {
        unsigned char sectors[600];
        uint32_t count = sizeof sectors;
        if (_decb_raw_read(whole, sectors, &count) == err::ok) {
            whole->position = 0;
            _decb_raw_write(whole, sectors, &count);
        }
        unsigned char map[kDecbSectorBytes];
        if (_decb_gs_sector(whole, kDecbDirectoryTrack, kDecbMapSector, map) == err::ok)
            _decb_ss_sector(whole, kDecbDirectoryTrack, kDecbMapSector, map);
        unsigned char granule[kDecbGranuleBytes];
        if (_decb_gs_granule(whole, 0, granule) == err::ok)
            _decb_ss_granule(whole, 0, granule);
        _decb_close(whole);
    }
    _decb_rename((image + ",FUZZ.DAT").c_str(), "OTHER.DAT");
    _decb_kill((image + ",OTHER.DAT").c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // New OS-9 files get this fixed date, so that a saved input replays exactly. (This target
    // writes only its own image file, so it needs no sandbox.)
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::FuzzWorkspace& workspace = fuzzsupport::FuzzWorkspace::shared();
    workspace.writeFile("image.dsk", data, size);
    const std::string image = workspace.file("image.dsk");

    int format = kFormatUnknown;
    if (_diskimage_identify(image.c_str(), &format) != err::ok)
        return 0;
    readAllSectors(image);

    Walk walk;
    walk.image = image;
    walkOs9Directory(walk, "/", 0);
    Os9Path* whole = nullptr;
    if (_os9_open(&whole, (image + ",@").c_str(), kOs9Read) == err::ok) {
        unsigned char buffer[600];
        _os9_lsn_get(whole, 0, 100, buffer, sizeof buffer);
        _os9_close(whole);
    }

    readDecbVolume(image, "");
    if (format == kFormatRaw && size > kDecbDiskBytes)
        readDecbVolume(image, ":1");

    editOs9(image);
    editDecb(image);
    return 0;
}
