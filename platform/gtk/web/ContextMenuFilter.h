#pragma once

#include <webkit/webkit.h>

namespace gtkui {

// The context menu a page gets: WebKit's own, without the items that lead
// nowhere in the app. Downloads are refused by the network session, a
// video is never shown fullscreen (PageLimits), and a window the menu asks
// for is not the user's click on the page, so the app opens none;
// offering them would be a menu of dead items. "Inspect Element" is there only for a view with
// developer extras, which WebKit offers it for alone, and is kept for them.
// The rest (clipboard, editing, history, links, media playback, spelling)
// stays as WebKit words it, in the desktop's language from WebKit's own
// catalogue.
class ContextMenuFilter {
public:
    // Whether an item of this stock action stays in the menu.
    static bool offers(WebKitContextMenuAction action);

    // Removes from the menu, and from its submenus, every item that offers()
    // refuses, then the separators that are left at either end or next to
    // another one. A submenu left empty goes too.
    static void apply(WebKitContextMenu* menu);

    ContextMenuFilter() = delete;
};

}
