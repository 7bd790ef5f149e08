/*
 * Stores the bar's looks and passes each change to the owning controller, which tells the
 * renderer. Items are not stored here: each call to items() gathers them afresh from the
 * controller's children.
 */
#include "TabBar.h"

#include "TabBarController.h"

namespace ui {

void TabBar::setStandardAppearance(const TabBarAppearance& appearance)
{
    standard_ = appearance;
    changed();
}

void TabBar::setScrollEdgeAppearance(std::optional<TabBarAppearance> appearance)
{
    scrollEdge_ = std::move(appearance);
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
