#pragma once

#include "Color.h"
#include "Font.h"

#include <optional>

namespace ui {

// The attributes of a control's title text; an unset one keeps the control's
// default.
struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

}
