#pragma once

#include "ApplicationDelegate.h"
#include "Renderer.h"

#include "platform/dispatch/OnceCallback.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class Window;

// The running app: its delegate, its key window, and the few services that
// reach outside it (opening URLs, keeping the screen awake). One per process,
// made on first use and never destroyed. Main queue only.
class Application {
public:
    // The address of the app's own page in the system settings. On the
    // desktop the renderer's URL opener maps it to the network settings.
    static constexpr std::string_view openSettingsURLString = "app-settings:";

    static Application& shared();

    // Set by applicationMain(); null before.
    ApplicationDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(std::unique_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // The window last made key and visible, while someone keeps it.
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

    // Called exactly once, on the main queue and never inside openURL: true
    // when the desktop took the URL, false when nothing could open it.
    using URLOpened = platform::OnceCallback<void(bool opened)>;
    // Hands a URL to the system (a browser, a messaging app, the settings).
    // Without an opener (headless) the URL is dropped and reported unopened;
    // so is a URL that names a local path, which no caller may have opened.
    void openURL(const std::string& url, URLOpened completion = {});
    // A "file:" URL, whatever its host (the desktop drops the host and opens
    // the path), or one of another scheme whose path stands without a host
    // ("help:/usr/…", "x:///etc/…"): what a web page must never get opened
    // with the user's default program.
    static bool namesLocalPath(std::string_view url);
    // Gets every URL with its completion, which it must run once.
    using URLOpener = std::function<void(const std::string& url, URLOpened completion)>;
    // Installed by the renderer (opening through GIO, no shell) or a test;
    // returns the opener it replaces.
    URLOpener setURLOpener(URLOpener opener);

    // True keeps the screen from locking or blanking (the renderer inhibits
    // idleness while it is set).
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);

    // The renderer, installed once before applicationMain(); null headless.
    Renderer* renderer() const { return renderer_.get(); }
    void setRenderer(std::unique_ptr<Renderer> renderer) { renderer_ = std::move(renderer); }

    // Ends applicationMain() with the status.
    void terminate(int status);
    // What the renderer asks when the user would quit: the delegate's
    // applicationShouldTerminate, true without a delegate.
    bool shouldTerminate();

private:
    Application() = default;
    friend class Window;
    friend int applicationMain(int, char**, const std::function<std::unique_ptr<ApplicationDelegate>()>&);

    void setKeyWindow(std::weak_ptr<Window> window) { keyWindow_ = std::move(window); }

    std::unique_ptr<ApplicationDelegate> delegate_;
    std::weak_ptr<Window> keyWindow_;
    URLOpener opener_;
    bool idleTimerDisabled_ = false;
    std::unique_ptr<Renderer> renderer_;
    // Headless only: the loop applicationMain() runs and what it returns.
    void* headlessLoop_ = nullptr;
    int exitStatus_ = 0;
};

// The process's entry into the app. Makes the delegate, installs it, and runs
// the main loop (the renderer's, or headless the GLib default context's) until
// Application::terminate(); didFinishLaunching runs once on the main queue
// when the loop is running. Returns the exit status. Call it from main() on
// the main thread, once.
int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate);

}
