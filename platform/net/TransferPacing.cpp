#include "TransferPacing.h"

#include <algorithm>

namespace platform {

TransferPacing::TransferPacing(const HttpRequest& request, std::chrono::milliseconds timeout,
    std::optional<std::size_t> bodyBytes)
    : timeout_(timeout)
    , wholeDeadline_(request.deadline)
    , speedFloor_(request.speedFloor)
    , answerDeadline_(request.answerDeadline)
    , bodyBytes_(bodyBytes)
{
}

void TransferPacing::start(Clock::time_point now)
{
    lastActivity_ = now;
    windowStart_ = now;
    if (wholeDeadline_)
        deadline_ = now + *wholeDeadline_;
}

void TransferPacing::markActivity(Clock::time_point now)
{
    lastActivity_ = now;
}

void TransferPacing::noteCounts(Clock::time_point now, std::int64_t downloaded, std::int64_t uploaded)
{
    if (downloaded == seenDown_ && uploaded == seenUp_)
        return;
    seenDown_ = downloaded;
    seenUp_ = uploaded;
    lastActivity_ = now;
}

void TransferPacing::nextResponse(Moved current)
{
    movedBefore_ += current.sent + current.received;
    seenDown_ = -1;
}

// A request times out after going its whole timeout without any progress, so
// a large transfer that keeps moving is never cut short while a silent peer
// still fails quickly; one with a deadline also fails when that has passed,
// moving or not; one with a speed floor when a window moved too little, and
// the answer to a body with an answer deadline when that has passed.
TransferPacing::Clock::time_point TransferPacing::deadline(Clock::time_point now, Moved current)
{
    auto due = lastActivity_ + timeout_;
    if (deadline_)
        due = std::min(due, *deadline_);
    if (auto pace = paceDeadline(now, current))
        due = std::min(due, *pace);
    return due;
}

bool TransferPacing::hasFloor() const
{
    return speedFloor_ && speedFloor_->bytesPerSecond > 0 && speedFloor_->window.count() > 0;
}

// When the transfer's pace runs out unless more moves: the end of the floor's
// current window, or the answer's deadline once the body has gone out. None
// when the request has neither.
std::optional<TransferPacing::Clock::time_point> TransferPacing::paceDeadline(Clock::time_point now, Moved current)
{
    bool floor = hasFloor();
    if (!floor && !(answerDeadline_ && bodyBytes_))
        return std::nullopt;
    if (bodyBytes_ && !bodySent_ && current.sent >= *bodyBytes_) {
        bodySent_ = true;
        if (answerDeadline_)
            answerDue_ = now + *answerDeadline_;
    }
    std::optional<Clock::time_point> due = answerDue_;
    // The floor covers the body of a request that sends one, and the whole
    // of one that does not.
    if (floor && !bodySent_) {
        const auto& [bytesPerSecond, window] = *speedFloor_;
        auto windowEnd = windowStart_ + window;
        if (now >= windowEnd) {
            std::uint64_t moved = movedBefore_ + current.sent + current.received;
            auto wanted = static_cast<std::uint64_t>(bytesPerSecond) * static_cast<std::uint64_t>(window.count()) / 1000;
            if (moved - movedAtWindowStart_ < wanted)
                return now;
            windowStart_ = now;
            movedAtWindowStart_ = moved;
            windowEnd = now + window;
        }
        due = due ? std::min(*due, windowEnd) : windowEnd;
    }
    return due;
}

}
