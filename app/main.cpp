// The process entry: the GTK renderer shows the app that AppDelegate builds.
//
// For demos, tests and the start-up benchmark, a few environment variables:
//   ZEL_SCREENSHOT=file.png       write the first frame to the file
//   ZEL_SCREENSHOTS=folder        write the first frame and each tab there
//   ZEL_SCREENSHOT_SETTLE_MS=N    time each tab gets to load first (4000)
//   ZEL_EXIT_AFTER_SCREENSHOTS=1  quit once they are written
//   ZEL_REPORT_FIRST_FRAME=1      print "first-frame rss-kib=N" at the first
//                                 frame, with the resident memory then
// Written paths are printed on stdout.
#include "app/AppDelegate.h"

#include "platform/gtk/GtkRenderer.h"
#include "platform/gtk/Screenshot.h"
#include "platform/gtk/ScreenshotTour.h"
#include "platform/gtk/web/WebKitEngine.h"
#include "platform/ui/Application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The resident memory of this process now, in KiB, from /proc.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool flag(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

}

int main(int argc, char** argv)
{
    auto renderer = std::make_unique<gtkui::GtkRenderer>();
    const char* screenshot = std::getenv("ZEL_SCREENSHOT");
    const char* folder = std::getenv("ZEL_SCREENSHOTS");
    bool report = flag("ZEL_REPORT_FIRST_FRAME");
    if ((screenshot && *screenshot) || (folder && *folder) || report) {
        renderer->setFirstFrameHandler([=](ui::Window& window, GtkWidget* content) {
            if (report) {
                std::printf("first-frame rss-kib=%ld\n", residentKiB());
                std::fflush(stdout);
            }
            if (screenshot && *screenshot) {
                bool saved = gtkui::Screenshot::save(content, screenshot);
                std::printf("Screenshot%s: %s\n", saved ? "" : " failed", screenshot);
                std::fflush(stdout);
            }
            bool exitAfter = flag("ZEL_EXIT_AFTER_SCREENSHOTS");
            if (folder && *folder) {
                const char* settle = std::getenv("ZEL_SCREENSHOT_SETTLE_MS");
                auto wait = std::chrono::milliseconds(settle && *settle ? std::atoi(settle) : 4000);
                gtkui::ScreenshotTour::start(window, folder, wait, [exitAfter] {
                    if (exitAfter)
                        ui::Application::shared().terminate(0);
                });
            } else if (exitAfter) {
                ui::Application::shared().terminate(0);
            }
        });
    }
    ui::Application::shared().setRenderer(std::move(renderer));
    // Web data and caches under the user's folders, beside the settings.
    gtkui::WebKitEngine::install("zel-nivra");
    return ui::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
}
