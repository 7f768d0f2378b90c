#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// The user's saved preferences as the engine sees them: a flat store of named values. The
// application hands its persistent store (src/Drivers UserDefaults) to the hosts it makes; engine
// tests give an in-memory store (InMemoryUserDefaults).
class UserDefaultsStore {
  public:
    virtual ~UserDefaultsStore() = default;

    // The stored value under the key read as the asked type, or none when the key is absent.
    virtual std::optional<bool> boolValue(std::string_view key) const = 0;
    virtual std::optional<std::string> stringValue(std::string_view key) const = 0;
    virtual std::optional<double> doubleValue(std::string_view key) const = 0;

    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void setDouble(std::string_view key, double value) = 0;
    virtual void remove(std::string_view key) = 0;

    // False when the key is absent.
    bool boolForKey(std::string_view key) const { return boolValue(key).value_or(false); }
    // Absent when the key is missing.
    std::optional<std::string> stringForKey(std::string_view key) const { return stringValue(key); }
};

} // namespace common
