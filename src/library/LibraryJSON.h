#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CompanionJSON {
class Value;
}

namespace library {

// One free-form JSON value of the catalog (release metadata, setup configuration...). Immutable:
// objects and arrays are shared between copies, so records copy cheaply across threads. Members are
// read through accessors that turn an absent or mistyped member into none, an empty list or null.
class LibraryJSON {
  public:
    enum class Kind { object, array, string, number, boolean, null };
    using Object = std::map<std::string, LibraryJSON, std::less<>>;
    using Array = std::vector<LibraryJSON>;

    // Values nested deeper than this are refused when decoding text.
    static constexpr int maximumDepth = 256;

    LibraryJSON() = default; // null
    static LibraryJSON makeObject(Object members);
    static LibraryJSON makeArray(Array elements);
    static LibraryJSON makeString(std::string text);
    static LibraryJSON makeNumber(double value);
    static LibraryJSON makeBool(bool value);

    // A number read from JSON text: keeps the exact 64-bit value of an integer literal, so typed
    // 64-bit fields lose no digits, while the value itself is the double.
    static LibraryJSON makeNumber(double value, std::int64_t exact);

    // Parses one JSON document. Throws LibraryDecodingError on malformed text or nesting beyond
    // maximumDepth.
    static LibraryJSON parse(std::string_view text);
    // The same value taken from the companion link's JSON as the link decoded it, without going
    // through text again (the link has already bounded its nesting).
    static LibraryJSON from(const CompanionJSON::Value& value);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool isObject() const { return kind_ == Kind::object; }
    bool isArray() const { return kind_ == Kind::array; }
    bool isString() const { return kind_ == Kind::string; }
    bool isNumber() const { return kind_ == Kind::number; }
    bool isBool() const { return kind_ == Kind::boolean; }

    // The member of an object; null when this is not an object or has no such member.
    const LibraryJSON& operator[](std::string_view key) const;
    // The members of an object; empty for every other value.
    const Object& object() const;
    // The elements of an array; empty for every other value.
    const Array& array() const;
    std::optional<std::string> string() const;
    // The texts of an array's string elements, in order; empty for every other value.
    std::vector<std::string> strings() const;
    // A number that is whole and lies in [-2^63, 2^63), as a 64-bit integer; none otherwise.
    std::optional<std::int64_t> integer() const;
    std::optional<double> number() const;
    std::optional<bool> boolean() const;
    // The exact integer written in the JSON text, when the number was an integer literal that fits.
    std::optional<std::int64_t> exactInteger() const;
    // Text of a string value without a copy; nullptr for other values.
    const std::string* stringPointer() const { return kind_ == Kind::string ? &string_ : nullptr; }

    // Compact JSON text of this value.
    std::string dump() const;

    friend bool operator==(const LibraryJSON& a, const LibraryJSON& b);

  private:
    Kind kind_ = Kind::null;
    bool bool_ = false;
    bool hasExact_ = false;
    double number_ = 0;
    std::int64_t exact_ = 0;
    std::string string_;
    std::shared_ptr<const Object> object_;
    std::shared_ptr<const Array> array_;
};

// A whole number that fits a signed 64-bit integer, as the integer; none otherwise.
std::optional<std::int64_t> wholeInt64(double value);

} // namespace library
