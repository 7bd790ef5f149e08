/*
 * Pins the fraction a progress value reports: done over total, capped at 1.0 when more arrives
 * than was announced, and 0.0 when the total is zero or negative.
 */
#include "platform/net/Progress.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using platform::Progress;

TEST(ProgressTest, FractionIsDoneOfTotalWithinZeroAndOne)
{
    // EXPECT_EQ compares doubles exactly, so a third must come from one division.
    const std::vector<std::tuple<Progress, double>> cases {
        { { 0, 1000 }, 0.0 },
        { { 4, 1000 }, 0.004 },
        { { 500, 1000 }, 0.5 },
        { { 1000, 1000 }, 1.0 },
        { { 1500, 1000 }, 1.0 },
        { { 1, 3 }, 1.0 / 3.0 },
    };
    for (const auto& [progress, fraction] : cases)
        EXPECT_EQ(progress.fraction(), fraction) << progress.done << " of " << progress.total;
}

TEST(ProgressTest, FractionIsZeroWhileTheTotalIsUnknown)
{
    EXPECT_EQ((Progress { 5, 0 }).fraction(), 0.0);
    EXPECT_EQ((Progress { 500, -1 }).fraction(), 0.0);
}
