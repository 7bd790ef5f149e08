/*
 * Walks a window through its tabs and then the caller's scenes, one picture at a time, without
 * blocking the main thread. next() picks the next stop and hands its name to takeSettled(), which
 * waits, takes the picture after a drawn frame and calls next() again; with no stop left, next()
 * puts the tab back and calls done_. tab_ and scene_ carry the position between these calls. The
 * window is held weakly, so the tour ends early if it goes away.
 */
#include "ScreenshotTour.h"

#include "GtkRenderer.h"
#include "Screenshot.h"
#include "WindowHost.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace gtkui {

void ScreenshotTour::start(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                           std::vector<Scene> scenes, std::function<void()> done)
{
    // The constructor is private, which rules out make_shared. Once start() returns, the callbacks
    // queued by takeSettled() are what keeps the tour alive.
    std::shared_ptr<ScreenshotTour> tour(
        new ScreenshotTour(window, std::move(folder), settle, std::move(scenes), std::move(done)));
    tour->take("first");
    tour->next();
}

ScreenshotTour::ScreenshotTour(ui::Window& window, std::filesystem::path folder, std::chrono::milliseconds settle,
                               std::vector<Scene> scenes, std::function<void()> done)
    : window_(window.weak_from_this()), folder_(std::move(folder)), settle_(settle), scenes_(std::move(scenes)),
      done_(std::move(done))
{
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window.rootViewController()))
        originalTab_ = tabs->selectedIndex();
}

void ScreenshotTour::take(const std::string& name)
{
    if (auto window = window_.lock())
        save(*window, folder_ / (name + ".png"));
}

void ScreenshotTour::save(const ui::Window& window, const std::filesystem::path& path)
{
    WindowHost* host = GtkRenderer::hostOf(window);
    if (!host)
        return;
    if (Screenshot::save(GTK_WIDGET(host->window()), path.string()))
        std::printf("Screenshot: %s\n", path.c_str());
    else
        std::printf("Screenshot failed: %s\n", path.c_str());
    std::fflush(stdout);
}

void ScreenshotTour::next()
{
    auto window = window_.lock();
    WindowHost* host = window ? GtkRenderer::hostOf(*window) : nullptr;
    auto tabs = window ? std::dynamic_pointer_cast<ui::TabBarController>(window->rootViewController()) : nullptr;
    // tab_ starts at -1, so with three tabs the first three calls select 0, 1 and 2 for tab-1 to
    // tab-3, and the fourth goes on to the scenes.
    if (host && tabs && tab_ + 1 < static_cast<int>(tabs->viewControllers().size())) {
        ++tab_;
        // Selected as the app selects, not as the user does: the tab memory
        // must not remember the tour.
        tabs->setSelectedIndex(tab_);
        return takeSettled("tab-" + std::to_string(tab_ + 1));
    }
    if (host && scene_ < scenes_.size()) {
        const Scene& scene = scenes_[scene_++];
        scene.show();
        return takeSettled(scene.name);
    }
    if (tabs)
        tabs->setSelectedIndex(originalTab_);
    if (done_)
        done_();
}

void ScreenshotTour::takeSettled(std::string name)
{
    // The picture is taken right after a frame, when the layout is fresh: a
    // page still loading may have asked for another one since the last.
    platform::MainQueue::shared().asyncAfter(settle_, [self = shared_from_this(), name = std::move(name)] {
        auto window = self->window_.lock();
        WindowHost* host = window ? GtkRenderer::hostOf(*window) : nullptr;
        // Without a host there is no frame to wait for; next() then finds none either and goes
        // straight to its end, so done_ still runs.
        if (!host) {
            self->next();
            return;
        }
        host->whenNextFrameDrawn([self, name] {
            self->take(name);
            self->next();
        });
    });
}

}
