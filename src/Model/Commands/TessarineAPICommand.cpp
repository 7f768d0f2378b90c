/*
 * Splits command lines into words and resolves them one level of the command tree at a time.
 * parseLevel() matches the first word against the level's table and hands the remaining words to
 * the route of that name, whose handler can call parseLevel() again for a deeper level. Without
 * words it answers with the level's names, sorted and set in columns.
 */
#include "Model/Commands/TessarineAPICommand.h"

#include <algorithm>
#include <cctype>

namespace TessarineAPI {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The cast to unsigned char is needed because tolower() is undefined for negative values
        // other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

// Length in characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The result is a view into the argument and must not outlive it.
std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isSeparator(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSeparator(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && isSeparator(line[position])) {
            ++position;
        }
        std::size_t end = position;
        while (end < line.size() && !isSeparator(line[end])) {
            ++end;
        }
        // Separators at the end of the line leave end equal to position, and no word is added.
        if (end > position) {
            words.emplace_back(line.substr(position, end - position));
        }
        position = end;
    }
    return words;
}

std::string joinWords(TessarineAPIWords words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

// Only the typed word is lowercased, so candidate names must be lower case to be found. Among
// "client", "config" and "disk", "D" selects "disk", while "c" fails with "matches client or
// config".
TessarineAPICommandMatch match(std::string_view word, std::span<const TessarineAPICommand> candidates) {
    const std::string typed = lowercased(word);
    std::vector<std::string_view> hits;
    for (const auto& candidate : candidates) {
        if (candidate.name.starts_with(typed)) {
            hits.push_back(candidate.name);
        }
    }
    if (hits.size() == 1) {
        return TessarineAPICommandMatch::command(std::string(hits.front()));
    }
    if (hits.empty()) {
        return TessarineAPICommandMatch::failure("Unknown command '" + std::string(word) + "'");
    }
    std::string message = "Ambiguous command, '" + std::string(word) + "' matches ";
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (i > 0) {
            message += " or ";
        }
        message += hits[i];
    }
    return TessarineAPICommandMatch::failure(message);
}

std::string shortHelp(std::span<const TessarineAPICommand> commands) {
    std::vector<std::string> names;
    names.reserve(commands.size());
    for (const auto& command : commands) {
        names.emplace_back(command.name);
    }
    // Sorts copies of the names; the table itself is untouched.
    std::sort(names.begin(), names.end());
    return "Possible commands:\r\n\r\n" + columnLayout(names, 80) + "\r\n";
}

std::string columnLayout(const std::vector<std::string>& items, int columns) {
    if (items.empty()) {
        return {};
    }
    std::size_t longest = 0;
    for (const auto& item : items) {
        longest = std::max(longest, characterCount(item));
    }
    // For the nine "ts" commands the longest name, "instance", has 8 characters, so width is 10;
    // with 80 columns usable is 79, perRow is 7, and the names take two rows.
    const std::size_t width = longest + 2;
    const long long usable = static_cast<long long>(columns) - 1;
    // At least one item goes in a row, so a width too small or negative neither divides wrongly
    // nor makes perRow zero for the remainder below.
    const std::size_t perRow =
        usable <= 0 ? 1 : std::max<std::size_t>(1, static_cast<std::size_t>(usable) / width);

    std::vector<std::string> rows;
    std::string row;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && i % perRow == 0) {
            // Drops the padding after the row's last item.
            rows.emplace_back(trimmedBlanks(row));
            row.clear();
        }
        row += items[i];
        // Padding counts characters, not bytes, so names with multi-byte characters still line up.
        // It cannot go below zero, as width is at least 2 more than each count.
        row.append(width - characterCount(items[i]), ' ');
    }
    if (!row.empty()) {
        rows.emplace_back(trimmedBlanks(row));
    }

    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += rows[i];
    }
    return text;
}

TessarineAPIResult parseLevel(TessarineAPIWords words, const TessarineAPILevel& level,
                              std::span<const TessarineAPIRoute> routes) {
    if (words.empty()) {
        return TessarineAPIResult::success(shortHelp(level.commands));
    }
    const auto matched = match(words.front(), level.commands);
    if (!matched.isCommand()) {
        return TessarineAPIResult::failure(TessarineAPIFailureCode::syntax, matched.text());
    }
    const std::string& name = matched.text();
    for (const auto& route : routes) {
        // A route with an empty handler is passed over, since calling it would throw; the name
        // then gets the "not implemented" answer.
        if (route.name == name && route.handler) {
            return route.handler(words.subspan(1));
        }
    }
    return TessarineAPIResult::failure(TessarineAPIFailureCode::notImplemented,
                                       "Command '" + std::string(level.path) + " " + name +
                                           "' is not implemented yet.");
}

} // namespace TessarineAPI
