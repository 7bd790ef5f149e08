#pragma once

namespace ui {

class Application;

// What the app was started with. The desktop passes nothing the app uses.
struct LaunchOptions { };

// The app's side of the application: it builds the app when the process has
// started. Owned by the application for the whole process.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Called once, on the main queue, when windows can be shown. Returns
    // whether the launch succeeded; the platform does not act on a false.
    virtual bool didFinishLaunching(Application& application, const LaunchOptions& options) = 0;

    // The user asks to quit (a shortcut, the window's close button). True:
    // the app ends now. False: it goes on; the delegate may ask the user and
    // call Application::terminate() itself. Main queue.
    virtual bool applicationShouldTerminate(Application&) { return true; }
};

}
