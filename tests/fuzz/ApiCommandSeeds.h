#pragma once

#include <filesystem>

// Writes the text command target's seeds into `folder` and its dictionary to `dictionary`.
void writeApiCommandSeeds(const std::filesystem::path& folder, const std::filesystem::path& dictionary);
