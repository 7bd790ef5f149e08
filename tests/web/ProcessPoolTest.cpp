/*
 * Eight threads ask for the process pool, and each must get the one that the main thread sees.
 */
#include "web/ProcessPool.h"

#include "platform/web/WebProcessPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ProcessPoolTest, ProcessPoolIsOnePoolMadeOnceFromAnyThread)
{
    std::vector<const ui::WebProcessPool*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the vector needs no lock.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ZEL_Nivra::processPool().get(); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_NE(ZEL_Nivra::processPool(), nullptr);
    for (auto* pool : seen)
        EXPECT_EQ(pool, ZEL_Nivra::processPool().get());
}
