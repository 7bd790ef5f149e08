/*
 * Reads an address in two steps: readGroups checks the shape, then read checks the ranges and
 * builds the object, whose constructor writes the canonical text. The constructor is private, so
 * an address obtained from read has parts in range and a first part other than 0. hasAddressForm
 * stops after the first step, while the URL builders need both.
 */
#include "RobotAddress.h"

namespace {

// The value of one to three decimal digits, leading zeros allowed.
std::optional<unsigned> readDigits(std::string_view part)
{
    // Three digits at most keep the value at 999 or below, so the sum cannot overflow.
    if (part.empty() || part.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (char digit : part) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        // "067" goes 0, 6, 67: decimal, whatever zeros lead.
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    return value;
}

// The values of the four dot-separated groups of digits, unbounded.
std::optional<std::array<unsigned, 4>> readGroups(std::string_view text)
{
    std::array<unsigned, 4> groups {};
    for (std::size_t index = 0; index < groups.size(); ++index) {
        auto dot = text.find('.');
        bool last = index + 1 == groups.size();
        // The last group must have no dot after it and the others must have one. "1.2.3" fails at
        // the third group and "1.2.3.4.5" at the fourth; "1..2.3" passes here but its empty group
        // fails in readDigits.
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        auto group = readDigits(text.substr(0, dot));
        if (!group)
            return std::nullopt;
        groups[index] = *group;
        // On the last group dot is npos, and npos + 1 would wrap to 0, hence the separate case.
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return groups;
}

}

RobotAddress::RobotAddress(std::array<std::uint8_t, 4> parts)
    : parts_(parts)
{
    for (auto part : parts_)
        text_ += (text_.empty() ? "" : ".") + std::to_string(part);
}

std::optional<RobotAddress> RobotAddress::read(std::string_view text)
{
    auto groups = readGroups(text);
    if (!groups)
        return std::nullopt;
    std::array<std::uint8_t, 4> parts {};
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // Checked before the cast, which would turn 256 into 0.
        if ((*groups)[index] > 255)
            return std::nullopt;
        parts[index] = static_cast<std::uint8_t>((*groups)[index]);
    }
    // 0/8 names no host that can be reached: Linux takes 0.0.0.0 for this
    // machine, so a "robot" there would be the user's own services.
    if (parts[0] == 0)
        return std::nullopt;
    return RobotAddress(parts);
}

bool RobotAddress::hasAddressForm(std::string_view text)
{
    return readGroups(text).has_value();
}

std::string RobotAddress::canonical(std::string_view text)
{
    if (auto address = read(text))
        return address->text();
    return std::string(text);
}

std::optional<std::string> RobotAddress::apiUrl(std::string_view text, std::string_view path)
{
    // The path is appended as given, so it must bring its own leading slash. The host is the
    // canonical text, not what was typed.
    if (auto address = read(text))
        return "http://" + address->text() + ":8080" + std::string(path);
    return std::nullopt;
}

std::optional<std::string> RobotAddress::controlPageUrl(std::string_view text)
{
    if (auto address = read(text))
        return "https://" + address->text() + "/";
    return std::nullopt;
}

bool RobotAddress::isPrivate() const
{
    auto first = parts_[0];
    auto second = parts_[1];
    // The middle range covers 172.16 to 172.31; 172.32 is already outside.
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

bool RobotAddress::isLoopback() const
{
    return parts_[0] == 127;
}
