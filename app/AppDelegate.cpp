#include "AppDelegate.h"

#include "TabMemory.h"
#include "WindowMemory.h"

#include "Common/SettingsKeys.h"
#include "Common/ZEL_Nivra.h"
#include "robots/RobotTabController.h"
#include "tabs/SupportTabController.h"
#include "tabs/WebTabController.h"

#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdint>

namespace {

// The selected item's colour; deliberately not one of the palette's.
constexpr ui::Color selectedTabTint { 169, 139, 255 };

}

bool AppDelegate::didFinishLaunching(ui::Application&, const ui::LaunchOptions&)
{
    auto tabs = std::make_shared<ui::TabBarController>();

    auto web = std::make_shared<WebTabController>();
    web->setTabBarItem(ui::TabBarItem("Web", ui::Image::systemImage("globe"), 0));
    auto robot = std::make_shared<RobotTabController>();
    robot->setTabBarItem(ui::TabBarItem("Robot", ui::Image::systemImage("cpu"), 1));
    auto support = std::make_shared<SupportTabController>();
    support->setTabBarItem(ui::TabBarItem("Hỗ trợ", ui::Image::systemImage("bubble.left.and.bubble.right"), 2));

    tabs->setViewControllers({ web, robot, support });

    // A stored index out of range is only clamped here; the store keeps it
    // until the user picks a tab.
    std::int64_t stored = ZEL_Nivra::defaults().integer(SettingsKeys::tab);
    tabs->setSelectedIndex(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 2)));
    // Set after the restored selection, which must not be written back.
    tabs->setDelegate(TabMemory::shared());

    ui::TabBarAppearance appearance;
    appearance.configureWithOpaqueBackground();
    appearance.setBackgroundColor(ZEL_Nivra::card);
    // The same looks whether or not content is scrolled under the bar.
    tabs->tabBar().setStandardAppearance(appearance);
    tabs->tabBar().setScrollEdgeAppearance(appearance);
    tabs->tabBar().setTintColor(selectedTabTint);
    tabs->tabBar().setUnselectedItemTintColor(ZEL_Nivra::muted);

    window_ = std::make_shared<ui::Window>();
    if (auto geometry = WindowMemory::restored())
        window_->setGeometry(*geometry);
    window_->setOnGeometryChange(WindowMemory::remember);
    window_->setRootViewController(tabs);
    window_->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    window_->makeKeyAndVisible();
    return true;
}
