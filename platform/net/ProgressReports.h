#pragma once

// Private to platform_net: when one transfer of HttpSession reports how far
// it has come.

#include "Progress.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// Which of libcurl's progress callbacks become reports: at most one per
// interval, only when more has moved than was last reported, and always the
// one of the last byte, so a reader's bar ends full. A download reports
// rising fractions of the final response's announced length; an upload
// reports the bytes of its body sent. Each call returns the report to send
// now, if any, and counts it as sent. Used on the session's worker only.
class ProgressReports {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto interval = std::chrono::milliseconds(100);

    // A download's counts while its answer is not a redirect.
    [[nodiscard]] std::optional<Progress> received(Clock::time_point now, std::int64_t downloaded, std::int64_t total);
    // A download that succeeded, whose body holds held bytes: the full
    // report, unless it was sent.
    [[nodiscard]] std::optional<Progress> lastReceived(Clock::time_point now, std::int64_t held);
    // An upload's body sent so far, of its total.
    [[nodiscard]] std::optional<Progress> sent(Clock::time_point now, std::int64_t sent, std::int64_t total);
    // An upload that ended, however: what it sent, unless that was reported.
    [[nodiscard]] std::optional<Progress> lastSent(Clock::time_point now, std::int64_t sent, std::int64_t total);
    // The request goes again (a redirect): the new answer's length is not known.
    void nextResponse() { downloadTotal_ = 0; }

private:
    [[nodiscard]] bool due(Clock::time_point now) const { return now - lastReport_ >= interval; }
    Progress reportReceived(Clock::time_point now, Progress received);
    Progress reportSent(Clock::time_point now, Progress sent);

    Clock::time_point lastReport_;
    double reportedFraction_ = 0;
    std::int64_t downloadTotal_ = 0;
    std::int64_t reportedSent_ = -1;
};

}
