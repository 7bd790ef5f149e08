/*
 * Parses option values without throwing: numbers and sizes that do not fit give nullopt.
 */
#include "OptionText.h"

#include <arpa/inet.h>
#include <charconv>

namespace sim {

// There is always at least one part: empty text gives one empty part, and "a," gives "a" and an
// empty one.
std::vector<std::string> settingParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::optional<int> parseCount(std::string_view text, int maximum)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first foreign character, so "12a" is caught only by
    // comparing the end.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<std::size_t> parseSize(std::string_view text)
{
    std::size_t unit = 1;
    if (text.ends_with("MiB"))
        unit = 1024 * 1024;
    else if (text.ends_with("KiB"))
        unit = 1024;
    if (unit > 1)
        text.remove_suffix(3);
    // The limit is divided by the unit, so with MiB the count may reach 256 and the product stays
    // within range.
    auto number = parseCount(text, static_cast<int>((256 << 20) / unit));
    if (!number || *number < 1)
        return std::nullopt;
    return static_cast<std::size_t>(*number) * unit;
}

bool isIpv4(const std::string& text)
{
    in_addr address {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}
