#include "WindowMemory.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include <algorithm>

namespace {

// Smaller than a phone's screen is too small for the app's screens; larger
// than any screen is a value the file should not have held.
constexpr double minimumWidth = 360;
constexpr double minimumHeight = 480;
constexpr double maximumSide = 16384;

// The stored side as a whole number of pixels, within its bounds.
std::optional<int> side(const nlohmann::json& stored, const char* name, double minimum)
{
    auto it = stored.find(name);
    if (it == stored.end() || !it->is_number_integer())
        return std::nullopt;
    return static_cast<int>(std::clamp(it->get<double>(), minimum, maximumSide));
}

}

namespace WindowMemory {

std::optional<ui::WindowGeometry> restored()
{
    auto stored = ZEL_Nivra::defaults().value(SettingsKeys::window);
    if (!stored || !stored->is_object())
        return std::nullopt;
    auto width = side(*stored, "width", minimumWidth);
    auto height = side(*stored, "height", minimumHeight);
    auto maximized = stored->find("maximized");
    if (!width || !height || maximized == stored->end() || !maximized->is_boolean())
        return std::nullopt;
    return ui::WindowGeometry { *width, *height, maximized->get<bool>() };
}

void remember(const ui::WindowGeometry& geometry)
{
    ZEL_Nivra::defaults().setValue(SettingsKeys::window,
        { { "width", geometry.width }, { "height", geometry.height }, { "maximized", geometry.maximized } });
}

}
