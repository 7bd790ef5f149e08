/*
 * Assembles the window and its tabs at launch, and holds back quitting while the robot tab is
 * updating. Launch restores the selected tab and the window's geometry from the settings before it
 * attaches the hooks that write later changes back. It also keeps a weak reference to the robot
 * tab, which the termination check asks whether an update is running. If one is, termination is
 * refused and a question takes its place.
 */
#include "AppDelegate.h"

#include "TabMemory.h"
#include "WindowMemory.h"

#include "Common/AppSettings.h"
#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "Common/SettingsKeys.h"
#include "Common/TopPresenter.h"
#include "robots/RobotTabController.h"
#include "tabs/SupportTabController.h"
#include "tabs/WebTabController.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdint>

namespace texts = AppTexts::app;

namespace {

// The selected item's colour; deliberately not one of the palette's.
constexpr ui::Color selectedTabTint { 169, 139, 255 };

}

bool AppDelegate::didFinishLaunching(ui::Application&, const ui::LaunchOptions&)
{
    auto tabs = std::make_shared<ui::TabBarController>();

    auto web = std::make_shared<WebTabController>();
    web->setTabBarItem(ui::TabBarItem(texts::webTab, ui::Image::systemImage("globe"), 0));
    auto robot = std::make_shared<RobotTabController>();
    robot->setTabBarItem(ui::TabBarItem(texts::robotTab, ui::Image::systemImage("cpu"), 1));
    auto support = std::make_shared<SupportTabController>();
    support->setTabBarItem(ui::TabBarItem(texts::supportTab, ui::Image::systemImage("bubble.left.and.bubble.right"), 2));

    // The order gives a stored index its meaning: 0 is Web, 1 Robot, 2 support. Reordering would
    // make existing settings open a different tab, and a fourth tab would need a higher upper
    // bound in the clamp below.
    tabs->setViewControllers({ web, robot, support });

    // A stored index out of range is only clamped here; the store keeps it
    // until the user picks a tab.
    std::int64_t stored = ZEL_Nivra::defaults().integer(SettingsKeys::tab);
    // Clamped while still 64 bits wide, so a huge stored value cannot wrap when narrowed to int: 7
    // selects tab 2, and -1 selects tab 0.
    tabs->setSelectedIndex(static_cast<int>(std::clamp<std::int64_t>(stored, 0, 2)));
    // Set after the restored selection, which must not be written back.
    tabs->setDelegate(TabMemory::shared());

    tabs->tabBar().setBackgroundColor(ZEL_Nivra::card);
    tabs->tabBar().setTintColor(selectedTabTint);
    tabs->tabBar().setUnselectedItemTintColor(ZEL_Nivra::muted);

    window_ = std::make_shared<ui::Window>();
    if (auto geometry = WindowMemory::restored())
        window_->setGeometry(*geometry);
    // Attached after the restored geometry is applied, so that setGeometry has no callback to
    // write the same value back through.
    window_->setOnGeometryChange(WindowMemory::remember);
    window_->setRootViewController(tabs);
    window_->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    window_->makeKeyAndVisible();
    robotTab_ = robot;
    return true;
}

bool AppDelegate::applicationShouldTerminate(ui::Application& application)
{
    // Null before launch has finished or once the tab is gone; either way there is no update to
    // ask about.
    auto robot = robotTab_.lock();
    if (!robot || !robot->isUpdating())
        return true;
    askToQuitDuringUpdate(application);
    return false;
}

void AppDelegate::askToQuitDuringUpdate(ui::Application& application)
{
    // A second Ctrl+Q while the question is up asks nothing more.
    if (quitQuestion_.lock() || !window_ || !window_->rootViewController())
        return;
    auto question = std::make_shared<ui::AlertController>(
        texts::quitDuringUpdateTitle, texts::quitDuringUpdateMessage,
        ui::AlertStyle::Alert);
    auto stay = std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel);
    question->addAction(stay);
    // The handler holds the application by reference, so the application must outlive the dialog.
    question->addAction(std::make_shared<ui::AlertAction>(texts::quitAnyway, ui::AlertActionStyle::Destructive,
                                                          [&application](ui::AlertAction&) { application.terminate(0); }));
    // A stray Enter keeps the app and the run.
    question->setPreferredAction(stay);
    // Held weakly: once the closed alert is released, the lock above yields null and a later quit
    // asks again. A strong reference would silence every question after the first.
    quitQuestion_ = question;
    topPresenter(*window_->rootViewController()).present(question, ui::Animated::Yes);
}
