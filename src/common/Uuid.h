#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace common {

// A 128-bit random identity (version 4 UUID). Used for the media identities and the editor lease
// tokens of virtual drives: values that only need to be distinct, compared for equality.
class Uuid {
  public:
    // The all-zero value; never produced by random().
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random identity, safe to call from any thread.
    static Uuid random();

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case hexadecimal in the 8-4-4-4-12 form.
    std::string toString() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace common
