/*
 * Checks how RobotScanner tells a robot from other devices, first on answers built by hand and
 * then with real requests to simulated devices on loopback addresses. Scans and probes report
 * through a callback, which the tests collect in a future and wait for. Where the number of calls
 * matters, the main loop is drained before they are counted, so that a late second call would
 * show. The network fixture starts a simulator for each test, and ready() has to succeed before
 * anything is asked.
 */
#include "robots/RobotScanner.h"

#include "BuildSettings.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/net/HttpSession.h"
#include "support/NameLookups.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One row of the answer table. The error comes last with a default, so rows whose transfer went
// well can leave it out.
struct AnswerCase {
    const char* name;
    std::optional<int> status;
    std::string body;
    bool robot;
    std::optional<platform::TransportError::Kind> error = std::nullopt;
};

// Puts the same text on both sides of the marker, so a bad byte stands before it as well as after
// it and a check that looked at only one side would be caught. With an empty argument the result
// is the marker alone.
std::string marked(std::string_view around)
{
    return std::string(around) + std::string(build::robotMarker) + std::string(around);
}

}

TEST(RobotScannerTest, AcceptsOnlyA200Utf8AnswerHoldingTheMarker)
{
    // This row needs a marker with at least one lower-case letter; otherwise the copy would equal
    // the marker and be accepted.
    std::string upperMarker(build::robotMarker);
    for (auto& c : upperMarker)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The malformed rows carry the marker too, so only their encoding can get them refused. For
    // example, ED A0 80 would decode to the surrogate U+D800, and F4 90 80 80 to 0x110000, one
    // past the last code point. The NUL row gives its length explicitly because a plain literal
    // would end at the NUL.
    const AnswerCase cases[] = {
        { "marker in JSON", 200, "{\"kind\":\"" + marked("") + "\"}", true },
        { "marker anywhere", 200, marked("xx"), true },
        { "NUL is a character", 200, marked(std::string("\0", 1)), true },
        { "Vietnamese text", 200, marked("Robot đã sẵn sàng "), true },
        { "no status", std::nullopt, marked(""), false },
        { "status 204", 204, marked(""), false },
        { "status 404", 404, marked(""), false },
        { "no marker", 200, "{\"id\":\"abc\"}", false },
        { "marker in other case", 200, upperMarker, false },
        { "empty body", 200, "", false },
        { "invalid byte", 200, marked("\xff"), false },
        { "overlong slash", 200, marked("\xc0\xaf"), false },
        { "surrogate", 200, marked("\xed\xa0\x80"), false },
        { "truncated sequence", 200, marked("") + "\xe1\xba", false },
        { "above U+10FFFF", 200, marked("\xf4\x90\x80\x80"), false },
        { "broken off after the marker", 200, marked(""), false, platform::TransportError::Kind::ConnectionLost },
        { "timed out after the marker", 200, marked(""), false, platform::TransportError::Kind::TimedOut },
    };
    for (const auto& c : cases) {
        platform::HttpResult answer;
        answer.status = c.status;
        // Copies by range, so a NUL inside the body is kept and does not cut it short.
        answer.body.assign(c.body.begin(), c.body.end());
        // Status and body are already good in these rows, so the error alone must be enough to
        // refuse the answer.
        if (c.error)
            answer.error = platform::TransportError::make(*c.error);
        EXPECT_EQ(RobotScanner::isRobotAnswer(answer), c.robot) << c.name;
    }
}

TEST(RobotScannerTest, LocalPrefixReadsTheNamedInterface)
{
    EXPECT_EQ(RobotScanner::localPrefix("lo"), "127.0.0");
    EXPECT_EQ(RobotScanner::localPrefix("no-such-if0"), std::nullopt);
}

class RobotScannerNetworkTest : public testing::Test {
protected:
    // Three robots and one device for each way a non-robot answers, among
    // them one that never answers, so the scan must wait out its timeout,
    // and hostile ones: an endless answer, one announced a terabyte long,
    // one trickled a byte at a time (all with the marker first), and one
    // that redirects to a real robot.
    test::SimulatorProcess lan { test::robotSimPath(),
        { "--robot", "127.0.0.9", "--robot", "127.0.0.10", "--robot", "127.0.0.100",
            "--robot", "127.0.0.11,fault=no-marker", "--robot", "127.0.0.12,fault=marker-case",
            "--robot", "127.0.0.13,fault=status-204", "--robot", "127.0.0.14,fault=status-404",
            "--robot", "127.0.0.15,fault=not-utf8", "--robot", "127.0.0.16,fault=no-marker,delay=800",
            "--robot", "127.0.0.17,fault=hang", "--robot", "127.0.0.19,fault=ping-endless",
            "--robot", "127.0.0.20,fault=ping-huge-length", "--robot", "127.0.0.21,fault=ping-trickle",
            "--robot", "127.0.0.22,fault=ping-redirect,redirect-to=127.0.0.9", "--https-port", "0", "--setup-port",
            "0" } };
};

TEST_F(RobotScannerNetworkTest, ScanReturnsTheRobotsInTextOrderOnceAfterTheSlowestRequest)
{
    ASSERT_TRUE(lan.ready()) << "robot simulator did not start";
    test::Future<std::vector<std::string>> result;
    bool onMain = false;
    auto started = std::chrono::steady_clock::now();
    RobotScanner::scan("127.0.0", [&](std::vector<std::string> found) {
        onMain = platform::MainQueue::shared().isCurrent();
        result.callback()(std::move(found));
    });
    // Starting a scan must not call back from within the call itself.
    EXPECT_FALSE(result.ready());
    ASSERT_TRUE(result.wait(10s));
    auto elapsed = std::chrono::steady_clock::now() - started;
    // Runs whatever is still queued, so that a second callback would be counted below.
    test::drainMainLoop();

    // Compared as text, .10 comes before .100 because it is a prefix of it, and .9 comes last. The
    // device at .22 is absent although it redirects to a real robot, as are those at .19 to .21
    // although their answers begin with the marker.
    EXPECT_EQ(result.value(), (std::vector<std::string> { "127.0.0.10", "127.0.0.100", "127.0.0.9" }));
    EXPECT_EQ(result.calls(), 1);
    EXPECT_TRUE(onMain);
    // The device at .17 never answers, and the one at .21 never finishes:
    // the scan ends with its 2.5 s bound.
    EXPECT_GE(elapsed, 2500ms);
    EXPECT_LT(elapsed, 4000ms);
}

TEST_F(RobotScannerNetworkTest, ProbeTellsARobotFromADeviceThatNeverAnswers)
{
    ASSERT_TRUE(lan.ready());
    test::Future<bool> robot, silent, refused, trickling;
    RobotScanner::probe("127.0.0.9", robot.callback());
    // The clock starts after the robot's probe because the bounds below concern the devices that
    // give no usable answer.
    auto started = std::chrono::steady_clock::now();
    RobotScanner::probe("127.0.0.17", silent.callback());
    // No simulated device has the address .18, so the connection is refused instead of timing out.
    RobotScanner::probe("127.0.0.18", refused.callback());
    RobotScanner::probe("127.0.0.21", trickling.callback());
    ASSERT_TRUE(test::runUntil(
        [&] { return robot.ready() && silent.ready() && refused.ready() && trickling.ready(); }, 10s));
    // All probes are waited for together, so this is the time of the slowest. The silent and the
    // trickling one each need about 2 s; one after the other they would pass the 3.5 s limit.
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(robot.value());
    EXPECT_FALSE(silent.value());
    EXPECT_FALSE(refused.value());
    EXPECT_FALSE(trickling.value());
    EXPECT_GE(elapsed, 2000ms);
    EXPECT_LT(elapsed, 3500ms) << "a trickling device holds a probe no longer than a silent one";
    test::drainMainLoop();
    // Each future is ready, so each was called at least once; a sum of 4 therefore means exactly
    // once each.
    EXPECT_EQ(robot.calls() + silent.calls() + refused.calls() + trickling.calls(), 4);
}

TEST(RobotScannerEmptyNetworkTest, ScanWithNoRobotCompletesOnceWithAnEmptyList)
{
    // Nothing listens on 127.0.1.x: every address refuses at once.
    test::Future<std::vector<std::string>> result;
    RobotScanner::scan("127.0.1", result.callback());
    ASSERT_TRUE(result.wait(10s));
    test::drainMainLoop();
    EXPECT_TRUE(result.value().empty());
    EXPECT_EQ(result.calls(), 1);
}

TEST(RobotScannerNoAddressTest, ProbeOfATextThatIsNoAddressAsksNothingAndIsNoRobot)
{
    // Empties the record so that lookups made by earlier tests do not count.
    test::clearNameLookups();
    for (const std::string text : { "256.1.1.1", "999.999.999.999", "robot.invalid", "" }) {
        SCOPED_TRACE(text);
        test::Future<bool> robot;
        RobotScanner::probe(text, robot.callback());
        // Even a text that can be refused at once is answered later, so a caller never has to
        // expect its callback before probe returns.
        EXPECT_FALSE(robot.ready()) << "never from within the call";
        ASSERT_TRUE(robot.wait(5s));
        test::drainMainLoop();
        EXPECT_FALSE(robot.value());
        EXPECT_EQ(robot.calls(), 1);
    }
    EXPECT_EQ(test::nameLookups(), std::vector<std::string> {});

    // The record is no formality: a plain request for such a host is looked
    // up (and refused by the record, so nothing leaves the machine).
    platform::HttpSession session(platform::HttpSession::Configuration {});
    test::Future<platform::HttpResult> plain;
    platform::HttpRequest request;
    request.url = "http://256.1.1.1:8080/ping";
    session.dataTask(request, [&](platform::HttpResult result) {
        // Moves the result to the main queue before it reaches the future. The inner lambda is
        // mutable because its captured result would otherwise be const and could not be moved on.
        platform::MainQueue::shared().async([&, result = std::move(result)]() mutable { plain.callback()(std::move(result)); });
    });
    ASSERT_TRUE(plain.wait(5s));
    EXPECT_EQ(test::nameLookups(), std::vector<std::string> { "256.1.1.1" });
}

TEST_F(RobotScannerNetworkTest, ProbeReadsLeadingZerosInDecimal)
{
    ASSERT_TRUE(lan.ready());
    // Read as octal, .010 would be .8, where nothing listens.
    test::Future<bool> robot;
    RobotScanner::probe("127.000.000.010", robot.callback());
    ASSERT_TRUE(robot.wait(5s));
    EXPECT_TRUE(robot.value());
}
