#pragma once

#include <cstdint>
#include <filesystem>

// The engine fuzz target's workspace images, shared by the target and its seed generator.
namespace fuzzsupport {

// Byte i of drive 0's image (161,280 bytes) and drive 1's (its first 4,096 bytes).
constexpr std::uint8_t hostDriveByte(std::size_t i) {
    return static_cast<std::uint8_t>(i / 256 + i);
}

} // namespace fuzzsupport

// Writes guest sessions built from the engine tests' protocol frames into `folder`; the MIDI
// sessions stream the Standard MIDI Files found in `midiFixtures`.
void writeHostSendSeeds(const std::filesystem::path& folder, const std::filesystem::path& midiFixtures);
