/*
 * Finds response header fields by linear scan, folding only ASCII letters.
 */
#include "HttpResult.h"

#include <algorithm>

namespace platform {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // Sizes are compared first: std::equal would read past a shorter b.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}

std::optional<std::string_view> HttpResult::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        // The view borrows from headers and must not outlive them.
        if (equalsIgnoringCase(key, name))
            return std::string_view(value);
    }
    return std::nullopt;
}

}
