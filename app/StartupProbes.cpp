/*
 * Turns environment variables into a plain value, and that value into the callbacks run at the
 * first frame and once the web engine is loaded. The first frame leads to the report, the app's
 * own work, the single picture and then the tour; the process may quit when the tour ends, or at
 * once when there is none. The callbacks carry copies of what they need, so they may outlive the
 * object that made them.
 */
#include "StartupProbes.h"

#include "robots/RobotTabController.h"

#include "platform/gtk/ScreenshotTour.h"
#include "platform/process/ProcessReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// getenv gives null for an unset variable, from which no std::string may be built, so unset and
// empty both read as empty here.
std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Anything but an empty value or exactly "0" turns the flag on: "1" does, and so does "no".
bool flag(const char* name)
{
    std::string value = variable(name);
    return !value.empty() && value != "0";
}

// The robot tab showing a robot's control page, as a tap on it opens it.
std::vector<gtkui::ScreenshotTour::Scene> robotScenes(ui::Window& window, const std::string& address)
{
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window.rootViewController());
    if (address.empty() || !tabs)
        return {};
    // The weak pointer keeps the scene from prolonging the tab bar's life; if that is gone when
    // the scene runs, the loop does nothing. The robot tab is found by its type, so its position
    // among the tabs may change.
    auto show = [tabs = std::weak_ptr(tabs), address] {
        auto shown = tabs.lock();
        for (std::size_t i = 0; shown && i < shown->viewControllers().size(); ++i) {
            if (auto robots = std::dynamic_pointer_cast<RobotTabController>(shown->viewControllers()[i])) {
                shown->setSelectedIndex(static_cast<int>(i));
                robots->openRobot(address);
            }
        }
    };
    return { { "robot-page", std::move(show) } };
}

}

StartupProbes StartupProbes::fromEnvironment()
{
    StartupProbes probes;
    probes.report_ = flag("ZEL_REPORT_FIRST_FRAME");
    probes.screenshot_ = variable("ZEL_SCREENSHOT");
    probes.folder_ = variable("ZEL_SCREENSHOTS");
    std::string settle = variable("ZEL_SCREENSHOT_SETTLE_MS");
    // atoi reads leading digits and gives 0 when there are none: "1500ms" means 1500, "abc" means
    // no settling time.
    if (!settle.empty())
        probes.settle_ = std::chrono::milliseconds(std::atoi(settle.c_str()));
    probes.robotAddress_ = variable("ZEL_SCREENSHOT_ROBOT");
    probes.exitAfter_ = flag("ZEL_EXIT_AFTER_SCREENSHOTS");
    return probes;
}

std::function<void(ui::Window&)> StartupProbes::firstFrameHandler(std::function<void()> appFirstFrame) const
{
    return [probes = *this, appFirstFrame = std::move(appFirstFrame)](ui::Window& window) {
        // The report comes first because the app's own work here starts the web engine's loading,
        // which would otherwise count in the memory figure and the web-engine flag.
        probes.reportFirstFrame();
        appFirstFrame();
        probes.saveFirstFrame(window);
        probes.startTour(window);
    };
}

std::function<void()> StartupProbes::webEngineLoadedHandler() const
{
    return [report = report_] {
        if (report) {
            std::printf("web-engine-loaded rss-kib=%ld\n", platform::residentKiB());
            std::fflush(stdout);
        }
    };
}

void StartupProbes::reportFirstFrame() const
{
    if (!report_)
        return;
    std::printf("first-frame rss-kib=%ld web-engine=%d\n", platform::residentKiB(), platform::isMapped("libwebkitgtk-") ? 1 : 0);
    // Output to a pipe is buffered in blocks; unflushed, the line could stay here while
    // AppStartBench waits for it and gives up after 10 s.
    std::fflush(stdout);
}

void StartupProbes::saveFirstFrame(const ui::Window& window) const
{
    if (!screenshot_.empty())
        gtkui::ScreenshotTour::save(window, screenshot_);
}

void StartupProbes::startTour(ui::Window& window) const
{
    // Without a folder there is no tour whose end could trigger the exit, so it happens here,
    // after saveFirstFrame has been called.
    if (folder_.empty()) {
        if (exitAfter_)
            ui::Application::shared().terminate(0);
        return;
    }
    gtkui::ScreenshotTour::start(window, folder_, settle_, robotScenes(window, robotAddress_), [exitAfter = exitAfter_] {
        if (exitAfter)
            ui::Application::shared().terminate(0);
    });
}
