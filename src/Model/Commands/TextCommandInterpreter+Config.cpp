// "ts config": the configuration items that the guest sets and reads. They live in memory for
// the life of the host, and "ts config save" keeps them in the user defaults, from which every
// new host reads them back; nothing else in the system consults them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "common/UserDefaultsStore.h"

#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TessarineAPIPaths.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

// The user-defaults key of the saved items.
constexpr std::string_view savedConfigKey = "tessarineAPIConfig";

// Items are saved as "key=value" lines. The guest may type any byte, so every byte that is not
// printable ASCII, and "%", "=" and the line feed, is written as "%" and two hex digits.
std::string escaped(std::string_view text) {
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '%' || c == '=') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            result += code;
        } else {
            result += c;
        }
    }
    return result;
}

// None when the text is not one written by escaped().
std::optional<std::string> unescaped(std::string_view text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            result += text[index];
            continue;
        }
        if (index + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = TessarineAPI::hexValue(text[index + 1]);
        const int low = TessarineAPI::hexValue(text[index + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        result += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return result;
}

std::string encodedConfig(const std::map<std::string, std::string>& items) {
    std::string text;
    for (const auto& [key, value] : items) {
        text += escaped(key) + "=" + escaped(value) + "\n";
    }
    return text;
}

// The items of a saved text; a line that does not read back is skipped.
std::map<std::string, std::string> decodedConfig(std::string_view text) {
    std::map<std::string, std::string> items;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        auto key = unescaped(line.substr(0, equals));
        auto value = unescaped(line.substr(equals + 1));
        if (key && value && !key->empty()) {
            items[*key] = *value;
        }
    }
    return items;
}

} // namespace

void TextCommandInterpreter::restoreSavedConfig() {
    if (auto saved = host_->userDefaults().stringValue(savedConfigKey)) {
        tessarineAPIConfig_ = decodedConfig(*saved);
    }
}

TessarineAPIResult TextCommandInterpreter::configSave() {
    host_->userDefaults().setString(savedConfigKey, encodedConfig(tessarineAPIConfig_));
    return TessarineAPIResult::success("Configuration saved.\r\n");
}

TessarineAPIResult TextCommandInterpreter::parseConfigCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"save", [this](TessarineAPIWords) { return configSave(); }},
        {"set", [this](TessarineAPIWords rest) { return configSet(rest); }},
        {"show", [this](TessarineAPIWords rest) { return configShow(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::config, routes);
}

TessarineAPIResult TextCommandInterpreter::configSet(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(
            TessarineAPIFailureCode::syntax,
            "Syntax error: ts config set requires an item and value as arguments");
    }
    const std::string& key = words.front();
    if (words.size() == 1) {
        tessarineAPIConfig_.erase(key);
        return TessarineAPIResult::success("Item '" + key + "' removed from config\r\n");
    }
    const std::string value = TessarineAPI::joinWords(words.subspan(1));
    tessarineAPIConfig_[key] = value;
    return TessarineAPIResult::success("Item '" + key + "' set to '" + value + "'\r\n");
}

TessarineAPIResult TextCommandInterpreter::configShow(TessarineAPIWords words) {
    const auto config = currentTessarineAPIConfig();
    if (!words.empty()) {
        const std::string& typed = words.front();
        // A key written exactly as typed wins over one that differs only in case.
        auto found = config.find(typed);
        if (found == config.end()) {
            const std::string wanted = lowercased(typed);
            found = std::find_if(config.begin(), config.end(),
                                 [&](const auto& entry) { return lowercased(entry.first) == wanted; });
        }
        if (found == config.end()) {
            return TessarineAPIResult::failure(TessarineAPIFailureCode::itemNotFound,
                                               "Key '" + typed + "' is not set.");
        }
        return TessarineAPIResult::success(found->first + " = " + found->second + "\r\n");
    }
    // std::map keeps the keys in plain character order.
    std::string lines;
    for (const auto& [key, value] : config) {
        if (!lines.empty()) {
            lines += "\r\n";
        }
        lines += key + " = " + value;
    }
    return TessarineAPIResult::success("Current protocol handler configuration:\r\n\n" + lines + "\r\n");
}
