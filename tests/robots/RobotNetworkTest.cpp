// Runs inside the phone namespace that robot-network.sh makes: its en0 sits
// on 10.77.0.0/24 with two robots, a foreign device and a robot with another
// certificate; every other address is silent.

#include "robots/RobotScanner.h"

#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

bool inRobotNetwork()
{
    return std::getenv("ZEL_ROBOT_NETWORK") != nullptr;
}

}

class RobotNetworkTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!inRobotNetwork())
            GTEST_SKIP() << "runs only inside robot-network.sh";
    }
};

TEST_F(RobotNetworkTest, LocalPrefixComesFromTheWifiInterface)
{
    EXPECT_EQ(RobotScanner::localPrefix("en0"), "10.77.0");
}

TEST_F(RobotNetworkTest, ScanFindsBothRobotsWithinTheTimeoutWhileTheRestStaySilent)
{
    test::Future<std::vector<std::string>> result;
    auto started = std::chrono::steady_clock::now();
    RobotScanner::scan("10.77.0", result.callback());
    ASSERT_TRUE(result.wait(10s));
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.value(), (std::vector<std::string> { "10.77.0.10", "10.77.0.9" }));
    // 250 silent addresses: the scan is bounded by the 2.5 s request timeout.
    EXPECT_GE(elapsed, 2500ms);
    EXPECT_LT(elapsed, 2900ms);
}
