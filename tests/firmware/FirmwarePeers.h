#pragma once

#include "firmware/FirmwareRun.h"

#include "support/SimulatorProcess.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

using namespace std::chrono_literals;

// How a run ended, as the user reads it.
struct Outcome {
    std::string title;
    std::string message;

    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out);

// What an update run talks to and moves on, whoever shows it: a robot
// simulator on an address of its own, the product web service simulator, the
// robot's token in the test session's keyring, and the main loop. Virtual
// time on the main queue (dialog transitions and restart polls), real time for
// the network. What shows the run (the dialogs, or a recording delegate) says
// which progress texts it has shown, so that the loop can hold the clock
// while the robot restarts. Main queue; one at a time.
class FirmwarePeers {
public:
    FirmwarePeers();
    virtual ~FirmwarePeers();

    FirmwarePeers(const FirmwarePeers&) = delete;
    FirmwarePeers& operator=(const FirmwarePeers&) = delete;

    // robotKeys: more ",key=value" settings of the robot ("fault=ota-drop").
    // The robot gets an id of its own unless the keys give one ("id=-" for
    // none). False when it did not come up.
    bool startRobot(const std::string& robotKeys = "", int restartMs = 300);
    // More service-sim arguments ("--fault", "bad-image"); https serves with
    // the test CA's certificate on 127.0.0.1.
    bool startService(const std::vector<std::string>& arguments = {}, bool https = false);

    // The settings that point a run at the service simulator.
    FirmwareRun::Settings settings() const;

    // Runs the main loop until `done` or the timeout. Virtual time jumps to
    // the next delayed task whenever the loop is idle, except while the robot
    // is restarting after an accepted image: the run's polls must meet the
    // robot as it really is, so the clock waits for the robot's restart line.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);
    // Like runUntil, for a condition that another thread makes true without
    // telling the main queue (the session's queue letting go of the run's
    // delegate a moment after it handed its last step over): the loop wakes
    // every few milliseconds to look again, until the timeout.
    bool runUntilSeenAcrossThreads(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // True once nothing but `held` itself holds what `held` points to.
    template <typename T>
    bool runUntilReleased(const std::shared_ptr<T>& held)
    {
        return runUntilSeenAcrossThreads([&] { return held.use_count() == 1; });
    }

    // The code the robot shows for the pairing started last.
    std::optional<std::string> shownCode(std::chrono::milliseconds timeout = 10s);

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

protected:
    // Every progress text the run has shown so far, in order, a text shown
    // again repeated.
    virtual std::vector<std::string> shownProgress() const = 0;

private:
    // How many times the run has entered its restart wait ("Nạp xong!..."),
    // and whether it waits now.
    std::size_t restartWaits(bool& waitingNow) const;

    std::size_t pairLinesSeen_ = 0;
    // Restart waits whose robot restart line has been seen, and where to look
    // for the next one.
    std::size_t restartsSeen_ = 0;
    std::size_t nextRestartLine_ = 0;
    std::vector<std::string> usedKeys_;
};

// Fails the test (in a fixture's SetUp, before its body) unless it runs in a
// private D-Bus session, where the runs keep their tokens in a keyring.
void expectTestSession();

// The service simulator's arguments for a small image (512 KiB), so runs stay
// quick.
std::vector<std::string> smallImage();

// A robot id no other test process uses.
std::string freshRobotId();

}
