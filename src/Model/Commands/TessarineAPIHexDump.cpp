/*
 * Lays bytes out as a classic hex dump, building the text row by row and starting each row's
 * address at baseAddress plus its offset.
 */
#include "Model/Commands/TessarineAPIHexDump.h"

#include <algorithm>
#include <cstdio>

namespace TessarineAPI {

std::string hexDump(std::span<const std::uint8_t> bytes, std::int64_t baseAddress) {
    std::string text;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        // The last row takes what is left: 20 bytes give a row of 16 and a row of 4.
        const auto row = bytes.subspan(offset, std::min<std::size_t>(16, bytes.size() - offset));
        if (offset > 0) {
            text += "\r\n";
        }
        // Addresses are shown as the unsigned 64-bit pattern, so a negative one never prints a sign.
        char address[24];
        const auto rowAddress = static_cast<std::uint64_t>(baseAddress) + offset;
        // Six digits are a minimum, so 0x1F0 prints as 0001F0, while a base of -16 prints as
        // FFFFFFFFFFFFFFF0 and the row after it wraps to 000000.
        std::snprintf(address, sizeof address, "%06llX", static_cast<unsigned long long>(rowAddress));
        std::string hex;
        std::string characters;
        for (std::size_t i = 0; i < row.size(); ++i) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(row[i]));
            if (i > 0) {
                hex += ' ';
            }
            hex += digits;
            characters += (row[i] >= 0x20 && row[i] <= 0x7E) ? static_cast<char>(row[i]) : '.';
        }
        // 16 pairs of digits and 15 blanks between them make 47, so a short row still lines up its
        // character column.
        hex.resize(47, ' ');
        text += address;
        text += "  ";
        text += hex;
        text += "  ";
        text += characters;
    }
    text += "\r\n";
    return text;
}

} // namespace TessarineAPI
