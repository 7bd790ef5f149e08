/*
 * Checks that parsing a text and building from parts both arrive at one normalised URL: scheme and
 * host in lower case, a default port left out of the text, and dot segments resolved. Unacceptable
 * input gives an empty result, not a repaired URL. The normal form matters to code that compares
 * URLs by prefix, as the test on leaving a base shows.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::Url;

namespace {

struct ParseCase {
    std::string input;
    std::string text;
    std::string scheme;
    std::string host;
    std::optional<int> port;
    std::string path;
    // Empty when there is no question mark, an empty string when nothing follows it.
    std::optional<std::string> query;
};

class UrlParseTest : public testing::TestWithParam<ParseCase> { };

TEST_P(UrlParseTest, ParsesIntoNormalisedParts)
{
    const ParseCase& c = GetParam();
    auto url = Url::parse(c.input);
    // ASSERT leaves the test on failure, so the empty optional is not dereferenced below.
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    // The normalised text parses to itself.
    auto again = Url::parse(url->text());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *url);
}

// Dot segments are resolved even when written as "%2e", and going above the root stops at the
// root. "%7E" becomes "~", but "%2F" stays encoded, since decoding it would add a path separator.
// The query is left as written, dots and escapes included.
INSTANTIATE_TEST_SUITE_P(Table, UrlParseTest,
    testing::Values(
        ParseCase { "http://192.168.1.21:8080/ping", "http://192.168.1.21:8080/ping", "http", "192.168.1.21", 8080, "/ping", std::nullopt },
        ParseCase { "HTTPS://Service.EXAMPLE.test/Firmware/Line?T=1", "https://service.example.test/Firmware/Line?T=1", "https",
            "service.example.test", 443, "/Firmware/Line", "T=1" },
        ParseCase { "HtTp://h.test", "http://h.test/", "http", "h.test", 80, "/", std::nullopt },
        ParseCase { "http://h.test:80/x", "http://h.test/x", "http", "h.test", 80, "/x", std::nullopt },
        ParseCase { "https://h.test:8443/x", "https://h.test:8443/x", "https", "h.test", 8443, "/x", std::nullopt },
        ParseCase { "https://h.test/firmware/line/../../other/x.bin", "https://h.test/other/x.bin", "https", "h.test", 443,
            "/other/x.bin", std::nullopt },
        ParseCase { "https://h.test/firmware/../../../x.bin", "https://h.test/x.bin", "https", "h.test", 443, "/x.bin", std::nullopt },
        ParseCase { "https://h.test/firmware/%2e%2e/x.bin", "https://h.test/x.bin", "https", "h.test", 443, "/x.bin", std::nullopt },
        ParseCase { "https://h.test/firmware/%2E./x.bin", "https://h.test/x.bin", "https", "h.test", 443, "/x.bin", std::nullopt },
        ParseCase { "http://h.test/a/./b/", "http://h.test/a/b/", "http", "h.test", 80, "/a/b/", std::nullopt },
        ParseCase { "http://h.test/%7Euser/a%2Fb", "http://h.test/~user/a%2Fb", "http", "h.test", 80, "/~user/a%2Fb", std::nullopt },
        ParseCase { "http://h.test/p?x=../y&z=%2e", "http://h.test/p?x=../y&z=%2e", "http", "h.test", 80, "/p", "x=../y&z=%2e" },
        ParseCase { "http://h.test/p?", "http://h.test/p", "http", "h.test", 80, "/p", "" },
        ParseCase { "http://[::1]:8080/", "http://[::1]:8080/", "http", "[::1]", 8080, "/", std::nullopt },
        ParseCase { "zel-app://Open.Test/x", "zel-app://open.test/x", "zel-app", "open.test", std::nullopt, "/x", std::nullopt }));

TEST(UrlTest, KeepsTheFragment)
{
    auto url = Url::parse("https://h.test/x?q#Part");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->fragment(), "Part");
    EXPECT_EQ(url->text(), "https://h.test/x?q#Part");
}

TEST(UrlTest, RefusesTextsThatAreNotUrls)
{
    for (const char* text : { "", "not a url", "example.com/path", "192.168.1.21:8080/ping", "http://h.test/a b",
             " http://h.test/", "mailto:someone@h.test", "about:blank", "http://h.test:99999/", "http://", "://h.test/",
             "file:///etc/passwd" })
        EXPECT_FALSE(Url::parse(text)) << '"' << text << '"';
    // The explicit length is needed to reach the zero byte: 14 characters of URL, the zero and the
    // "x" make 16. Taken as a C string, the text would end at the zero and be a valid URL.
    EXPECT_FALSE(Url::parse(std::string_view("http://h.test/\0x", 16)));
}

TEST(UrlTest, ResolvingDotSegmentsShowsAUrlLeavingItsBase)
{
    const std::string base = "https://service.test/firmware/";
    // The first ".." removes "line" and the second removes "firmware", leaving
    // "/private/image.bin". The raw text still begins with the base, so a prefix check means
    // something only on the parsed text.
    const std::string sneaky = base + "line/../../private/image.bin";
    ASSERT_TRUE(sneaky.starts_with(base));
    auto url = Url::parse(sneaky);
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->text().starts_with(base));
    EXPECT_EQ(url->text(), "https://service.test/private/image.bin");

    // The counterpart: a single dot vanishes without leaving the base, so the prefix survives.
    auto inside = Url::parse(base + "line/./v2/image.bin");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->text(), base + "line/v2/image.bin");
}

TEST(UrlTest, BuildsFromParts)
{
    auto ping = Url::build({ .scheme = "http", .host = "192.168.1.21", .port = 8080, .path = "/ping", .query = {} });
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->text(), "http://192.168.1.21:8080/ping");

    // Parts get the same treatment as parsed text: "a/.." disappears, the case is lowered, and an
    // unset port adds nothing to the text.
    auto manifest = Url::build({ .scheme = "HTTPS", .host = "Service.Test", .port = {}, .path = "/firmware/a/../b/version.json",
        .query = "t=1700000000" });
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->text(), "https://service.test/firmware/b/version.json?t=1700000000");
    EXPECT_EQ(manifest->query(), "t=1700000000");

    // An empty path becomes "/", as it does when parsing.
    auto root = Url::build({ .scheme = "http", .host = "h.test", .port = {}, .path = "", .query = {} });
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(), "http://h.test/");
}

TEST(UrlTest, RefusesToBuildFromBadParts)
{
    EXPECT_FALSE(Url::build({ .scheme = "", .host = "h.test", .port = {}, .path = "/", .query = {} }));
    EXPECT_FALSE(Url::build({ .scheme = "http", .host = "", .port = {}, .path = "/", .query = {} }));
    EXPECT_FALSE(Url::build({ .scheme = "http", .host = "h.test", .port = 70000, .path = "/", .query = {} }));
    // Zero is refused even though an unset port is accepted; the two are not the same.
    EXPECT_FALSE(Url::build({ .scheme = "http", .host = "h.test", .port = 0, .path = "/", .query = {} }));
    // The space is refused, not escaped, so callers must encode a path before building.
    EXPECT_FALSE(Url::build({ .scheme = "http", .host = "h.test", .port = {}, .path = "/a b", .query = {} }));
}

}
