#pragma once

#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "common/UserDefaultsStore.h"

namespace common {

// A user-defaults store that lives in memory only: the engine's standard store until the
// application installs its own, and the store of engine tests.
class InMemoryUserDefaults : public UserDefaultsStore {
  public:
    std::optional<bool> boolValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;
    std::optional<double> doubleValue(std::string_view key) const override;

    void setBool(std::string_view key, bool value) override;
    void setString(std::string_view key, std::string_view value) override;
    void setDouble(std::string_view key, double value) override;
    void remove(std::string_view key) override;

  private:
    using Value = std::variant<bool, std::string, double>;
    void store(std::string_view key, Value value);

    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace common
