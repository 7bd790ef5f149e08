// A whole /24 scan by RobotScanner against the same work done by
// `xargs -P 254 curl -m 2.5`, in one run. Inside the robot network
// (robot-scan-network.sh) most addresses are silent, so both are bounded by
// the 2.5 s timeout; on loopback every address refuses at once.

#include "robots/RobotScanner.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Figures {
    double wallMs;
    double cpuMs;
    long peakRssKiB;
    std::size_t found;
};

double cpuMs(const rusage& usage)
{
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

Figures scanOnce(const std::string& prefix)
{
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    bool done = false;
    std::size_t found = 0;
    RobotScanner::scan(prefix, [&](std::vector<std::string> robots) {
        found = robots.size();
        done = true;
    });
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    return { wall, cpuMs(after) - cpuMs(before), after.ru_maxrss, found };
}

// The same 254 requests as a shell would send them, one curl process each.
Figures curlOnce(const std::string& prefix)
{
    rusage before {};
    getrusage(RUSAGE_CHILDREN, &before);
    std::string command = "seq 1 254 | xargs -P 254 -I{} curl -s -o /dev/null -m 2.5 http://" + prefix + ".{}:8080/ping";
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // wait4 reports the shell; its waited-for children (xargs and every curl)
    // are in RUSAGE_CHILDREN of this process.
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    return { wall, cpuMs(children) - cpuMs(before), children.ru_maxrss, 0 };
}

}

int main(int argc, char** argv)
{
    std::string prefix = argc > 1 ? argv[1] : (std::getenv("ZEL_ROBOT_NETWORK") ? std::getenv("ZEL_ROBOT_NETWORK") : "127.0.0");
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    scanOnce(prefix); // warm: the session and its worker are made on first use
    std::printf("prefix %s, %d rounds\n", prefix.c_str(), rounds);
    std::printf("%-22s %10s %10s %14s %6s\n", "", "wall ms", "CPU ms", "peak RSS KiB", "found");
    for (int round = 0; round < rounds; ++round) {
        auto scan = scanOnce(prefix);
        std::printf("%-22s %10.1f %10.1f %14ld %6zu\n", "RobotScanner::scan", scan.wallMs, scan.cpuMs, scan.peakRssKiB, scan.found);
    }
    for (int round = 0; round < rounds; ++round) {
        auto curl = curlOnce(prefix);
        std::printf("%-22s %10.1f %10.1f %14ld %6s\n", "xargs -P 254 curl", curl.wallMs, curl.cpuMs, curl.peakRssKiB, "-");
    }
    std::printf("Peak RSS of the curl rows is that of its largest single process.\n");
    return 0;
}
