#pragma once

#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

namespace test {

// Runs each test with the main queue on virtual time, so transitions and
// delayed steps take no wall-clock time and can be stepped exactly.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::MainQueue::shared().useVirtualTime(true); }
    void TearDown() override { platform::MainQueue::shared().useVirtualTime(false); }

    static void advance(std::chrono::milliseconds by) { platform::MainQueue::shared().advance(by); }
};

}
