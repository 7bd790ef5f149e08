#pragma once

// Private to platform_net: how long one transfer of HttpSession may go on.

#include "HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// When a transfer is too slow or too late: it has gone its whole timeout
// without moving, passed its deadline, moved too little over a window of its
// speed floor, or gone past the answer deadline that follows its body. Kept by
// the session's worker, which alone calls it.
class TransferPacing {
public:
    using Clock = std::chrono::steady_clock;

    // What the current response has moved so far, as libcurl counts it.
    struct Moved {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };

    // bodyBytes: the size of the body the request sends, none for a request
    // without one.
    TransferPacing(const HttpRequest& request, std::chrono::milliseconds timeout, std::optional<std::size_t> bodyBytes);

    // The transfer was handed to libcurl: its time and its first window begin.
    void start(Clock::time_point now);
    // Something was sent or received.
    void markActivity(Clock::time_point now);
    // libcurl's running counts, from its progress callback: a change is
    // activity.
    void noteCounts(Clock::time_point now, std::int64_t downloaded, std::int64_t uploaded);
    // The request goes again (a redirect): libcurl counts the new response
    // from zero, the floor keeps counting what the old one moved.
    void nextResponse(Moved current);

    // When the transfer times out unless more moves; now or earlier when it
    // already has. A floor's window that has ended is judged here: the next
    // begins when it moved enough.
    [[nodiscard]] Clock::time_point deadline(Clock::time_point now, Moved current);

private:
    [[nodiscard]] bool hasFloor() const;
    [[nodiscard]] std::optional<Clock::time_point> paceDeadline(Clock::time_point now, Moved current);

    const std::chrono::milliseconds timeout_;
    const std::optional<std::chrono::milliseconds> wholeDeadline_;
    const std::optional<HttpRequest::SpeedFloor> speedFloor_;
    const std::optional<std::chrono::milliseconds> answerDeadline_;
    const std::optional<std::size_t> bodyBytes_;

    Clock::time_point lastActivity_;
    std::optional<Clock::time_point> deadline_;
    std::int64_t seenDown_ = -1;
    std::int64_t seenUp_ = -1;

    // The bytes moved by the responses before the current one, where the
    // floor's current window began and what had moved by then, and, once the
    // body has gone out, when the answer is due.
    std::uint64_t movedBefore_ = 0;
    Clock::time_point windowStart_;
    std::uint64_t movedAtWindowStart_ = 0;
    bool bodySent_ = false;
    std::optional<Clock::time_point> answerDue_;
};

}
