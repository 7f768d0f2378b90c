// Writes the generated seed corpora of the fuzz targets: `fuzz_seeds OUTPUT FIXTURES`.
//
// OUTPUT/disk_image_fuzzer receives small images built with the disk tests' builders (OS-9 and
// Disk BASIC volumes with files, the same volume in every container) and short prefixes of the
// real images under FIXTURES (small inputs keep the fuzzer fast; whole real images are passed to
// it by path). OUTPUT/host_send_fuzzer receives guest sessions made of the protocol frames the
// engine tests use, OUTPUT/api_command_fuzzer command lines of every family (with a dictionary
// beside it), OUTPUT/telnet_fuzzer telnet peer streams, OUTPUT/volume_fuzzer whole raw volumes for
// the editor backend. Nothing here is copied into the repository.

#include "ApiCommandSeeds.h"
#include "DiskFixtures.h"
#include "GuestSession.h"
#include "HostSendSeeds.h"

#include "disk/include/decbpath.h"
#include "disk/include/os9path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using diskfixtures::Bytes;
namespace fs = std::filesystem;

namespace {

void save(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

Bytes pattern(size_t size, unsigned seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(seed + i * 31 + (i >> 8));
    return data;
}

// Runs `edit` on the bytes as a file of the scratch folder and returns the edited bytes.
template <typename Edit> Bytes edited(const fs::path& scratch, const Bytes& bytes, Edit edit) {
    const std::string image = (scratch / "scratch.dsk").string();
    save(image, bytes);
    edit(image);
    return diskfixtures::readFile(image);
}

void os9File(const std::string& name, const Bytes& data) {
    cocodisk::Os9Path* path = nullptr;
    if (cocodisk::_os9_create(&path, name.c_str(), cocodisk::kOs9Write, 0x1B) != 0)
        return;
    uint32_t count = uint32_t(data.size());
    cocodisk::_os9_write(path, data.data(), &count);
    cocodisk::_os9_close(path);
}

void decbFile(const std::string& name, const Bytes& data, int type) {
    cocodisk::DecbPath* path = nullptr;
    if (cocodisk::_decb_create(&path, name.c_str(), cocodisk::kDecbWrite, type, 0) != 0)
        return;
    uint32_t count = uint32_t(data.size());
    cocodisk::_decb_write(path, data.data(), &count);
    cocodisk::_decb_close(path);
}

// A small OS-9 volume: a file in the root, a directory with a module-like file.
Bytes os9Seed(const fs::path& scratch, uint16_t sectorsPerCluster, uint32_t totalSectors) {
    diskfixtures::Os9VolumeSpec spec;
    spec.totalSectors = totalSectors;
    spec.sectorsPerCluster = sectorsPerCluster;
    return edited(scratch, diskfixtures::os9Volume(spec).bytes, [](const std::string& image) {
        os9File(image + ",Readme", pattern(700, 1));
        cocodisk::_os9_makdir((image + ",CMDS").c_str());
        os9File(image + ",CMDS/shell", pattern(300, 2));
        os9File(image + ",empty", {});
    });
}

// A Disk BASIC disk with two files, cut after track 18 (the directory is on track 17 and the
// first granules handed out lie next to it).
Bytes decbSeed(const fs::path& scratch) {
    Bytes disk = edited(scratch, diskfixtures::rawDecbDisk(), [](const std::string& image) {
        decbFile(image + ",HELLO.BAS", pattern(400, 3), 0);
        decbFile(image + ",DATA.BIN", pattern(2500, 4), 2);
    });
    disk.resize(19 * 18 * 256);
    return disk;
}

// The sectors of a volume laid on tracks of 18 sectors numbered from 1.
std::vector<std::vector<diskfixtures::TrackSector>> tracksOf(const Bytes& volume, unsigned cylinders) {
    std::vector<std::vector<diskfixtures::TrackSector>> tracks;
    for (unsigned c = 0; c < cylinders; ++c) {
        std::vector<diskfixtures::TrackSector> track;
        for (unsigned s = 0; s < 18; ++s) {
            diskfixtures::TrackSector sector;
            sector.cylinder = c;
            sector.sector = s + 1;
            const size_t at = (size_t(c) * 18 + s) * 256;
            sector.data.assign(256, 0xE5);
            for (size_t i = 0; i < 256 && at + i < volume.size(); ++i)
                sector.data[i] = volume[at + i];
            track.push_back(sector);
        }
        tracks.push_back(track);
    }
    return tracks;
}

void writeDiskSeeds(const fs::path& out, const fs::path& fixtures) {
    fs::create_directories(out);
    const fs::path scratch = out / ".scratch";
    fs::create_directories(scratch);
    setenv("SOURCE_DATE_EPOCH", "0", 1);

    const Bytes os9 = os9Seed(scratch, 1, 72);
    save(out / "os9-small.dsk", os9);
    save(out / "os9-clusters.dsk", os9Seed(scratch, 2, 144));
    save(out / "decb-small.dsk", decbSeed(scratch));

    diskfixtures::DmkSpec dmk;
    dmk.cylinders = 4;
    dmk.tracks = tracksOf(os9, 4);
    save(out / "os9-small.dmk", diskfixtures::dmkImage(dmk));
    dmk.tracks[1][3].badDataCrc = true;
    dmk.tracks[2][5].mfm = false;
    dmk.tracks[2][5].sizeCode = 0;
    dmk.tracks[2][5].data.resize(128);
    save(out / "os9-damaged.dmk", diskfixtures::dmkImage(dmk));

    diskfixtures::SdfSpec sdf;
    sdf.cylinders = 4;
    sdf.tracks = tracksOf(os9, 4);
    save(out / "os9-small.sdf", diskfixtures::sdfImage(sdf));

    save(out / "os9-small.jvc", diskfixtures::jvcImage({18, 1, 1, 1}, os9));
    save(out / "os9-attributes.jvc", diskfixtures::jvcImage({18, 1, 1, 1, 1}, [&] {
             Bytes withAttributes;
             for (size_t at = 0; at < os9.size(); at += 256) {
                 withAttributes.push_back(at == 512 ? 0x08 : 0x00);
                 withAttributes.insert(withAttributes.end(), os9.begin() + long(at),
                                       os9.begin() + long(at + 256));
             }
             return withAttributes;
         }()));
    Bytes vdk = diskfixtures::vdkImage(4, 1, 18, false);
    std::copy(os9.begin(), os9.end(), vdk.begin() + 12);
    save(out / "os9-small.vdk", vdk);

    // Prefixes of the real images: their first sectors hold the real directories.
    for (const char* folder : {"os9", "decb"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fixtures / folder, error)) {
            Bytes bytes = diskfixtures::readFile(entry.path().string());
            bytes.resize(
                std::min<size_t>(bytes.size(), std::string(folder) == "os9" ? 64 * 1024 : 19 * 18 * 256));
            save(out / ("prefix-" + entry.path().filename().string()), bytes);
        }
    }
    // The real track containers with fewer tracks (the count in the header cut to match): the
    // first tracks of the damaged one and the Disk BASIC directory track of the others.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fixtures / "containers", error)) {
        Bytes bytes = diskfixtures::readFile(entry.path().string());
        const std::string extension = entry.path().extension().string();
        const unsigned tracks =
            entry.path().filename().string().find("damaged") != std::string::npos ? 14 : 19;
        if (extension == ".dmk" && bytes.size() > 16) {
            const size_t trackBytes = size_t(bytes[2] | (bytes[3] << 8)) * ((bytes[4] & 0x10) ? 1 : 2);
            bytes[1] = uint8_t(tracks);
            bytes.resize(std::min(bytes.size(), 16 + tracks * trackBytes));
        } else if (extension == ".sdf" && bytes.size() > 512) {
            bytes[4] = uint8_t(tracks);
            bytes.resize(std::min<size_t>(bytes.size(), 512 + size_t(tracks) * bytes[5] * 6656));
        } else {
            continue;
        }
        save(out / ("prefix-" + entry.path().filename().string()), bytes);
    }
    fs::remove_all(scratch);
}

// Working images of the editor backend: raw volumes whole (validation needs every sector).
void writeVolumeSeeds(const fs::path& out) {
    fs::create_directories(out);
    const fs::path scratch = out / ".scratch";
    fs::create_directories(scratch);
    const Bytes os9 = os9Seed(scratch, 1, 72);
    save(out / "os9-small.dsk", os9);
    save(out / "os9-clusters.dsk", os9Seed(scratch, 2, 144));
    const Bytes decb = edited(scratch, diskfixtures::rawDecbDisk(), [](const std::string& image) {
        decbFile(image + ",HELLO.BAS", pattern(400, 3), 0);
        decbFile(image + ",DATA.BIN", pattern(2500, 4), 2);
    });
    save(out / "decb-disk.dsk", decb);
    Bytes composite = os9;
    composite.insert(composite.end(), decb.begin(), decb.end());
    const Bytes blank = diskfixtures::rawDecbDisk();
    composite.insert(composite.end(), blank.begin(), blank.end());
    save(out / "os9-and-two-decb.img", composite);
    fs::remove_all(scratch);
}

// Telnet peers: negotiations, subnegotiations, doubled IAC and line endings, some cut inside a
// command.
void writeTelnetSeeds(const fs::path& out) {
    using fuzzsupport::GuestSession;
    fs::create_directories(out);
    auto write = [&out](const std::string& name, const GuestSession& session) {
        const Bytes bytes = session.input();
        save(out / name, Bytes(bytes.begin(), bytes.end()));
    };
    const GuestSession::Bytes negotiation = {255, 251, 1,   255, 251, 3,   255, 253, 3,   255, 253,
                                             24,  255, 251, 31,  255, 254, 34,  255, 252, 5};
    write("negotiation", GuestSession().block(negotiation));
    write("subnegotiation", GuestSession()
                                .block({255, 250, 24, 0, 'x', 't', 'e', 'r', 'm', 255, 255, 255, 240})
                                .block({'o', 'k', '\r', '\n'}));
    write("line-endings",
          GuestSession().block({'a', '\r', 0, 'b', '\r', '\n', 'c', '\r'}).block({0, 'd', '\r'}));
    write("split-commands",
          GuestSession().bytewise({255, 253, 1, 255, 255, 'x', 255, 250, 1, 255}).block({240, 'y'}));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT FIXTURES\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    writeDiskSeeds(out / "disk_image_fuzzer", argv[2]);
    writeHostSendSeeds(out / "host_send_fuzzer", fs::path(argv[2]) / "midi");
    writeApiCommandSeeds(out / "api_command_fuzzer", out / "api_command_fuzzer.dict");
    writeTelnetSeeds(out / "telnet_fuzzer");
    writeVolumeSeeds(out / "volume_fuzzer");
    return 0;
}
