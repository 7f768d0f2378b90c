/*
 * Turns JSON text, or a value the companion link has already decoded, into immutable LibraryJSON
 * trees, then reads, compares and prints them. Text goes through parse, whose Builder receives the
 * reader's events one by one and keeps the open containers on its own stack; linked values go
 * through converted, which recurses. Both paths end in the same make functions, which set the kind
 * together with the one payload that belongs to it. The accessors, the comparison and write look
 * at the kind first and then use that payload without further checks.
 */
#include "library/LibraryJSON.h"

#include "library/LibraryDecodingError.h"

#include "Companion/CompanionJSONCoding.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace library {

namespace {

// One null shared by every failed lookup. As a function-local static it is built on first use,
// safely across threads, and operator[] can return a reference to it that outlives the value
// asked.
const LibraryJSON& nullValue() {
    static const LibraryJSON value;
    return value;
}

const LibraryJSON::Object& emptyObject() {
    static const LibraryJSON::Object value;
    return value;
}

const LibraryJSON::Array& emptyArray() {
    static const LibraryJSON::Array value;
    return value;
}

// Builds LibraryJSON values straight from the reader's events, without recursion, and stops the
// reader when values nest deeper than the limit.
class Builder : public nlohmann::json_sax<nlohmann::json> {
  public:
    LibraryJSON root;
    // Stays empty when the reader stops without a reason recorded here; parse then falls back to a
    // general message.
    std::string failure;

    bool null() override { return add(LibraryJSON()); }
    bool boolean(bool value) override { return add(LibraryJSON::makeBool(value)); }
    bool number_integer(number_integer_t value) override {
        return add(LibraryJSON::makeNumber(static_cast<double>(value), value));
    }
    // The reader reports integer literals without a minus sign here and negative ones above.
    // 9223372036854775807 keeps its exact value; 9223372036854775808 no longer fits a signed
    // 64-bit integer and keeps only the double.
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<number_unsigned_t>(INT64_MAX))
            return add(LibraryJSON::makeNumber(static_cast<double>(value), static_cast<std::int64_t>(value)));
        return add(LibraryJSON::makeNumber(static_cast<double>(value)));
    }
    // Literals with a fraction or exponent arrive here, as do integers too large for 64 bits, so
    // 1.0 carries no exact integer although its value is whole.
    bool number_float(number_float_t value, const string_t&) override {
        return add(LibraryJSON::makeNumber(value));
    }
    bool string(string_t& value) override { return add(LibraryJSON::makeString(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    // The key waits in the object's own frame until its value is complete. A nested container gets
    // a frame of its own, so the keys inside it cannot overwrite this one.
    bool key(string_t& value) override {
        frames_.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        failure = "malformed JSON at byte " + std::to_string(position) + " (" + error.what() + ")";
        return false;
    }

  private:
    struct Frame {
        bool isObject;
        LibraryJSON::Object object;
        LibraryJSON::Array array;
        std::string key;
    };
    std::vector<Frame> frames_;

    bool open(bool isObject) {
        // The size counts the containers already open, so 256 nested ones are accepted and the
        // 257th is refused. Returning false ends the reading without a parse_error call, which
        // leaves this message in place.
        if (frames_.size() >= static_cast<std::size_t>(LibraryJSON::maximumDepth)) {
            failure = "values nested deeper than " + std::to_string(LibraryJSON::maximumDepth) + " levels";
            return false;
        }
        frames_.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }
    // The finished frame has to leave the stack before add runs, because add stores into whatever
    // is then on top: the parent container, or root when none is left.
    bool close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(frame.isObject ? LibraryJSON::makeObject(std::move(frame.object))
                                  : LibraryJSON::makeArray(std::move(frame.array)));
    }
    bool add(LibraryJSON value) {
        if (frames_.empty()) {
            root = std::move(value);
        } else if (frames_.back().isObject) {
            // A key repeated within one object replaces the earlier value, so {"a":1,"a":2} yields
            // 2.
            frames_.back().object.insert_or_assign(std::move(frames_.back().key), std::move(value));
        } else {
            frames_.back().array.push_back(std::move(value));
        }
        return true;
    }
};

// Follows the same number rules as Builder, so a value reads alike whether it came from text or
// from the link. It recurses once per nesting level and relies on the link's bound for its depth.
LibraryJSON converted(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        LibraryJSON::Object members;
        for (const auto& [key, member] : value.items())
            members.insert_or_assign(key, converted(member));
        return LibraryJSON::makeObject(std::move(members));
    }
    case nlohmann::json::value_t::array: {
        LibraryJSON::Array elements;
        elements.reserve(value.size());
        for (const auto& element : value)
            elements.push_back(converted(element));
        return LibraryJSON::makeArray(std::move(elements));
    }
    case nlohmann::json::value_t::string:
        return LibraryJSON::makeString(value.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return LibraryJSON::makeBool(value.get<bool>());
    case nlohmann::json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        return LibraryJSON::makeNumber(static_cast<double>(number), number);
    }
    case nlohmann::json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(INT64_MAX))
            return LibraryJSON::makeNumber(static_cast<double>(number), static_cast<std::int64_t>(number));
        return LibraryJSON::makeNumber(static_cast<double>(number));
    }
    case nlohmann::json::value_t::number_float:
        return LibraryJSON::makeNumber(value.get<double>());
    // Null lands here, and so do the library's binary and discarded kinds, which have no
    // counterpart in LibraryJSON.
    default:
        return LibraryJSON();
    }
}

void write(const LibraryJSON& value, std::string& out) {
    switch (value.kind()) {
    case LibraryJSON::Kind::null:
        out += "null";
        return;
    case LibraryJSON::Kind::boolean:
        out += *value.boolean() ? "true" : "false";
        return;
    case LibraryJSON::Kind::string:
        // The library's own dump adds the quotes and escapes. It throws on text that is not valid
        // UTF-8.
        out += nlohmann::json(*value.stringPointer()).dump();
        return;
    case LibraryJSON::Kind::number: {
        // The exact integer goes first, since the double may have lost digits: 9007199254740993 is
        // printed as written, while its double is 9007199254740992.
        if (auto exact = value.exactInteger()) {
            out += std::to_string(*exact);
            return;
        }
        const double number = *value.number();
        // JSON has no notation for infinity or NaN, so both are written as null. Whole doubles
        // below 2^53 in magnitude lose their fraction part, 3.0 becoming 3; the rest, such as 0.5,
        // use the library's number format.
        if (!std::isfinite(number))
            out += "null";
        else if (std::fabs(number) < 9007199254740992.0 && std::trunc(number) == number)
            out += std::to_string(static_cast<std::int64_t>(number));
        else
            out += nlohmann::json(number).dump();
        return;
    }
    case LibraryJSON::Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.array()) {
            if (!first)
                out += ',';
            first = false;
            write(element, out);
        }
        out += ']';
        return;
    }
    case LibraryJSON::Kind::object: {
        out += '{';
        bool first = true;
        // The map is sorted by key, so equal objects print their members in the same order,
        // whatever order the source text had.
        for (const auto& [key, member] : value.object()) {
            if (!first)
                out += ',';
            first = false;
            out += nlohmann::json(key).dump();
            out += ':';
            write(member, out);
        }
        out += '}';
        return;
    }
    }
}

} // namespace

std::optional<std::int64_t> wholeInt64(double value) {
    // 2^63 is exactly representable; every double below it and at least -2^63 fits.
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    // The range check must precede the cast, as converting a double outside the 64-bit range is
    // undefined behaviour. The upper bound is excluded because 2^63 itself is one too large.
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

LibraryJSON LibraryJSON::makeObject(Object members) {
    LibraryJSON value;
    value.kind_ = Kind::object;
    // An object value always holds a map, even an empty one; object(), operator[] and the
    // comparison dereference the pointer relying on that. Arrays follow the same rule.
    value.object_ = std::make_shared<const Object>(std::move(members));
    return value;
}

LibraryJSON LibraryJSON::makeArray(Array elements) {
    LibraryJSON value;
    value.kind_ = Kind::array;
    value.array_ = std::make_shared<const Array>(std::move(elements));
    return value;
}

LibraryJSON LibraryJSON::makeString(std::string text) {
    LibraryJSON value;
    value.kind_ = Kind::string;
    value.string_ = std::move(text);
    return value;
}

LibraryJSON LibraryJSON::from(const CompanionJSON::Value& value) {
    return converted(CompanionJSON::valueOf(value));
}

LibraryJSON LibraryJSON::makeNumber(double number) {
    LibraryJSON value;
    value.kind_ = Kind::number;
    value.number_ = number;
    return value;
}

LibraryJSON LibraryJSON::makeNumber(double number, std::int64_t exact) {
    LibraryJSON value = makeNumber(number);
    value.hasExact_ = true;
    value.exact_ = exact;
    return value;
}

LibraryJSON LibraryJSON::makeBool(bool flag) {
    LibraryJSON value;
    value.kind_ = Kind::boolean;
    value.bool_ = flag;
    return value;
}

LibraryJSON LibraryJSON::parse(std::string_view text) {
    Builder builder;
    // The two flags make the reader refuse anything but whitespace after the document, and refuse
    // comments.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::detail::input_format_t::json, true, false);
    if (!ok)
        throw LibraryDecodingError("",
                                   builder.failure.empty() ? std::string("malformed JSON") : builder.failure);
    return std::move(builder.root);
}

// Lookups can be chained: value["a"]["b"] gives null when "a" is absent or not an object. A member
// that is explicitly null looks the same as an absent one. A found member is a reference into the
// shared map, so some copy of the object must stay alive while it is used.
const LibraryJSON& LibraryJSON::operator[](std::string_view key) const {
    if (kind_ != Kind::object)
        return nullValue();
    auto found = object_->find(key);
    return found == object_->end() ? nullValue() : found->second;
}

const LibraryJSON::Object& LibraryJSON::object() const {
    return kind_ == Kind::object ? *object_ : emptyObject();
}

const LibraryJSON::Array& LibraryJSON::array() const {
    return kind_ == Kind::array ? *array_ : emptyArray();
}

std::optional<std::string> LibraryJSON::string() const {
    if (kind_ != Kind::string)
        return std::nullopt;
    return string_;
}

// Elements of other kinds are skipped, not reported: ["a", 1, "b"] gives "a" and "b", so positions
// may differ from those in the array.
std::vector<std::string> LibraryJSON::strings() const {
    std::vector<std::string> texts;
    for (const auto& element : array())
        if (element.isString())
            texts.push_back(element.string_);
    return texts;
}

// Works from the double, unlike exactInteger: 1.0 gives 1 here and none there, while
// 9223372036854775807 rounds up to 2^63 and gives none here but its exact value there.
std::optional<std::int64_t> LibraryJSON::integer() const {
    if (kind_ != Kind::number)
        return std::nullopt;
    return wholeInt64(number_);
}

std::optional<double> LibraryJSON::number() const {
    if (kind_ != Kind::number)
        return std::nullopt;
    return number_;
}

std::optional<bool> LibraryJSON::boolean() const {
    if (kind_ != Kind::boolean)
        return std::nullopt;
    return bool_;
}

std::optional<std::int64_t> LibraryJSON::exactInteger() const {
    if (kind_ != Kind::number || !hasExact_)
        return std::nullopt;
    return exact_;
}

std::string LibraryJSON::dump() const {
    std::string out;
    write(*this, out);
    return out;
}

bool operator==(const LibraryJSON& a, const LibraryJSON& b) {
    if (a.kind_ != b.kind_)
        return false;
    switch (a.kind_) {
    case LibraryJSON::Kind::null:
        return true;
    case LibraryJSON::Kind::boolean:
        return a.bool_ == b.bool_;
    case LibraryJSON::Kind::number:
        // Only the doubles count, so 1 equals 1.0, and two large integers that round to the same
        // double are equal even if their exact values differ.
        return a.number_ == b.number_;
    case LibraryJSON::Kind::string:
        return a.string_ == b.string_;
    case LibraryJSON::Kind::array:
        // Copies share their storage, so equal pointers settle the matter without walking the
        // elements; otherwise the contents are compared in depth.
        return a.array_ == b.array_ || *a.array_ == *b.array_;
    case LibraryJSON::Kind::object:
        return a.object_ == b.object_ || *a.object_ == *b.object_;
    }
    return false;
}

} // namespace library
