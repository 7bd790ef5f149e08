#include "BuildSettings.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// A test never lets the app choose the machine's own network: a scan there
// would send 254 requests into a network that is not ours. The robots'
// interface is pinned to loopback (as the demo build does), or the test runs
// inside a network namespace that it made (robot-network.sh says so).
bool scansStayInTheTestsOwnNetwork()
{
    if (std::getenv("ZEL_ROBOT_NETWORK"))
        return true;
    const char* named = std::getenv("ZEL_WIFI_INTERFACE");
    std::string_view interface = named && *named ? std::string_view(named) : build::wifiInterface;
    return interface == "lo";
}

}

int main(int argc, char** argv)
{
    if (!scansStayInTheTestsOwnNetwork()) {
        std::fprintf(stderr, "refused: tests scan only loopback (ZEL_WIFI_INTERFACE=lo, as the demo preset builds) "
                             "or a network namespace of their own\n");
        return 2;
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
