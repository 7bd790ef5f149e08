#pragma once

#include "DesktopTexts.h"

#include "platform/ui/Renderer.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace gtkui {

class DesktopServices;
class Presenter;
class StyleSheet;
class ViewWidgets;
class WindowHost;
struct WindowShortcut;

// Shows the UI model in GTK 4 windows and feeds the user's input back to it.
// Install it once with Application::shared().setRenderer() before
// applicationMain(); then every model change reaches it on the main queue.
//
// The app is a GtkApplication: a second launch in the same session activates
// the first one (which raises its window) and exits, so only one process
// ever writes the settings. Windows open at the model window's geometry, or
// phone-sized when it has none; they are resizable, and dark
// when the model window asks for it (the prefer-dark setting, which web
// content follows too). Roles are split: WindowHost (window and layers),
// TabBarHost (tab bar), ViewWidgets (view widgets and input), the layouts
// (ConstraintLayout, StackLayout), Presenter (alerts, sheets, popovers),
// StyleSheet (CSS) and DesktopServices (URLs, settings, idle).
class GtkRenderer final : public ui::Renderer {
public:
    struct Options {
        std::string applicationId = "vn.zelnivra.App";
        // The size of a window whose model gives no geometry.
        int width = 390;
        int height = 844;
        // False lets several processes run side by side (tests).
        bool singleInstance = true;
        // A folder of icon themes searched before the system's, for an app
        // installed outside the system's data folders; empty: none.
        std::string iconFolder;
        // The command line besides GApplication's own options: --version
        // prints `version` and exits (offered only when it is given); --help
        // shows `helpSummary` above the options and `helpDescription` below.
        std::string version;
        std::string helpSummary;
        std::string helpDescription;
        // What this layer shows in the app's words; the app's main also
        // gives the capture question to the web engine (DeferredWebEngine).
        DesktopTexts texts;
    };

    explicit GtkRenderer(Options options);
    GtkRenderer();
    ~GtkRenderer() override;

    // Runs GTK until quit(), Ctrl-C or SIGTERM, or until the last window is
    // closed. A second instance returns 0 at once, without launching.
    int run(int argc, char** argv, platform::Task didLaunch) override;
    void quit(int status) override;

    // For tests and tools that run the main loop themselves: starts GTK and
    // launches now (didLaunch runs before this returns). Once per renderer.
    void start(platform::Task didLaunch);

    // Called once, on the main queue, when the first window has drawn its
    // first frame, with that window.
    void setFirstFrameHandler(std::function<void(ui::Window&)> handler)
    {
        firstFrame_ = std::move(handler);
    }

    // The host showing a model window; null while it is not shown.
    static WindowHost* hostOf(const ui::Window& window);
    GtkApplication* application() const { return application_; }
    DesktopServices* desktop() const { return desktop_.get(); }
    StyleSheet* styles() const { return styles_.get(); }

    void windowChanged(ui::Window& window) override;
    void viewChanged(ui::View& view, ui::ViewProperty property) override;
    void subviewsChanged(ui::View& parent) override;
    void constraintsActivated(const std::vector<std::shared_ptr<ui::Constraint>>& constraints) override;
    void constraintsDeactivated(const std::vector<std::shared_ptr<ui::Constraint>>& constraints) override;
    void presentationWillBegin(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated) override;
    void presentationDidEnd(ui::ViewController& presenter, ui::ViewController& presented) override;
    void dismissalWillBegin(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated) override;
    void dismissalDidEnd(ui::ViewController& presenter, ui::ViewController& presented) override;
    void controllerChanged(ui::ViewController& controller) override;
    void tabBarChanged(ui::TabBarController& controller) override;
    void idleTimerChanged(bool disabled) override;

private:
    void addCommandLine();
    static gint handleLocalOptions(GApplication* application, GVariantDict* options, gpointer self) noexcept;
    static void startup(GApplication* application, gpointer self) noexcept;
    static void activate(GApplication* application, gpointer self) noexcept;
    static gboolean terminate(gpointer self) noexcept;
    void makeApplication();
    WindowHost* keyHost() const;
    // What a window's shortcut does; whether it was used.
    bool runShortcut(WindowHost& host, ui::Window& window, const WindowShortcut& shortcut);

    Options options_;
    GtkApplication* application_ = nullptr;
    std::unique_ptr<StyleSheet> styles_;
    std::unique_ptr<ViewWidgets> widgets_;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<DesktopServices> desktop_;
    platform::Task didLaunch_;
    std::function<void(ui::Window&)> firstFrame_;
    bool firstFrameAsked_ = false;
    int status_ = 0;
};

}
