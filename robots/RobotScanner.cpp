#include "RobotScanner.h"

#include "LocalNetwork.h"

#include "Common/ErrorTexts.h"
#include "Common/RobotAddress.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/net/HttpSession.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr int probeTimeoutMilliseconds = 2000;
constexpr int scanTimeoutMilliseconds = 2500;
// A robot's ping page is a small JSON object; a device that sends more is no
// robot, and a scan holds 254 answers at once.
constexpr std::size_t pingAnswerBytes = 64 * 1024;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// NUL is a character like any other here.
bool isUtf8(std::string_view text)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = byte(i);
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = byte(i + k);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

}

bool RobotScanner::isRobotAnswer(const platform::HttpResult& answer)
{
    // A body broken off, even after the marker, is no answer.
    auto body = answer.bodyText();
    return !answer.error && answer.status == 200 && isUtf8(body) && body.find(build::robotMarker) != std::string_view::npos;
}

platform::HttpSession& RobotScanner::session()
{
    // Kept for the life of the process, never destroyed: completions may
    // still be on their way when the process ends.
    static platform::HttpSession* session = [] {
        platform::HttpSession::Configuration configuration;
        configuration.name = "robot-scan";
        configuration.requestTimeout = std::chrono::milliseconds(scanTimeoutMilliseconds);
        configuration.maxConnectionsPerHost = 64;
        configuration.maxBodyBytes = pingAnswerBytes;
        return new platform::HttpSession(std::move(configuration));
    }();
    return *session;
}

void RobotScanner::ask(const std::string& address, int timeoutMilliseconds, platform::OnceCallback<void(bool)> completion)
{
    platform::HttpRequest request;
    // No URL for a text that is no address: the session refuses the empty one
    // before anything is sent or looked up, and the answer is no robot's.
    request.url = RobotAddress::apiUrl(address, "/ping").value_or("");
    // The whole answer within the timeout: a device that trickles it holds a
    // scan no longer than a silent one. A redirect is no robot's answer
    // (requests never follow one by default).
    request.timeout = std::chrono::milliseconds(timeoutMilliseconds);
    request.deadline = request.timeout;
    session().dataTask(std::move(request), [completion = std::move(completion)](platform::HttpResult result) mutable {
        completion(isRobotAnswer(result));
    });
}

void RobotScanner::probe(const std::string& address, platform::OnceCallback<void(bool)> completion)
{
    ask(address, probeTimeoutMilliseconds, [completion = std::move(completion)](bool robot) mutable {
        platform::MainQueue::shared().async([completion = std::move(completion), robot]() mutable { completion(robot); });
    });
}

std::optional<std::string> RobotScanner::localPrefix()
{
    return LocalNetwork::prefix(LocalNetwork::Machine::current());
}

std::optional<std::string> RobotScanner::localPrefix(std::string_view interface)
{
    return LocalNetwork::prefixOf(LocalNetwork::Machine::current(), interface);
}

std::optional<std::string> RobotScanner::unavailable()
{
    if (auto error = platform::HttpSession::unavailable())
        return transportErrorText(*error);
    return std::nullopt;
}

void RobotScanner::scan(const std::string& prefix, platform::OnceCallback<void(std::vector<std::string>)> completion)
{
    struct Scan {
        platform::DispatchGroup group;
        std::mutex lock;
        std::vector<std::string> found;
    };
    auto scan = std::make_shared<Scan>();

    for (int n = 1; n <= 254; ++n) {
        std::string address = RobotAddress::canonical(prefix + "." + std::to_string(n));
        scan->group.enter();
        ask(address, scanTimeoutMilliseconds, [scan, address](bool robot) {
            if (robot) {
                std::lock_guard guard(scan->lock);
                scan->found.push_back(address);
            }
            scan->group.leave();
        });
    }

    scan->group.notify(platform::MainQueue::shared(), [scan, completion = std::move(completion)]() mutable {
        std::vector<std::string> sorted;
        {
            std::lock_guard guard(scan->lock);
            sorted = scan->found;
        }
        std::stable_sort(sorted.begin(), sorted.end());
        completion(std::move(sorted));
    });
}
