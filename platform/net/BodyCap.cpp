/*
 * Body bytes are judged against the count the caller passes in, header bytes against a sum kept
 * here; either refusal sets the one lasting flag.
 */
#include "BodyCap.h"

#include <algorithm>
#include <charconv>

namespace platform {

BodyCap::BodyCap(std::size_t maxBodyBytes)
    : maxBodyBytes_(maxBodyBytes)
{
}

bool BodyCap::takeBody(std::size_t held, std::size_t length)
{
    // Subtracting avoids an overflowing sum, but needs held <= cap: with cap 10 and held 8, 2
    // fits, 3 does not.
    if (length > maxBodyBytes_ - held) {
        exceeded_ = true;
        return false;
    }
    return true;
}

bool BodyCap::takeHeader(std::size_t length)
{
    headerBytes_ += length;
    if (headerBytes_ > maxHeaderBytes) {
        exceeded_ = true;
        return false;
    }
    return true;
}

std::optional<std::size_t> BodyCap::reservation(std::string_view contentLength) const
{
    std::size_t bytes = 0;
    auto [end, error] = std::from_chars(contentLength.data(), contentLength.data() + contentLength.size(), bytes);
    // Trailing characters ("12a"), an empty value or an overflowing number give none.
    if (error != std::errc() || end != contentLength.data() + contentLength.size())
        return std::nullopt;
    return std::min(bytes, maxBodyBytes_);
}

}
