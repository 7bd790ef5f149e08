/*
 * Tests that a serial queue runs its tasks one by one on a thread other than the main one, and
 * that it can be destroyed from inside a task.
 */
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using platform::SerialQueue;

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderOffTheMainThread)
{
    std::vector<int> order;
    std::atomic<int> running = 0;
    // Plain variables suffice: the queue's tasks write them, and the test reads them after the
    // destructor has waited.
    bool overlapped = false;
    bool offMain = true;
    {
        SerialQueue queue("test");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                // fetch_add returns the count before the increment, so anything but 0 means
                // another task is still running.
                overlapped |= running.fetch_add(1) != 0;
                offMain &= !platform::MainQueue::shared().isCurrent();
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
    } // Destruction drains what was sent.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(offMain);
}

TEST(SerialQueueTest, QueueMayBeReleasedFromItsOwnTask)
{
    auto queue = std::make_shared<SerialQueue>("self");
    std::atomic<bool> released = false;
    // The queue is looked up before its pointer moves into the lambda. The reset then drops the
    // last reference on the worker thread, which cannot join itself.
    queue->async([&released, queue = std::move(queue)]() mutable {
        queue.reset();
        released = true;
    });
    // The worker is joined by the main queue once the task has returned.
    ASSERT_TRUE(test::runUntil([&] { return released.load(); }));
    test::drainMainLoop();
}
