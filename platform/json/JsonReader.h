#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading JSON that comes from outside: robot replies, manifests, the
// settings file. Peers are not trusted to send the shapes we expect, so
// every reader here answers "absent" for anything unexpected and none of them
// throws. All are pure functions, safe from any thread.
//
// The typing rules, shared by every reader:
// - A text is a JSON string; a number or a boolean is never read as a text.
// - An integer is a JSON number with an integral value that fits in a signed
//   64-bit integer. 1, -7 and 1.0 read as integers (JSON has one number type,
//   and a peer that writes 1.0 means the same value as 1); 1.5, 1e300, the
//   text "1" and the boolean true do not.
// - A boolean is a JSON true or false; 0, 1 and "true" are not booleans.
namespace platform {

// How deep a parsed document may nest (the top-level object is depth 1).
inline constexpr int maximumDepth = 64;

// Parses bytes that must hold one JSON object. Invalid UTF-8, invalid JSON,
// trailing garbage, a top level other than an object and nesting deeper than
// maximumDepth all give absent.
std::optional<nlohmann::json> parseObject(std::span<const std::uint8_t> bytes);
std::optional<nlohmann::json> parseObject(std::string_view bytes);

// Value readers, for a value already in hand.
std::optional<std::string> textValue(const nlohmann::json& value);
std::optional<std::int64_t> integerValue(const nlohmann::json& value);
std::optional<bool> booleanValue(const nlohmann::json& value);
// An array whose elements are all texts (an empty array counts).
std::optional<std::vector<std::string>> textArrayValue(const nlohmann::json& value);

// Member readers: absent when `object` is not an object, has no member
// `name`, or the member has another type.
std::optional<std::string> textMember(const nlohmann::json& object, std::string_view name);
std::optional<std::int64_t> integerMember(const nlohmann::json& object, std::string_view name);
std::optional<bool> booleanMember(const nlohmann::json& object, std::string_view name);
std::optional<nlohmann::json> objectMember(const nlohmann::json& object, std::string_view name);

}
