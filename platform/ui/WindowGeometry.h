#pragma once

namespace ui {

// A window's size in pixels, as it is when not maximised, and whether it is
// maximised.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool maximized = false;

    friend constexpr bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

}
