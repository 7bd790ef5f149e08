#pragma once

#include "platform/dispatch/OnceCallback.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace gtkui {

// What the app reaches outside itself through the desktop:
//   - URLs go to the desktop's default handler of their scheme through GIO
//     (no shell, nothing parsed by us beyond the scheme);
//   - the phone's "app-settings:" (the app's page in the system settings,
//     shown when a robot's Wi-Fi must be joined) opens the desktop's network
//     settings: `gnome-control-center wifi`, or `nm-connection-editor`
//     where there is no GNOME Settings, or nothing when neither exists;
//   - keeping the screen awake inhibits idleness through the session
//     manager (nothing happens without one), giving it the app's reason.
// Main thread.
class DesktopServices {
public:
    DesktopServices(GtkApplication* application, std::string keepAwakeReason);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    struct Launch {
        enum class Kind { DefaultHandler, Program, Nothing };
        Kind kind = Kind::Nothing;
        // The program and its arguments, for Program.
        std::vector<std::string> argv;
    };
    // What opening the URL does. `findProgram` says whether a program is
    // installed (the search path by default).
    static Launch plan(const std::string& url, const std::function<bool(const std::string&)>& findProgram = {});

    // Opens the URL. The completion runs once, on the main queue, after this
    // returns: false when no handler, program or settings app could take it.
    void openURL(const std::string& url, GtkWindow* parent, platform::OnceCallback<void(bool opened)> completion);

    // While inhibited the session does not blank the screen or go idle.
    void setIdleInhibited(bool inhibited, GtkWindow* window);
    bool isIdleInhibited() const { return cookie_ != 0; }

private:
    GtkApplication* application_;
    std::string keepAwakeReason_;
    guint cookie_ = 0;
};

}
