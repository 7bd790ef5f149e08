#pragma once

#include "firmware/FirmwareRules.h"
#include "FirmwareUpdaterOwner.h"

#include "platform/dispatch/OnceCallback.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class AlertController;
class ProgressView;
class ViewController;
}

// Everything a firmware update run shows, over its owner's top presenter: the
// progress dialog "Nạp firmware robot" with its bar, the two questions (the
// go-ahead and the pairing code), the final alert, and the idle timer.
//
// Each operation may be called from any queue and does its work on the main
// queue, enqueued even from the main queue, so calls from one queue take
// effect in the order they were made. With the owner gone nothing is shown,
// and a question is answered as refused. Made with std::make_shared; its
// pending work holds it.
class FirmwareProgress final : public std::enable_shared_from_this<FirmwareProgress> {
public:
    explicit FirmwareProgress(std::weak_ptr<FirmwareUpdaterOwner> owner);
    ~FirmwareProgress();

    FirmwareProgress(const FirmwareProgress&) = delete;
    FirmwareProgress& operator=(const FirmwareProgress&) = delete;

    // Shows the progress dialog with this text, and the bar at the fraction,
    // or no bar for none.
    void showProgress(std::string text, std::optional<float> fraction);
    // Once the progress dialog has gone, asks the question. The answer runs
    // once, on the main queue: false for "Huỷ" or a question that cannot be
    // shown.
    void askToGoAhead(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer);
    // Once the progress dialog has gone, asks for the code on the robot's
    // screen. The answer runs once, on the main queue: the field's text, or
    // none for "Huỷ" or a dialog that cannot be shown.
    void askForCode(platform::OnceCallback<void(std::optional<std::string> code)> answer);
    // The screen stays awake until the next dismissal.
    void keepScreenAwake();
    // Closes the progress dialog and shows the one-button alert; `shown` runs
    // after it, once, on the main queue.
    void finish(std::string title, std::string message, platform::Task shown);

private:
    struct Presentation;

    // Lets the screen lock again, closes the progress dialog if one is up,
    // and runs `then` once it has gone.
    void dismissProgress(platform::Task then);
    // Presents from the owner's top presenter; `refused` runs when there is
    // no owner or the presentation is refused. Main queue.
    void present(std::shared_ptr<ui::ViewController> controller, platform::Task refused);
    // Lets go of what is held of the dialogs, at the run's end. Main queue.
    void release();

    const std::weak_ptr<FirmwareUpdaterOwner> owner_;

    // Main queue only. The progress dialog on screen and its bar; a
    // dismissal clears progressAlert_ (the bar is replaced with the next
    // dialog).
    std::shared_ptr<ui::AlertController> progressAlert_;
    std::shared_ptr<ui::ProgressView> progressView_;
    // How far the dialog's presentation has got, so a dismissal never runs
    // ahead of it.
    std::shared_ptr<Presentation> progressPresentation_;
};
