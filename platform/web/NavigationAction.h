#pragma once

#include <optional>
#include <string>

namespace ui {

// Which frame a navigation would load in. NewWindow: the action asks for a
// window that does not exist yet (UIDelegate::createWebView). UnknownFrame:
// the engine cannot tell the main frame from a subframe (WebKitGTK, whose
// navigation actions name no frame).
enum class NavigationTarget { MainFrame, Subframe, NewWindow, UnknownFrame };

// Whether the user's own click or key press started an action, as the
// engine saw it. A script on a timer, a redirect or the app's own load did
// not; a script run by the user's click did, for as long as the engine
// grants it (a browser's "transient activation").
enum class UserGesture { No, Yes };

// One navigation a page or the app is about to make, as the navigation
// delegate is asked about it. A plain value.
struct NavigationAction {
    // The URL of the action's request, exactly as the page wrote it (letter
    // case kept). None when the request carries no URL.
    std::optional<std::string> url;
    NavigationTarget target = NavigationTarget::MainFrame;
    UserGesture gesture = UserGesture::No;
    // The address of the document that made the navigation (the main
    // frame's, a subframe's), or only its origin, where the engine tells; a
    // page cannot make it name another origin, only withhold it. WebKitGTK
    // tells it through the request's Referer: there for a web address unless
    // the page's referrer policy withholds it, never for another program's
    // link (tel:, mailto:…).
    std::optional<std::string> sourceURL;
};

// The answer to NavigationDelegate::decidePolicyForNavigationAction.
enum class NavigationActionPolicy { Cancel, Allow };

}
