#pragma once

namespace ui {

// A rectangle in points, origin at the top left.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double midX() const { return x + width / 2; }
    constexpr double midY() const { return y + height / 2; }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}
