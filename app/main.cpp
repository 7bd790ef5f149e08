// The process entry: the GTK renderer shows the app that AppDelegate builds.
//
// For demos, tests and the start-up benchmark, a few environment variables:
//   ZEL_SCREENSHOT=file.png       write the first frame to the file
//   ZEL_SCREENSHOTS=folder        write the first frame and each tab there
//   ZEL_SCREENSHOT_SETTLE_MS=N    time each tab gets to load first (4000)
//   ZEL_SCREENSHOT_ROBOT=address  then the robot tab with that robot's
//                                 control page open (robot-page.png)
//   ZEL_EXIT_AFTER_SCREENSHOTS=1  quit once they are written
//   ZEL_REPORT_FIRST_FRAME=1      print "first-frame rss-kib=N web-engine=0"
//                                 at the first frame, with the resident memory
//                                 then and whether WebKit was loaded yet (1),
//                                 and "web-engine-loaded rss-kib=N" once the
//                                 web engine module is
// Written paths are printed on stdout.
#include "app/AppDelegate.h"

#include "Common/ZEL_Nivra.h"

#include "robots/RobotTabController.h"

#include "platform/gtk/DeferredWebEngine.h"
#include "platform/gtk/GtkRenderer.h"
#include "platform/gtk/Screenshot.h"
#include "platform/gtk/ScreenshotTour.h"
#include "platform/process/ProcessReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool flag(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

// The robot tab showing a robot's control page, as a tap on it opens it.
std::vector<gtkui::ScreenshotTour::Scene> robotScenes(ui::Window& window)
{
    const char* address = std::getenv("ZEL_SCREENSHOT_ROBOT");
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window.rootViewController());
    if (!address || !*address || !tabs)
        return {};
    auto show = [tabs = std::weak_ptr(tabs), address = std::string(address)] {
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

// This executable's folder: an installed app finds what it ships from here,
// so it runs the same from any install prefix.
std::filesystem::path executableFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// The web engine module: beside the executable in the build folder, else
// where the install put it.
std::string webEngineModule()
{
    auto folder = executableFolder();
    std::error_code error;
    auto beside = folder / "zel-nivra-webkit.so";
    if (std::filesystem::exists(beside, error))
        return beside;
    return (folder / ZEL_MODULE_DIR_FROM_BIN / "zel-nivra-webkit.so").lexically_normal();
}

gtkui::GtkRenderer::Options rendererOptions()
{
    gtkui::GtkRenderer::Options options;
    options.iconFolder = (executableFolder() / ZEL_DATA_DIR_FROM_BIN / "icons").lexically_normal();
    options.version = "zel-nivra " ZEL_VERSION;
    options.helpSummary = "The companion app of the Zel Nivra robot: the maker's web sites, the robots on\n"
                          "the home Wi-Fi, their control pages and their firmware updates.";
    options.helpDescription = "Environment:\n"
                              "  ZEL_WIFI_INTERFACE   the network interface whose IPv4 /24 is scanned for robots\n"
                              "                       (wlan0, for example); unset, a wireless interface that is\n"
                              "                       up, else a wired one, chosen at each scan";
    return options;
}

}

int main(int argc, char** argv)
{
    auto renderer = std::make_unique<gtkui::GtkRenderer>(rendererOptions());
    const char* screenshot = std::getenv("ZEL_SCREENSHOT");
    const char* folder = std::getenv("ZEL_SCREENSHOTS");
    bool report = flag("ZEL_REPORT_FIRST_FRAME");
    renderer->setFirstFrameHandler([=](ui::Window& window, GtkWidget* content) {
        if (report) {
            std::printf("first-frame rss-kib=%ld web-engine=%d\n", platform::residentKiB(), platform::isMapped("libwebkitgtk-") ? 1 : 0);
            std::fflush(stdout);
        }
        gtkui::DeferredWebEngine::firstFrameDrawn();
        if (screenshot && *screenshot) {
            bool saved = gtkui::Screenshot::save(content, screenshot);
            std::printf("Screenshot%s: %s\n", saved ? "" : " failed", screenshot);
            std::fflush(stdout);
        }
        bool exitAfter = flag("ZEL_EXIT_AFTER_SCREENSHOTS");
        if (folder && *folder) {
            const char* settle = std::getenv("ZEL_SCREENSHOT_SETTLE_MS");
            auto wait = std::chrono::milliseconds(settle && *settle ? std::atoi(settle) : 4000);
            gtkui::ScreenshotTour::start(window, folder, wait, robotScenes(window), [exitAfter] {
                if (exitAfter)
                    ui::Application::shared().terminate(0);
            });
        } else if (exitAfter) {
            ui::Application::shared().terminate(0);
        }
    });
    ui::Application::shared().setRenderer(std::move(renderer));
    // Web data and caches under the user's folders, beside the settings.
    gtkui::DeferredWebEngine::install(webEngineModule(), "zel-nivra", [report] {
        if (report) {
            std::printf("web-engine-loaded rss-kib=%ld\n", platform::residentKiB());
            std::fflush(stdout);
        }
    });
    int status = ui::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
    // The settings written last may still be on their way to the disk.
    (void)ZEL_Nivra::defaults().flush();
    return status;
}
