#pragma once

#include <string>
#include <string_view>

namespace gtkui {

// The desktop icon that shows a symbol the app names ("globe", "cpu",
// "bubble.left.and.bubble.right"): a symbolic icon of the Adwaita theme, so
// it takes the colour of its text like the platform's template images.
class SymbolIcons {
public:
    // A symbolic icon name for every symbol; unknown symbols get a neutral
    // shape rather than a missing-image sign.
    static std::string iconName(std::string_view symbol);
};

}
