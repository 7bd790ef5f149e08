#pragma once

#include "TransportError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// How an HTTP request ended. status is present whenever a response head
// arrived, even if the transfer broke afterwards; error is present whenever
// the transfer did not end normally. Both may be present (a server that
// answered, then dropped the connection in the middle of the body).
struct HttpResult {
    std::optional<int> status;
    // The bytes of the response body as received, byte-exact (no decoding of
    // any kind); what had arrived when the transfer failed.
    std::vector<std::uint8_t> body;
    // The header fields of the final response (after redirects), in order,
    // values without surrounding white space.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<TransportError> error;

    // The value of the first header field of that name, compared without
    // regard to case.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
    // The body viewed as characters, for callers that parse text.
    [[nodiscard]] std::string_view bodyText() const
    {
        return { reinterpret_cast<const char*>(body.data()), body.size() };
    }
};

}
