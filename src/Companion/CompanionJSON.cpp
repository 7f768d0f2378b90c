/*
 * Decodes and encodes the companion link's JSON, with its text forms for bytes, UUIDs, URLs and
 * dates. Text enters through parse(), which bounds the nesting, and is then either read field by
 * field through an ObjectReader or kept whole in a shared, immutable Value. JSON library
 * exceptions from parsing and dumping are turned into DecodingError and EncodingError. The
 * required getters of ObjectReader rest on the optional ones, which hold the type checks.
 */
#include "Companion/CompanionJSONCoding.h"

#include "Companion/CompanionFailure.h"
#include "platform/OffThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <limits>

namespace CompanionJSON {

namespace {

// False when no application object exists, so data is then freed in place.
bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// A decoded document of many values (a catalog of many thousand titles) takes tens of milliseconds
// to free, and its last holder is often on the main thread, which serves the guest: from there it
// is freed on a worker, as it was decoded on one.
void freeData(const Value::Data* data) {
    std::unique_ptr<const Value::Data> owned(data);
    // Scalars and empty containers are cheap to free, so they go with owned at the end of this
    // function. Otherwise ownership moves to the worker pool and owned is left empty.
    if (owned->value.is_structured() && !owned->value.empty() && onMainThread()) {
        platform::releaseOffThread(platform::WorkPool::compute(), std::move(owned));
    }
}

} // namespace

using CompanionTransport::DecodingError;

EncodingError::EncodingError() : std::runtime_error("The companion data could not be written as JSON.") {}

json parse(std::string_view text) {
    // The callback sees every value as it opens; refusing deep nesting here bounds the work and the
    // recursion of everything that later walks the document.
    auto limitDepth = [](int depth, json::parse_event_t event, json&) {
        // The outermost container opens at depth 0, so 64 nested levels pass and the 65th is
        // refused. Scalars add no level and are not tested.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= maximumDepth) {
            throw DecodingError("nesting too deep");
        }
        return true;
    };
    // The DecodingError thrown by the callback is not a json::exception, so it passes the handler
    // below unchanged. The last two arguments ask for exceptions on bad syntax and treat comments
    // as such.
    try {
        return json::parse(text.begin(), text.end(), limitDepth, true, false);
    } catch (const json::exception& error) {
        throw DecodingError(error.what());
    }
}

std::string dump(const json& value) {
    try {
        return value.dump();
    } catch (const json::exception&) {
        throw EncodingError();
    }
}

// Keeps the default deleter, since an empty object would be freed in place anyway.
Value::Value() : data_(std::make_shared<const Data>(Data{json::object()})) {}

Value::Value(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

Value Value::parse(std::string_view text) {
    return valueFrom(CompanionJSON::parse(text));
}

std::string Value::dump() const {
    return CompanionJSON::dump(data_->value);
}

// Copies of one Value share their data, so the pointer test spares them a walk through the
// document.
bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_ || a.data_->value == b.data_->value;
}

// Attaches freeData as the deleter, so the thread that drops the last copy decides where the
// document is freed. Value::parse() comes through here too.
Value valueFrom(json value) {
    return Value(std::shared_ptr<const Value::Data>(new Value::Data{std::move(value)}, &freeData));
}

std::string base64(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

std::optional<QByteArray> fromBase64(std::string_view text) {
    // Empty text passes this test and decodes to an empty array, which callers can tell from
    // nullopt.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size() / 4 * 3));
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        // Padding is recognised only at the end of the last group. An equals sign anywhere else
        // reaches valueOf(), which has no value for it, and the whole text is refused.
        if (last && text[i + 3] == '=') {
            padding = text[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // A padded place adds six zero bits, so the group is 24 bits wide in each case and the
            // shifts below need no variants.
            if (j >= 4 - static_cast<std::size_t>(padding)) {
                group <<= 6;
                continue;
            }
            int value = valueOf(text[i + j]);
            if (value < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Bits below the last whole byte must be zero in canonical base64.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        // For example, "QQ==" gives the group 0x410000 and the single byte 0x41. "QR==" would give
        // 0x411000, whose low 16 bits are not zero, so it has been refused above.
        out.append(static_cast<char>((group >> 16) & 0xFF));
        if (padding < 2)
            out.append(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            out.append(static_cast<char>(group & 0xFF));
    }
    return out;
}

// Takes digits of either case, with hyphens required at offsets 8, 13, 18 and 23; braces or a form
// without hyphens fail the length test.
std::optional<common::Uuid> parseUuid(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        // The runs between hyphens hold 8, 4, 4, 4 and 12 digits, all even, so i + 1 never lands
        // on a hyphen's place or past the end, and the 32 digits fill exactly the 16 bytes.
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return common::Uuid(bytes);
}

std::string stringValue(const json& value, const char* what) {
    if (!value.is_string()) {
        throw DecodingError(std::string(what) + ": expected text");
    }
    return value.get<std::string>();
}

common::Uuid uuidValue(const json& value, const char* what) {
    auto id = parseUuid(stringValue(value, what));
    if (!id) {
        throw DecodingError(std::string(what) + ": not a UUID");
    }
    return *id;
}

json uuidJSON(const common::Uuid& id) {
    return id.toString();
}

json urlJSON(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// For these three types the plain overloads win over the header's template, so the value is
// written in its text form.
void putOptional(json& object, const char* key, const std::optional<common::Uuid>& value) {
    if (value)
        object[key] = uuidJSON(*value);
}
void putOptional(json& object, const char* key, const std::optional<QByteArray>& value) {
    if (value)
        object[key] = base64(*value);
}
void putOptional(json& object, const char* key, const std::optional<QUrl>& value) {
    if (value)
        object[key] = urlJSON(*value);
}

// Keeps a reference to the value and a pointer to the record name, so both must outlive the
// reader. The name serves only error texts, such as "CompanionLibraryDisk.path: missing".
ObjectReader::ObjectReader(const json& value, const char* record) : object_(value), record_(record) {
    if (!value.is_object()) {
        throw DecodingError(std::string(record) + ": expected an object");
    }
}

void ObjectReader::fail(const char* key, const char* problem) const {
    throw DecodingError(std::string(record_) + "." + key + ": " + problem);
}

// The returned pointer leads into the document itself, so it must not be used after the document
// is gone.
const json* ObjectReader::optionalValue(const char* key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

const json& ObjectReader::value(const char* key) const {
    const json* found = optionalValue(key);
    if (!found) {
        fail(key, "missing");
    }
    return *found;
}

std::optional<std::string> ObjectReader::optionalString(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    if (!found->is_string())
        fail(key, "expected text");
    return found->get<std::string>();
}

// value() throws for an absent or null field, so the optional read after it holds something. The
// other required getters work the same way.
std::string ObjectReader::string(const char* key) const {
    value(key);
    return *optionalString(key);
}

std::optional<bool> ObjectReader::optionalBoolean(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    if (!found->is_boolean())
        fail(key, "expected true or false");
    return found->get<bool>();
}

bool ObjectReader::boolean(const char* key) const {
    value(key);
    return *optionalBoolean(key);
}

std::optional<std::int64_t> ObjectReader::optionalInteger(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    // The library counts unsigned numbers as integers too, so this test singles out the signed
    // ones. Its parser stores non-negative integers as unsigned: a parsed -5 is taken here, a
    // parsed 5 by the next branch.
    if (found->is_number_integer() && !found->is_number_unsigned()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_unsigned()) {
        auto number = found->get<std::uint64_t>();
        // 9223372036854775807 passes; one more would not fit the signed result.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(key, "integer out of range");
        }
        return static_cast<std::int64_t>(number);
    }
    if (found->is_number_float()) {
        // A whole number written with a fraction part (1.0) is still that integer.
        double number = found->get<double>();
        // The bounds are -2^63 and 2^63, both exact as doubles. The lower one fits the result and
        // is included; the upper is one past the largest value, and casting it would be undefined.
        // 1.5 fails the trunc test.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18 &&
            number < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    fail(key, "expected an integer");
}

std::int64_t ObjectReader::integer(const char* key) const {
    value(key);
    return *optionalInteger(key);
}

std::optional<common::Uuid> ObjectReader::optionalUuid(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    // The type is tested first because get_ref throws the library's own exception on a value that
    // is not a string. A number and a malformed text thus end in the same DecodingError.
    auto id = found->is_string() ? parseUuid(found->get_ref<const std::string&>()) : std::nullopt;
    if (!id)
        fail(key, "expected a UUID");
    return id;
}

common::Uuid ObjectReader::uuid(const char* key) const {
    value(key);
    return *optionalUuid(key);
}

std::optional<QByteArray> ObjectReader::optionalBytes(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    auto bytes = found->is_string() ? fromBase64(found->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes)
        fail(key, "expected base64 data");
    return bytes;
}

QByteArray ObjectReader::bytes(const char* key) const {
    value(key);
    return *optionalBytes(key);
}

std::optional<double> ObjectReader::optionalDate(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    // Whole and fractional numbers both pass, and nothing here limits their range.
    if (!found->is_number() || !std::isfinite(found->get<double>()))
        fail(key, "expected a date");
    return found->get<double>();
}

double ObjectReader::date(const char* key) const {
    value(key);
    return *optionalDate(key);
}

std::optional<QUrl> ObjectReader::optionalUrl(const char* key) const {
    const json* found = optionalValue(key);
    if (!found)
        return std::nullopt;
    if (!found->is_string())
        fail(key, "expected a URL");
    QUrl url(QString::fromStdString(found->get<std::string>()), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        fail(key, "expected an absolute URL");
    // Read back from its own encoding, so a record holds the URL as it will be written: a "#" in a
    // fragment is kept as written but encoded as "%23", and would otherwise read back unequal.
    return QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
}

QUrl ObjectReader::url(const char* key) const {
    value(key);
    return *optionalUrl(key);
}

} // namespace CompanionJSON
