/*
 * Replays scripted timelines against TransferPacing, using made-up time points instead of sleeps
 * or sockets. Each case builds a new pacing object from a request, a 500 ms idle timeout and an
 * optional body size, starts it, then feeds it the steps in the order listed. Activity and
 * Redirect steps only change what the object knows; the Check steps compare its deadline with the
 * step's moment.
 */
#include "TransferPacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::HttpRequest;
using platform::TransferPacing;

namespace {

// What happens at a moment of a transfer's life, counted from its start.
struct Step {
    enum class What { Check, Activity, Redirect } what;
    std::chrono::milliseconds at;
    TransferPacing::Moved moved {};
    // For a Check: whether the transfer has run out of time.
    bool late = false;
};

struct Case {
    std::string name;
    HttpRequest request;
    // With a size of 1000, a step that moved { 1000, 0 } has its body fully sent and awaits the
    // answer; { 99, 0 } is still sending.
    std::optional<std::size_t> bodyBytes;
    std::vector<Step> steps;
};

HttpRequest withFloor(std::optional<std::chrono::milliseconds> answerDeadline = std::nullopt)
{
    HttpRequest request;
    // 100 bytes in every window of 100 ms.
    request.speedFloor = HttpRequest::SpeedFloor { 1000, 100ms };
    request.answerDeadline = answerDeadline;
    return request;
}

HttpRequest withDeadline(std::chrono::milliseconds deadline)
{
    HttpRequest request;
    request.deadline = deadline;
    return request;
}

// The exact edges of the windows and deadlines, which transfers against a
// real server can only bracket.
TEST(TransferPacingTest, TellsWhenATransferIsTooSlowOrTooLate)
{
    using What = Step::What;
    // In the first case, 100 bytes by 100 ms just meet the floor, but 199 by 200 ms leave the
    // second window with 99, one short. In the third, the body is out at 50 ms, so the 300 ms
    // answer deadline ends at 350 ms.
    const Case cases[] = {
        { "a window that moved its floor exactly passes, the next is judged alone", withFloor(), std::nullopt,
            { { What::Check, 100ms, { 0, 100 } }, { What::Check, 199ms, { 0, 150 } },
                { What::Check, 200ms, { 0, 199 }, true } } },
        { "what a redirected response moved counts towards the window", withFloor(), std::nullopt,
            { { What::Redirect, 50ms, { 0, 80 } }, { What::Check, 100ms, { 0, 20 } },
                { What::Check, 200ms, { 0, 20 }, true } } },
        { "the floor covers the body; its answer has the answer deadline", withFloor(300ms), 1000,
            { { What::Check, 50ms, { 1000, 0 } }, { What::Check, 349ms, { 1000, 0 } },
                { What::Check, 350ms, { 1000, 0 }, true } } },
        { "a body still going out is held to the floor", withFloor(300ms), 1000,
            { { What::Check, 100ms, { 99, 0 }, true } } },
        { "activity pushes the idle timeout back", HttpRequest {}, std::nullopt,
            { { What::Activity, 400ms }, { What::Check, 899ms }, { What::Check, 900ms, {}, true } } },
        { "a whole deadline holds however the transfer moves", withDeadline(300ms), std::nullopt,
            { { What::Activity, 290ms }, { What::Check, 299ms }, { What::Check, 300ms, {}, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferPacing pacing(c.request, 500ms, c.bodyBytes);
        auto start = TransferPacing::Clock::time_point {} + 1h;
        pacing.start(start);
        for (const auto& step : c.steps) {
            auto now = start + step.at;
            switch (step.what) {
            case What::Activity:
                pacing.markActivity(now);
                break;
            case What::Redirect:
                // Counts start again after a redirect: 80 bytes before it and 20 after it fill the
                // first window's 100.
                pacing.nextResponse(step.moved);
                break;
            case What::Check:
                // Reaching the deadline already counts as late: after activity at 400 ms, 899 ms
                // passes and 900 ms does not.
                EXPECT_EQ(now >= pacing.deadline(now, step.moved), step.late) << "at " << step.at.count() << " ms";
                break;
            }
        }
    }
}

}
