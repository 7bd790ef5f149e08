#pragma once

#include "Color.h"
#include "TabBarAppearance.h"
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

    // The looks while content scrolls under the bar.
    const TabBarAppearance& standardAppearance() const { return standard_; }
    void setStandardAppearance(const TabBarAppearance& appearance);
    // The looks when content is scrolled to its edge; unset uses the standard
    // looks with a transparent background.
    const std::optional<TabBarAppearance>& scrollEdgeAppearance() const { return scrollEdge_; }
    void setScrollEdgeAppearance(std::optional<TabBarAppearance> appearance);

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
    TabBarAppearance standard_;
    std::optional<TabBarAppearance> scrollEdge_;
    std::optional<Color> tint_;
    std::optional<Color> unselectedTint_;
};

}
