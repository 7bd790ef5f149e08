/*
 * Runs the robot simulator as a process of its own and checks over loopback what its robots
 * answer: ping, pairing, firmware upload and restart, the TLS control page and the WiFi setup
 * page, along with the faults a robot can be given. startRobots turns robot specs into a command
 * line; a test then talks to the robots through httplib, a raw socket or OpenSSL, and reads the
 * lines that the simulator prints. A line count taken before an action makes waitForLine skip
 * older lines. Ports are fixed, so robots are kept apart by address.
 */
#include "BuildSettings.h"
#include "Ed25519Key.h"
#include "Encoding.h"
#include "support/CertificateFile.h"
#include "support/LoopbackSocket.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::SimulatorProcess;

// startRobots does not pass this port, so it has to be the one the simulator uses by itself. The
// three values below are written again as text in startRobots and have to change together with it.
constexpr int apiPort = 8080;
constexpr int httpsPort = 18443;
constexpr int setupPort = 18080;
constexpr int restartMs = 600;

// Each entry is one robot's spec, an address followed by comma-separated settings, and becomes a
// --robot pair; the extra words go last. The process object waits for the READY line, so a caller
// checks ready() before it connects.
std::unique_ptr<SimulatorProcess> startRobots(const std::vector<std::string>& robots,
    const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments;
    for (const std::string& robot : robots) {
        arguments.push_back("--robot");
        arguments.push_back(robot);
    }
    for (const char* word : { "--https-port", "18443", "--setup-port", "18080", "--restart-ms", "600" })
        arguments.push_back(word);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<SimulatorProcess>(test::robotSimPath(), arguments);
}

// An address where nothing answers fails after 2 s, while the longer read limit leaves room for
// robots that delay their answer or take an upload slowly.
std::unique_ptr<httplib::Client> apiClient(const std::string& address)
{
    auto client = std::make_unique<httplib::Client>(address, apiPort);
    client->set_connection_timeout(2);
    client->set_read_timeout(10);
    return client;
}

// Takes the length of each sequence from its first byte and then wants the top bits 10 in the
// bytes that follow. For 0xC3 0xA9: 0xC3 >> 5 is 6, so two bytes, and 0xA9 >> 6 is 2, which fits.
// Only this bit pattern is judged.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // A continuation byte in first place gives length 0, and a sequence cut off at the end is
        // refused here, before the loop could read past the text.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

// When the key file cannot be loaded, the test is marked as failed and a random key is returned,
// so the caller can go on without using an empty result.
sim::Ed25519Key demoSigningKey()
{
    std::string error;
    auto key = sim::Ed25519Key::loadPrivate(test::toolsCertDir() + "/firmware-signing-key.pem", error);
    EXPECT_TRUE(key) << error;
    return key ? *key : sim::Ed25519Key::generate();
}

// The same size and seed give the same bytes, so hashes and signatures fit across calls, and a
// small change of seed gives other bytes. With seed 1, byte 0 is 7919 & 0xff = 239. The shifted
// term keeps the pattern from repeating after 256 bytes.
std::string someImage(std::size_t size, unsigned seed)
{
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 131 + seed * 7919 + (i >> 7)) & 0xff);
    return image;
}

// Sends the image as the raw body and what proves it in header fields. With nullopt the version
// field is left out, which is not the same as sending it with no text. A result that tests false
// means that no HTTP answer came.
httplib::Result upload(httplib::Client& client, const std::string& token, const std::string& image,
    const std::string& sha256, const std::string& signature, const std::optional<std::string>& version)
{
    httplib::Headers headers { { "X-ZEL-Token", token }, { "X-ZEL-Sha256", sha256 }, { "X-ZEL-Sig", signature } };
    if (version)
        headers.emplace("X-ZEL-Version", *version);
    return client.Post("/api/ota", headers, image, "application/octet-stream");
}

// Gives null when there is no answer or the status is not 200, and a discarded value when the body
// does not parse. Neither is an object, which is what the callers' is_object checks catch.
Json pingJson(httplib::Client& client)
{
    auto reply = client.Get("/ping");
    if (!reply || reply->status != 200)
        return Json();
    return Json::parse(reply->body, nullptr, false);
}

// Falls back to empty text for a missing reply, a body that is not a JSON object and an error
// member that is absent or no string. A text that is not empty therefore proves a well-formed
// refusal.
std::string errorText(const httplib::Result& reply)
{
    if (!reply)
        return {};
    Json body = Json::parse(reply->body, nullptr, false);
    return body.is_object() && body.contains("error") && body["error"].is_string() ? body["error"].get<std::string>() : "";
}

// Pairs through the code that the robot prints, and returns the token.
std::string pair(httplib::Client& client, SimulatorProcess& robots, const std::string& address)
{
    // Counted before the request, so that a code printed for an earlier pairing is not taken for
    // this one.
    std::size_t from = robots.lineCount();
    auto started = client.Post("/api/pair/start", "{}", "application/json");
    EXPECT_TRUE(started && started->status == 200);
    auto line = robots.waitForLine("PAIR " + address + " ", 5s, from);
    EXPECT_TRUE(line);
    // The printed line is PAIR, the address and the code, so the code is word 2.
    auto confirmed = client.Post("/api/pair/confirm", Json { { "pin", test::field(line.value_or(""), 2) } }.dump(),
        "application/json");
    EXPECT_TRUE(confirmed && confirmed->status == 200);
    if (!confirmed)
        return {};
    return Json::parse(confirmed->body, nullptr, false).value("token", "");
}

// The value of a header field in a reply read off the wire, empty when absent.
std::string headerField(const std::string& reply, const std::string& name)
{
    // The line break in front keeps the name from matching the end of a longer one. The 4 skips
    // that break and the colon with its space: for Location, start moves on by 8 + 4 = 12.
    auto start = reply.find("\r\n" + name + ": ");
    if (start == std::string::npos)
        return {};
    start += name.size() + 4;
    return reply.substr(start, reply.find("\r\n", start) - start);
}

// Accepts 0x20 to 0x7e; 0x7f is a control character and does not pass.
bool isPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// Has no Connection: close, so under HTTP/1.1 the connection may stay open. Tests that send it
// read up to a known text, not to the end.
constexpr const char* pingRequest = "GET /ping HTTP/1.1\r\nHost: robot\r\n\r\n";

std::string derFingerprintOfFile(const std::string& path)
{
    // Hashes the DER bytes and not the PEM text, so the result can be compared with the hash of a
    // certificate received over TLS.
    auto der = test::certificateDer(path);
    return sim::sha256Hex(std::string(der.begin(), der.end()));
}

struct TlsFetch {
    std::string peerFingerprint;
    std::string response;
};

// Fetches a page over TLS without verifying the chain, as the app does for a
// robot, and keeps the fingerprint of the leaf certificate the server sent.
std::optional<TlsFetch> fetchOverTls(const std::string& address, int port, const std::string& path)
{
    // Declared before the connection that uses it, so the two are released in the opposite order.
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new_ssl_connect(context.get()), BIO_free_all);
    std::string target = address + ":" + std::to_string(port);
    BIO_set_conn_hostname(bio.get(), target.c_str());
    // Both calls report failure with zero or a negative number; a refused connection and a failed
    // handshake look the same to the caller.
    if (BIO_do_connect(bio.get()) <= 0 || BIO_do_handshake(bio.get()) <= 0)
        return std::nullopt;
    SSL* ssl = nullptr;
    BIO_get_ssl(bio.get(), &ssl);
    // get1 hands over a reference of its own, which X509_free gives back when peer goes.
    std::unique_ptr<X509, void (*)(X509*)> peer(SSL_get1_peer_certificate(ssl), X509_free);
    if (!peer)
        return std::nullopt;
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the buffer itself, so it has to be
    // released with OPENSSL_free once the hash is made.
    int length = i2d_X509(peer.get(), &der);
    TlsFetch fetch;
    fetch.peerFingerprint = sim::sha256Hex(std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)));
    OPENSSL_free(der);

    // The loop below reads until the connection ends, so the server is asked to close it after
    // this one answer.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n";
    BIO_write(bio.get(), request.data(), static_cast<int>(request.size()));
    char buffer[4096];
    int count;
    while ((count = BIO_read(bio.get(), buffer, sizeof buffer)) > 0)
        fetch.response.append(buffer, static_cast<std::size_t>(count));
    return fetch;
}

// googletest makes a new fixture object for each test, so each test gets two new addresses and can
// use the same fixed ports as the others.
class RobotSimTest : public testing::Test {
protected:
    std::string first_ = test::freshLoopbackAddress();
    std::string second_ = test::freshLoopbackAddress();
};

TEST_F(RobotSimTest, PingAnswersJsonWithTheMarkerAndTheRobotsIdentity)
{
    auto robots = startRobots({ first_ + ",id=abc,version=1.2.3,channel=zel-home", second_ });
    ASSERT_TRUE(robots->ready());

    auto client = apiClient(first_);
    auto reply = client->Get("/ping");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // Searched in the raw body, before parsing: the marker has to stand there as plain text, and
    // the body has to be valid JSON as well.
    EXPECT_NE(reply->body.find(build::robotMarker), std::string::npos);
    Json info = Json::parse(reply->body, nullptr, false);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["id"], "abc");
    EXPECT_EQ(info["version"], "1.2.3");
    EXPECT_EQ(info["channel"], "zel-home");
    EXPECT_EQ(info["web_ota"], 1);
    EXPECT_EQ(info["paired"], false);

    // The second robot is a robot of its own, with its own identity.
    Json other = pingJson(*apiClient(second_));
    ASSERT_TRUE(other.is_object());
    EXPECT_NE(other["id"], "abc");
    EXPECT_TRUE(other["id"].is_string() && !other["id"].get<std::string>().empty());
}

TEST_F(RobotSimTest, MembersGivenAsDashAreLeftOutAndOldFirmwareHasNoUpdatePaths)
{
    // A dash takes the member out of the ping answer altogether, which contains tells apart from a
    // member holding a dash. With web-ota=0 the member stays, as 0, and the pairing path is gone.
    auto robots = startRobots({ first_ + ",version=-,channel=-,id=-,web-ota=0" });
    ASSERT_TRUE(robots->ready());
    auto client = apiClient(first_);

    Json info = pingJson(*client);
    ASSERT_TRUE(info.is_object());
    EXPECT_FALSE(info.contains("version"));
    EXPECT_FALSE(info.contains("channel"));
    EXPECT_FALSE(info.contains("id"));
    EXPECT_EQ(info["web_ota"], 0);
    auto pairing = client->Post("/api/pair/start", "{}", "application/json");
    ASSERT_TRUE(pairing);
    EXPECT_EQ(pairing->status, 404);
}

TEST_F(RobotSimTest, PingFaultsBreakExactlyOneRuleEach)
{
    struct Case {
        const char* fault;
        int status;
        bool exactMarker;
        bool utf8;
    };
    // Apart from its fault a robot behaves as usual: status-404 still sends the right marker, and
    // not-utf8 still has status 200 and the marker. A client that skips one rule is therefore
    // caught by that rule's robot.
    const Case cases[] = {
        { "no-marker", 200, false, true },
        { "marker-case", 200, false, true },
        { "status-204", 204, false, true },
        { "status-404", 404, true, true },
        { "not-utf8", 200, true, false },
    };
    std::vector<std::string> specs;
    std::vector<std::string> addresses;
    for (const Case& c : cases) {
        addresses.push_back(test::freshLoopbackAddress());
        specs.push_back(addresses.back() + ",fault=" + c.fault);
    }
    // One process plays all the robots, one for each fault; cases[i] belongs to addresses[i].
    auto robots = startRobots(specs);
    ASSERT_TRUE(robots->ready());

    std::string marker(build::robotMarker);
    std::string upperMarker = marker;
    for (char& c : upperMarker)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].fault);
        auto reply = apiClient(addresses[i])->Get("/ping");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, cases[i].status);
        EXPECT_EQ(reply->body.find(marker) != std::string::npos, cases[i].exactMarker);
        EXPECT_EQ(isUtf8(reply->body), cases[i].utf8);
        // Without this check a body with no marker at all would pass for this fault too.
        if (std::string(cases[i].fault) == "marker-case") {
            EXPECT_NE(reply->body.find(upperMarker), std::string::npos);
        }
        // A 204 answer has no body by the rules of HTTP, which is also why its row expects no
        // marker.
        if (cases[i].status == 204) {
            EXPECT_TRUE(reply->body.empty());
        }
    }
}

TEST_F(RobotSimTest, HangingRobotAcceptsButNeverAnswers)
{
    auto robots = startRobots({ first_ + ",fault=hang" });
    ASSERT_TRUE(robots->ready());

    test::LoopbackSocket socket(first_, apiPort);
    ASSERT_TRUE(socket.connected());
    ASSERT_TRUE(socket.send("GET /ping HTTP/1.1\r\nHost: robot\r\n\r\n"));
    // Nothing at all within 800 ms, not even a status line. The next check tells a robot that
    // hangs from one that has hung up.
    EXPECT_EQ(socket.readUntil("\r\n", 800ms), "");
    EXPECT_FALSE(socket.closed());
}

TEST_F(RobotSimTest, EndlessPingStreamsFillerWithoutALengthAndLetsTheRobotStop)
{
    auto robots = startRobots({ first_ + ",fault=ping-endless", second_ });
    ASSERT_TRUE(robots->ready());
    // A client that asks for the endless ping and never reads.
    test::LoopbackSocket holder(first_, apiPort);
    // Left open and unread for the rest of the test, so the simulator's writes to it get stuck
    // once the buffers are full.
    ASSERT_TRUE(holder.send(pingRequest));

    // A bounded read: up to the first 4 MiB of filler, more than any socket buffer holds.
    std::string filler(4 << 20, ' ');
    test::LoopbackSocket reader(first_, apiPort);
    ASSERT_TRUE(reader.send(pingRequest));
    // Ends when 4 << 20 = 4,194,304 spaces in a row have come; waiting for the end of the answer
    // would not work, as it has none.
    std::string reply = reader.readUntil(filler);
    auto headEnd = reply.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    // The part searched keeps the line break of the last header field and leaves out the body, so
    // filler cannot be taken for a field.
    EXPECT_EQ(headerField(reply.substr(0, headEnd + 2), "Content-Length"), "");
    std::string body = reply.substr(headEnd + 4);
    EXPECT_TRUE(body.starts_with("{"));
    EXPECT_NE(body.find(build::robotMarker), std::string::npos);
    EXPECT_NE(body.find(filler), std::string::npos);

    // The client that never reads has filled every buffer by now, yet it
    // keeps neither the other robots from answering nor the process from ending.
    EXPECT_TRUE(pingJson(*apiClient(second_)).is_object());
    // stop gives -1 when it has to kill the process, so 0 shows that the simulator ended by
    // itself. The 2 s bound is below the 5 s that stop would wait.
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(robots->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

TEST_F(RobotSimTest, TricklingPingSendsItsHeadAtOnceThenTheBodyByteByByte)
{
    // Both robots get the same id and name, so their bodies have the same length and the second
    // one shows what Content-Length the first has to announce.
    auto robots = startRobots({ first_ + ",id=same,name=Same,fault=ping-trickle", second_ + ",id=same,name=Same" });
    ASSERT_TRUE(robots->ready());
    auto usual = apiClient(second_)->Get("/ping");
    ASSERT_TRUE(usual);

    test::LoopbackSocket socket(first_, apiPort);
    ASSERT_TRUE(socket.send(pingRequest));
    std::string head = socket.readUntil("\r\n\r\n");
    ASSERT_TRUE(head.ends_with("\r\n\r\n")) << "the head comes alone, before any of the body";
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headerField(head, "Content-Length"), std::to_string(usual->body.size()));

    auto headAt = std::chrono::steady_clock::now();
    std::string reply = socket.readUntil("{\"k");
    // readUntil hands back all that has been read on this connection, so the head is cut off
    // before comparing.
    EXPECT_EQ(reply.substr(head.size()), "{\"k");
    // Three characters have to take at least a second, which a body sent in one piece would not.
    EXPECT_GE(std::chrono::steady_clock::now() - headAt, 1s);
}

TEST_F(RobotSimTest, PingWithAHugeLengthSendsTheUsualBodyAndHoldsTheConnection)
{
    auto robots = startRobots({ first_ + ",fault=ping-huge-length" });
    ASSERT_TRUE(robots->ready());

    test::LoopbackSocket socket(first_, apiPort);
    ASSERT_TRUE(socket.send(pingRequest));
    // The first closing brace ends the body, as the object has no other object inside.
    std::string reply = socket.readUntil("}");
    auto headEnd = reply.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headerField(reply, "Content-Length"), "1000000000000");
    Json body = Json::parse(reply.substr(headEnd + 4), nullptr, false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["kind"], build::robotMarker);
    // Half a second more adds no byte and no close, so a client that believes the announced length
    // would go on waiting.
    EXPECT_EQ(socket.readToEnd(500ms), reply);
    EXPECT_FALSE(socket.closed());
}

TEST_F(RobotSimTest, RedirectFaultsPointAtTheGivenAddressOnTheApiPort)
{
    auto robots = startRobots(
        { first_ + ",fault=ping-redirect,redirect-to=127.0.0.3", second_ + ",token=t,fault=ota-redirect" });
    ASSERT_TRUE(robots->ready());

    struct Case {
        std::string address;
        std::string request;
        std::string location;
        bool marker;
    };
    const Case cases[] = {
        { first_, pingRequest, "http://127.0.0.3:8080/ping", true },
        // Answered before the token and the body: no interim answer comes first.
        { second_,
            "POST /api/ota HTTP/1.1\r\nHost: robot\r\nX-ZEL-Token: t\r\nExpect: 100-continue\r\n"
            "Content-Length: 100000\r\n\r\n",
            "http://127.0.0.1:8080/api/ota", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        std::size_t from = robots->lineCount();
        test::LoopbackSocket socket(c.address, apiPort);
        ASSERT_TRUE(socket.send(c.request));
        std::string reply = socket.readUntil("}");
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 307 Temporary Redirect\r\n"));
        EXPECT_EQ(headerField(reply, "Location"), c.location);
        EXPECT_EQ(reply.find(build::robotMarker) != std::string::npos, c.marker);
        std::string path = c.location.substr(c.location.find('/', std::string_view("http://").size()));
        EXPECT_TRUE(robots->waitForLine("REDIRECT " + c.address + " " + path, 5s, from));
    }
}

TEST_F(RobotSimTest, SlowRobotAnswersAfterItsDelay)
{
    auto robots = startRobots({ first_ + ",delay=400", second_ });
    ASSERT_TRUE(robots->ready());

    // The second robot is the control: it has to answer in less than 400 ms, which shows that the
    // delay belongs to one robot and not to the whole process.
    for (const auto& [address, slow] : { std::pair { first_, true }, std::pair { second_, false } }) {
        auto client = apiClient(address);
        auto start = std::chrono::steady_clock::now();
        auto reply = client->Get("/ping");
        auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        if (slow) {
            EXPECT_GE(elapsed, 400ms);
        } else {
            EXPECT_LT(elapsed, 400ms);
        }
    }
}

TEST_F(RobotSimTest, RobotOnSlowWifiTakesTheUploadAtItsRate)
{
    auto robots = startRobots({ first_ + ",token=t,ota-rate=256", second_ + ",token=t" });
    ASSERT_TRUE(robots->ready());
    // 256 << 10 bytes are 256 KiB, which take one second at 256 KiB per second. With up to 16 KiB
    // taken at once, (256 - 16) / 256 = 0.94 s remain, just above the 900 ms bound below. A
    // smaller image or a higher rate needs a new bound.
    std::string image = someImage(256 << 10, 8);
    std::string signature = demoSigningKey().sign(image);

    for (const auto& [address, slow] : { std::pair { first_, true }, std::pair { second_, false } }) {
        auto client = apiClient(address);
        auto start = std::chrono::steady_clock::now();
        auto reply = upload(*client, "t", image, sim::sha256Hex(image), signature, "1.2.0");
        auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << "the paced image arrives whole";
        // At most the first read's 16 KiB comes in unpaced.
        if (slow) {
            EXPECT_GE(elapsed, 900ms);
        } else {
            EXPECT_LT(elapsed, 900ms);
        }
    }
}

TEST_F(RobotSimTest, PairingWithTheShownCodeGivesATokenAndAWrongCodeIsRefused)
{
    // Declared before the simulator, so the process has ended by the time the folder is removed.
    test::TempFolder state { "robot-sim-state" };
    const auto& stateDir = state.path();
    auto robots = startRobots({ first_ }, { "--state-dir", stateDir.string() });
    ASSERT_TRUE(robots->ready());
    auto client = apiClient(first_);

    std::size_t from = robots->lineCount();
    auto started = client->Post("/api/pair/start", "{}", "application/json");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 200);
    auto line = robots->waitForLine("PAIR " + first_ + " ", 5s, from);
    ASSERT_TRUE(line);
    std::string code = test::field(*line, 2);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    // The code is also left in the state folder, in a file named after the address; reading with
    // >> drops a line break at its end.
    std::ifstream codeFile(stateDir / ("pair-" + first_));
    std::string fileCode;
    codeFile >> fileCode;
    EXPECT_EQ(fileCode, code);

    std::string wrong = code;
    // Changes the first digit only and keeps it a digit: 123456 becomes 223456, and 923456 becomes
    // 023456.
    wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
    // The last pin is the true code without its final digit, so a comparison that stops at the
    // length of what was sent would let it through.
    for (const std::string& pin : { wrong, std::string(), code.substr(0, 5) }) {
        SCOPED_TRACE("pin " + pin);
        auto refused = client->Post("/api/pair/confirm", Json { { "pin", pin } }.dump(), "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403);
        EXPECT_EQ(errorText(refused), "Mã ghép đôi không đúng");
    }
    // The refusals neither pair the robot nor use up the code, which still works in the next step.
    EXPECT_EQ(pingJson(*client)["paired"], false);

    auto confirmed = client->Post("/api/pair/confirm", Json { { "pin", code } }.dump(), "application/json");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->status, 200);
    std::string token = Json::parse(confirmed->body, nullptr, false).value("token", "");
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(pingJson(*client)["paired"], true);

    // A used code does not pair a second time.
    auto again = client->Post("/api/pair/confirm", Json { { "pin", code } }.dump(), "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 403);
    EXPECT_FALSE(errorText(again).empty());
}

TEST_F(RobotSimTest, TokenFaultsHandOutTokensThatNoHeaderFieldCanCarry)
{
    struct Case {
        const char* fault;
        std::size_t size;
        std::string odd; // what the token holds beside printable characters
    };
    // An ordinary token has 64 characters. The injected line adds 2 + 13 = 15, which makes 79, and
    // a single control character makes 65. The NUL is built with a count, because a string made
    // from a plain literal would end before it.
    const Case cases[] = {
        { "token-crlf", 79, "\r\nX-Injected: 1" },
        { "token-nul", 65, std::string(1, '\0') },
        { "token-control", 65, "\a" },
        { "token-huge", 8192, "" },
    };
    std::vector<std::string> specs;
    std::vector<std::string> addresses;
    for (const Case& c : cases) {
        addresses.push_back(test::freshLoopbackAddress());
        specs.push_back(addresses.back() + ",fault=" + c.fault);
    }
    auto robots = startRobots(specs);
    ASSERT_TRUE(robots->ready());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].fault);
        auto client = apiClient(addresses[i]);
        std::string token = pair(*client, *robots, addresses[i]);
        EXPECT_EQ(token.size(), cases[i].size);
        auto odd = token.find(cases[i].odd);
        ASSERT_NE(odd, std::string::npos);
        // Cuts the odd part out and wants the rest printable, so a token differs from a usable one
        // only in what its row names.
        EXPECT_TRUE(isPrintableAscii(token.erase(odd, cases[i].odd.size())));
        // The robot itself counts as paired; the trouble is left to the client that has to send
        // such a token.
        EXPECT_EQ(pingJson(*client)["paired"], true);
    }
}

TEST_F(RobotSimTest, ErrorSizeMakesEveryRefusalTextOneWordThatLong)
{
    // A size may carry a unit, so 1KiB means 1024 characters, while a bare 3000 is taken as it is.
    auto robots = startRobots({ first_ + ",error-size=1KiB,fault=pair-refuse", second_ + ",error-size=3000" });
    ASSERT_TRUE(robots->ready());

    struct Case {
        std::string address;
        const char* method;
        const char* path;
        int status;
        std::size_t size;
    };
    // The rows reach refusals of different kinds: pairing (403), a missing token (401), a wrong
    // method (405) and an unknown path (404). The size setting has to cover them all.
    const Case cases[] = {
        { first_, "POST", "/api/pair/start", 403, 1024 },
        { second_, "POST", "/api/pair/confirm", 403, 3000 },
        { second_, "POST", "/api/ota", 401, 3000 },
        { second_, "GET", "/api/ota", 405, 3000 },
        { second_, "GET", "/khong-co", 404, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto client = apiClient(c.address);
        auto reply = std::string(c.method) == "GET" ? client->Get(c.path)
                                                    : client->Post(c.path, R"({"pin":"123456"})", "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // The whole text has to match, so both its length and the absence of spaces are checked.
        EXPECT_EQ(errorText(reply), std::string(c.size, 'x'));
    }
}

TEST_F(RobotSimTest, PairingRefusalsCarryAnErrorText)
{
    auto robots = startRobots({ first_ + ",fault=pair-refuse", second_ });
    ASSERT_TRUE(robots->ready());

    // With this fault the refusal comes at the first step, before any code is shown.
    auto refused = apiClient(first_)->Post("/api/pair/start", "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_FALSE(errorText(refused).empty());

    // A confirmation with no code on the screen is refused too.
    auto early = apiClient(second_)->Post("/api/pair/confirm", R"({"pin":"123456"})", "application/json");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 403);
    EXPECT_FALSE(errorText(early).empty());
}

TEST_F(RobotSimTest, UpdateIsRefusedForAWrongTokenHashOrSignature)
{
    // A token in the spec makes the robot paired from the start, so this test needs no pairing
    // step.
    auto robots = startRobots({ first_ + ",token=cafe01,version=1.0.0" });
    ASSERT_TRUE(robots->ready());
    auto client = apiClient(first_);
    EXPECT_EQ(pingJson(*client)["paired"], true);

    std::string image = someImage(100'000, 1);
    std::string sha256 = sim::sha256Hex(image);
    std::string signature = demoSigningKey().sign(image);
    // A proper signature over the right image, but by a key made just now; only the check against
    // the robot's own key can refuse it.
    std::string otherSignature = sim::Ed25519Key::generate().sign(image);
    std::string shaOfOther = sim::sha256Hex(someImage(100'000, 2));
    std::string upperSha256 = sha256;
    for (char& c : upperSha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string badSignature = signature;
    // Swaps one base64 character for another valid one, so the text still decodes and the refusal
    // comes from the signature check.
    badSignature[5] = badSignature[5] == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string token;
        std::string sha256;
        std::string signature;
        int status;
    };
    // Each row spoils one value and keeps the others right, so the status tells which check
    // refused: 401 for the token, 400 for the hash, 403 for the signature. The hash has to be in
    // lower case, although the upper case form stands for the same bytes.
    const Case cases[] = {
        { "unknown token", "cafe02", sha256, signature, 401 },
        { "no token", "", sha256, signature, 401 },
        { "hash of other bytes", "cafe01", shaOfOther, signature, 400 },
        { "hash in upper case", "cafe01", upperSha256, signature, 400 },
        { "signature by another key", "cafe01", sha256, otherSignature, 403 },
        { "damaged signature", "cafe01", sha256, badSignature, 403 },
        { "signature not base64", "cafe01", sha256, "not base64!", 403 },
        { "empty signature", "cafe01", sha256, "", 403 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = upload(*client, c.token, image, c.sha256, c.signature, "2.0.0");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_FALSE(errorText(reply).empty());
    }
    // Nothing was accepted, so the robot never went away.
    EXPECT_EQ(pingJson(*client)["version"], "1.0.0");
}

TEST_F(RobotSimTest, GoodImageIsAcceptedThenTheRobotIsAwayAndComesBackOnTheNewVersion)
{
    auto robots = startRobots({ first_ + ",version=1.0.0" });
    ASSERT_TRUE(robots->ready());
    auto client = apiClient(first_);
    std::string token = pair(*client, *robots, first_);
    ASSERT_FALSE(token.empty());

    // A kept-alive connection from before the update must not outlive the restart.
    test::LoopbackSocket keptAlive(first_, apiPort);
    ASSERT_TRUE(keptAlive.send("GET /ping HTTP/1.1\r\nHost: robot\r\n\r\n"));
    // Reading the answer to its end shows that this connection was served and then kept open, and
    // that the pairing is known before the update.
    ASSERT_NE(keptAlive.readUntil("}").find("\"paired\":true"), std::string::npos);

    std::string image = someImage(300'000, 3);
    std::size_t from = robots->lineCount();
    // Taken before the upload, so the time compared with restartMs also holds the transfer. The
    // check below is a lower bound only, so that does no harm.
    auto accepted = std::chrono::steady_clock::now();
    auto reply = upload(*client, token, image, sim::sha256Hex(image), demoSigningKey().sign(image), "1.4.0");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);

    // The port is closed only during the 600 ms of the restart, so the connection attempt has to
    // follow this line at once.
    ASSERT_TRUE(robots->waitForLine("RESTARTING " + first_, 5s, from));
    test::LoopbackSocket duringRestart(first_, apiPort);
    EXPECT_FALSE(duringRestart.connected());
    // Refused means that nothing listens on the port; a robot that merely hangs would still let
    // the connection be made.
    EXPECT_EQ(duringRestart.connectError(), ECONNREFUSED);
    keptAlive.readToEnd(2s);
    // The limit of 2 s in the read above is reached only if the robot leaves the old connection
    // open, and then this check fails.
    EXPECT_TRUE(keptAlive.closed());

    auto back = robots->waitForLine("RESTARTED " + first_, 10s, from);
    ASSERT_TRUE(back);
    EXPECT_GE(std::chrono::steady_clock::now() - accepted, std::chrono::milliseconds(restartMs));
    EXPECT_EQ(test::value(*back, "version"), "1.4.0");
    Json info = pingJson(*apiClient(first_));
    EXPECT_EQ(info["version"], "1.4.0");
    // The pairing survives the restart.
    EXPECT_EQ(info["paired"], true);
}

TEST_F(RobotSimTest, ImageWithoutVersionHeaderLeavesAnEmptyVersion)
{
    auto robots = startRobots({ first_ + ",token=t1,version=1.0.0" });
    ASSERT_TRUE(robots->ready());
    std::string image = someImage(10'000, 4);
    std::size_t from = robots->lineCount();
    auto reply = upload(*apiClient(first_), "t1", image, sim::sha256Hex(image), demoSigningKey().sign(image), std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    ASSERT_TRUE(robots->waitForLine("RESTARTED " + first_, 10s, from));
    // The member is still there but has no text: the old 1.0.0 is not kept, as the robot no longer
    // runs that image.
    EXPECT_EQ(pingJson(*apiClient(first_))["version"], "");
}

TEST_F(RobotSimTest, FirmwareFaultsMisbehaveAsTheirNamesSay)
{
    std::string refuse = test::freshLoopbackAddress();
    std::string old = test::freshLoopbackAddress();
    std::string never = test::freshLoopbackAddress();
    std::string drop = test::freshLoopbackAddress();
    auto robots = startRobots({ refuse + ",token=t,fault=ota-refuse", old + ",token=t,fault=boot-old",
        never + ",token=t,fault=boot-never", drop + ",token=t,fault=ota-drop" });
    ASSERT_TRUE(robots->ready());
    std::string image = someImage(1 << 20, 5);
    std::string sha256 = sim::sha256Hex(image);
    std::string signature = demoSigningKey().sign(image);
    // One count serves the whole test, since the lines waited for below name the robot's address
    // and cannot be mixed up.
    std::size_t from = robots->lineCount();

    auto refused = upload(*apiClient(refuse), "t", image, sha256, signature, "2.0.0");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_FALSE(errorText(refused).empty());

    // The upload breaks off: no HTTP answer at all, and the robot stays on its version.
    auto dropped = upload(*apiClient(drop), "t", image, sha256, signature, "2.0.0");
    // A result without a reply is not the same as a refusal: the client never learns a status.
    EXPECT_FALSE(dropped);
    auto droppedLine = robots->waitForLine("OTA " + drop + " dropped", 5s, from);
    ASSERT_TRUE(droppedLine);
    // The simulator reports how much it took; less than the 1 << 20 = 1,048,576 bytes sent shows
    // that it broke off in the middle.
    EXPECT_LT(std::stoul(test::value(*droppedLine, "bytes")), image.size());
    EXPECT_EQ(pingJson(*apiClient(drop))["version"], "1.0.0");

    auto toOld = upload(*apiClient(old), "t", image, sha256, signature, "2.0.0");
    ASSERT_TRUE(toOld);
    EXPECT_EQ(toOld->status, 200);
    auto back = robots->waitForLine("RESTARTED " + old, 10s, from);
    ASSERT_TRUE(back);
    // The upload was answered with 200 and the restart took place, yet the version is the old one,
    // so only a ping afterwards shows that the update failed.
    EXPECT_EQ(pingJson(*apiClient(old))["version"], "1.0.0");

    auto toNever = upload(*apiClient(never), "t", image, sha256, signature, "2.0.0");
    ASSERT_TRUE(toNever);
    EXPECT_EQ(toNever->status, 200);
    // This robot prints GONE where another would print RESTARTED; waiting for the line makes sure
    // that the port is closed for good and not still open from before.
    ASSERT_TRUE(robots->waitForLine("GONE " + never, 10s, from));
    test::LoopbackSocket afterRestart(never, apiPort);
    EXPECT_EQ(afterRestart.connectError(), ECONNREFUSED);
}

TEST_F(RobotSimTest, LargeUploadWithExpectContinueGetsTheInterimAnswer)
{
    auto robots = startRobots({ first_ + ",token=t" });
    ASSERT_TRUE(robots->ready());
    std::string image = someImage(2 << 20, 6);

    test::LoopbackSocket socket(first_, apiPort);
    // Only the head goes out here. The image is held back until the robot says to continue, as a
    // client that sends Expect does.
    ASSERT_TRUE(socket.send("POST /api/ota HTTP/1.1\r\nHost: robot\r\nContent-Type: application/octet-stream\r\n"
                            "X-ZEL-Token: t\r\nX-ZEL-Version: 3.0.0\r\nX-ZEL-Sha256: "
        + sim::sha256Hex(image) + "\r\nX-ZEL-Sig: " + demoSigningKey().sign(image)
        + "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(image.size()) + "\r\n\r\n"));
    // The comparison is exact, so the final answer must not come before the image has been sent.
    EXPECT_EQ(socket.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(socket.send(image));
    std::string answer = socket.readToEnd();
    // Searched for and not matched at the start, since what was read also begins with the interim
    // answer.
    EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST_F(RobotSimTest, ChunkedUploadIsReadWhole)
{
    auto robots = startRobots({ first_ + ",token=t" });
    ASSERT_TRUE(robots->ready());
    std::string image = someImage(70'000, 7);

    std::string chunked;
    // 70,000 bytes make four parts of 16,384 and a last one of 4,464. Chunk sizes are written in
    // hex, so these go out as 4000 and 1170.
    for (std::size_t offset = 0; offset < image.size(); offset += 16'384) {
        std::string part = image.substr(offset, 16'384);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        chunked += std::string(size) + "\r\n" + part + "\r\n";
    }
    // A chunk of size zero ends the body; there is no Content-Length to tell the robot where the
    // image stops.
    chunked += "0\r\n\r\n";
    test::LoopbackSocket socket(first_, apiPort);
    ASSERT_TRUE(socket.send("POST /api/ota HTTP/1.1\r\nHost: robot\r\nX-ZEL-Token: t\r\nX-ZEL-Sha256: "
        + sim::sha256Hex(image) + "\r\nX-ZEL-Sig: " + demoSigningKey().sign(image)
        + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked));
    EXPECT_TRUE(socket.readToEnd().starts_with("HTTP/1.1 200 OK"));
}

TEST_F(RobotSimTest, ControlPageIsServedWithTheDemoCertificateThatTheAppPins)
{
    auto robots = startRobots({ first_ + ",id=kitchen" });
    ASSERT_TRUE(robots->ready());
    auto certLine = robots->waitForLine("CERT ", 1s);
    ASSERT_TRUE(certLine);

    // Four values have to agree: the file's hash, the pin built into the app, the CERT line and
    // the certificate received over TLS. Replacing the certificate file therefore means changing
    // the build setting with it.
    std::string demoPin = derFingerprintOfFile(test::toolsCertDir() + "/robot-cert.pem");
    EXPECT_EQ(demoPin, build::robotCertSha256);
    EXPECT_EQ(test::value(*certLine, "sha256"), demoPin);
    auto page = fetchOverTls(first_, httpsPort, "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->peerFingerprint, demoPin);
    EXPECT_TRUE(page->response.starts_with("HTTP/1.1 200"));
    EXPECT_NE(page->response.find("<title>Robot kitchen</title>"), std::string::npos);
    EXPECT_NE(page->response.find("lang=\"vi\""), std::string::npos);
}

TEST_F(RobotSimTest, CertificateMadeInTheStateFolderIsKeptAcrossStarts)
{
    test::TempFolder state { "robot-sim-cert" };
    const auto& stateDir = state.path();
    std::string printed;
    // The first start makes the certificate in the empty folder and the second has to find it
    // there. The process ends with each round, so the next one can bind the same address and
    // ports.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto robots = startRobots({ first_ }, { "--state-dir", stateDir.string() });
        ASSERT_TRUE(robots->ready());
        auto certLine = robots->waitForLine("CERT ", 1s);
        ASSERT_TRUE(certLine);
        std::string fingerprint = test::value(*certLine, "sha256");
        EXPECT_EQ(fingerprint, derFingerprintOfFile((stateDir / "robot-cert.pem").string()));
        // Shows that a state folder brings a certificate of its own and that the demo one is not
        // used.
        EXPECT_NE(fingerprint, build::robotCertSha256);
        auto page = fetchOverTls(first_, httpsPort, "/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->peerFingerprint, fingerprint);
        if (start == 1) {
            EXPECT_EQ(fingerprint, printed);
        }
        printed = fingerprint;
    }
}

TEST_F(RobotSimTest, SetupPageTakesTheHomeWifi)
{
    auto robots = startRobots({ first_ });
    ASSERT_TRUE(robots->ready());
    httplib::Client client(first_, setupPort);
    client.set_connection_timeout(2);

    auto form = client.Get("/");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"ssid\""), std::string::npos);
    EXPECT_NE(form->body.find("name=\"password\""), std::string::npos);
    EXPECT_NE(form->body.find("Cài đặt WiFi"), std::string::npos);

    std::size_t from = robots->lineCount();
    // Params are sent as an ordinary form post, with the field names that the page above offers.
    auto saved = client.Post("/", httplib::Params { { "ssid", "NhaMinh" }, { "password", "bimat123" } });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    EXPECT_TRUE(robots->waitForLine("WIFI " + first_ + " ssid=NhaMinh", 5s, from));
}

TEST_F(RobotSimTest, EndsCleanlyOnSigtermAndRefusesBadCommandLines)
{
    auto robots = startRobots({ first_ });
    ASSERT_TRUE(robots->ready());
    EXPECT_EQ(robots->stop(), 0);
    // The lines outlive the process, as the object keeps what was printed, so this can be asked
    // after stop.
    EXPECT_TRUE(robots->waitForLine("BYE SIGTERM", 1s));

    // Each line holds one mistake, such as no robot at all, the same robot twice or port 70000,
    // which is above 65535. first_ can be used again because the simulator above has ended.
    const std::vector<std::vector<std::string>> badLines = {
        {},
        { "--robot", "not-an-address" },
        { "--robot", first_ + ",fault=explode" },
        { "--robot", first_ + ",colour=red" },
        { "--robot", first_ + ",ota-rate=0" },
        { "--robot", first_ + ",delay=-5" },
        { "--robot", first_ + ",redirect-to=robot.local" },
        { "--robot", first_ + ",error-size=0" },
        { "--robot", first_, "--robot", first_ },
        { "--robot", first_, "--https-port", "70000" },
    };
    for (const auto& arguments : badLines) {
        // The constructor also returns when the process exits, so the 5 s are spent only if a bad
        // line is accepted without a READY. stop then gives the exit code that the process already
        // had.
        SimulatorProcess process(test::robotSimPath(), arguments, 5s);
        EXPECT_FALSE(process.ready());
        EXPECT_EQ(process.stop(), 2);
    }
}

}
