#include "platform/crypto/Sha256.h"
#include "platform/loader/SharedLibrary.h"
#include "platform/net/Url.h"
#include "support/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using platform::SharedLibrary;

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNoneAndNull)
{
    EXPECT_FALSE(SharedLibrary::open("libzel-nivra-missing.so.1"));

    auto library = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(library);
    int (*missing)(int) = [](int value) { return value; };
    EXPECT_FALSE(library->find(missing, "zel_nivra_missing_function"));
    EXPECT_EQ(missing, nullptr);
    int (*absolute)(int) = nullptr;
    ASSERT_TRUE(library->find(absolute, "abs"));
    EXPECT_EQ(absolute(-7), 7);
}

struct Found {
    int (*abs)(int) = nullptr;
    int (*atoi)(const char*) = nullptr;
};

const Found* findInLibc(const char* missing)
{
    return SharedLibrary::functions<Found>("libc.so.6", [missing](const SharedLibrary& library, Found& found) {
        return library.find(found.abs, "abs") && library.find(found.atoi, missing ? missing : "atoi");
    });
}

TEST(SharedLibraryTest, FunctionsAreFoundOnceAndAllOrNone)
{
    const Found* found = findInLibc(nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->abs(-7), 7);
    EXPECT_EQ(found->atoi("42"), 42);
    // Found once: a later call is not looked up again.
    EXPECT_EQ(findInLibc("zel_nivra_missing_function"), found);

    auto none = SharedLibrary::functions<Found>("libc.so.6", [](const SharedLibrary& library, Found& found) {
        return library.find(found.abs, "abs") && library.find(found.atoi, "zel_nivra_missing_function");
    });
    EXPECT_EQ(none, nullptr);
}

// Each case runs in a process of its own (ctest), so "before" is the
// process as it started.
struct FirstUse {
    std::string name;
    std::string library;
    std::function<void()> use;
};

void PrintTo(const FirstUse& use, std::ostream* out)
{
    *out << use.name;
}

class OpenedOnFirstUseTest : public testing::TestWithParam<FirstUse> { };

TEST_P(OpenedOnFirstUseTest, TheLibraryIsLoadedByItsFirstUseAndNotBefore)
{
    EXPECT_FALSE(test::isLoaded(GetParam().library));
    GetParam().use();
    EXPECT_TRUE(test::isLoaded(GetParam().library));
}

INSTANTIATE_TEST_SUITE_P(Libraries, OpenedOnFirstUseTest,
    testing::Values(
        FirstUse { "Libcurl", "/libcurl.so",
            [] {
                auto url = platform::Url::parse("HTTP://Robot.Local:80/a/../b");
                ASSERT_TRUE(url);
                EXPECT_EQ(url->text(), "http://robot.local/b");
            } },
        FirstUse { "Libcrypto", "/libcrypto.so",
            [] {
                EXPECT_EQ(platform::Sha256::hex(std::string_view("abc")),
                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
            } }),
    [](const auto& info) { return info.param.name; });

}
