#pragma once

#include "FirmwarePeers.h"
#include "FirmwareRecorder.h"

#include "firmware/FirmwareUpdater.h"
#include "firmware/FirmwareUpdaterOwner.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"

#include <chrono>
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

// One update run as a user drives it, against the peers on loopback: a screen
// owning the updater, a test driver, and a recorder of what the dialogs show.
// Main queue; one harness at a time.
class FirmwareHarness final : public FirmwarePeers {
public:
    FirmwareHarness();
    ~FirmwareHarness() override;

    FirmwareHarness(const FirmwareHarness&) = delete;
    FirmwareHarness& operator=(const FirmwareHarness&) = delete;

    // Makes the updater as the robot tab does, keeps it, and starts it.
    void startUpdate();
    void startUpdate(FirmwareUpdater::Settings settings);

    // Runs until nothing moves on screen and no delayed step is due.
    void settle();
    // The top alert once it has this title and is fully on screen.
    std::shared_ptr<ui::AlertController> waitForAlert(const std::string& title, std::chrono::milliseconds timeout = 30s);
    // The final one-button alert of the run: "Không nạp được" or "Nạp firmware".
    std::optional<Outcome> waitForOutcome(std::chrono::milliseconds timeout = 60s);
    // Chooses an action of the top alert and lets the transition end.
    bool choose(const std::string& action);
    // Waits for the confirmation and chooses its go-ahead ("Nạp ngay" or
    // "Nạp lại").
    bool confirm();
    // Waits for the code dialog, types `code` and chooses "Xác nhận".
    bool enterCode(const std::string& code);
    // Reads the code off the robot and enters it.
    bool pairAsUser();

    std::shared_ptr<TestScreen> screen;
    std::unique_ptr<ui::TestDriver> driver;
    FirmwareRecorder* recorder = nullptr;
    std::shared_ptr<FirmwareUpdater> updater;

protected:
    std::vector<std::string> shownProgress() const override;
};

}
