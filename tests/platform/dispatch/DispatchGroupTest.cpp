/*
 * Tests that a dispatch group's callback reaches the main queue, whether the last of many threads
 * leaves or nothing ever entered. The callbacks need the main loop, so each test pumps it through
 * runUntil.
 */
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainQueue.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::DispatchGroup;
using platform::MainQueue;

TEST(DispatchGroupTest, NotifiesOnceOnTheMainQueueAfterTheLastLeave)
{
    DispatchGroup group;
    // Entered before notify, since an empty group would notify without waiting for the workers.
    for (int i = 0; i < 64; ++i)
        group.enter();
    int notified = 0;
    bool onMain = false;
    group.notify(MainQueue::shared(), [&] {
        ++notified;
        onMain = MainQueue::shared().isCurrent();
    });
    std::vector<std::thread> workers;
    for (int i = 0; i < 64; ++i)
        workers.emplace_back([&] { group.leave(); });
    for (auto& worker : workers)
        worker.join();
    ASSERT_TRUE(test::runUntil([&] { return notified > 0; }));
    // Gives a wrongly queued second callback its chance to run before the count is checked.
    test::drainMainLoop();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(onMain);
}

TEST(DispatchGroupTest, EmptyGroupNotifiesAsynchronously)
{
    DispatchGroup group;
    bool notified = false;
    group.notify(MainQueue::shared(), [&] { notified = true; });
    EXPECT_FALSE(notified);
    EXPECT_TRUE(test::runUntil([&] { return notified; }));
}
