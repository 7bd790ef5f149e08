/*
 * Runs the service simulator as a separate process and checks over loopback HTTP and HTTPS what it
 * serves: pages, firmware manifests, signed images, deliberate faults and exit codes. A test
 * starts its own process, waits for ready(), and only then reads the origins from the ready line,
 * because the ports are not known earlier. manifestOf turns a line name into JSON, whose url goes
 * to download or splitUrl, and the bytes that come back are compared with the size, hash and
 * signature in the same manifest. Raw sockets take over from the HTTP client where a body is cut
 * short or has no end. Log lines of the process confirm what it did with a request.
 */
#include "BuildSettings.h"
#include "Ed25519Key.h"
#include "Encoding.h"
#include "support/LoopbackSocket.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::SimulatorProcess;

// A service on a loopback address of its own, with ports chosen by the system.
std::unique_ptr<SimulatorProcess> startService(const std::vector<std::string>& extra = {})
{
    // The three listeners share one address and differ only by port. Port 0 makes the system pick
    // a free one, so the real numbers have to be read from the ready line.
    std::string address = test::freshLoopbackAddress();
    std::vector<std::string> arguments { "--listen", address + ":0", "--console", address + ":0", "--assistant",
        address + ":0" };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<SimulatorProcess>(test::serviceSimPath(), arguments);
}

// The timeouts are in seconds, so a service that hangs fails the request instead of blocking the
// run. The reply owns its data, which is why callers can use a temporary client and keep the
// result.
std::unique_ptr<httplib::Client> clientFor(const std::string& url)
{
    auto client = std::make_unique<httplib::Client>(url);
    client->set_connection_timeout(2);
    client->set_read_timeout(10);
    return client;
}

// Splits "http://127.1.2.3:4567/firmware/x.bin" into origin and path.
std::pair<std::string, std::string> splitUrl(const std::string& url)
{
    // Adding 3 steps over "://", so that its slashes are not taken for the start of the path. In
    // the example the search begins at index 7 and finds the slash at 21, right after the port.
    auto pathStart = url.find('/', url.find("://") + 3);
    return { url.substr(0, pathStart), pathStart == std::string::npos ? "/" : url.substr(pathStart) };
}

// A plain socket to the host and port of an "http://" origin.
std::unique_ptr<test::LoopbackSocket> socketTo(const std::string& origin)
{
    std::string host = origin.substr(7, origin.rfind(':') - 7);
    return std::make_unique<test::LoopbackSocket>(host, std::stoi(origin.substr(origin.rfind(':') + 1)));
}

// A failed request or a status other than 200 gives null, and a body that is not JSON gives a
// discarded value, because parse is told not to throw. Neither is an object. Indexing null by key
// just creates null members, so a caller that chains keys sees the failure when it converts the
// result to a string, which throws and fails the test.
Json manifestOf(const std::string& site, const std::string& line)
{
    auto reply = clientFor(site)->Get("/firmware/" + line + "/version.json?t=1700000000");
    if (!reply || reply->status != 200)
        return Json();
    return Json::parse(reply->body, nullptr, false);
}

// ASSERT macros return without a value and cannot be used in a function that returns a string, so
// a failure is recorded with EXPECT and an empty string goes back to the caller.
std::string download(const std::string& url)
{
    auto [origin, path] = splitUrl(url);
    auto reply = clientFor(origin)->Get(path);
    EXPECT_TRUE(reply);
    EXPECT_EQ(reply ? reply->status : 0, 200);
    return reply ? reply->body : std::string();
}

// If the file cannot be loaded the test is already marked as failed. The generated key only gives
// the caller an object to call verify on.
sim::Ed25519Key demoPublicKey()
{
    std::string error;
    auto key = sim::Ed25519Key::loadPublic(test::toolsCertDir() + "/firmware-signing-public.pem", error);
    EXPECT_TRUE(key) << error;
    return key ? *key : sim::Ed25519Key::generate();
}

TEST(ServiceSimTest, EachSiteServesADistinctDarkVietnamesePageWithTheThreeKindsOfLink)
{
    auto service = startService();
    ASSERT_TRUE(service->ready());
    std::string ready = service->readyLine();

    struct Case {
        std::string origin;
        std::string path;
        std::string heading;
    };
    const Case cases[] = {
        { test::value(ready, "site"), "/", "Robot Zel Nivra" },
        { test::value(ready, "site"), "/app/?embed=support", "Chúng tôi giúp được gì?" },
        { test::value(ready, "console"), "/", "Bảng điều khiển" },
        { test::value(ready, "assistant"), "/", "Trợ lý AI" },
    };
    // This prefix must occur in all four pages, which ties their outside link to the build
    // settings rather than to a literal in the test.
    std::string outsideLink = "href=\"https://" + std::string(build::externalHosts[1]) + "/";
    std::set<std::string> titles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin + c.path);
        auto reply = clientFor(c.origin)->Get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
        const std::string& html = reply->body;
        EXPECT_NE(html.find("<html lang=\"vi\">"), std::string::npos);
        EXPECT_NE(html.find("color-scheme:dark"), std::string::npos);
        EXPECT_NE(html.find("<h1>" + c.heading + "</h1>"), std::string::npos);
        EXPECT_NE(html.find("href=\"tel:"), std::string::npos);
        EXPECT_NE(html.find(outsideLink), std::string::npos);

        // The in-site link leads to a page that exists.
        auto inSite = html.find("class=\"button\" href=\"/");
        ASSERT_NE(inSite, std::string::npos);
        // The first slash after the match is the one that opens the href value, as nothing before
        // it in the matched text contains a slash. The link then runs up to the closing quote.
        std::size_t hrefStart = html.find('/', inSite);
        std::string link = html.substr(hrefStart, html.find('"', hrefStart) - hrefStart);
        auto followed = clientFor(c.origin)->Get(link);
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->status, 200) << link;

        titles.insert(html.substr(html.find("<title>"), html.find("</title>") - html.find("<title>")));
    }
    // The set drops duplicates, so four entries mean that no two pages share a title.
    EXPECT_EQ(titles.size(), std::size(cases));

    auto missing = clientFor(test::value(ready, "site"))->Get("/khong-co");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("Không tìm thấy"), std::string::npos);
}

TEST(ServiceSimTest, ManifestDescribesTheSignedImageItLinksTo)
{
    // zel-mini has its own version and size, while the two general options cover a line that is
    // not named here. zel.home_2 is such a line: it still gets a manifest, with 9.9.9 and 3000,
    // and zel-mini keeps 2.1.0 and 65536 bytes.
    auto service = startService({ "--line", "zel-mini,version=2.1.0,size=64KiB", "--firmware-version", "9.9.9",
        "--image-size", "3000" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    std::string base = test::value(service->readyLine(), "base");
    EXPECT_EQ(base, site);

    struct Case {
        std::string line;
        std::string version;
        std::size_t size;
    };
    for (const Case& c : { Case { "zel-mini", "2.1.0", 64 * 1024 }, Case { "zel.home_2", "9.9.9", 3000 } }) {
        SCOPED_TRACE(c.line);
        Json manifest = manifestOf(site, c.line);
        ASSERT_TRUE(manifest.is_object());
        ASSERT_TRUE(manifest["firmware"].is_object());
        const Json& firmware = manifest["firmware"];
        EXPECT_EQ(firmware["version"], c.version);
        EXPECT_EQ(firmware["size"], c.size);
        std::string url = firmware["url"];
        EXPECT_TRUE(url.starts_with(base + "/firmware/" + c.line + "/")) << url;

        std::string image = download(url);
        EXPECT_EQ(image.size(), c.size);
        // Hash and signature are both checked against the downloaded bytes, so a manifest that is
        // consistent only with itself does not pass.
        EXPECT_EQ(sim::sha256Hex(image), firmware["sha256"]);
        EXPECT_TRUE(demoPublicKey().verify(image, firmware["sig"].get<std::string>()));
    }
}

TEST(ServiceSimTest, ImagesAreTheSameBytesFromOneStartToTheNext)
{
    std::string hashes[2];
    for (std::string& hash : hashes) {
        // The process lives for one pass of the loop, so the second hash comes from a new start on
        // a newly requested address. Equal hashes mean that the image depends on neither.
        auto service = startService({ "--image-size", "5000" });
        ASSERT_TRUE(service->ready());
        std::string site = test::value(service->readyLine(), "site");
        hash = manifestOf(site, "zel-mini")["firmware"]["sha256"];
        // Both lines have the same version and size here, so the line name alone must change the
        // bytes.
        EXPECT_NE(hash, manifestOf(site, "zel-home")["firmware"]["sha256"]);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(ServiceSimTest, LineNamesOutsideThePatternHaveNoManifest)
{
    auto service = startService();
    ASSERT_TRUE(service->ready());
    auto client = clientFor(test::value(service->readyLine(), "site"));
    // An upper-case letter, a name of 41 characters and an encoded space are each refused.
    // Lower-case letters, digits, dot, hyphen and underscore are accepted, as zel.home_2 and
    // zel-mini show.
    for (const std::string& line : { std::string("Zel-Mini"), std::string(41, 'a'), std::string("zel%20mini") }) {
        SCOPED_TRACE(line);
        auto reply = client->Get("/firmware/" + line + "/version.json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
}

TEST(ServiceSimTest, FirmwareFaultsBreakTheManifestOrTheImageAsNamed)
{
    // Each fault sits on a line of its own, so one process can serve all nine without one fault
    // hiding another.
    auto service = startService({ "--image-size", "20000", "--line", "m404,fault=manifest-404", "--line",
        "html,fault=not-json", "--line", "bare,fault=no-firmware", "--line", "short,fault=sha256-63", "--line",
        "nosig,fault=empty-sig", "--line", "away,fault=foreign-url", "--line", "bigger,fault=size-plus-one", "--line",
        "damaged,fault=bad-image", "--line", "i404,fault=image-404" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    auto client = clientFor(site);

    auto missing = client->Get("/firmware/m404/version.json?t=1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto html = client->Get("/firmware/html/version.json?t=1");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->status, 200);
    // With exceptions turned off, parse reports a syntax error as a discarded value. The status is
    // still 200, so only the body gives this fault away.
    EXPECT_TRUE(Json::parse(html->body, nullptr, false).is_discarded());

    Json bare = manifestOf(site, "bare");
    ASSERT_TRUE(bare.is_object());
    EXPECT_FALSE(bare.contains("firmware"));

    // A SHA-256 in hex has 64 digits, so this one is a single digit short.
    EXPECT_EQ(manifestOf(site, "short")["firmware"]["sha256"].get<std::string>().size(), 63u);
    EXPECT_EQ(manifestOf(site, "nosig")["firmware"]["sig"], "");

    std::string awayUrl = manifestOf(site, "away")["firmware"]["url"];
    // The origin changes but the firmware path stays, so a check of the path alone would not
    // notice.
    EXPECT_FALSE(awayUrl.starts_with(site + "/firmware/"));
    EXPECT_NE(awayUrl.find("/firmware/away/"), std::string::npos);

    Json bigger = manifestOf(site, "bigger")["firmware"];
    std::string biggerImage = download(bigger["url"]);
    // Only the size is wrong: for the 20000 bytes served the manifest says 20001, while the hash
    // still matches.
    EXPECT_EQ(bigger["size"], biggerImage.size() + 1);
    EXPECT_EQ(sim::sha256Hex(biggerImage), bigger["sha256"]);

    Json damaged = manifestOf(site, "damaged")["firmware"];
    std::string damagedImage = download(damaged["url"]);
    // The reverse of the case before: the length is right and the content is not, so only the hash
    // reveals it.
    EXPECT_EQ(damaged["size"], damagedImage.size());
    EXPECT_NE(sim::sha256Hex(damagedImage), damaged["sha256"]);

    // The manifest itself is complete here; the fault shows only when its url is followed.
    auto [origin, path] = splitUrl(manifestOf(site, "i404")["firmware"]["url"]);
    auto noImage = client->Get(path);
    ASSERT_TRUE(noImage);
    EXPECT_EQ(noImage->status, 404);
}

TEST(ServiceSimTest, TruncatedDownloadAnnouncesTheFullLengthAndStopsHalfWay)
{
    auto service = startService({ "--line", "cut,size=200000,fault=truncated" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    auto [origin, path] = splitUrl(manifestOf(site, "cut")["firmware"]["url"]);

    // The HTTP client would report a short body as a read error and hand over no reply, so the
    // bytes are read from a plain socket.
    auto socket = socketTo(origin);
    ASSERT_TRUE(socket->send("GET " + path + " HTTP/1.1\r\nHost: service\r\n\r\n"));
    std::string reply = socket->readToEnd();
    // The request does not ask for the connection to be closed, so the end of the stream comes
    // from the service.
    EXPECT_TRUE(socket->closed());
    auto headEnd = reply.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_NE(reply.find("Content-Length: 200000\r\n"), std::string::npos);
    // The 4 is the blank line that ends the headers. What is left is the body: half of the
    // announced 200000 bytes.
    EXPECT_EQ(reply.size() - headEnd - 4, 100000u);
}

TEST(ServiceSimTest, ManifestTextFaultsCarryWhatNoHeaderOrPathShouldTake)
{
    auto service = startService({ "--image-size", "20000", "--line", "crlf,fault=version-crlf", "--line",
        "long,fault=version-long", "--line", "nul,fault=sig-nul", "--line", "slash,fault=url-backslash", "--line",
        "semi,fault=url-semicolon" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");

    struct Case {
        const char* line;
        const char* member;
        std::string value;
    };
    // Three of the five faults have a value that can be written out and compared whole. The long
    // version and the signature with a NUL are checked by their properties further down.
    const Case cases[] = {
        { "crlf", "version", "1.1.0\r\nX-Injected: 1" },
        { "slash", "url", site + "/firmware/slash/..\\x.bin" },
        { "semi", "url", site + "/firmware/semi/..;/..;/x.bin" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(manifestOf(site, c.line)["firmware"][c.member], c.value);
    }

    std::string longVersion = manifestOf(site, "long")["firmware"]["version"];
    EXPECT_EQ(longVersion.size(), 5000u);
    // The lambda takes unsigned char because isprint is undefined for negative values, which a
    // plain char can hold.
    EXPECT_TRUE(std::all_of(longVersion.begin(), longVersion.end(), [](unsigned char c) { return std::isprint(c); }));

    // Without its NUL the signature is the real one.
    Json withNul = manifestOf(site, "nul")["firmware"];
    std::string signature = withNul["sig"];
    auto nul = signature.find('\0');
    ASSERT_NE(nul, std::string::npos);
    // The NUL has text on both sides, so code that stops at a terminator would see a shortened
    // signature rather than an empty or complete one.
    EXPECT_TRUE(nul > 0 && nul + 1 < signature.size());
    EXPECT_TRUE(demoPublicKey().verify(download(withNul["url"]), signature.erase(nul, 1)));
}

TEST(ServiceSimTest, EndlessFaultsStreamFillerWithoutALengthAndLetTheServiceStop)
{
    auto service = startService({ "--line", "forever,size=20000,fault=image-endless", "--line",
        "open,fault=manifest-endless" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    Json image = manifestOf(site, "forever")["firmware"];
    std::string imagePath = splitUrl(image["url"]).second;
    // A client that asks for the endless image and never reads.
    auto holder = socketTo(site);
    // The holder stays in scope to the end of the test, so its connection is still open and unread
    // when the service is told to stop.
    ASSERT_TRUE(holder->send("GET " + imagePath + " HTTP/1.1\r\nHost: service\r\n\r\n"));
    // Waiting for the log line makes sure that the service is already busy with this download
    // before the other requests arrive.
    ASSERT_TRUE(service->waitForLine("DOWNLOAD forever ", 5s));

    struct Case {
        std::string path;
        std::string start;
        std::string line;
    };
    const Case cases[] = {
        { imagePath, "ZNFW1 forever 1.1.0\n", "DOWNLOAD forever forever-1.1.0.bin bytes=endless" },
        { "/firmware/open/version.json?t=5", "{\n  \"channel\": \"open\"", "MANIFEST open t=5" },
    };
    // 4 << 20 is 4194304 spaces, the run of filler that ends each read below.
    std::string filler(4 << 20, ' ');
    std::string bodies[std::size(cases)];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        // Taken before the request, so that only later log lines count. Without it the holder's
        // own download line could satisfy the first case.
        std::size_t from = service->lineCount();
        auto socket = socketTo(site);
        ASSERT_TRUE(socket->send("GET " + c.path + " HTTP/1.1\r\nHost: service\r\n\r\n"));
        // A bounded read: up to the first 4 MiB of filler, more than any socket buffer holds.
        std::string reply = socket->readUntil(filler);
        auto headEnd = reply.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
        // Only the header part is searched. With no length given, a client cannot tell from the
        // headers where the body ends.
        EXPECT_EQ(reply.substr(0, headEnd).find("Content-Length"), std::string::npos);
        bodies[i] = reply.substr(headEnd + 4);
        // The content begins right after the blank line, with no chunk size in front of it.
        EXPECT_TRUE(bodies[i].starts_with(c.start));
        EXPECT_TRUE(service->waitForLine(c.line, 5s, from));
    }
    // The whole image comes before the filler, and the manifest is a JSON
    // object that never closes.
    EXPECT_EQ(sim::sha256Hex(bodies[0].substr(0, 20000)), image["sha256"]);
    EXPECT_EQ(bodies[0].find_first_not_of(' ', 20000), std::string::npos);
    // Cutting the trailing spaces leaves the JSON text alone. Adding one brace makes it parse,
    // which shows that the closing brace is all it lacks.
    std::string manifestStart = bodies[1].substr(0, bodies[1].find_last_not_of(' ') + 1);
    EXPECT_TRUE(Json::parse(manifestStart + "}", nullptr, false).is_object());

    // The client that never reads has filled every buffer by now, yet it
    // keeps the service neither from answering others nor from ending.
    EXPECT_TRUE(manifestOf(site, "forever").is_object());
    // A steady clock is used because a change of the system time must not affect the limit of two
    // seconds.
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

TEST(ServiceSimTest, RedirectFaultsSendTheImageElsewhereOnTheSamePort)
{
    auto service = std::make_unique<SimulatorProcess>(test::serviceSimPath(),
        std::vector<std::string> { "--https", "--listen", "127.0.0.1:0", "--console", "off", "--assistant", "off",
            "--image-size", "1000", "--line", "plain,fault=image-redirect-http", "--line",
            "away,fault=image-redirect-foreign", "--line", "outside,fault=image-redirect-outside" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    // The colon is kept, so the port can be appended directly to a host.
    std::string port = site.substr(site.rfind(':'));
    // This client does not follow redirects by default, which leaves the 302 and its Location
    // visible to the test.
    httplib::Client client(site);
    client.set_ca_cert_path(test::toolsCertDir() + "/test-ca.pem");
    client.enable_server_certificate_verification(true);

    struct Case {
        const char* line;
        std::string origin;
        // Empty: the image's own path.
        std::string path;
    };
    const Case cases[] = {
        { "plain", "http://127.0.0.1" + port, "" },
        { "away", "https://127.0.0.2" + port, "" },
        { "outside", "https://127.0.0.1" + port, "/mirror/outside/outside-1.1.0.bin" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto manifest = client.Get(std::string("/firmware/") + c.line + "/version.json");
        ASSERT_TRUE(manifest);
        std::string path = splitUrl(Json::parse(manifest->body, nullptr, false)["firmware"]["url"]).second;
        std::size_t from = service->lineCount();
        auto reply = client.Get(path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 302);
        EXPECT_EQ(reply->get_header_value("Location"), c.origin + (c.path.empty() ? path : c.path));
        EXPECT_TRUE(service->waitForLine("REDIRECT " + path, 5s, from));
    }
    // Outside the firmware folder are the very same bytes.
    auto mirrored = client.Get("/mirror/outside/outside-1.1.0.bin");
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->status, 200);
    EXPECT_EQ(mirrored->body.size(), 1000u);
    EXPECT_TRUE(service->waitForLine("MIRROR outside outside-1.1.0.bin", 5s));
}

TEST(ServiceSimTest, HttpsIsTrustedThroughTheTestAuthorityOnly)
{
    auto service = std::make_unique<SimulatorProcess>(test::serviceSimPath(),
        std::vector<std::string> { "--https", "--listen", "127.0.0.1:0", "--console", "off", "--assistant", "off" });
    ASSERT_TRUE(service->ready());
    std::string site = test::value(service->readyLine(), "site");
    ASSERT_TRUE(site.starts_with("https://127.0.0.1:"));
    EXPECT_EQ(test::value(service->readyLine(), "console"), "off");

    // The two clients differ only in the authority file given to this one. Both have verification
    // switched on explicitly.
    httplib::Client trusting(site);
    trusting.set_ca_cert_path(test::toolsCertDir() + "/test-ca.pem");
    trusting.enable_server_certificate_verification(true);
    auto page = trusting.Get("/");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    auto manifest = trusting.Get("/firmware/zel-mini/version.json?t=1");
    ASSERT_TRUE(manifest);
    std::string url = Json::parse(manifest->body, nullptr, false)["firmware"]["url"];
    EXPECT_TRUE(url.starts_with(site + "/firmware/zel-mini/"));

    httplib::Client untrusting(site);
    untrusting.enable_server_certificate_verification(true);
    auto refused = untrusting.Get("/");
    EXPECT_FALSE(refused);
    // The exact error matters: a service that had stopped or refused the connection would also
    // give no reply.
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST(ServiceSimTest, EndsCleanlyOnSigtermAndRefusesBadCommandLines)
{
    auto service = startService();
    ASSERT_TRUE(service->ready());
    EXPECT_EQ(service->stop(), 0);
    // A process ended by the signal itself could not write this line, so it shows that SIGTERM was
    // handled. The output can still be searched after the process has stopped.
    EXPECT_TRUE(service->waitForLine("BYE SIGTERM", 1s));

    // Each entry is a complete command line with one mistake: a host name instead of a numeric
    // address, an unknown fault, an upper-case line name, a size of zero, a size of 4 GiB and an
    // option without its value.
    const std::vector<std::vector<std::string>> badLines = {
        { "--listen", "localhost:8600" },
        { "--fault", "meltdown" },
        { "--line", "Zel" },
        { "--image-size", "0" },
        { "--image-size", "4GiB" },
        { "--console" },
    };
    for (const auto& arguments : badLines) {
        SimulatorProcess process(test::serviceSimPath(), arguments, 5s);
        EXPECT_FALSE(process.ready());
        // Exit code 2 sets a refused command line apart from the 0 of an orderly stop. Here stop()
        // collects the code of a process that never became ready.
        EXPECT_EQ(process.stop(), 2);
    }
}

}
