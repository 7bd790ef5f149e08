// Any text as a host for the private-host rule: it holds exactly for the
// strict dotted quads that inet_pton accepts, in 10/8, 172.16/12 or
// 192.168/16. The strict form is written out here a second time, so a
// change in what the system's parser takes shows up too.

#include "Property.h"

#include "Common/RobotTrust.h"

#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Octets = std::array<std::uint8_t, 4>;

// Four decimal parts of 0-255 joined by dots: no sign, no leading zero,
// nothing before, between or after.
std::optional<Octets> strictDottedQuad(std::string_view text)
{
    Octets octets {};
    for (std::size_t index = 0; index < octets.size(); ++index) {
        if (index > 0) {
            if (!text.starts_with('.'))
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 3)
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0'))
            return std::nullopt;
        octets[index] = static_cast<std::uint8_t>(value);
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return octets;
}

// What inet_pton makes of the text; it reads only up to a NUL.
std::optional<Octets> systemAddress(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    in_addr address {};
    if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1)
        return std::nullopt;
    Octets octets;
    static_assert(sizeof address.s_addr == sizeof octets);
    std::memcpy(octets.data(), &address.s_addr, octets.size());
    return octets;
}

bool inPrivateRange(const Octets& address)
{
    return address[0] == 10 || (address[0] == 172 && address[1] >= 16 && address[1] <= 31)
        || (address[0] == 192 && address[1] == 168);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view host(reinterpret_cast<const char*>(data), size);
    auto strict = strictDottedQuad(host);
    require(strict == systemAddress(host), "inet_pton accepts exactly the strict dotted quads, with their octets");
    require(isPrivateHost(host) == (strict && inPrivateRange(*strict)),
            "a host is private exactly when it is a strict dotted quad in a private range");
    return 0;
}
