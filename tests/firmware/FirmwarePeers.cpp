/*
 * Starts a robot simulator and a service simulator as processes and turns the main loop between
 * them, so that an update run meets real network peers while its own delays pass in virtual time.
 * startRobot and startService fill address, robotId and baseUrl, which settings, shownCode and the
 * token calls then read, so they come first. What the peers did is known from the lines they
 * print. runUntil matches those lines against the progress texts shown to decide when the clock
 * may move, and its line positions only go forward, so that one restart is not taken for the next.
 */
#include "FirmwarePeers.h"

#include "support/RunLoop.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/store/SecureStore.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ostream>

namespace fwtest {

namespace {

using Clock = std::chrono::steady_clock;

bool startsWith(const std::string& line, const std::string& prefix)
{
    // compare clips the range to the line's length, so a line shorter than the prefix is simply
    // unequal.
    return line.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> linesWith(const test::SimulatorProcess* process, const std::string& prefix)
{
    std::vector<std::string> found;
    if (!process)
        return found;
    for (auto& line : process->lines()) {
        if (startsWith(line, prefix))
            found.push_back(line);
    }
    return found;
}

// The timeout covers all `count` lines together, since each pass waits only for what is left of
// it. With matches at indexes 2 and 5, `from` goes from 0 to 3 and then to 6.
void waitForLines(test::SimulatorProcess* process, const std::string& prefix, std::size_t count,
    std::chrono::milliseconds timeout)
{
    if (!process)
        return;
    auto deadline = Clock::now() + timeout;
    std::size_t from = 0;
    for (std::size_t found = 0; found < count; ++found) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0) || !process->waitForLine(prefix, left, from))
            return;
        auto lines = process->lines();
        while (from < lines.size() && !startsWith(lines[from], prefix))
            ++from;
        // Without this step past the match, the next pass would count the same line again.
        ++from;
    }
}

}

void expectTestSession()
{
    // Checks only that a bus address is set; a locked or absent keyring shows up later, when a
    // token is stored or read.
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "update runs keep their tokens in the keyring: run these tests in a private D-Bus session with an "
           "unlocked keyring (the test runner of ./run provides one)";
}

std::vector<std::string> smallImage()
{
    return { "--image-size", "512KiB" };
}

std::string freshRobotId()
{
    // The process id separates test processes and the counter separates calls; the "n" keeps 12
    // and 3 (fw12n3) apart from 1 and 23 (fw1n23).
    static std::atomic<int> counter { 0 };
    return "fw" + std::to_string(::getpid()) + "n" + std::to_string(counter.fetch_add(1));
}

FirmwarePeers::FirmwarePeers()
{
    platform::MainQueue::shared().useVirtualTime(true);
}

FirmwarePeers::~FirmwarePeers()
{
    // Tokens are made per test; none is left in the keyring for later runs.
    platform::SecureStore store;
    // With both empty no robot was started, and the key would be the bare prefix.
    if (!robotId.empty() || !address.empty())
        (void)store.remove(tokenKey());
    // A second startRobot changes tokenKey(), so keys stored under earlier ids are removed from
    // this list.
    for (auto& key : usedKeys_)
        (void)store.remove(key);
    robot.reset();
    service.reset();
    // Drained while virtual time is still on; the queue is shared, so real time must be back
    // before the next user.
    test::drainMainLoop();
    platform::MainQueue::shared().useVirtualTime(false);
}

bool FirmwarePeers::startRobot(const std::string& robotKeys, int restartMs)
{
    address = test::freshLoopbackAddress();
    std::string robotArgument = address;
    auto given = robotKeys.find("id=");
    if (given == std::string::npos) {
        robotId = freshRobotId();
        robotArgument += ",id=" + robotId;
    } else {
        auto end = robotKeys.find(',', given);
        // For "id=abc,fault=x" the id starts at 3 and the comma is at 6, which gives "abc";
        // without a comma the rest of the text is taken. The id reaches the simulator through
        // robotKeys below, so it is not added here.
        robotId = robotKeys.substr(given + 3, end == std::string::npos ? std::string::npos : end - given - 3);
        if (robotId == "-")
            robotId.clear();
    }
    if (!robotKeys.empty())
        robotArgument += "," + robotKeys;
    robot = std::make_unique<test::SimulatorProcess>(test::robotSimPath(),
        std::vector<std::string> { "--robot", robotArgument, "--https-port", "0", "--setup-port", "0", "--restart-ms",
            std::to_string(restartMs) });
    return robot->ready();
}

bool FirmwarePeers::startService(const std::vector<std::string>& arguments, bool https)
{
    std::vector<std::string> all { "--listen", (https ? std::string("127.0.0.1") : test::freshLoopbackAddress()) + ":0",
        "--console", "off", "--assistant", "off" };
    if (https)
        all.push_back("--https");
    bool sized = false;
    for (auto& argument : arguments)
        sized |= argument == "--image-size";
    // The small default is left out when the caller names a size, so the option is given once.
    if (!sized) {
        for (auto& argument : smallImage())
            all.push_back(argument);
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    service = std::make_unique<test::SimulatorProcess>(test::serviceSimPath(), all);
    baseUrl = test::value(service->readyLine(), "site");
    return service->ready() && !baseUrl.empty();
}

FirmwareRun::Settings FirmwarePeers::settings() const
{
    return { ServiceAddresses { baseUrl }, test::toolsCertDir() + "/test-ca.pem" };
}

// Counts the changes into the waiting text, not the texts themselves: other, waiting, waiting,
// other, waiting gives 2 and leaves waitingNow true.
std::size_t FirmwarePeers::restartWaits(bool& waitingNow) const
{
    const std::string waiting = "Nạp xong! Robot đang khởi động lại...";
    std::size_t waits = 0;
    bool previous = false;
    for (auto& text : shownProgress()) {
        bool now = text.starts_with(waiting);
        waits += now && !previous;
        previous = now;
    }
    waitingNow = previous;
    return waits;
}

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << '"' << outcome.title << "\": \"" << outcome.message << '"';
}

bool FirmwarePeers::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    return test::runLoopUntil(done, timeout, [&] {
        bool waitingNow = false;
        // restartWaits must run before waitingNow is read, as it sets it. In the first wait it
        // returns 1 against 0 restarts seen, so the clock holds; once the line has come, 1 against
        // 1 lets the polls go on.
        if (!robot || restartWaits(waitingNow) <= restartsSeen_ || !waitingNow)
            return test::advanceVirtualTimeOrWait();
        // The robot took the image and the run waits on a delayed step: hold
        // the clock until the robot has really restarted. Every accepted
        // image gives one restart line; the wait ends at it, not after a
        // fixed time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto line = robot->waitForLine(restartLine + address, std::max(left, std::chrono::milliseconds(1)), nextRestartLine_);
        // No line in time: virtual time stays where it is and the loop's own timeout ends the run.
        if (!line)
            return;
        auto lines = robot->lines();
        // Moves past the line just found, so that a second update waits for a restart of its own.
        for (std::size_t i = nextRestartLine_; i < lines.size(); ++i) {
            if (lines[i] == *line) {
                nextRestartLine_ = i + 1;
                break;
            }
        }
        ++restartsSeen_;
    });
}

bool FirmwarePeers::runUntilSeenAcrossThreads(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // The callback does nothing; its firing alone wakes the loop so that `done` is asked again.
    guint ticker = g_timeout_add(2, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool seen = runUntil(done, timeout);
    g_source_remove(ticker);
    return seen;
}

std::optional<std::string> FirmwarePeers::shownCode(std::chrono::milliseconds timeout)
{
    const std::string prefix = "PAIR " + address + " ";
    auto line = robot->waitForLine(prefix, timeout, pairLinesSeen_);
    if (!line)
        return std::nullopt;
    auto lines = robot->lines();
    for (std::size_t i = pairLinesSeen_; i < lines.size(); ++i) {
        if (lines[i] == *line) {
            pairLinesSeen_ = i + 1;
            break;
        }
    }
    // The prefix takes up fields 0 and 1, which leaves the code as field 2.
    return test::field(*line, 2);
}

std::vector<std::string> FirmwarePeers::robotLines(const std::string& prefix) const
{
    return linesWith(robot.get(), prefix);
}

std::vector<std::string> FirmwarePeers::serviceLines(const std::string& prefix) const
{
    return linesWith(service.get(), prefix);
}

std::vector<std::string> FirmwarePeers::waitForRobotLines(const std::string& prefix, std::size_t count,
    std::chrono::milliseconds timeout) const
{
    waitForLines(robot.get(), prefix, count, timeout);
    return robotLines(prefix);
}

std::vector<std::string> FirmwarePeers::waitForServiceLines(const std::string& prefix, std::size_t count,
    std::chrono::milliseconds timeout) const
{
    waitForLines(service.get(), prefix, count, timeout);
    return serviceLines(prefix);
}

std::string FirmwarePeers::tokenKey() const
{
    // Must give the same key as the run's own rule, or the tests would look at a token the run
    // never touches.
    return "fwtoken_" + (robotId.empty() ? address : robotId);
}

std::optional<std::string> FirmwarePeers::storedToken() const
{
    platform::SecureStore store;
    auto stored = store.get(tokenKey());
    if (!stored.ok())
        return std::nullopt;
    return stored.value();
}

void FirmwarePeers::storeToken(const std::string& token)
{
    platform::SecureStore store;
    // Noted before the write, so the destructor removes the key whatever the write returns.
    usedKeys_.push_back(tokenKey());
    (void)store.set(tokenKey(), token);
}

}
