/*
 * Checks that the support page and firmware addresses are the base URL plus a fixed path, both for
 * the build's own base and for a local one with a port.
 */
#include "Common/ServiceAddresses.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

TEST(ServiceAddressesTest, EveryAddressIsFormedUnderTheBaseUrl)
{
    const std::string base(build::serviceBaseUrl);
    auto standard = ServiceAddresses::standard();
    EXPECT_EQ(standard.baseUrl, base);
    EXPECT_EQ(standard.supportPage(), base + "/app/?embed=support");
    EXPECT_EQ(standard.firmwareBase(), base + "/firmware/");
    ServiceAddresses local { "http://127.0.0.1:8600" };
    EXPECT_EQ(local.supportPage(), "http://127.0.0.1:8600/app/?embed=support");
    EXPECT_EQ(local.firmwareBase(), "http://127.0.0.1:8600/firmware/");
}
