#include "app/AppDelegate.h"
#include "app/WindowMemory.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include "platform/ui/Application.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using Geometry = std::optional<ui::WindowGeometry>;

class WindowMemoryTest : public ::testing::Test {
protected:
    void TearDown() override { ZEL_Nivra::defaults().remove(SettingsKeys::window); }
};

}

TEST_F(WindowMemoryTest, StoredValuesAreBoundedAndMalformedOnesIgnored)
{
    // Whole numbers are clamped, 10 and -5 to the minimum 360 x 480, and 2^64 - 1 and 90000 to
    // 16384. A wrong type or a missing key rejects the entire value: 1e3 is parsed as a floating
    // point number, so that case gives nothing although it equals 1000.
    const struct {
        const char* stored;
        Geometry expected;
    } cases[] = {
        { R"({"width": 1100, "height": 700, "maximized": false})", ui::WindowGeometry { 1100, 700, false } },
        { R"({"width": 800, "height": 600, "maximized": true})", ui::WindowGeometry { 800, 600, true } },
        { R"({"width": 10, "height": -5, "maximized": false})", ui::WindowGeometry { 360, 480, false } },
        { R"({"width": 99999999999, "height": 1e3, "maximized": false})", std::nullopt },
        { R"({"width": 18446744073709551615, "height": 90000, "maximized": false})",
          ui::WindowGeometry { 16384, 16384, false } },
        { R"({"width": 800.5, "height": 600, "maximized": false})", std::nullopt },
        { R"({"width": "800", "height": 600, "maximized": false})", std::nullopt },
        { R"({"width": 800, "height": 600})", std::nullopt },
        { R"({"width": 800, "height": 600, "maximized": 1})", std::nullopt },
        { R"([800, 600, false])", std::nullopt },
        { R"("800x600")", std::nullopt },
    };
    for (const auto& c : cases) {
        ZEL_Nivra::defaults().setValue(SettingsKeys::window, nlohmann::json::parse(c.stored));
        EXPECT_EQ(WindowMemory::restored(), c.expected) << c.stored;
    }
    ZEL_Nivra::defaults().remove(SettingsKeys::window);
    EXPECT_EQ(WindowMemory::restored(), std::nullopt);
}

TEST_F(WindowMemoryTest, TheLaunchedWindowOpensAtTheStoredGeometryAndStoresTheUsersChanges)
{
    AppDelegate first;
    ASSERT_TRUE(first.didFinishLaunching(ui::Application::shared(), {}));
    EXPECT_EQ(first.window()->geometry(), std::nullopt) << "the first start takes the default size";
    ASSERT_TRUE(ui::UserInput::placeWindow(*first.window(), { 1100, 700, true }));
    // Placing the window where it already is reports false, as nothing changed.
    EXPECT_FALSE(ui::UserInput::placeWindow(*first.window(), { 1100, 700, true }));
    ASSERT_TRUE(ZEL_Nivra::defaults().flush());
    EXPECT_EQ(platform::SettingsStore(ZEL_Nivra::defaults().file()).value(SettingsKeys::window),
              nlohmann::json::parse(R"({"width": 1100, "height": 700, "maximized": true})"));

    AppDelegate second;
    // The second delegate has only the stored setting to take this geometry from.
    ASSERT_TRUE(second.didFinishLaunching(ui::Application::shared(), {}));
    EXPECT_EQ(second.window()->geometry(), (ui::WindowGeometry { 1100, 700, true }));
}
