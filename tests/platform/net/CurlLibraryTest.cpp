// libcurl is not linked: it is opened by the first call that needs it, so a
// process that never makes a request never loads it.
#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos)
            return true;
    }
    return false;
}

TEST(CurlLibraryTest, LibcurlIsOpenedByTheFirstCallThatNeedsIt)
{
    EXPECT_FALSE(mapped("/libcurl.so"));

    auto url = platform::Url::parse("HTTP://Robot.Local:80/a/../b");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), "http://robot.local/b");
    EXPECT_TRUE(mapped("/libcurl.so"));
}

}
