#pragma once

#include <cstdint>
#include <string>

namespace library {

// A byte count as the library shows file sizes ("1.2 MB", "0 bytes"): decimal units, one decimal.
std::string fileSizeText(std::int64_t bytes);

} // namespace library
