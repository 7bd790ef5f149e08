/*
 * Launches an AppDelegate inside the test process and reads what it built: the tabs, the key
 * window, the bar's colours and the selected tab. Tests go through launch(), which runs
 * didFinishLaunching and hands back the window's root as a tab controller. The stored tab lives in
 * the shared settings store and not in a delegate, so it outlasts each delegate, and the fixture
 * clears it before each test.
 */
#include "app/AppDelegate.h"
#include "app/TabMemory.h"

#include "Common/AppSettings.h"
#include "Common/Palette.h"
#include "Common/SettingsKeys.h"

#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    // Every test starts from a fresh install.
    void SetUp() override { ZEL_Nivra::defaults().remove(SettingsKeys::tab); }

    // Gives null when there is no window or its root is another kind of controller, so callers
    // assert the result before using it. The check inside is an EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    static std::shared_ptr<ui::TabBarController> launch(AppDelegate& delegate)
    {
        EXPECT_TRUE(delegate.didFinishLaunching(ui::Application::shared(), {}));
        if (!delegate.window())
            return nullptr;
        return std::dynamic_pointer_cast<ui::TabBarController>(delegate.window()->rootViewController());
    }
};

struct TabCase {
    std::string title;
    std::string symbol;
    int tag;
};

struct RestoreCase {
    // Empty means that the key is absent, which is a different state from a stored 0 although both
    // select tab 0.
    std::optional<std::int64_t> stored;
    int selected;
};

}

TEST_F(AppDelegateTest, LaunchBuildsTheThreeTabsInOrder)
{
    AppDelegate delegate;
    EXPECT_EQ(delegate.window(), nullptr);
    auto tabs = launch(delegate);
    ASSERT_NE(tabs, nullptr);

    const TabCase expected[] = {
        { "Web", "globe", 0 },
        { "Robot", "cpu", 1 },
        { "Hỗ trợ", "bubble.left.and.bubble.right", 2 },
    };
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto& item = tabs->viewControllers()[i]->tabBarItem();
        EXPECT_EQ(item.title(), expected[i].title) << i;
        // Must stop the test when there is no image, as the next line reads through the optional.
        ASSERT_TRUE(item.image().has_value()) << i;
        EXPECT_EQ(item.image()->systemName(), expected[i].symbol) << i;
        EXPECT_EQ(item.tag(), expected[i].tag) << i;
        EXPECT_EQ(tabs->viewControllers()[i]->parent(), tabs);
    }
}

TEST_F(AppDelegateTest, WindowIsTheKeyWindowInDarkStyleShowingTheSelectedTab)
{
    AppDelegate delegate;
    auto tabs = launch(delegate);
    ASSERT_NE(tabs, nullptr);
    auto& window = *delegate.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_EQ(window.overrideUserInterfaceStyle(), ui::UserInterfaceStyle::Dark);
    EXPECT_TRUE(tabs->isViewLoaded());
    EXPECT_TRUE(tabs->viewControllers()[0]->isViewLoaded()) << "the shown tab builds its screen";
    EXPECT_FALSE(tabs->viewControllers()[1]->isViewLoaded()) << "the others wait until shown";
    EXPECT_FALSE(tabs->viewControllers()[2]->isViewLoaded());
}

TEST_F(AppDelegateTest, TabBarHasTheCardBackgroundEverywhereAndItsTints)
{
    AppDelegate delegate;
    auto tabs = launch(delegate);
    ASSERT_NE(tabs, nullptr);
    auto& bar = tabs->tabBar();
    EXPECT_EQ(bar.backgroundColor(), ZEL_Nivra::card);
    EXPECT_EQ(bar.tintColor(), ui::Color(169, 139, 255));
    EXPECT_EQ(bar.unselectedItemTintColor(), ZEL_Nivra::muted);
    EXPECT_EQ(tabs->delegate(), TabMemory::shared());
}

TEST_F(AppDelegateTest, StoredTabIsRestoredClampedAndNotCorrected)
{
    // Stored values are brought into the range 0 to 2: 7 gives the last tab, 2, and -3 gives the
    // first, 0.
    const RestoreCase cases[] = {
        { std::nullopt, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 2 }, { -3, 0 },
    };
    for (auto& c : cases) {
        if (c.stored)
            ZEL_Nivra::defaults().setInteger(SettingsKeys::tab, *c.stored);
        else
            ZEL_Nivra::defaults().remove(SettingsKeys::tab);
        // A new delegate for each case, made after the store is set, because the tab is restored
        // during launch.
        AppDelegate delegate;
        auto tabs = launch(delegate);
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->selectedIndex(), c.selected) << c.stored.value_or(-999);
        // Compares presence on both sides: with no stored value the key must still be absent after
        // the launch, so a default 0 written back would fail here.
        EXPECT_EQ(ZEL_Nivra::defaults().value(SettingsKeys::tab).has_value(), c.stored.has_value()) << "launch writes nothing";
        if (c.stored) {
            EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), *c.stored) << "the stored value stays as it was";
        }
    }
}

TEST_F(AppDelegateTest, TabTheUserPickedIsTheOneTheNextLaunchShows)
{
    {
        // This delegate is gone at the end of the block, so the second launch can learn of the
        // choice from the settings store alone.
        AppDelegate delegate;
        auto tabs = launch(delegate);
        ASSERT_NE(tabs, nullptr);
        ui::TestDriver driver(tabs);
        ASSERT_TRUE(driver.selectTab(1));
    }
    AppDelegate relaunched;
    auto tabs = launch(relaunched);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(tabs->viewControllers()[1]->isViewLoaded());
}
