// Any text as a manifest's image URL: what imageUrl accepts stays on the
// service's origin, under its firmware folder, with nothing in the path that
// a server could read as a way out of it. The first byte picks the base.

#include "Property.h"

#include "firmware/FirmwareRules.h"
#include "platform/net/Url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A deployment's HTTPS service and the local simulator.
constexpr std::array<std::string_view, 2> firmwareBases {
    "https://service.test/firmware/",
    "http://127.0.0.1:8600/firmware/",
};

// What goes on the wire as written: printable ASCII but space and backslash.
bool isSentAsWritten(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != '\\';
}

// No backslash, no "." or ".." segment, and no escape of ".", "/" or "\"
// that a server could decode into one.
bool isPlainPath(std::string_view path)
{
    if (path.find('\\') != std::string_view::npos)
        return false;
    std::string lowered(path);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (std::string_view escape : { "%2e", "%2f", "%5c" }) {
        if (lowered.find(escape) != std::string::npos)
            return false;
    }
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The path as the accepted text writes it, before Url decodes any escape.
std::string_view writtenPath(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    return url.substr(std::min(url.find('/', url.find("://") + 3), url.size()));
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view base = firmwareBases[data[0] % firmwareBases.size()];
    std::string_view url(reinterpret_cast<const char*>(data + 1), size - 1);
    auto accepted = FirmwareRules::imageUrl(url, base);
    if (!accepted)
        return 0;

    auto baseUrl = platform::Url::parse(base);
    auto parsed = platform::Url::parse(*accepted);
    require(parsed.has_value(), "an accepted URL parses");
    require(parsed->scheme() == baseUrl->scheme() && parsed->host() == baseUrl->host()
                && parsed->port() == baseUrl->port(),
            "an accepted URL has the base's scheme, host and port");
    require(parsed->path().starts_with(baseUrl->path()), "an accepted URL's path starts with the base's path");
    require(std::all_of(accepted->begin(), accepted->end(), isSentAsWritten),
            "an accepted URL holds no control character, space, backslash or byte above 0x7E");
    require(isPlainPath(parsed->path()) && isPlainPath(writtenPath(*accepted)),
            "an accepted URL's path has no backslash, no dot segment and no escaped dot, slash or backslash");
    return 0;
}
