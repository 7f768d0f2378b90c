#pragma once

// The disk the sector-read benchmarks read, and the guest's side of a read: 630 sectors of a known
// pattern in drive 0 of a host, each sector's READEX frame, the checksum the guest answers with, and
// a delegate that keeps the status byte the host sends back.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "Model/Engine/TessarineHost.h"

namespace bench {

class CountingDelegate : public TessarineDelegate {
  public:
    void dataAvailable(TessarineHost&, ByteView data) override {
        bytes += data.size();
        last = data.back();
    }
    void transactionCompleted(std::uint8_t) override {}
    std::size_t bytes = 0;
    std::uint8_t last = 0;
};

struct ReadExDisk {
    static constexpr std::size_t sectors = 630;

    // Writes the image to a temporary file, inserts it into drive 0 of the host and removes the file.
    explicit ReadExDisk(TessarineHost& host) : image(sectors * 256) {
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
        }
        const auto path = std::filesystem::temp_directory_path() / "tessarine-readex-bench.dsk";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        host.insertVirtualDisk(0, path.string());
        std::filesystem::remove(path);
        for (std::size_t lsn = 0; lsn < sectors; ++lsn) {
            frames.push_back(
                {0xD2, 0, 0, static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
            const auto first = image.begin() + static_cast<std::ptrdiff_t>(lsn * 256);
            const unsigned sum = std::accumulate(first, first + 256, 0u);
            checksums.push_back({static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
        }
    }

    Bytes image;
    std::vector<Bytes> frames;
    std::vector<Bytes> checksums;
};

} // namespace bench
