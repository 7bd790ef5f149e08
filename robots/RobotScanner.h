#pragma once

#include "BuildSettings.h"
#include "platform/dispatch/OnceCallback.h"
#include "platform/net/HttpResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class HttpSession;
}

// Finds robots on the local /24 by asking every address for its ping page on
// port 8080 and keeping those whose answer carries the robot identity marker.
// No instances: one HTTP session (made on first use, kept for the process)
// serves every probe and scan.
//
// Addresses are read as RobotAddress reads them and found ones are given in
// its canonical form; a text it does not read is asked nothing and is no
// robot. Called on the main queue; results come back on it.
class RobotScanner {
public:
    RobotScanner() = delete;

    // Asks one address whether a robot answers there. The completion runs
    // exactly once, on the main queue: true for a robot, false for anything
    // else (refused, timed out after 2 s, foreign answer).
    static void probe(const std::string& address, platform::OnceCallback<void(bool)> completion);

    // The first three parts of the home network interface's IPv4 address
    // ("192.168.1" for 192.168.1.37), the interface chosen as LocalNetwork
    // says; nothing when there is none or the interface list cannot be read.
    static std::optional<std::string> localPrefix();
    // The same for a named interface. With several IPv4 addresses the last
    // one listed wins.
    static std::optional<std::string> localPrefix(std::string_view interface);

    // Asks prefix.1 to prefix.254, all at once. The completion runs exactly
    // once, on the main queue, after the last request has ended, with the
    // robots' addresses sorted as text (…100 before …20 before …3).
    static void scan(const std::string& prefix, platform::OnceCallback<void(std::vector<std::string>)> completion);

    // Why no robot can be asked at all (the HTTP library cannot be opened),
    // as a sentence for the status line; none when robots can be asked.
    static std::optional<std::string> unavailable();

    // Whether an answer is a robot's: a transfer that ended normally with
    // status 200 and a UTF-8 body that holds the marker, case-sensitively.
    static bool isRobotAnswer(const platform::HttpResult& answer);

private:
    static platform::HttpSession& session();
    static void ask(const std::string& address, int timeoutMilliseconds, platform::OnceCallback<void(bool)> completion);
};
