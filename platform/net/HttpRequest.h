#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One HTTP request as HttpSession takes it. A plain value.
struct HttpRequest {
    // Absolute http or https URL text. Anything else completes with a BadUrl
    // error (asynchronously, like every completion).
    std::string url;
    // "GET", "POST", "PUT", "HEAD", ... HttpSession::upload sends "POST"
    // when this is left at "GET".
    std::string method = "GET";
    // Sent in this order. A name or value holding CR or LF is refused with a
    // BadUrl error rather than sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body of a data task, sent with a Content-Length and without
    // "Expect: 100-continue". An upload's body is given to upload() instead.
    std::vector<std::uint8_t> body;
    // How long the request may go without sending or receiving anything
    // (connecting included) before it fails with TimedOut. None: the
    // session's requestTimeout.
    std::optional<std::chrono::milliseconds> timeout;
};

}
