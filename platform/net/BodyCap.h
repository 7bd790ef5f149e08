#pragma once

// Private to platform_net: what one transfer of HttpSession may hold.

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// What a transfer may hold of its answer: at most maxBodyBytes of body, and
// maxHeaderBytes of header lines for each time the request is sent. libcurl refuses a body
// announced longer than the cap before it comes; the write callbacks count
// the bytes of one that is not announced. Used on the session's worker only.
class BodyCap {
public:
    // The header lines of all that one sending of the request gets back,
    // interim answers included; libcurl caps one field, not how many come.
    static constexpr std::size_t maxHeaderBytes = 64 * 1024;

    explicit BodyCap(std::size_t maxBodyBytes);

    [[nodiscard]] std::size_t maxBodyBytes() const { return maxBodyBytes_; }

    // Counts length more body bytes beside the held ones: false, and the
    // transfer too large from then on, when they do not fit.
    [[nodiscard]] bool takeBody(std::size_t held, std::size_t length);
    // Counts length more bytes of header lines, likewise.
    [[nodiscard]] bool takeHeader(std::size_t length);
    // How much room a body announced by this Content-Length value is worth
    // reserving: none when it is not a number, never more than the cap.
    [[nodiscard]] std::optional<std::size_t> reservation(std::string_view contentLength) const;
    // The request goes again (a redirect): a new response, new header lines.
    void nextResponse() { headerBytes_ = 0; }

    // Whether the peer sent more than the transfer holds.
    [[nodiscard]] bool exceeded() const { return exceeded_; }

private:
    const std::size_t maxBodyBytes_;
    std::size_t headerBytes_ = 0;
    bool exceeded_ = false;
};

}
