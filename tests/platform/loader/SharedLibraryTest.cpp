/*
 * Checks that libraries opened at run time are loaded by their first use, that a library that
 * cannot be opened turns into an error naming it, and that a table of functions is found whole or
 * not at all. A dlopen defined in this executable answers null for the one name in missingLibrary
 * and passes every other call to libc, so a test can take a library away without touching the
 * system. Several cases first check that a library is not mapped yet, which holds only if nothing
 * before them in the same process has used it.
 */
#include "platform/crypto/Sha256.h"
#include "platform/loader/SharedLibrary.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Url.h"
#include "platform/process/ProcessReader.h"
#include "platform/store/SecureStore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The library that this process lacks, as far as the loader can tell.
std::atomic<const char*> missingLibrary { nullptr };

}

// The loader's dlopen: defined in the executable, so the loader's call binds
// here before libc. Everything but the missing library is opened by libc's.
extern "C" void* dlopen(const char* name, int flags) noexcept
{
    // Read once, so that the null check and the comparison see the same pointer.
    const char* missing = missingLibrary.load();
    if (name && missing && std::strcmp(name, missing) == 0)
        return nullptr;
    // RTLD_NEXT looks past this executable and so finds libc's function; calling dlopen by name
    // here would come straight back to this one. A null name, which stands for the program itself,
    // also goes this way.
    static auto* opened = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    return opened(name, flags);
}

namespace {

using platform::SharedLibrary;

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNoneAndNull)
{
    EXPECT_FALSE(SharedLibrary::open("libzel-nivra-missing.so.1"));

    auto library = SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(library);
    // Starts as a real function, so that the null below can only come from find() clearing it.
    int (*missing)(int) = [](int value) { return value; };
    EXPECT_FALSE(library->find(missing, "zel_nivra_missing_function"));
    EXPECT_EQ(missing, nullptr);
    int (*absolute)(int) = nullptr;
    ASSERT_TRUE(library->find(absolute, "abs"));
    EXPECT_EQ(absolute(-7), 7);
}

// A table to be filled by name; functions() hands it out only when the finder says that all of it
// was found.
struct Found {
    int (*abs)(int) = nullptr;
    int (*atoi)(const char*) = nullptr;
};

// Every call goes through the same lambda and so shares one result: once the table is found, a
// later call gets it back even with a name that does not exist. A lambda written elsewhere is
// looked up on its own.
const Found* findInLibc(const char* missing)
{
    return SharedLibrary::functions<Found>("libc.so.6", [missing](const SharedLibrary& library, Found& found) {
        return library.find(found.abs, "abs") && library.find(found.atoi, missing ? missing : "atoi");
    });
}

// Like the first-use cases below, each in a process of its own.
TEST(SharedLibraryTest, WithoutLibcurlARequestFailsNamingIt)
{
    ASSERT_FALSE(platform::isMapped("/libcurl.so")) << "libcurl must not be opened yet in this process";
    // Set before the session is made, so that no attempt to open libcurl can come ahead of it.
    missingLibrary = "libcurl.so.4";
    platform::HttpSession session({});
    std::promise<platform::HttpResult> completed;
    platform::HttpRequest request;
    request.url = "http://127.0.0.1:9/ping";
    session.dataTask(std::move(request), [&completed](platform::HttpResult result) { completed.set_value(std::move(result)); });
    auto future = completed.get_future();
    // Blocking is possible here because the completion does not need this thread's main loop.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto result = future.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, platform::TransportError::Kind::MissingLibrary);
    EXPECT_EQ(result.error->library, "libcurl.so.4");
    EXPECT_FALSE(result.status);
    auto unavailable = platform::HttpSession::unavailable();
    ASSERT_TRUE(unavailable) << "the scan asks this before it sends anything";
    EXPECT_EQ(unavailable->kind, result.error->kind);
    EXPECT_EQ(unavailable->library, result.error->library);
    // The failed attempts have not brought the library in by another way.
    EXPECT_FALSE(platform::isMapped("/libcurl.so"));
}

TEST(SharedLibraryTest, WithoutLibcryptoAHashFailsNamingIt)
{
    ASSERT_FALSE(platform::isMapped("/libcrypto.so")) << "libcrypto must not be opened yet in this process";
    missingLibrary = "libcrypto.so.3";
    // Here the error is the library's name itself, with no text around it.
    auto hash = platform::Sha256::hex(std::string_view("abc"));
    ASSERT_FALSE(hash);
    EXPECT_EQ(hash.error(), "libcrypto.so.3");
}

TEST(SharedLibraryTest, WithoutLibsecretTheKeyringFailsNamingIt)
{
    ASSERT_FALSE(platform::isMapped("/libsecret-1.so")) << "libsecret must not be opened yet in this process";
    missingLibrary = "libsecret-1.so.0";
    platform::SecureStore store;
    auto read = store.get("fwtoken_test");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("libsecret-1.so.0"), std::string::npos) << read.error();
    // The failure is not only that of the first call: reading, saving and removing each report it.
    auto saved = store.set("fwtoken_test", "s3cr3t-t0ken");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("libsecret-1.so.0"), std::string::npos);
    EXPECT_EQ(saved.error().find("s3cr3t"), std::string::npos) << "no secret in the error";
    EXPECT_FALSE(store.remove("fwtoken_test").ok());
    EXPECT_FALSE(platform::isMapped("/libsecret-1.so"));
}

TEST(SharedLibraryTest, WithLibcryptoAHashIsMade)
{
    EXPECT_EQ(platform::Sha256::hex(std::string_view("abc")).value(),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SharedLibraryTest, FunctionsAreFoundOnceAndAllOrNone)
{
    const Found* found = findInLibc(nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->abs(-7), 7);
    EXPECT_EQ(found->atoi("42"), 42);
    // Found once: a later call is not looked up again.
    EXPECT_EQ(findInLibc("zel_nivra_missing_function"), found);

    // A different lambda, so nothing kept from above applies: abs is found, the second name is
    // not, and the half-filled table is not handed out.
    auto none = SharedLibrary::functions<Found>("libc.so.6", [](const SharedLibrary& library, Found& found) {
        return library.find(found.abs, "abs") && library.find(found.atoi, "zel_nivra_missing_function");
    });
    EXPECT_EQ(none, nullptr);
}

// Each case runs in a process of its own (ctest), so "before" is the
// process as it started.
struct FirstUse {
    std::string name;
    // A part of the mapped file's path: "/libcurl.so" also matches a name with a version after it,
    // such as libcurl.so.4.
    std::string library;
    std::function<void()> use;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const FirstUse& use, std::ostream* out)
{
    *out << use.name;
}

class OpenedOnFirstUseTest : public testing::TestWithParam<FirstUse> { };

// The check before the use matters as much as the one after it: a library linked into the program
// would already be mapped.
TEST_P(OpenedOnFirstUseTest, TheLibraryIsLoadedByItsFirstUseAndNotBefore)
{
    EXPECT_FALSE(platform::isMapped(GetParam().library));
    GetParam().use();
    EXPECT_TRUE(platform::isMapped(GetParam().library));
}

INSTANTIATE_TEST_SUITE_P(Libraries, OpenedOnFirstUseTest,
    testing::Values(
        FirstUse { "Libcurl", "/libcurl.so",
            [] {
                // Scheme and host become lower case, port 80 is dropped as the default of http,
                // and /a/../b folds to /b.
                auto url = platform::Url::parse("HTTP://Robot.Local:80/a/../b");
                ASSERT_TRUE(url);
                EXPECT_EQ(url->text(), "http://robot.local/b");
            } },
        FirstUse { "Libcrypto", "/libcrypto.so",
            [] {
                EXPECT_EQ(platform::Sha256::hex(std::string_view("abc")).value(),
                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
            } }),
    [](const auto& info) { return info.param.name; });

}
