#pragma once

#include "robots/RobotTabController.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/SimulatorProcess.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

namespace robotstest {

// The robot tab in a real window, ready for a firmware update: the product
// web service simulator answers at the build's service address, where the
// tab's updater asks. Steps are clicks in the window, as the user makes them.
// Main queue; one at a time, as there is one service address.
class FirmwareWindow {
public:
    // Starts the service, then shows the tab in a window of a phone's size.
    // False when the service did not come up; nothing is shown then.
    [[nodiscard]] bool open();

    GtkWidget* root() const;
    // The alert with this title once it stands still on screen, or null when
    // it has not by the timeout.
    std::shared_ptr<ui::AlertController> waitForAlert(const std::string& title,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Clicks the shown button with this title; false when there is none.
    bool click(const std::string& title);

    std::unique_ptr<test::SimulatorProcess> service;
    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

}
