#pragma once

// Private to platform_net: whether and where one transfer of HttpSession
// follows a redirect.

#include "HttpRequest.h"
#include "Url.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where a redirect answer sends a request, if the request follows it: only
// requests without a body, only on the origin the request began with (a peer
// moves its own files; it does not hand the request to another), only where
// the request allows, and at most maxRedirects times. Made with the request
// on the caller's thread, then used on the session's worker only.
class RedirectRule {
public:
    static constexpr int maxRedirects = 5;

    // The request's redirects and mayRedirectTo; start: where it begins,
    // whose origin is the only one redirects lead to; hasBody: a request with
    // a body never follows.
    RedirectRule(HttpRequest::Redirects redirects, std::function<bool(std::string_view url)> mayRedirectTo,
        const Url& start, bool hasBody);
    // A request whose URL did not parse: it never starts, nor follows.
    RedirectRule() = default;

    // Whether a redirect answer now would be followed at all, before its
    // target is read.
    [[nodiscard]] bool mayFollow() const;
    // The target to follow, given the absolute one libcurl works out of the
    // answer's Location; none when the answer is the response.
    [[nodiscard]] std::optional<Url> target(std::string_view location) const;
    // The request goes to the target.
    void followed() { ++followed_; }

private:
    [[nodiscard]] static std::string originOf(const Url& url);
    [[nodiscard]] bool mayRedirectTo(const Url& target) const noexcept;

    bool follows_ = false;
    std::function<bool(std::string_view url)> mayRedirectTo_;
    std::string origin_;
    int followed_ = 0;
};

}
