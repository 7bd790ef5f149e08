// Cold start of the app: from spawning the built executable to the first
// frame of its window, and its resident memory at that frame. Each round
// starts the app in fresh settings and data folders that open on one of its
// three tabs (Web, Robot, Hỗ trợ), reads the "first-frame" line the app
// prints when asked (ZEL_REPORT_FIRST_FRAME=1), then ends it with SIGTERM.
// Rounds alternate with RendererStartProbe, the GTK renderer alone with a
// screen of native views and no WebKit, so the figures show what the app
// adds to GTK's own start on the same machine at the same moment. Needs a
// display and a session bus:
//
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" AppStartBench [--rounds N]
//
// Goal: on each tab, the app's median at most 1.10 times the probe's.

#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    double milliseconds = 0;
    long residentKiB = 0;
};

// A fresh home whose app opens on `tab`.
void writeHome(const std::filesystem::path& home, int tab)
{
    std::filesystem::create_directories(home / "config" / "zel-nivra");
    std::ofstream(home / "config" / "zel-nivra" / "settings.json") << "{\"tab\": " << tab << "}";
}

// Reads the child's output until the report line, or gives up after 10 s.
std::optional<std::string> readReport(int fd)
{
    std::string buffer;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd waiting { fd, POLLIN, 0 };
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(&waiting, 1, std::max(left, 1)) <= 0)
            continue;
        char chunk[512];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
            std::string line = buffer.substr(0, end);
            if (line.rfind("first-frame", 0) == 0)
                return line;
        }
    }
    return std::nullopt;
}

// The app's own children (WebKit's processes, started after its first
// frame) are this benchmark's once the app has gone (it is their subreaper):
// the next round starts when they have gone too, so they take nothing from
// it.
void reapOrphans()
{
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0)
            return;
        if (reaped == 0)
            ::usleep(5000);
    }
    std::fprintf(stderr, "some of the app's processes did not end within 5 s\n");
}

std::optional<Round> runOnce(const std::string& app, int tab)
{
    test::TempFolder home { "zel-start" };
    writeHome(home.path(), tab);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) && std::strncmp(*entry, "XDG_DATA_HOME=", 14)
            && std::strncmp(*entry, "XDG_CACHE_HOME=", 15))
            variables.push_back(*entry);
    }
    variables.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    variables.push_back("XDG_DATA_HOME=" + (home / "data").string());
    variables.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    variables.push_back("ZEL_REPORT_FIRST_FRAME=1");
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = { const_cast<char*>(app.c_str()), nullptr };
    pid_t pid = 0;
    auto start = Clock::now();
    int spawned = ::posix_spawn(&pid, app.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    auto report = readReport(fds[0]);
    auto end = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reapOrphans();
    ::close(fds[0]);
    if (!report)
        return std::nullopt;
    Round round;
    round.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    if (auto at = report->find("rss-kib="); at != std::string::npos)
        round.residentKiB = std::strtol(report->c_str() + at + 8, nullptr, 10);
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char** argv)
{
    int rounds = 10;
    std::string app = ZEL_APP_EXECUTABLE;
    std::string probe = ZEL_PROBE_EXECUTABLE;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--app" && i + 1 < argc)
            app = argv[++i];
        else if (argument == "--probe" && i + 1 < argc)
            probe = argv[++i];
        else {
            std::fprintf(stderr, "usage: AppStartBench [--rounds N] [--app PATH] [--probe PATH]\n");
            return 2;
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "No display: run under xvfb-run (see the top of AppStartBench.cpp).\n");
        return 2;
    }

    constexpr double goal = 1.10;
    const char* tabs[] = { "Web", "Robot", "Hỗ trợ" };
    std::printf("Start to first frame, %d rounds per tab, alternating with the probe:\n  app:   %s\n  probe: %s\n",
                rounds, app.c_str(), probe.c_str());
    bool met = true;
    for (int tab = 0; tab < 3; ++tab) {
        std::vector<double> times[2];
        std::vector<double> resident[2];
        const std::string* programs[2] = { &app, &probe };
        const char* names[2] = { "app  ", "probe" };
        for (int i = 0; i < rounds; ++i) {
            for (int which = 0; which < 2; ++which) {
                auto round = runOnce(*programs[which], tab);
                if (!round) {
                    std::printf("%s, round %d (%s): no first frame within 10 s\n", tabs[tab], i + 1, names[which]);
                    return 1;
                }
                times[which].push_back(round->milliseconds);
                resident[which].push_back(round->residentKiB / 1024.0);
            }
        }
        std::printf("%s tab:\n", tabs[tab]);
        for (int which = 0; which < 2; ++which) {
            auto& t = times[which];
            std::printf("  %s: first %.1f ms; median %.1f ms, best %.1f ms, worst %.1f ms; rss median %.1f MiB\n",
                        names[which], t.front(), median(t), *std::min_element(t.begin(), t.end()),
                        *std::max_element(t.begin(), t.end()), median(resident[which]));
        }
        double ratio = median(times[0]) / median(times[1]);
        std::printf("  app / probe: %.2f (goal at most %.2f: %s)\n", ratio, goal, ratio <= goal ? "met" : "NOT met");
        met = met && ratio <= goal;
    }
    return met ? 0 : 1;
}
