// A subnet scan's burst through one HttpSession: 254 GETs at once, one to
// each of 127.0.0.1 to 127.0.0.254, configured as the robot scan is (2.5 s
// request timeout, at most 64 connections per host).
//   1. Listeners that answer at once (a server in a child process): wall time
//      from the first request to the last completion, and the CPU time this
//      process spent (worker thread, session queue and callers together).
//      Goal: under 100 ms of wall time.
//   2. Listeners that never answer (they never accept; the kernel completes
//      the handshakes): wall time until all 254 have timed out. Goal: under
//      2.7 s.
//
//   HttpScanBench [--rounds N] [--silent-rounds N]
#include "NetBenchPeers.h"

#include "platform/net/HttpSession.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int hostCount = 254;
const std::string marker = "zel-nivra-robot";

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Round {
    double wallMs = 0;
    double cpuMs = 0;
    int answered = 0;
    int timedOut = 0;
};

Round scan(const std::vector<netbench::Listener>& listeners)
{
    platform::HttpSession::Configuration configuration;
    configuration.name = "scan";
    configuration.requestTimeout = std::chrono::milliseconds(2500);
    configuration.maxConnectionsPerHost = 64;
    platform::HttpSession session(configuration);

    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    Round round;
    std::vector<std::string> urls;
    for (const auto& listener : listeners)
        urls.push_back("http://" + listener.address + ":" + std::to_string(listener.port) + "/ping");

    double cpuBefore = cpuSeconds();
    auto started = Clock::now();
    for (const auto& url : urls) {
        platform::HttpRequest request;
        request.url = url;
        session.dataTask(std::move(request), [&](platform::HttpResult result) {
            std::lock_guard lock(mutex);
            if (result.status == 200 && result.bodyText().find(marker) != std::string_view::npos)
                ++round.answered;
            if (result.error && result.error->kind == platform::TransportError::Kind::TimedOut)
                ++round.timedOut;
            if (++finished == hostCount)
                done.notify_one();
        });
    }
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == hostCount; });
    }
    round.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    round.cpuMs = (cpuSeconds() - cpuBefore) * 1000;
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void summarise(const char* title, const std::vector<Round>& rounds, double goalMs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const auto& round : rounds) {
        wall.push_back(round.wallMs);
        cpu.push_back(round.cpuMs);
    }
    double best = *std::min_element(wall.begin(), wall.end());
    double worst = *std::max_element(wall.begin(), wall.end());
    std::printf("%s: wall min %.1f ms, median %.1f ms, max %.1f ms; CPU median %.1f ms (goal: under %.0f ms: %s)\n", title,
        best, median(wall), worst, median(cpu), goalMs, median(wall) < goalMs ? "met" : "NOT met");
}

}

int main(int argc, char** argv)
{
    int rounds = 10;
    int silentRounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--silent-rounds"))
            silentRounds = std::max(1, std::atoi(argv[i + 1]));
    }
    auto hosts = netbench::loopbackHosts(hostCount);

    // Servers first: the fork must happen before any thread exists.
    auto answering = netbench::listenOn(hosts);
    auto addresses = answering;
    auto server = netbench::ChildServer::answering(answering, marker);
    auto silent = netbench::listenOn(hosts);

    std::vector<Round> answered;
    for (int i = 0; i < rounds; ++i) {
        Round round = scan(addresses);
        std::printf("answering round %d: %.1f ms wall, %.1f ms CPU, %d of %d answered\n", i + 1, round.wallMs, round.cpuMs,
            round.answered, hostCount);
        if (round.answered != hostCount)
            return 1;
        answered.push_back(round);
    }
    std::vector<Round> unanswered;
    for (int i = 0; i < silentRounds; ++i) {
        Round round = scan(silent);
        std::printf("silent round %d: %.1f ms wall, %.1f ms CPU, %d of %d timed out\n", i + 1, round.wallMs, round.cpuMs,
            round.timedOut, hostCount);
        if (round.timedOut != hostCount)
            return 1;
        unanswered.push_back(round);
    }
    summarise("254 GETs, answered at once", answered, 100);
    summarise("254 GETs, never answered, 2.5 s timeout", unanswered, 2700);
    netbench::closeAll(silent);
    return 0;
}
