#pragma once

#include "Color.h"
#include "TabBarItem.h"

#include <optional>
#include <vector>

namespace ui {

class TabBarController;

// The bar of a tab bar controller: its looks. Its items are the tab items of
// the controller's children. Owned by the controller; changes reach the
// renderer as Renderer::tabBarChanged.
class TabBar {
public:
    explicit TabBar(TabBarController& owner) : owner_(owner) { }
    TabBar(const TabBar&) = delete;
    TabBar& operator=(const TabBar&) = delete;

    // The bar's background, opaque; unset uses the interface style's bar
    // colour. Content never scrolls under the bar, so it has no other looks.
    std::optional<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color);

    // The selected item's colour.
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    std::optional<Color> unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<Color> color);

    // One per tab, in tab order.
    std::vector<TabBarItem> items() const;

private:
    void changed();

    TabBarController& owner_;
    std::optional<Color> background_;
    std::optional<Color> tint_;
    std::optional<Color> unselectedTint_;
};

}
