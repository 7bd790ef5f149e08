#pragma once

namespace ui {
class ViewController;
}

// The screen a firmware update runs for: the robot tab. The updater reaches it
// only through this interface and holds it weakly, so the firmware layer
// knows nothing of the robot tab, and an updater never keeps its screen
// alive. Every call comes on the main queue.
class FirmwareUpdaterOwner {
public:
    virtual ~FirmwareUpdaterOwner() = default;

    // The controller the updater's dialogs are presented from (from its top
    // presenter) and the final alert is shown on.
    virtual ui::ViewController& viewController() = 0;
    // True while the robot's control page is on screen (its view not hidden).
    virtual bool isPageShowing() const = 0;
    // Leaves the control page for the home screen. Called once per run at
    // most, when the upload begins and isPageShowing() is true, so the robot's
    // page is closed before the robot restarts.
    virtual void showHome() = 0;
};
