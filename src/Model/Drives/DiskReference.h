#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One disk of a saved profile: the drive number, the image file's path and the bookmark bytes kept
// with the path. The profiles keep their drives as these; a virtual drive is made from one and
// gives one back.
struct DiskReference {
    std::int64_t driveNumber = 0;
    std::string imagePath;
    std::vector<std::uint8_t> bookmarkData;

    friend bool operator==(const DiskReference&, const DiskReference&) = default;
};
