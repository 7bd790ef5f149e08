#pragma once

// A firmware update over Wi-Fi, one class per file; firmware/README.md maps
// them, and says which test reads what.

#include "firmware/FirmwareRun.h"
#include "firmware/FirmwareRunDelegate.h"
#include "FirmwareUpdaterOwner.h"

#include <memory>
#include <optional>
#include <string>

class FirmwareProgress;

// One firmware update of one robot over Wi-Fi, as the user sees it: a
// FirmwareRun speaks to the robot and the product web service, and its events
// come up as one progress dialog, two questions and one final alert
// (FirmwareProgress). The owner learns nothing of the outcome.
//
// A forwarder that ties three things together: the run it makes, the
// dialogs that show the run, and its owner. As the run's delegate it hands
// each event to the dialogs as it comes, but the image-send notice, which
// closes the owner's robot page if one is showing. It stays the robot tab's
// one way in (made with the owner and an address, then start()); the run's
// protocol holds, and is tested, without it.
//
// The robot tab makes one updater per run (std::make_shared, on the main
// queue), keeps it, and calls start() once. The updater holds its owner
// weakly: with the owner gone, nothing more is shown and the run stops at its
// next question. A started run keeps its updater alive until the run ends
// (the run holds it as its delegate), so replacing the updater never strands
// a dialog on screen; when the run ends (final alert shown, or "Huỷ" chosen)
// the session is invalidated and nothing of the run holds the updater any
// more.
//
// Threads: public calls on the main queue. The run's events come from its
// session's queue or the main queue; everything shown is enqueued on the main
// queue in the order of the events. At most one request of a run is
// outstanding at any time.
//
// The pairing token is a credential: it lives in the secure store and in the
// run's context, and is never shown, logged or written anywhere else.
class FirmwareUpdater final : public FirmwareRunDelegate, public std::enable_shared_from_this<FirmwareUpdater> {
public:
    using Settings = FirmwareRun::Settings;

    // ip: the robot's dotted IPv4 address, shown and asked in the form
    // RobotAddress gives it; a text it does not read fails the first request.
    FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip);
    FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip, Settings settings);
    ~FirmwareUpdater() override;

    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    // Starts the run. Main queue, once per updater; returns at once.
    void start();
    // From the user's go-ahead until the run ends: a quit now would leave the
    // robot half-flashed or unpaired mid-way. Main queue.
    bool isPastConfirmation() const { return run_->isPastConfirmation(); }

    // FirmwareRunDelegate. Any queue.
    void runProgressed(std::string text, std::optional<float> fraction) override;
    void runNeedsConfirmation(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer) override;
    void runNeedsCode(platform::OnceCallback<void(std::optional<std::string> code)> answer) override;
    void runWillSendImage() override;
    void runKeepsScreenAwake() override;
    void runFinished(std::string title, std::string message, platform::Task shown) override;

private:
    const std::weak_ptr<FirmwareUpdaterOwner> owner_;
    const std::shared_ptr<FirmwareRun> run_;
    const std::shared_ptr<FirmwareProgress> progress_;
};
