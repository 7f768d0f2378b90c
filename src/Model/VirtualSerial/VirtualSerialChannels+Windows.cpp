// The guest's /Z screen windows: window records in channel order, opening and closing, guest
// output turned into window text, clearing, and keys typed into a window queued as guest input.
#include <algorithm>
#include <tuple>

#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// Applies guest output bytes to a window's text, which holds only ASCII. Printable output is
// gathered and appended once (the cut to the cap comes after the whole output, as a backspace
// may take back what the same write added); a backspace before any new output erases the end of
// the text, a form feed clears it.
void applyWindowOutput(CappedText& text, ByteView data) {
    std::string added;
    for (std::uint8_t byte : data) {
        switch (byte) {
        case 0x08:
        case 0x7F:
            if (!added.empty()) {
                added.pop_back();
            } else {
                text.eraseLast(1);
            }
            break;
        case 0x09:
            added += "    ";
            break;
        case 0x0C:
            added.clear();
            if (!text.empty()) {
                text.assign({});
            }
            break;
        case 0x0D:
            added += '\n';
            break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                added += static_cast<char>(byte);
            }
            // LF, the other control bytes (ESC included) and 0x80 to 0xFF leave the text alone.
            break;
        }
    }
    if (!added.empty()) {
        text.append(added);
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

std::string VirtualSerialChannels::virtualWindowTitle(std::uint8_t channel) {
    return "/Z" + std::to_string(channel & 0x0F);
}

std::optional<std::size_t> VirtualSerialChannels::virtualWindowIndex(std::uint8_t channel,
                                                                     bool createIfNeeded) {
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
    TessarineVirtualWindow window{channel, virtualWindowTitle(channel),
                                  openVirtualSerialChannels().count(channel) > 0};
    virtualWindowTexts_.try_emplace(channel, virtualWindowCharacterLimit, "");
    virtualWindows.mutate(
        [&](auto& list) { list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), window); });
    return index;
}

void VirtualSerialChannels::openVirtualWindow(std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, true);
    if (!index) {
        return;
    }
    auto windows = virtualWindows();
    windows[*index].isOpen = true;
    virtualWindows.set(std::move(windows));
    refreshVirtualSerialChannelStatuses();
}

void VirtualSerialChannels::closeVirtualWindow(std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, false);
    if (!index) {
        return;
    }
    auto windows = virtualWindows();
    windows[*index].isOpen = false;
    virtualWindows.set(std::move(windows));
    refreshVirtualSerialChannelStatuses();
}

void VirtualSerialChannels::appendVirtualWindowOutput(ByteView data, std::uint8_t channel) {
    auto index = virtualWindowIndex(channel, true);
    if (!index) {
        return;
    }
    CappedText& text = virtualWindowTexts_.at(channel);
    const auto totals = [&] {
        return std::tuple(text.appendedBytes(), text.erasedBytes(), text.assignments());
    };
    const auto before = totals();
    applyWindowOutput(text, data);
    if (!virtualWindows()[*index].isOpen) {
        virtualWindows.mutate([&](auto& windows) { windows[*index].isOpen = true; });
    }
    if (totals() != before) {
        observable_.notifyChanged(TessarineHostField::virtualWindowText);
    }
}

void VirtualSerialChannels::clearVirtualWindow(std::uint8_t channel) {
    if (!virtualWindowIndex(channel, false)) {
        return;
    }
    CappedText& text = virtualWindowTexts_.at(channel);
    if (!text.empty()) {
        text.assign({});
        observable_.notifyChanged(TessarineHostField::virtualWindowText);
    }
}

const std::string& VirtualSerialChannels::virtualWindowText(std::uint8_t channel) const {
    static const std::string none;
    const CappedText* text = virtualWindowTextStream(channel);
    return text ? text->text() : none;
}

const CappedText* VirtualSerialChannels::virtualWindowTextStream(std::uint8_t channel) const {
    auto found = virtualWindowTexts_.find(channel);
    return found == virtualWindowTexts_.end() ? nullptr : &found->second;
}

void VirtualSerialChannels::sendVirtualWindowInput(std::string_view text, std::uint8_t channel) {
    if (!isVirtualWindowChannel(channel) || text.empty()) {
        return;
    }
    Bytes bytes = windowInputBytes(text);
    if (bytes.empty()) {
        return;
    }
    auto& waiting = virtualSerialInput_[channel];
    waiting.insert(waiting.end(), bytes.begin(), bytes.end());
    refreshVirtualSerialChannelStatuses();
    openVirtualWindow(channel);
}

void VirtualSerialChannels::resetVirtualWindows() {
    virtualWindows.set({});
    bool emptied = false;
    for (auto& [channel, text] : virtualWindowTexts_) {
        if (!text.empty()) {
            text.assign({});
            emptied = true;
        }
    }
    if (emptied) {
        observable_.notifyChanged(TessarineHostField::virtualWindowText);
    }
}
