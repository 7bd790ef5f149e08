#pragma once

#include <optional>
#include <string>

namespace ui {

// Which frame a navigation would load in. NewWindow: the action asks for a
// window that does not exist yet (UIDelegate::createWebView).
enum class NavigationTarget { MainFrame, Subframe, NewWindow };

// One navigation a page or the app is about to make, as the navigation
// delegate is asked about it. A plain value.
struct NavigationAction {
    // The URL of the action's request, exactly as the page wrote it (letter
    // case kept). None when the request carries no URL.
    std::optional<std::string> url;
    NavigationTarget target = NavigationTarget::MainFrame;
};

// The answer to NavigationDelegate::decidePolicyForNavigationAction.
enum class NavigationActionPolicy { Cancel, Allow };

}
