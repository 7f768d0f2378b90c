// "ts config": the configuration items that the guest sets and reads. They live in memory for
// the life of the host; nothing else in the system consults them.
#include <algorithm>
#include <cctype>

#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

} // namespace

TessarineAPIResult TextCommandInterpreter::parseConfigCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"save", [](TessarineAPIWords) { return TessarineAPIResult::success("Configuration saved.\r\n"); }},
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
