#pragma once

#include <QString>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>

// A release version of exactly three decimal parts (major, minor, patch), ordered part by part.
// Made only from text, which must be three dot-separated runs of ASCII digits, each at most
// 999,999, and no longer than 32 characters in all; leading zeros are allowed.
class AppUpdateVersion {
  public:
    static std::optional<AppUpdateVersion> fromText(const QString& text);

    const std::array<std::int64_t, 3>& parts() const { return parts_; }

    friend bool operator==(const AppUpdateVersion&, const AppUpdateVersion&) = default;
    friend std::strong_ordering operator<=>(const AppUpdateVersion&, const AppUpdateVersion&) = default;

  private:
    explicit AppUpdateVersion(std::array<std::int64_t, 3> parts) : parts_(parts) {}
    std::array<std::int64_t, 3> parts_;
};

namespace updates {
// The value of a non-empty run of ASCII digits, if it is at most `limit`; nothing for any other text.
std::optional<std::int64_t> decimalPart(const QString& text, std::int64_t limit);
} // namespace updates
