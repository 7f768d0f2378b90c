#pragma once

#include <cstdint>

// One-byte status codes that the remote file manager answers to the guest (OS-9 error numbers).
namespace RFMStatus {
constexpr std::uint8_t success = 0;
constexpr std::uint8_t endOfFile = 211;         // E$EOF: a read starts at or past the end
constexpr std::uint8_t notAccessible = 214;     // E$FNA: outside the root, or not readable/writable as asked
constexpr std::uint8_t directoryNotEmpty = 215; // delete of a folder that still has entries
constexpr std::uint8_t pathNotFound = 216;      // E$PNNF: empty or bad name, missing item, failed host call
constexpr std::uint8_t readError = 245;         // E$Read
constexpr std::uint8_t writeError = 246;        // E$Write
constexpr std::uint8_t noSuchPath = 255;        // the path number vanished between header and name
} // namespace RFMStatus
