/*
 * Finds a symbol by exact name in a small fixed table and falls back to a grid icon, so the name
 * returned is never empty.
 */
#include "SymbolIcons.h"

#include <array>
#include <utility>

namespace gtkui {

std::string SymbolIcons::iconName(std::string_view symbol)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> icons { {
        { "globe", "web-browser-symbolic" },
        { "cpu", "computer-symbolic" },
        { "bubble.left.and.bubble.right", "user-available-symbolic" },
    } };
    for (auto& [name, icon] : icons) {
        if (name == symbol)
            return std::string(icon);
    }
    return "view-grid-symbolic";
}

}
