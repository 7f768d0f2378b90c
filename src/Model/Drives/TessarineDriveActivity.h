#pragma once

#include <cstdint>

// The activity lights of one drive. Its identity is driveNumber.
struct TessarineDriveActivity {
    std::int64_t driveNumber = 0;
    bool isReading = false;
    bool isWriting = false;

    std::int64_t id() const { return driveNumber; }
    bool operator==(const TessarineDriveActivity&) const = default;
};
