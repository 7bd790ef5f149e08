#pragma once

#include "platform/web/UIDelegate.h"

#include <functional>
#include <string>

namespace gtkui {

// The words this layer shows of its own, in the app's language: the app
// gives them (GtkRenderer::Options), as this layer holds no sentence.
struct DesktopTexts {
    // The list of keyboard shortcuts (WindowShortcut::showAll): its title,
    // which also heads its one section, and each group and key's title.
    struct ShortcutTitles {
        std::string window;
        std::string windowGroup;
        std::string quit;
        std::string closeWindow;
        std::string closeDialog;
        std::string showShortcuts;
        std::string tabsGroup;
        std::string selectTab;
        std::string nextTab;
        std::string previousTab;
        std::string pageGroup;
        std::string openMenu;
        std::string reloadPage;
    };

    // A page's request for the camera or the microphone that the user
    // answers (CapturePermissionPrompt): the window's title, its two
    // buttons, and the question naming the page's origin and what it wants.
    struct CaptureQuestion {
        std::string title;
        std::string allow;
        std::string deny;
        std::function<std::string(const std::string& origin, ui::MediaCaptureType)> message;
    };

    ShortcutTitles shortcuts;
    // Given to the session while the screen is kept awake.
    std::string keepAwakeReason;
    CaptureQuestion capture;
};

}
