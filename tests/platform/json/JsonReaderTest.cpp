/*
 * Checks that parsing accepts exactly one well-formed JSON object and that the typed member
 * readers answer with an absent value instead of converting or throwing. Two tables drive
 * parameterized tests, one over raw input bytes and one over the members of a single fixed object;
 * the plain tests cover nesting depth, text, boolean and object members, and arrays of text. The
 * member readers are fed from parseObject, so a change to what it accepts shows up in their tests
 * as well. The tests share no state and can run in any order.
 */
#include "platform/json/JsonReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // letters and digits; GoogleTest rejects other names when the suite is registered.
    const char* name;
    // A std::string and not a C string, because the EmbeddedNul case carries a NUL in the middle
    // and gives its length, 11, explicitly.
    std::string bytes;
    bool isObject;
};

class ParseObjectTest : public testing::TestWithParam<ParseCase> { };

TEST_P(ParseObjectTest, GivesAnObjectOnlyForOneWellFormedObject)
{
    const auto& testCase = GetParam();
    auto parsed = platform::parseObject(testCase.bytes);
    EXPECT_EQ(parsed.has_value(), testCase.isObject);
    if (parsed) {
        EXPECT_TRUE(parsed->is_object());
    }

    // The byte-span overload must agree with the text one.
    std::vector<std::uint8_t> bytes(testCase.bytes.begin(), testCase.bytes.end());
    EXPECT_EQ(platform::parseObject(std::span<const std::uint8_t>(bytes)).has_value(), testCase.isObject);
}

// A \x escape takes in every hex digit that follows it, so a new case must not put a digit or a
// letter from a to f straight after one; "gh\xc3\xa9p" works because p is not a hex digit. The
// malformed UTF-8 cases sit just outside the valid range: \xed\xa0\x80 would be U+D800, the first
// surrogate, and \xf4\x90\x80\x80 would be U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(JsonReader, ParseObjectTest, testing::Values(
    ParseCase {"EmptyObject", "{}", true},
    ParseCase {"RobotInfo", R"({"id":"abc","web_ota":1,"paired":true,"version":"1.2.0"})", true},
    ParseCase {"WhitespaceAround", " \n\t{\"a\":1}\r\n ", true},
    ParseCase {"VietnameseText", "{\"error\":\"Sai m\xc3\xa3 gh\xc3\xa9p \xc4\x91\xc3\xb4i\"}", true},
    ParseCase {"EscapedSurrogatePair", R"({"e":"\ud83e\udd16"})", true},
    ParseCase {"EmptyInput", "", false},
    ParseCase {"OnlySpaces", "   ", false},
    ParseCase {"Array", "[1,2]", false},
    ParseCase {"Text", "\"{}\"", false},
    ParseCase {"Number", "1", false},
    ParseCase {"Null", "null", false},
    ParseCase {"Truncated", R"({"id":"ab)", false},
    ParseCase {"TrailingComma", R"({"a":1,})", false},
    ParseCase {"TrailingGarbage", R"({"a":1} x)", false},
    ParseCase {"TwoObjects", "{}{}", false},
    ParseCase {"SingleQuotes", "{'a':1}", false},
    ParseCase {"Comment", "{/* c */\"a\":1}", false},
    ParseCase {"BareNaN", R"({"a":NaN})", false},
    ParseCase {"EmbeddedNul", std::string("{\"a\":\"x\0y\"}", 11), false},
    ParseCase {"InvalidUtf8Byte", "{\"a\":\"\xff\"}", false},
    ParseCase {"TruncatedUtf8Sequence", "{\"a\":\"\xc3\"}", false},
    ParseCase {"OverlongUtf8Slash", "{\"a\":\"\xc0\xaf\"}", false},
    ParseCase {"Utf8EncodedSurrogate", "{\"a\":\"\xed\xa0\x80\"}", false},
    ParseCase {"Utf8BeyondU10FFFF", "{\"a\":\"\xf4\x90\x80\x80\"}", false},
    ParseCase {"InvalidUtf8InKey", "{\"\xfe\":1}", false},
    ParseCase {"LoneEscapedSurrogate", R"({"a":"\ud800"})", false},
    ParseCase {"Latin1Bytes", "{\"a\":\"m\xe3\"}", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReaderTest, NestingIsRefusedBeyondTheLimitSoNoValueCanExhaustTheStack)
{
    // nested(2) gives {"a":[[]]}, which is three levels deep.
    auto nested = [](int arrays) { return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}"; };
    // The object is one level, each array one more.
    auto deepest = platform::parseObject(nested(platform::maximumDepth - 1));
    ASSERT_TRUE(deepest.has_value());
    // Copying and comparing both walk down the whole value, so they show that the deepest value
    // parseObject lets through can still be handled.
    nlohmann::json copy = *deepest;
    EXPECT_EQ(copy, *deepest);
    // maximumDepth arrays inside the object make maximumDepth + 1 levels, the first depth to be
    // refused.
    EXPECT_FALSE(platform::parseObject(nested(platform::maximumDepth)).has_value());
    // The deepest level may hold members of its own.
    auto objects = [](int levels) {
        // The innermost object counts as level one, so the loop adds levels - 1 wrappers:
        // objects(3) is {"a":{"a":{"n":1}}}.
        std::string text = "{\"n\":1}";
        for (int level = 1; level < levels; ++level)
            text = "{\"a\":" + text + "}";
        return text;
    };
    EXPECT_TRUE(platform::parseObject(objects(platform::maximumDepth)).has_value());
    EXPECT_FALSE(platform::parseObject(objects(platform::maximumDepth + 1)).has_value());
    // A hostile peer nests far deeper than any real reply; a copy of such a
    // value would recurse once per level on a thread's stack.
    EXPECT_FALSE(platform::parseObject(nested(200000)).has_value());
    // Nothing here is ever closed, so the text is malformed as well as too deep; the parser has to
    // give up on it without first descending through all the brackets.
    EXPECT_FALSE(platform::parseObject("{\"a\":" + std::string(200000, '[')).has_value());
}

struct IntegerCase {
    const char* name;
    const char* member;
    // Absent when the member does not exist or holds something that is not an integer within the
    // int64 range.
    std::optional<std::int64_t> expected;
};

class IntegerMemberTest : public testing::TestWithParam<IntegerCase> { };

TEST_P(IntegerMemberTest, ReadsIntegralNumbersOnly)
{
    // One object holds every case, so a single number that parseObject refused would fail the
    // whole suite at the ASSERT below. The numbers sit in a raw string, which keeps C++ literal
    // rules away from values such as -9223372036854775808.
    auto object = platform::parseObject(R"({
        "one": 1, "zero": 0, "negative": -42, "onePointZero": 1.0, "exponent": 1e3,
        "half": 1.5, "tiny": 1e-300, "huge": 1e300, "int64Max": 9223372036854775807,
        "int64Min": -9223372036854775808, "aboveInt64": 9223372036854775808,
        "uint64Max": 18446744073709551615, "twoPow63AsFloat": 9.223372036854775808e18,
        "minusTwoPow63AsFloat": -9.223372036854775808e18,
        "text": "1", "true": true, "false": false, "null": null, "array": [1], "object": {"a": 1}
    })");
    ASSERT_TRUE(object.has_value());
    const auto& testCase = GetParam();
    EXPECT_EQ(platform::integerMember(*object, testCase.member), testCase.expected);
}

// The edges are uneven. As a float, -2^63 is exactly the smallest int64 and is read, while +2^63
// is one more than the largest and is not. Int64Max also guards against a detour through double:
// 9223372036854775807 has no exact double and would round up to 2^63.
INSTANTIATE_TEST_SUITE_P(JsonReader, IntegerMemberTest, testing::Values(
    IntegerCase {"One", "one", 1},
    IntegerCase {"Zero", "zero", 0},
    IntegerCase {"Negative", "negative", -42},
    IntegerCase {"IntegralFloat", "onePointZero", 1},
    IntegerCase {"Exponent", "exponent", 1000},
    IntegerCase {"Fraction", "half", std::nullopt},
    IntegerCase {"TinyFraction", "tiny", std::nullopt},
    IntegerCase {"HugeFloat", "huge", std::nullopt},
    IntegerCase {"Int64Max", "int64Max", std::numeric_limits<std::int64_t>::max()},
    IntegerCase {"Int64Min", "int64Min", std::numeric_limits<std::int64_t>::min()},
    IntegerCase {"AboveInt64", "aboveInt64", std::nullopt},
    IntegerCase {"Uint64Max", "uint64Max", std::nullopt},
    IntegerCase {"TwoPow63AsFloat", "twoPow63AsFloat", std::nullopt},
    IntegerCase {"MinusTwoPow63AsFloat", "minusTwoPow63AsFloat", std::numeric_limits<std::int64_t>::min()},
    IntegerCase {"Text", "text", std::nullopt},
    IntegerCase {"True", "true", std::nullopt},
    IntegerCase {"False", "false", std::nullopt},
    IntegerCase {"Null", "null", std::nullopt},
    IntegerCase {"Array", "array", std::nullopt},
    IntegerCase {"Object", "object", std::nullopt},
    IntegerCase {"Missing", "missing", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReaderTest, TextMemberReadsStringsOnly)
{
    auto object = platform::parseObject(R"({"id":"abc","empty":"","number":1,"bool":true,"null":null,"array":["x"],"object":{}})");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(platform::textMember(*object, "id"), "abc");
    EXPECT_EQ(platform::textMember(*object, "empty"), "");
    // "ID" differs from the existing "id" only in case, so it shows that names are matched
    // exactly.
    for (const char* name : {"number", "bool", "null", "array", "object", "missing", "ID"})
        EXPECT_EQ(platform::textMember(*object, name), std::nullopt) << name;
}

TEST(JsonReaderTest, BooleanMemberReadsTrueAndFalseOnly)
{
    auto object = platform::parseObject(R"({"yes":true,"no":false,"one":1,"zero":0,"text":"true","null":null})");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(platform::booleanMember(*object, "yes"), true);
    // An absent optional does not compare equal to false, so this fails if the reader mistakes a
    // present false for a member that is not there.
    EXPECT_EQ(platform::booleanMember(*object, "no"), false);
    for (const char* name : {"one", "zero", "text", "null", "missing"})
        EXPECT_EQ(platform::booleanMember(*object, name), std::nullopt) << name;
}

TEST(JsonReaderTest, ObjectMemberReturnsTheNestedObject)
{
    // The text member holds "{}" as a string. It must stay a string and not be parsed a second
    // time into an object.
    auto manifest = platform::parseObject(R"({"firmware":{"version":"2.0.1","size":1024},"list":[],"text":"{}"})");
    ASSERT_TRUE(manifest.has_value());
    auto firmware = platform::objectMember(*manifest, "firmware");
    ASSERT_TRUE(firmware.has_value());
    EXPECT_EQ(platform::textMember(*firmware, "version"), "2.0.1");
    EXPECT_EQ(platform::integerMember(*firmware, "size"), 1024);
    for (const char* name : {"list", "text", "missing"})
        EXPECT_EQ(platform::objectMember(*manifest, name), std::nullopt) << name;
}

TEST(JsonReaderTest, MemberReadersOnNonObjectsGiveAbsent)
{
    // Two of these values contain "id" themselves, as a text and as an array element, so a reader
    // that searched values instead of object keys would be caught. Looking up a key on a
    // non-object can throw in nlohmann::json; an exception here fails the test.
    for (const json& notObject : {json(nullptr), json(1), json("id"), json::array({"id"}), json(true)}) {
        EXPECT_EQ(platform::textMember(notObject, "id"), std::nullopt) << notObject.dump();
        EXPECT_EQ(platform::integerMember(notObject, "id"), std::nullopt) << notObject.dump();
        EXPECT_EQ(platform::booleanMember(notObject, "id"), std::nullopt) << notObject.dump();
        EXPECT_EQ(platform::objectMember(notObject, "id"), std::nullopt) << notObject.dump();
    }
}

TEST(JsonReaderTest, TextArrayValueNeedsEveryElementToBeText)
{
    // The parentheses around the expected vector keep the macro from splitting it at the comma
    // between its elements.
    EXPECT_EQ(platform::textArrayValue(json::array({"192.168.1.5", "192.168.1.21"})),
              (std::vector<std::string> {"192.168.1.5", "192.168.1.21"}));
    // With no element to object to, an empty array gives a present, empty vector and not an absent
    // one.
    EXPECT_EQ(platform::textArrayValue(json::array()), std::vector<std::string> {});
    // One wrong element spoils the whole array: ["a", 1] gives nothing, not a shortened list with
    // "a". A single text is not wrapped into a list, and neither an empty object nor null passes
    // for an empty array.
    for (const json& notTexts : {json("192.168.1.5"), json::array({"a", 1}), json::array({nullptr}),
                                 json::array({json::array({"a"})}), json::object(), json(nullptr)})
        EXPECT_EQ(platform::textArrayValue(notTexts), std::nullopt) << notTexts.dump();
}

}
