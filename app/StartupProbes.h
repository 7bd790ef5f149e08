#pragma once

// What the app does at its start for demos, tests and the start-up
// benchmark, set by environment variables:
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
// Written paths are printed on stdout. Tests and benchmarks read these
// lines: they keep their form.

#include <chrono>
#include <functional>
#include <string>

namespace ui {
class Window;
}

class StartupProbes {
public:
    // Reads the variables once, when the app starts.
    static StartupProbes fromEnvironment();

    // The renderer's first-frame handler: the report, then `appFirstFrame`
    // (the app's own work at its first frame), then the pictures.
    std::function<void(ui::Window&)> firstFrameHandler(std::function<void()> appFirstFrame) const;
    // What runs once the web engine module is loaded: the report.
    std::function<void()> webEngineLoadedHandler() const;

private:
    void reportFirstFrame() const;
    void saveFirstFrame(const ui::Window& window) const;
    // The screenshot tour of every tab, or none; then quits if asked.
    void startTour(ui::Window& window) const;

    bool report_ = false;
    std::string screenshot_;
    std::string folder_;
    std::chrono::milliseconds settle_ { 4000 };
    std::string robotAddress_;
    bool exitAfter_ = false;
};
