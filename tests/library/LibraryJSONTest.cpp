/*
 * Pins how JSON text becomes a LibraryJSON value, how its parts are read and how it is written
 * back. Reading is lenient: a wrong type or a missing member gives null, none or an empty list.
 * Parsing is strict and reports bad text or excessive nesting as a LibraryDecodingError.
 */
#include "library/LibraryJSON.h"
#include "library/LibraryDecodingError.h"

#include <gtest/gtest.h>

#include <limits>

using library::LibraryDecodingError;
using library::LibraryJSON;

TEST(LibraryJSON, DecodesEachJSONTypeAsItsOwnCase) {
    struct Case {
        const char* text;
        LibraryJSON::Kind kind;
    };
    const Case cases[] = {
        {"true", LibraryJSON::Kind::boolean}, {"1", LibraryJSON::Kind::number},
        {"\"1\"", LibraryJSON::Kind::string}, {"null", LibraryJSON::Kind::null},
        {"[]", LibraryJSON::Kind::array},     {"{}", LibraryJSON::Kind::object},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryJSON::parse(c.text).kind(), c.kind) << c.text;
}

// Lookups can be chained without checks, since a member of a string or of a missing value is null.
// In a mixed list, strings() drops the other entries: [1,"a",null] gives just "a".
TEST(LibraryJSON, AccessorsTurnAbsentOrMistypedMembersIntoNone) {
    const auto value = LibraryJSON::parse(R"({"list":[1,"a",null],"text":"t","flag":true,"obj":{"k":2}})");
    EXPECT_EQ(value["list"].strings(), std::vector<std::string>{"a"});
    EXPECT_TRUE(value["missing"].isNull());
    EXPECT_TRUE(value["text"]["k"].isNull());
    EXPECT_EQ(value["text"].string(), "t");
    EXPECT_FALSE(value["flag"].string());
    EXPECT_TRUE(value["flag"].object().empty());
    EXPECT_TRUE(value["text"].strings().empty());
    EXPECT_EQ(value["obj"].object().size(), 1u);
    EXPECT_EQ(value["obj"]["k"].integer(), 2);
}

// The value is judged as a double, so 12.0 counts as whole. The lowest value, -2^63, is exact as a
// double and fits; 2^63 is one past the highest.
TEST(LibraryJSON, IntegerIsAWholeNumberWithinSigned64Bits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"3", 3},
        {"3.5", std::nullopt},
        {"1e19", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        // Read as a double it rounds up to 2^63, which does not fit.
        {"9223372036854775807", std::nullopt},
        {"12.0", 12},
        {"true", std::nullopt},
        {"\"3\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryJSON::parse(c.text).integer(), c.expected) << c.text;
}

// Member order is ignored and 1 equals 1.0, but array order counts, and a member set to null
// differs from an absent one.
TEST(LibraryJSON, EqualityComparesCasesAndPayloadsDeeply) {
    EXPECT_EQ(LibraryJSON::parse(R"({"a":[1,{"b":null}],"c":"x"})"),
              LibraryJSON::parse(R"({"c":"x","a":[1.0,{"b":null}]})"));
    EXPECT_FALSE(LibraryJSON::parse("1") == LibraryJSON::parse("true"));
    EXPECT_FALSE(LibraryJSON::parse("[1,2]") == LibraryJSON::parse("[2,1]"));
    EXPECT_FALSE(LibraryJSON::parse(R"({"a":null})") == LibraryJSON::parse("{}"));
}

TEST(LibraryJSON, EncodingReadsBackEqual) {
    const auto value =
        LibraryJSON::parse(R"({"a":[1,2.5,-7,"t\n\"q\"",false,null],"b":{"c":{}},"big":9007199254740993})");
    const auto again = LibraryJSON::parse(value.dump());
    EXPECT_EQ(value, again);
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. It is checked
    // separately because it shows the digits survived both parsing and writing.
    EXPECT_EQ(again["big"].exactInteger(), 9007199254740993);
}

TEST(LibraryJSON, MalformedTextAndDeepNestingAreDecodingErrors) {
    // The limit is inclusive: exactly maximumDepth levels parse, and one more is refused.
    const std::string atLimit =
        std::string(LibraryJSON::maximumDepth, '[') + std::string(LibraryJSON::maximumDepth, ']');
    EXPECT_NO_THROW(LibraryJSON::parse(atLimit));
    const std::string tooDeep =
        std::string(LibraryJSON::maximumDepth + 1, '[') + std::string(LibraryJSON::maximumDepth + 1, ']');
    EXPECT_THROW(LibraryJSON::parse(tooDeep), LibraryDecodingError);
    // Far deeper than any stack could recurse: refused, not a crash.
    EXPECT_THROW(LibraryJSON::parse(std::string(200000, '[')), LibraryDecodingError);
    // Objects count towards the depth as arrays do.
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";
    EXPECT_THROW(LibraryJSON::parse(deepObjects), LibraryDecodingError);
    // Includes empty text, a trailing comma, extra text after a complete value, a cut-off literal
    // and single quotes.
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "tru", "'a'"})
        EXPECT_THROW(LibraryJSON::parse(text), LibraryDecodingError) << text;
}
