/*
 * Hex and character columns are gathered side by side and flushed together every 16 bytes; dump
 * has all the lines built before it writes the first.
 */
#include "Model/Engine/ByteDump.h"

std::vector<std::string> dumpLines(ByteView bytes, std::string_view prefix) {
    static constexpr char digits[] = "0123456789abcdef";
    static constexpr std::size_t hexColumns = 40;
    std::vector<std::string> lines;
    std::string hex;
    std::string characters;
    auto emit = [&] {
        std::string line(prefix);
        line += hex;
        // A full line is 32 digits and 8 spaces, exactly 40, so only a short last line is padded:
        // bytes 41 42 43 give "4142 43", 7 characters, then 33 spaces.
        if (hex.size() < hexColumns) {
            line.append(hexColumns - hex.size(), ' ');
        }
        line += characters;
        lines.push_back(std::move(line));
        hex.clear();
        characters.clear();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t byte = bytes[i];
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
        characters.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.');
        if (i % 2 == 1) {
            hex.push_back(' ');
        }
        if (i % 16 == 15) {
            emit();
        }
    }
    // Nothing is left over when the length is a multiple of 16, and empty input gives no lines.
    if (!hex.empty()) {
        emit();
    }
    return lines;
}

void dump(ByteView bytes, std::string_view prefix, common::Console& console) {
    for (const auto& line : dumpLines(bytes, prefix)) {
        console.writeLine(line);
    }
}
