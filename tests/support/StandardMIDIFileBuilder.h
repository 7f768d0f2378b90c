#pragma once

// Builds small Standard MIDI Files for tests: a header and track chunks around raw event bytes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Model/Engine/TessarineBytes.h"

namespace smf {

inline void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A track chunk with the given events (delta times included) as its body.
inline Bytes track(const Bytes& events) {
    Bytes out{'M', 'T', 'r', 'k'};
    put32(out, static_cast<std::uint32_t>(events.size()));
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// A header of length 6 with format, track count and division, followed by the chunks.
inline Bytes file(std::uint16_t format, std::uint16_t trackCount, std::uint16_t division,
                  const std::vector<Bytes>& chunks) {
    Bytes out{'M', 'T', 'h', 'd'};
    put32(out, 6);
    put16(out, format);
    put16(out, trackCount);
    put16(out, division);
    for (const auto& chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// End of track: delta 0, FF 2F 00.
inline const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace smf
