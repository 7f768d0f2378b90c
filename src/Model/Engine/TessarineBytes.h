#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The byte buffer used throughout the engine, and a read-only view of one.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
