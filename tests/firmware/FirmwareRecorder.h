#pragma once

#include "platform/ui/Renderer.h"

#include <chrono>
#include <string>
#include <vector>

namespace ui {
class ProgressView;
}

namespace fwtest {

// A renderer that writes down what an update run shows, as a screen would
// receive it: each message of the progress dialog with its bar, the idle
// timer, and every dialog that comes up, in one timeline. Installed on the
// shared Application for the life of the object. Main queue.
class FirmwareRecorder final : public ui::Renderer {
public:
    // One message of the progress dialog and the bar as that step of the run
    // left it.
    struct ProgressStep {
        std::string message;
        bool barHidden = true;
        float progress = 0;
        const ui::ProgressView* bar = nullptr;
        // The main queue's clock when the message was set.
        std::chrono::steady_clock::time_point at;
    };

    FirmwareRecorder() = default;

    static FirmwareRecorder& install();
    static void uninstall();

    int run(int, char**, platform::Task didLaunch) override
    {
        didLaunch();
        return 0;
    }
    void quit(int) override { }
    void viewChanged(ui::View& view, ui::ViewProperty property) override;
    void presentationWillBegin(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated) override;
    void dismissalWillBegin(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated) override;
    void controllerChanged(ui::ViewController& controller) override;
    void idleTimerChanged(bool disabled) override;

    // The messages in order, with a repeated message (the same step shown
    // again) kept once.
    std::vector<std::string> progressMessages() const;
    // Index of the first timeline event equal to `event` at or after `from`;
    // -1 when there is none.
    int find(const std::string& event, std::size_t from = 0) const;

    std::vector<ProgressStep> progress;
    std::vector<bool> idleTimer;
    // "progress:<message>", "present:<title>", "dismiss:<title>",
    // "idle:on"/"idle:off" (on: the screen may lock).
    std::vector<std::string> timeline;
    // Who presented what, by title: { presenter, presented }.
    std::vector<std::pair<std::string, std::string>> presentations;
    // How many progress dialogs were made.
    int progressDialogs = 0;
};

}
