#pragma once

#include "platform/ui/WindowGeometry.h"

#include <optional>

// Keeps the window's size and whether it is maximised across launches, under
// "window" in the app's settings as {"width", "height", "maximized"}. Main
// queue.
namespace WindowMemory {

// The stored geometry, its size bounded to what a desktop can show; none
// when nothing is stored or the value is not such an object.
std::optional<ui::WindowGeometry> restored();

// Writes the geometry at once (the window reports it only once it settles).
void remember(const ui::WindowGeometry& geometry);

}
