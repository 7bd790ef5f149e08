#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One HTTP request as HttpSession takes it. A plain value.
//
// Everything a peer sends back is bounded by the request: the bytes the
// session will hold (maxBodyBytes), the time it will wait (timeout and
// deadline), and where it will go (redirects). Callers pick them next to each
// other, by the kind of answer they expect.
struct HttpRequest {
    enum class Redirects {
        // A 3xx answer is the response, like any other status.
        Never,
        // Up to five redirects, each to the origin the request began with
        // (scheme, host and port) and where mayRedirectTo allows; a redirect
        // anywhere else is the response. The request's header fields thus
        // never leave its origin.
        Follow,
    };

    enum class Proxy {
        // Straight to the server, whatever the desktop or the environment
        // names: for peers on the local network, which no proxy reaches, and
        // for every request that carries a secret of theirs.
        None,
        // Through the proxy the desktop names for the URL (GLib's proxy
        // resolver: the desktop's proxy settings, else the environment's
        // proxy variables and no_proxy), as its browser and the app's web
        // pages go; straight to the server where it names none.
        System,
    };

    // The longest field value the session sends.
    static constexpr std::size_t maxHeaderValueBytes = 4096;

    // Absolute http or https URL text. Anything else completes with a BadUrl
    // error (asynchronously, like every completion).
    std::string url;
    // "GET", "POST", "PUT", "HEAD", ... HttpSession::upload sends "POST"
    // when this is left at "GET".
    std::string method = "GET";
    // Sent in this order. A name that is not a plain token or a value that
    // isHeaderValue refuses ends the request with a BadHeader error; nothing
    // is sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body of a data task, sent with a Content-Length and without
    // "Expect: 100-continue". An upload's body is given to upload() instead.
    std::vector<std::uint8_t> body;
    // How long the request may go without sending or receiving anything
    // (connecting included) before it fails with TimedOut. None: the
    // session's requestTimeout.
    std::optional<std::chrono::milliseconds> timeout;
    // How long the whole request may take, however steadily it moves, before
    // it fails with TimedOut: for small answers, so that a peer trickling a
    // byte at a time costs no more than a silent one. None: no limit beyond
    // timeout (a large transfer is bounded by its size).
    std::optional<std::chrono::milliseconds> deadline;
    // The most response body bytes the request will hold; a longer body (or
    // an announced one) ends it with TooLarge as the byte past the limit
    // arrives. None: the session's maxBodyBytes.
    std::optional<std::size_t> maxBodyBytes;

    // The slowest a long transfer may go: bytesPerSecond × window bytes (sent
    // and received together) in every window, counted in windows one after
    // the other from the start of the request.
    struct SpeedFloor {
        std::size_t bytesPerSecond = 0;
        std::chrono::milliseconds window { 0 };

        bool operator==(const SpeedFloor&) const = default;
    };
    // For large transfers that no whole deadline fits (an image on a slow
    // link): one that moves fewer bytes over a window fails with TimedOut, so
    // a peer that sends a byte just before each timeout cannot hold it for
    // ever. A request with a body (an upload) is held to it only while the
    // body goes out; the answer that follows is bounded by answerDeadline,
    // so a peer may think silently before it answers. None: no floor.
    std::optional<SpeedFloor> speedFloor;
    // How long the answer to a request with a body may take, counted from the
    // moment the last byte of the body went out, however steadily it
    // arrives; it then fails with TimedOut. None: no limit beyond timeout and
    // deadline. Ignored for a request without a body.
    std::optional<std::chrono::milliseconds> answerDeadline;
    Redirects redirects = Redirects::Never;
    // A request reaches a proxy only when its caller says so. With System
    // the resolver is asked again for each redirect's target.
    Proxy proxy = Proxy::None;
    // With Follow, asked before each redirect on the request's origin with
    // the target's absolute URL: false makes the 3xx the response. Called on
    // the session's worker thread, so it must be safe there and quick; an
    // exception counts as false. Empty: every redirect on the origin is
    // followed.
    std::function<bool(std::string_view url)> mayRedirectTo;

    // A field value the session sends as it is: printable ASCII only (no
    // control character, line break, NUL or byte above 0x7E), at most
    // maxHeaderValueBytes long.
    [[nodiscard]] static constexpr bool isHeaderValue(std::string_view value)
    {
        if (value.size() > maxHeaderValueBytes)
            return false;
        for (unsigned char c : value) {
            if (c < 0x20 || c > 0x7E)
                return false;
        }
        return true;
    }
};

}
