#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the simulators' command lines.
namespace sim {

// The comma-separated parts of one setting, empty parts kept:
// "127.0.0.9,id=a,fault=hang" gives "127.0.0.9", "id=a", "fault=hang".
std::vector<std::string> settingParts(const std::string& text);

// A whole decimal number from 0 to `maximum`, and nothing else (no sign, no
// spaces, no suffix).
std::optional<int> parseCount(std::string_view text, int maximum);

// A size from 1 byte to 256 MiB: bytes, or a whole number of KiB or MiB
// (1048576, 512KiB, 4MiB).
std::optional<std::size_t> parseSize(std::string_view text);

// A dotted-quad IPv4 address.
bool isIpv4(const std::string& text);

}
