#include "app/AppDelegate.h"
#include "app/TabMemory.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class TabMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the launch, which reads it. 7 lies past the last tab, so the launch
        // selects 2, and a stray write would replace the 7.
        ZEL_Nivra::defaults().setInteger(SettingsKeys::tab, 7);
        ASSERT_TRUE(delegate.didFinishLaunching(ui::Application::shared(), {}));
        tabs = std::dynamic_pointer_cast<ui::TabBarController>(delegate.window()->rootViewController());
        ASSERT_NE(tabs, nullptr);
    }
    void TearDown() override { ZEL_Nivra::defaults().remove(SettingsKeys::tab); }

    AppDelegate delegate;
    std::shared_ptr<ui::TabBarController> tabs;
};

}

TEST_F(TabMemoryTest, SharedIsOneInstance)
{
    EXPECT_NE(TabMemory::shared(), nullptr);
    EXPECT_EQ(TabMemory::shared(), TabMemory::shared());
}

TEST_F(TabMemoryTest, EveryUserSelectionIsWrittenAtOnce)
{
    ui::TestDriver driver(tabs);
    for (int index : { 0, 2, 1, 1 }) {
        ASSERT_TRUE(driver.selectTab(index));
        EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), index);
        ASSERT_TRUE(ZEL_Nivra::defaults().flush());
        // A new store reads the file itself, hence the flush before it.
        EXPECT_EQ(platform::SettingsStore(ZEL_Nivra::defaults().file()).integer(SettingsKeys::tab), index) << "on disk too";
    }
}

TEST_F(TabMemoryTest, SelectionsTheAppMakesAreNotWritten)
{
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), 7) << "launch restored 2 without writing it";
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), 7);
}

TEST_F(TabMemoryTest, WritesTheControllersIndexWhateverTheDelegateIsHanded)
{
    tabs->setSelectedIndex(2);
    // The controller is on 2 but the call hands over screen 0; storing 2 shows which one counts.
    TabMemory::shared()->didSelect(*tabs, *tabs->viewControllers()[0]);
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), 2);
}
