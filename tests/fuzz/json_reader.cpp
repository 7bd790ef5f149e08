// Any bytes through the JSON reader: it never crashes, and what it accepts is
// an object within the depth limit that survives a write and a read, and
// whose members read back by the typing rules of JsonReader.h.

#include "Property.h"

#include "platform/json/JsonReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace {

using nlohmann::json;

// Containers count, as they do for maximumDepth: a flat object is 1 deep.
int depth(const json& value)
{
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    for (const auto& element : value)
        deepest = std::max(deepest, depth(element));
    return deepest + 1;
}

// A number of integer type in the signed 64-bit range. (An integral float
// such as 1.0 reads as an integer too; for those only the value is checked.)
bool isSignedInteger(const json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer();
}

void checkReaders(const json& object, const std::string& name, const json& value)
{
    auto text = platform::textMember(object, name);
    require(text == platform::textValue(value), "textMember reads as textValue");
    require(text.has_value() == value.is_string(), "a text is exactly a JSON string");

    auto boolean = platform::booleanMember(object, name);
    require(boolean == platform::booleanValue(value), "booleanMember reads as booleanValue");
    require(boolean.has_value() == value.is_boolean(), "a boolean is exactly a JSON boolean");

    auto integer = platform::integerMember(object, name);
    require(integer == platform::integerValue(value), "integerMember reads as integerValue");
    require(!integer || (value.is_number() && json(*integer) == value), "an integer has the number's value");
    require(!isSignedInteger(value) || integer, "every integral number in range reads as an integer");

    auto member = platform::objectMember(object, name);
    require(member.has_value() == value.is_object() && (!member || *member == value), "objectMember is the member");

    auto texts = platform::textArrayValue(value);
    bool allTexts = value.is_array()
        && std::all_of(value.begin(), value.end(), [](const json& element) { return element.is_string(); });
    require(texts.has_value() == allTexts, "a text array is exactly an array of strings");
    require(!texts || texts->size() == value.size(), "a text array keeps every element");

    require(value.is_object() || !platform::textMember(value, name), "only an object has members");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto object = platform::parseObject(std::span<const std::uint8_t>(data, size));
    if (!object)
        return 0;
    require(object->is_object(), "the result is an object");
    require(depth(*object) <= platform::maximumDepth, "the result nests no deeper than maximumDepth");

    auto again = platform::parseObject(object->dump());
    require(again && *again == *object, "the result is written and read back as an equal value");

    for (const auto& [name, value] : object->items())
        checkReaders(*object, name, value);
    return 0;
}
