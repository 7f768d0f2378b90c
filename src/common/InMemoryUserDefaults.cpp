/*
 * Keeps each setting in the type it was last set with and converts on reading to the type asked
 * for. A getter finds the entry, tries the stored types in turn and leaves text to the parsing
 * helpers, while the setters all go through store(). One mutex guards the map, and whichever
 * method touches the map holds it until it returns.
 */
#include "common/InMemoryUserDefaults.h"

#include <charconv>

namespace common {

namespace {

// Reads a stored text the way a saved preference file would give it back.
std::optional<bool> boolFromText(const std::string& text) {
    // The match is exact and case-sensitive: "TRUE" or "2" gives nullopt, which boolValue() turns
    // into false.
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0" || text.empty()) {
        return false;
    }
    return std::nullopt;
}

std::optional<double> doubleFromText(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "1.5" gives 1.5, while "1.5 px", " 1.5" and "" give
    // nullopt.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string textFromDouble(double value) {
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 2.0 gives "2".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::optional<bool> InMemoryUserDefaults::boolValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (auto* flag = std::get_if<bool>(&found->second)) {
        return *flag;
    }
    if (auto* number = std::get_if<double>(&found->second)) {
        return *number != 0;
    }
    // nullopt is kept for a missing key, so text that is no boolean reads as false.
    return boolFromText(std::get<std::string>(found->second)).value_or(false);
}

std::optional<std::string> InMemoryUserDefaults::stringValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (auto* flag = std::get_if<bool>(&found->second)) {
        return std::string(*flag ? "true" : "false");
    }
    if (auto* number = std::get_if<double>(&found->second)) {
        return textFromDouble(*number);
    }
    return std::get<std::string>(found->second);
}

std::optional<double> InMemoryUserDefaults::doubleValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (auto* flag = std::get_if<bool>(&found->second)) {
        return *flag ? 1.0 : 0.0;
    }
    if (auto* number = std::get_if<double>(&found->second)) {
        return *number;
    }
    // As in boolValue(), a key that exists yields a value: text that is no number reads as 0.0.
    return doubleFromText(std::get<std::string>(found->second)).value_or(0.0);
}

void InMemoryUserDefaults::setBool(std::string_view key, bool value) {
    store(key, value);
}

void InMemoryUserDefaults::setString(std::string_view key, std::string_view value) {
    store(key, std::string(value));
}

void InMemoryUserDefaults::setDouble(std::string_view key, double value) {
    store(key, value);
}

void InMemoryUserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found != values_.end()) {
        values_.erase(found);
    }
}

void InMemoryUserDefaults::store(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    // Replaces the type along with the value: a key set to 1.5 and then to "on" holds only the
    // text.
    values_.insert_or_assign(std::string(key), std::move(value));
}

} // namespace common
