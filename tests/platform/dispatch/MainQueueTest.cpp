/*
 * Tests the order, thread and timing of tasks sent to the main queue. Tasks run when the test
 * pumps the main loop, so a test can look at the state before and after. Delays are checked on the
 * real clock and on a virtual one that moves when the test advances it.
 */
#include "platform/dispatch/MainQueue.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::MainQueue;

TEST(MainQueueTest, TasksFromOneThreadRunInCallOrder)
{
    std::vector<int> order;
    std::thread sender([&] {
        for (int i = 0; i < 500; ++i)
            MainQueue::shared().async([&order, i] { order.push_back(i); });
    });
    // After the join all 500 tasks are sent, and the vector is then touched on the main thread
    // alone, so it needs no lock.
    sender.join();
    ASSERT_TRUE(test::runUntil([&] { return order.size() == 500; }));
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(MainQueueTest, TaskRunsOnTheMainThreadAndNotBeforeTheCallReturns)
{
    bool ran = false;
    bool onMain = false;
    std::thread([&] {
        MainQueue::shared().async([&] {
            ran = true;
            onMain = MainQueue::shared().isCurrent();
        });
    }).join();
    // The sender has ended but the main loop has not been pumped since, so the task must still be
    // waiting.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(test::runUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
}

TEST(MainQueueTest, DelayedTasksRunInDeadlineOrderOnVirtualTime)
{
    auto& queue = MainQueue::shared();
    queue.useVirtualTime(true);
    std::vector<int> order;
    queue.asyncAfter(2500ms, [&] { order.push_back(2); });
    queue.asyncAfter(1000ms, [&] { order.push_back(1); });
    // One millisecond short of the first deadline; the next advance reaches 1000 ms exactly, which
    // is enough to make the task due.
    queue.advance(999ms);
    test::drainMainLoop();
    EXPECT_TRUE(order.empty());
    queue.advance(1ms);
    test::drainMainLoop();
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(test::runUntilWithVirtualTime([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The queue is shared by the whole process, so virtual time left on would reach later tests.
    // The checks above are EXPECTs, so a failed one still gets here.
    queue.useVirtualTime(false);
}

TEST(MainQueueTest, DelayedTaskWaitsOnTheRealClock)
{
    auto start = std::chrono::steady_clock::now();
    bool ran = false;
    MainQueue::shared().asyncAfter(50ms, [&] { ran = true; });
    ASSERT_TRUE(test::runUntil([&] { return ran; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(MainQueueTest, ADelayAlreadyPastRunsAtOnce)
{
    bool ran = false;
    MainQueue::shared().asyncAfter(-5s, [&] { ran = true; });
    EXPECT_TRUE(test::runUntil([&] { return ran; }, 5s));
}

TEST(MainQueueTest, LeavingVirtualTimeDropsItsTasksAndTheirCapturesMayUseTheQueue)
{
    auto& queue = MainQueue::shared();
    queue.useVirtualTime(true);
    // A capture whose destruction asks the queue, as a dropped step's owner may.
    struct AsksTheQueue {
        ~AsksTheQueue() { (void)MainQueue::shared().now(); }
    };
    bool ran = false;
    // The task holds the last reference, so dropping it runs the destructor inside
    // useVirtualTime(false). That call to now() could hang if the queue dropped tasks while
    // holding its lock.
    queue.asyncAfter(1s, [asks = std::make_shared<AsksTheQueue>(), &ran] { ran = true; });
    queue.useVirtualTime(false);
    test::drainMainLoop();
    EXPECT_FALSE(ran);
}
