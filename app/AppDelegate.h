#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <memory>

class RobotTabController;

namespace ui {
class AlertController;
class Window;
}

// Builds the app at launch: the only window, at the size and state it was
// last left in, whose root is the three-tab bar (Web, Robot, Hỗ trợ) with
// the tab last chosen selected, in the app's dark, palette-coloured looks.
class AppDelegate final : public ui::ApplicationDelegate {
public:
    // Called once by the application on the main queue; always succeeds.
    bool didFinishLaunching(ui::Application& application, const ui::LaunchOptions& options) override;
    // During a firmware update past its confirmation the app does not end at
    // once: it asks, "Huỷ" first, and the run goes on unless the user quits.
    bool applicationShouldTerminate(ui::Application& application) override;

    // Null until launch has finished.
    const std::shared_ptr<ui::Window>& window() const { return window_; }

private:
    void askToQuitDuringUpdate(ui::Application& application);

    std::shared_ptr<ui::Window> window_;
    // Owned by the window's tab bar.
    std::weak_ptr<RobotTabController> robotTab_;
    std::weak_ptr<ui::AlertController> quitQuestion_;
};
