#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Window;
}

namespace gtkui {

// For demos on machines nobody looks at: pictures of the window as it comes
// up and of each tab. Writes first.png, then selects each tab in turn (as
// the app would, so the choice is not remembered), waits for it to settle,
// writes tab-1.png, tab-2.png..., then the scenes the caller adds (each set
// up, given the same time, and written as <name>.png), and puts the first
// selection back. Prints the path of each file as it is written. Main thread.
class ScreenshotTour : public std::enable_shared_from_this<ScreenshotTour> {
public:
    struct Scene {
        std::string name;
        std::function<void()> show;
    };

    // settle: how long a tab or scene is given to load its content before
    // its picture.
    static void start(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                      std::vector<Scene> scenes, std::function<void()> done);
    // One picture of the window as it is drawn now, written and its path
    // printed as the tour does each of its own; nothing while the window is
    // not shown.
    static void save(const ui::Window& window, const std::filesystem::path& path);

private:
    ScreenshotTour(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                   std::vector<Scene> scenes, std::function<void()> done);
    void next();
    // Takes the picture once the content has had its time, then goes on.
    void takeSettled(std::string name);
    void take(const std::string& name);

    std::weak_ptr<ui::Window> window_;
    std::filesystem::path folder_;
    std::chrono::milliseconds settle_;
    std::vector<Scene> scenes_;
    std::function<void()> done_;
    int tab_ = -1;
    std::size_t scene_ = 0;
    int originalTab_ = 0;
};

}
