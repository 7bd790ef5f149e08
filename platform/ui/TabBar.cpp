/*
 * Stores the bar's colours and reports each set to the owning controller, even when the value is
 * unchanged. The item list is built afresh from the controller's children on each call.
 */
#include "TabBar.h"

#include "TabBarController.h"

namespace ui {

void TabBar::setBackgroundColor(std::optional<Color> color)
{
    background_ = color;
    changed();
}

void TabBar::setTintColor(std::optional<Color> color)
{
    tint_ = color;
    changed();
}

void TabBar::setUnselectedItemTintColor(std::optional<Color> color)
{
    unselectedTint_ = color;
    changed();
}

std::vector<TabBarItem> TabBar::items() const
{
    std::vector<TabBarItem> items;
    for (auto& child : owner_.viewControllers())
        items.push_back(child->tabBarItem());
    return items;
}

void TabBar::changed()
{
    owner_.tabBarChanged();
}

}
