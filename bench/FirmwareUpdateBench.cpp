// The transfer half of a firmware update, between the two simulators on
// loopback: download the image from the service, check its length and
// SHA-256, and send it to the robot, which checks hash and signature before it
// answers. Measured for a 4 MiB and a 16 MiB image, in the same run and
// alternating with the same work done by the command-line tools:
//   curl (pairing code -> token) ; curl -o image ; sha256sum -c ; curl --data-binary @image
//
//   - Wall time: for the updater, from the user's "Xác nhận" on the code
//     dialog to the robot's 200 (the dialog turning to the restart text); for
//     the tools, the whole shell command above, process starts included.
//     Goal: no slower than the tools.
//   - Peak resident memory of this process above the image itself during that
//     time (the peak is reset first). Goal: under 10% of the image, which holds
//     only if the image is held once: downloaded, hashed and sent from one
//     buffer.
// One untimed update runs first, so one-time set-up is not counted.
//
// The keyring is kept out of reach, so every round pairs as a user would
// (code read off the robot simulator) and nothing is stored anywhere.
//
//   FirmwareUpdateBench [--rounds N]

#include "NetBenchPeers.h"

#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include "firmware/FirmwareUpdater.h"
#include "firmware/FirmwareUpdaterOwner.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/process/ProcessReader.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"

#include <glib.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Notes when the progress dialog first shows a message that begins with
// each of the watched texts: the main loop may run several of the updater's
// steps in one turn, so looking at the dialog between turns could miss one.
class MessageClock final : public ui::Renderer {
public:
    int run(int, char**, platform::Task didLaunch) override
    {
        didLaunch();
        return 0;
    }
    void quit(int) override { }
    void controllerChanged(ui::ViewController& controller) override
    {
        auto* alert = dynamic_cast<ui::AlertController*>(&controller);
        if (!alert)
            return;
        std::string message = alert->message().value_or("");
        for (auto& [text, at] : seen) {
            if (!at && message.starts_with(text))
                at = Clock::now();
        }
    }

    std::vector<std::pair<std::string, std::optional<Clock::time_point>>> seen;
};

class BenchScreen final : public ui::ViewController, public FirmwareUpdaterOwner {
public:
    ui::ViewController& viewController() override { return *this; }
    bool isPageShowing() const override { return false; }
    void showHome() override { }
};

// Runs the main loop until `done`; dialog transitions and restart waits run on
// the main queue's virtual clock, the network in real time.
bool runUntil(const std::function<bool()>& done)
{
    return test::runUntilWithVirtualTime(done, 60s);
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

// Runs a shell command and says how long it took, or a negative time when it
// failed.
double timedShell(const std::string& script)
{
    auto started = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Robot {
    std::string address;
    std::string line;
    std::size_t size = 0;
    std::string manifestUrl;
};

struct Manifest {
    std::string url;
    std::string version;
    std::string sha256;
    std::string sig;
};

class Bench {
public:
    Bench(test::SimulatorProcess& robots, std::string baseUrl, MessageClock& clock)
        : robots_(robots)
        , baseUrl_(std::move(baseUrl))
        , clock_(clock)
    {
    }

    // The next pairing code the robot shows.
    std::string nextCode(const Robot& robot)
    {
        auto line = robots_.waitForLine("PAIR " + robot.address + " ", 10s, pairLinesSeen_);
        if (!line)
            return {};
        pairLinesSeen_ = robots_.lineCount();
        return test::field(*line, 2);
    }

    // Waits until the robot has restarted after the update just sent.
    bool waitForRestart(const Robot& robot)
    {
        bool back = robots_.waitForLine("RESTARTED " + robot.address, 20s, restartLinesSeen_).has_value();
        restartLinesSeen_ = robots_.lineCount();
        return back;
    }

    struct Round {
        // Negative when the round failed.
        double seconds = -1;
        // Of which downloading and checking the image.
        double downloadSeconds = 0;
        long overheadBytes = 0;
    };

    // One update through the app's updater.
    Round updater(const Robot& robot)
    {
        auto screen = std::make_shared<BenchScreen>();
        screen->view();
        ui::TestDriver driver(screen);
        auto updater = std::make_shared<FirmwareUpdater>(std::weak_ptr<FirmwareUpdaterOwner>(screen), robot.address,
            FirmwareUpdater::Settings { ServiceAddresses { baseUrl_ }, "" });
        updater->start();

        auto topTitled = [&](std::initializer_list<const char*> titles) {
            auto top = driver.topAlert();
            if (!top || !driver.settled())
                return false;
            return std::any_of(titles.begin(), titles.end(), [&](const char* title) { return top->title() == title; });
        };
        if (!runUntil([&] { return topTitled({ "Có firmware mới", "Robot đã là bản mới nhất" }); }))
            return failed(driver, "no confirmation");
        driver.chooseAlertAction(driver.topAlert()->title() == "Có firmware mới" ? "Nạp ngay" : "Nạp lại");
        if (!runUntil([&] { return topTitled({ "Ghép đôi robot" }); }))
            return failed(driver, "no code dialog");
        std::string code = nextCode(robot);
        driver.typeIntoAlert(code);

        clock_.seen = { { "Đang gửi firmware sang robot", std::nullopt }, { "Nạp xong!", std::nullopt } };
        // Memory freed by the round before goes back first, so it cannot
        // hide this round's use.
        malloc_trim(0);
        if (!platform::resetPeakResident())
            std::printf("(the peak cannot be reset here: the memory figure is an upper bound)\n");
        long before = platform::residentKiB() * 1024;
        auto started = Clock::now();
        driver.chooseAlertAction("Xác nhận");
        auto& sending = clock_.seen[0].second;
        auto& sent = clock_.seen[1].second;
        runUntil([&] { return sent.has_value(); });
        Round round;
        round.overheadBytes = platform::peakResidentKiB() * 1024 - before - static_cast<long>(robot.size);
        if (!sent || !sending)
            return failed(driver, "not sent");
        auto ended = *sent;

        // Let the run end, with the robot back, before the next round.
        if (!waitForRestart(robot))
            return failed(driver, "the robot did not restart");
        if (!runUntil([&] { return topTitled({ "Nạp firmware", "Không nạp được" }); }))
            return failed(driver, "the run did not end");
        driver.chooseAlertAction("OK");
        runUntil([&] { return driver.settled(); });
        round.seconds = std::chrono::duration<double>(ended - started).count();
        round.downloadSeconds = std::chrono::duration<double>(*sending - started).count();
        return round;
    }

    // The same work with curl and sha256sum.
    double tools(const Robot& robot, const Manifest& manifest, const std::string& folder)
    {
        std::string api = "http://" + robot.address + ":8080";
        commandOutput("curl -sS -o /dev/null -X POST -H 'Content-Type: application/json' -d '{}' " + api + "/api/pair/start");
        std::string code = nextCode(robot);
        std::string image = folder + "/image.bin";
        std::string script = "set -e\n"
            "token=$(curl -sS -H 'Content-Type: application/json' -d '{\"pin\":\"" + code + "\"}' " + api
            + "/api/pair/confirm | grep -o '[0-9a-f]\\{64\\}')\n"
            "curl -sS -f -o " + image + " '" + manifest.url + "'\n"
            "echo '" + manifest.sha256 + "  " + image + "' | sha256sum -c --status\n"
            "status=$(curl -sS -o /dev/null -w '%{http_code}' --data-binary @" + image
            + " -H 'Content-Type: application/octet-stream' -H \"X-ZEL-Token: $token\" -H 'X-ZEL-Version: "
            + manifest.version + "' -H 'X-ZEL-Sha256: " + manifest.sha256 + "' -H 'X-ZEL-Sig: " + manifest.sig
            + "' " + api + "/api/ota)\n"
            "test \"$status\" = 200\n";
        double seconds = timedShell(script);
        std::remove(image.c_str());
        if (seconds < 0 || !waitForRestart(robot))
            return -1;
        return seconds;
    }

private:
    static Round failed(ui::TestDriver& driver, const char* why)
    {
        auto top = driver.topAlert();
        std::fprintf(stderr, "updater round failed: %s (on screen: %s)\n", why,
            top ? (top->title().value_or("") + ": " + top->message().value_or("")).c_str() : "nothing");
        return {};
    }

    test::SimulatorProcess& robots_;
    std::string baseUrl_;
    MessageClock& clock_;
    std::size_t pairLinesSeen_ = 0;
    std::size_t restartLinesSeen_ = 0;
};

std::optional<Manifest> readManifest(const std::string& url)
{
    auto object = platform::parseObject(commandOutput("curl -sS '" + url + "'"));
    auto entry = object ? platform::objectMember(*object, "firmware") : std::nullopt;
    if (!entry)
        return std::nullopt;
    Manifest manifest;
    manifest.url = platform::textMember(*entry, "url").value_or("");
    manifest.version = platform::textMember(*entry, "version").value_or("");
    manifest.sha256 = platform::textMember(*entry, "sha256").value_or("");
    manifest.sig = platform::textMember(*entry, "sig").value_or("");
    return manifest;
}

}

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // Large blocks come from and go back to the system at once, so one
    // round's freed image cannot hide the next one's in the resident size.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // No keyring: nothing of the bench is kept, and each round pairs.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zel-firmware-bench", TRUE);
    if (std::system("command -v curl >/dev/null 2>&1 && command -v sha256sum >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "needs curl and sha256sum (apt-get install -y curl coreutils)\n");
        return 1;
    }
    platform::MainQueue::shared().useVirtualTime(true);

    std::vector<Robot> robots { { test::freshLoopbackAddress(), "bench-4m", 4u << 20, "" },
        { test::freshLoopbackAddress(), "bench-16m", 16u << 20, "" } };
    test::SimulatorProcess service(test::serviceSimPath(),
        { "--listen", "127.0.0.1:0", "--console", "off", "--assistant", "off", "--line", "bench-4m,size=4MiB", "--line",
            "bench-16m,size=16MiB" },
        60s);
    std::vector<std::string> robotArguments { "--https-port", "0", "--setup-port", "0", "--restart-ms", "100" };
    for (auto& robot : robots) {
        robotArguments.push_back("--robot");
        robotArguments.push_back(robot.address + ",id=" + robot.line + ",channel=" + robot.line);
    }
    test::SimulatorProcess robotSim(test::robotSimPath(), robotArguments);
    std::string baseUrl = test::value(service.readyLine(), "site");
    if (!service.ready() || !robotSim.ready() || baseUrl.empty()) {
        std::fprintf(stderr, "the simulators did not start\n");
        return 1;
    }

    test::TempFolder folder { "firmware-bench" };

    auto clock = std::make_unique<MessageClock>();
    Bench bench(robotSim, baseUrl, *clock);
    ui::Application::shared().setRenderer(std::move(clock));
    // One untimed round first: the process's first transfers pay for one-time
    // set-up (libcurl's and OpenSSL's tables, the session's threads) that no
    // later update pays again.
    if (bench.updater(robots[0]).seconds < 0) {
        std::fprintf(stderr, "the warm-up round failed\n");
        return 1;
    }

    bool allMet = true;
    for (auto& robot : robots) {
        auto manifest = readManifest(baseUrl + "/firmware/" + robot.line + "/version.json?t=0");
        if (!manifest) {
            std::fprintf(stderr, "no manifest for %s\n", robot.line.c_str());
            return 1;
        }
        std::vector<double> ours;
        std::vector<double> theirs;
        long worstOverhead = std::numeric_limits<long>::min();
        for (int round = 0; round < rounds; ++round) {
            auto result = bench.updater(robot);
            double toolSeconds = bench.tools(robot, *manifest, folder.path().string());
            if (result.seconds < 0 || toolSeconds < 0) {
                std::fprintf(stderr, "round %d of %s failed\n", round + 1, robot.line.c_str());
                for (auto& line : robotSim.lines())
                    std::fprintf(stderr, "  robot: %s\n", line.c_str());
                return 1;
            }
            ours.push_back(result.seconds);
            theirs.push_back(toolSeconds);
            worstOverhead = std::max(worstOverhead, result.overheadBytes);
            std::printf("%2zu MiB round %d: updater %.1f ms (download and checks %.1f ms, upload %.1f ms; "
                        "peak RSS %+.2f MiB above the image), tools %.1f ms\n",
                robot.size >> 20, round + 1, result.seconds * 1000, result.downloadSeconds * 1000,
                (result.seconds - result.downloadSeconds) * 1000, result.overheadBytes / 1048576.0, toolSeconds * 1000);
        }
        double ratio = median(ours) / median(theirs);
        double share = static_cast<double>(worstOverhead) / static_cast<double>(robot.size);
        bool fast = ratio <= 1.0;
        bool lean = share < 0.1;
        allMet &= fast && lean;
        std::printf("%2zu MiB, %d rounds: updater median %.1f ms, tools median %.1f ms, ratio %.2f (goal: at most 1.00: %s)\n"
                    "        peak RSS above the image, worst round: %.2f MiB = %.1f%% of it (goal: under 10%%: %s)\n\n",
            robot.size >> 20, rounds, median(ours) * 1000, median(theirs) * 1000, ratio, fast ? "met" : "NOT met",
            worstOverhead / 1048576.0, share * 100, lean ? "met" : "NOT met");
    }
    ui::Application::shared().setRenderer(nullptr);
    platform::MainQueue::shared().useVirtualTime(false);
    return allMet ? 0 : 2;
}
