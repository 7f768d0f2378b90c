// The guest's /Z screen windows: window records in channel order, opening and closing, guest
// output turned into window text, clearing, and keys typed into a window queued as guest input.
#include <algorithm>

#include "Model/Engine/TessarineHost.h"

namespace {

// Applies guest output bytes to a window's text. The text holds only ASCII.
void applyWindowOutput(std::string& text, ByteView data) {
    for (std::uint8_t byte : data) {
        switch (byte) {
        case 0x08:
        case 0x7F:
            if (!text.empty()) {
                text.pop_back();
            }
            break;
        case 0x09:
            text += "    ";
            break;
        case 0x0C:
            text.clear();
            break;
        case 0x0D:
            text += '\n';
            break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                text += static_cast<char>(byte);
            }
            // LF, the other control bytes (ESC included) and 0x80 to 0xFF leave the text alone.
            break;
        }
    }
    if (text.size() > TessarineHost::virtualWindowCharacterLimit) {
        text.erase(0, text.size() - TessarineHost::virtualWindowCharacterLimit);
    }
}

// The bytes a window may send for typed text: BS, TAB, CR, ESC and printable ASCII, with LF sent
// as CR. Every byte of a character outside ASCII is 0x80 or more, so such characters (and
// combining marks after a base letter) drop out byte by byte.
Bytes windowInputBytes(std::string_view text) {
    Bytes bytes;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte == 0x0A) {
            byte = 0x0D;
        }
        if (byte == 0x08 || byte == 0x09 || byte == 0x0D || byte == 0x1B || (byte >= 0x20 && byte <= 0x7E)) {
            bytes.push_back(byte);
        }
    }
    return bytes;
}

} // namespace

std::string TessarineHost::virtualWindowTitle(std::uint8_t channel) {
    return "/Z" + std::to_string(channel & 0x0F);
}

std::optional<std::size_t> TessarineHost::virtualWindowIndex(std::uint8_t channel, bool createIfNeeded) {
    if (!isVirtualWindowChannel(channel)) {
        return std::nullopt;
    }
    const auto& windows = virtualWindows();
    auto found = std::find_if(windows.begin(), windows.end(),
                              [channel](const TessarineVirtualWindow& w) { return w.channel == channel; });
    if (found != windows.end()) {
        return static_cast<std::size_t>(found - windows.begin());
    }
    if (!createIfNeeded) {
        return std::nullopt;
    }
    auto position = std::find_if(windows.begin(), windows.end(),
                                 [channel](const TessarineVirtualWindow& w) { return w.channel > channel; });
    auto index = static_cast<std::size_t>(position - windows.begin());
    TessarineVirtualWindow window{channel, virtualWindowTitle(channel), "",
                                  openVirtualSerialChannels().count(channel) > 0};
    virtualWindows.mutate(
        [&](auto& list) { list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), window); });
    return index;
}

void TessarineHost::openVirtualWindow(std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, true);
    if (!index) {
        return;
    }
    auto windows = virtualWindows();
    windows[*index].isOpen = true;
    virtualWindows.set(std::move(windows));
    refreshVirtualSerialChannelStatuses();
}

void TessarineHost::closeVirtualWindow(std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, false);
    if (!index) {
        return;
    }
    auto windows = virtualWindows();
    windows[*index].isOpen = false;
    virtualWindows.set(std::move(windows));
    refreshVirtualSerialChannelStatuses();
}

void TessarineHost::appendVirtualWindowOutput(ByteView data, std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, true);
    if (!index) {
        return;
    }
    const auto& current = virtualWindows()[*index];
    std::string text = current.text;
    applyWindowOutput(text, data);
    if (current.isOpen && text == current.text) {
        return;
    }
    virtualWindows.mutate([&](auto& windows) {
        windows[*index].isOpen = true;
        windows[*index].text = std::move(text);
    });
}

void TessarineHost::clearVirtualWindow(std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, false);
    if (!index) {
        return;
    }
    auto windows = virtualWindows();
    windows[*index].text.clear();
    virtualWindows.set(std::move(windows));
}

void TessarineHost::sendVirtualWindowInput(std::string_view text, std::uint8_t channel) {
    if (!isVirtualWindowChannel(channel) || text.empty()) {
        return;
    }
    Bytes bytes = windowInputBytes(text);
    if (bytes.empty()) {
        return;
    }
    virtualSerialInput.mutate([&](auto& inputs) {
        auto& waiting = inputs[channel];
        waiting.insert(waiting.end(), bytes.begin(), bytes.end());
    });
    refreshVirtualSerialChannelStatuses();
    openVirtualWindow(channel);
}

void TessarineHost::resetVirtualWindows() {
    virtualWindows.set({});
}
