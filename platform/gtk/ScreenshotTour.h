#pragma once


#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace ui {
class Window;
}

namespace gtkui {

// For demos on machines nobody looks at: pictures of the window as it comes
// up and of each tab. Writes first.png, then selects each tab in turn (as
// the app would, so the choice is not remembered), waits for it to settle,
// writes tab-1.png, tab-2.png... and puts the first selection back. Prints
// the path of each file as it is written. Main thread.
class ScreenshotTour : public std::enable_shared_from_this<ScreenshotTour> {
public:
    // settle: how long a tab is given to load its content before its picture.
    static void start(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                      std::function<void()> done);

private:
    ScreenshotTour(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                   std::function<void()> done);
    void next();
    void take(const std::string& name);

    std::weak_ptr<ui::Window> window_;
    std::filesystem::path folder_;
    std::chrono::milliseconds settle_;
    std::function<void()> done_;
    int tab_ = -1;
    int originalTab_ = 0;
};

}
