#pragma once

#include "platform/dispatch/OnceCallback.h"
#include "platform/gtk/DesktopTexts.h"
#include "platform/web/UIDelegate.h"

#include <gtk/gtk.h>

#include <string>

namespace gtkui {

// The web view's own question when a page asks for the camera or the
// microphone and the app leaves the choice to the user: a small modal window
// over the web view's window that names the page's origin and what it wants,
// with a button to allow and one to deny, in the app's words. It remembers
// nothing.
//
// WebKitGTK has no prompt of its own (it denies what nobody answers), so the
// engine shows this one.
class CapturePermissionPrompt {
public:
    using Answer = platform::OnceCallback<void(bool allowed)>;

    // The name of the prompt's window (gtk_widget_get_name), so that a test
    // can find it among the toplevels.
    static constexpr const char* windowName = "capture-permission-prompt";

    // Shows the prompt over the window that holds `over`. The answer comes
    // once, on the main queue: true for allow; false for deny, for closing
    // the prompt, and for its parent window going away. The prompt owns
    // itself until then.
    static void show(GtkWidget* over, const std::string& origin, ui::MediaCaptureType type,
                     const DesktopTexts::CaptureQuestion& texts, Answer answer);
};

}
