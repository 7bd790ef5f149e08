#include "JsonReader.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

const nlohmann::json* member(const nlohmann::json& object, std::string_view name)
{
    if (!object.is_object())
        return nullptr;
    // Objects use a transparent comparator, so the view is looked up as is.
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

}

std::optional<nlohmann::json> parseObject(std::string_view bytes)
{
    // The parser itself is iterative, but copying, comparing or writing a
    // value recurses once per level: a peer's document nested thousands deep
    // would exhaust the stack later, far from here. It is refused whole.
    bool tooDeep = false;
    // A container opens at depth (level - 1), counting the top level as 1;
    // the members inside a level come at its own number.
    auto limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        bool opens = event == Event::object_start || event == Event::array_start;
        tooDeep = tooDeep || (opens && depth >= maximumDepth);
        return !tooDeep;
    };
    // The non-throwing overload: a parse error yields a "discarded" value.
    // The lexer rejects ill-formed UTF-8 inside strings, and any byte above
    // 0x7F outside them, so no separate UTF-8 pass is needed.
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep || parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

std::optional<nlohmann::json> parseObject(std::span<const std::uint8_t> bytes)
{
    return parseObject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> textValue(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return value.get_ref<const std::string&>();
}

std::optional<std::int64_t> integerValue(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    case nlohmann::json::value_t::number_float: {
        double number = value.get<double>();
        // -2^63 is exactly representable; 2^63 is the first value too large.
        constexpr double lowest = -9223372036854775808.0;
        constexpr double tooLarge = 9223372036854775808.0;
        if (!std::isfinite(number) || number != std::trunc(number) || number < lowest || number >= tooLarge)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> booleanValue(const nlohmann::json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<std::vector<std::string>> textArrayValue(const nlohmann::json& value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get_ref<const std::string&>());
    }
    return texts;
}

std::optional<std::string> textMember(const nlohmann::json& object, std::string_view name)
{
    const auto* found = member(object, name);
    return found ? textValue(*found) : std::nullopt;
}

std::optional<std::int64_t> integerMember(const nlohmann::json& object, std::string_view name)
{
    const auto* found = member(object, name);
    return found ? integerValue(*found) : std::nullopt;
}

std::optional<bool> booleanMember(const nlohmann::json& object, std::string_view name)
{
    const auto* found = member(object, name);
    return found ? booleanValue(*found) : std::nullopt;
}

std::optional<nlohmann::json> objectMember(const nlohmann::json& object, std::string_view name)
{
    const auto* found = member(object, name);
    if (!found || !found->is_object())
        return std::nullopt;
    return *found;
}

}
