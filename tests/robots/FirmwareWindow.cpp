/*
 * Brings up the simulated service before the tab, window and driver, which stay null if the
 * service is not ready, so the other methods need an open() that returned true. Waiting polls the
 * driver and the widget tree together, and clicking acts on whatever button is found at that
 * moment.
 */
#include "FirmwareWindow.h"

#include "platform/gtk/GtkTestApp.h"
#include "support/RunLoop.h"

namespace robotstest {

bool FirmwareWindow::open()
{
    service = std::make_unique<test::SimulatorProcess>(
        test::serviceSimPath(), std::vector<std::string> { "--console", "off", "--assistant", "off" });
    if (!service->ready())
        return false;
    test::gtkRenderer();
    tab = std::make_shared<RobotTabController>();
    window = test::showWindow(tab);
    driver = std::make_unique<ui::TestDriver>(tab);
    return true;
}

GtkWidget* FirmwareWindow::root() const
{
    return test::windowWidget(*window);
}

std::shared_ptr<ui::AlertController> FirmwareWindow::waitForAlert(const std::string& title,
    std::chrono::milliseconds timeout)
{
    bool shown = test::runUntil(
        [&] {
            auto top = driver->topAlert();
            // The driver knowing the alert is not enough: its title must also be found as a label
            // in the window.
            return top && top->title() == title && driver->settled() && test::findLabel(root(), title);
        },
        timeout);
    return shown && test::waitForFrame(*window) ? driver->topAlert() : nullptr;
}

bool FirmwareWindow::click(const std::string& title)
{
    GtkWidget* button = test::findButton(root(), title);
    return button && test::click(button);
}

}
