#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace test {

using namespace std::chrono_literals;

// Where the simulators and their test-only keys and certificates are.
std::string robotSimPath();
std::string serviceSimPath();
std::string toolsCertDir();

// A loopback address (127.x.y.z) that no other call in this process and, as
// far as process ids tell apart, no other test process gets, so that tests
// running side by side never bind the same address and port.
std::string freshLoopbackAddress();

// One simulator process, started for a test. The constructor starts the
// program and waits until it prints a line that begins with "READY" (or
// exits, or the timeout passes; ready() tells). Every stdout line is kept, so
// a test can read pairing codes, fingerprints and restart notices; stderr goes
// to the test's own stderr. The destructor ends the process (SIGTERM, then
// SIGKILL) and reaps it, so a failing test leaves nothing running.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& program, const std::vector<std::string>& arguments,
        std::chrono::milliseconds readyTimeout = 15s);
    ~SimulatorProcess();

    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return readyLine_.has_value(); }
    // The READY line, empty when the process never got ready.
    std::string readyLine() const { return readyLine_.value_or(""); }
    pid_t pid() const { return pid_; }

    // Every stdout line so far, and how many there are.
    std::vector<std::string> lines() const;
    std::size_t lineCount() const;

    // The first line at index `from` or later that begins with `prefix`,
    // waiting for it up to `timeout`. nullopt when it did not come in time or
    // the process closed its stdout first.
    std::optional<std::string> waitForLine(std::string_view prefix, std::chrono::milliseconds timeout = 10s,
        std::size_t from = 0);

    // Sends SIGTERM and waits up to `timeout` for the exit; kills it after
    // that. Returns the exit code, or -1 when it died by a signal or had to be
    // killed. Later calls return the same value.
    int stop(std::chrono::milliseconds timeout = 5s);

private:
    void readOutput(int fd);
    bool waitForExit(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    std::optional<int> exitCode_;
    std::optional<std::string> readyLine_;
    std::thread reader_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool outputClosed_ = false;
};

// The words of a line, split at spaces: `field(line, 2)` of
// "PAIR 127.0.0.9 123456" is "123456". Empty when there are fewer words.
std::string field(const std::string& line, std::size_t index);

// The value of "key=value" among a line's words, empty when absent.
std::string value(const std::string& line, std::string_view key);

}
