#pragma once

#include "Color.h"

#include <optional>

namespace ui {

// How a tab bar's background looks. A value, copied when given to a tab bar.
class TabBarAppearance {
public:
    enum class Background { Default, Opaque };

    // Resets the background colour to the style's own (unset).
    void configureWithOpaqueBackground() { reset(Background::Opaque); }

    Background background() const { return background_; }

    // Unset uses the interface style's bar colour.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }

    friend bool operator==(const TabBarAppearance&, const TabBarAppearance&) = default;

private:
    void reset(Background background)
    {
        background_ = background;
        backgroundColor_.reset();
    }

    Background background_ = Background::Default;
    std::optional<Color> backgroundColor_;
};

}
