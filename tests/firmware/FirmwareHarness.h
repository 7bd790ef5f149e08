#pragma once

#include "FirmwareRecorder.h"

#include "firmware/FirmwareUpdater.h"
#include "firmware/FirmwareUpdaterOwner.h"

#include "support/SimulatorProcess.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

using namespace std::chrono_literals;

// The robot tab as the updater sees it: a plain screen that says whether a
// robot page is showing and counts the calls that close it.
class TestScreen final : public ui::ViewController, public FirmwareUpdaterOwner {
public:
    ui::ViewController& viewController() override { return *this; }
    bool isPageShowing() const override { return pageShowing; }
    void showHome() override
    {
        ++showHomeCalls;
        pageShowing = false;
    }

    bool pageShowing = false;
    int showHomeCalls = 0;
};

// How a run ended, as the user reads it.
struct Outcome {
    std::string title;
    std::string message;

    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out);

// One update run against the simulators on loopback, driven as a user would:
// a robot simulator on an address of its own, the product web service
// simulator, a screen owning the updater, a test driver and a recorder.
// Virtual time on the main queue (dialog transitions and restart polls), real
// time for the network. Main queue; one harness at a time.
class FirmwareHarness {
public:
    FirmwareHarness();
    ~FirmwareHarness();

    FirmwareHarness(const FirmwareHarness&) = delete;
    FirmwareHarness& operator=(const FirmwareHarness&) = delete;

    // robotKeys: more ",key=value" settings of the robot ("fault=ota-drop").
    // The robot gets an id of its own unless the keys give one ("id=-" for
    // none). False when it did not come up.
    bool startRobot(const std::string& robotKeys = "", int restartMs = 300);
    // More service-sim arguments ("--fault", "bad-image"); https serves with
    // the test CA's certificate on 127.0.0.1.
    bool startService(const std::vector<std::string>& arguments = {}, bool https = false);

    // The settings that point the updater at the service simulator.
    FirmwareUpdater::Settings settings() const;
    // Makes the updater as the robot tab does, keeps it, and starts it.
    void startUpdate();
    void startUpdate(FirmwareUpdater::Settings settings);

    // Runs the main loop until `done` or the timeout. Virtual time jumps to
    // the next delayed task whenever the loop is idle, except while the robot
    // is restarting after an accepted image: the updater's polls must meet the
    // robot as it really is, so the clock waits for the robot's restart line.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);
    // Runs until nothing moves on screen and no delayed step is due.
    void settle();
    // Like runUntil, for a condition that another thread makes true without
    // telling the main queue (the session's queue letting go of the
    // updater a moment after it handed its last step over): the loop wakes
    // every few milliseconds to look again, until the timeout.
    bool runUntilSeenAcrossThreads(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // True once nothing but `updater` itself holds the updater.
    bool runUntilReleased(const std::shared_ptr<FirmwareUpdater>& updater);

    // The top alert once it has this title and is fully on screen.
    std::shared_ptr<ui::AlertController> waitForAlert(const std::string& title, std::chrono::milliseconds timeout = 30s);
    // The final one-button alert of the run: "Không nạp được" or "Nạp firmware".
    std::optional<Outcome> waitForOutcome(std::chrono::milliseconds timeout = 60s);
    // Chooses an action of the top alert and lets the transition end.
    bool choose(const std::string& action);
    // Waits for the confirmation and chooses its go-ahead ("Nạp ngay" or
    // "Nạp lại").
    bool confirm();
    // The code the robot shows for the pairing started last.
    std::optional<std::string> shownCode(std::chrono::milliseconds timeout = 10s);
    // Waits for the code dialog, types `code` and chooses "Xác nhận".
    bool enterCode(const std::string& code);
    // Reads the code off the robot and enters it.
    bool pairAsUser();

    // Robot and service lines that begin with `prefix`, as read so far. A
    // simulator prints a request's line before it answers, but its output is
    // read on another thread: a line that must be there is waited for with
    // the waitFor... forms, which return once `count` lines have come (or the
    // timeout has passed).
    std::vector<std::string> robotLines(const std::string& prefix) const;
    std::vector<std::string> serviceLines(const std::string& prefix) const;
    std::vector<std::string> waitForRobotLines(const std::string& prefix, std::size_t count,
        std::chrono::milliseconds timeout = 5s) const;
    std::vector<std::string> waitForServiceLines(const std::string& prefix, std::size_t count,
        std::chrono::milliseconds timeout = 5s) const;

    // The token key of this robot ("fwtoken_" + its id).
    std::string tokenKey() const;
    // The token kept for this robot, if any.
    std::optional<std::string> storedToken() const;
    void storeToken(const std::string& token);

    std::string address;
    std::string robotId;
    std::string baseUrl;
    // The line that ends a restart ("RESTARTED ", or "GONE " for a robot that
    // never comes back).
    std::string restartLine = "RESTARTED ";
    std::unique_ptr<test::SimulatorProcess> robot;
    std::unique_ptr<test::SimulatorProcess> service;
    std::shared_ptr<TestScreen> screen;
    std::unique_ptr<ui::TestDriver> driver;
    FirmwareRecorder* recorder = nullptr;
    std::shared_ptr<FirmwareUpdater> updater;

private:
    // How many times the run has entered its restart wait (the dialog turned
    // to "Nạp xong!..."), and whether it waits now.
    std::size_t restartWaits(bool& waitingNow) const;
    std::size_t pairLinesSeen_ = 0;
    // Restart waits whose robot restart line has been seen, and where to look
    // for the next one.
    std::size_t restartsSeen_ = 0;
    std::size_t nextRestartLine_ = 0;
    std::vector<std::string> usedKeys_;
};

// The service simulator's arguments for a small image (512 KiB), so runs stay
// quick.
std::vector<std::string> smallImage();

// A robot id no other test process uses.
std::string freshRobotId();

}
