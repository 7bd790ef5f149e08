// The Robot tab's home in a real window: a column of the phone's width that
// keeps a readable width, centred, on a wide window.

#include "robots/RobotTabController.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/ui/Window.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* scanTitle = "🔍  Tìm robot trong WiFi";

class RobotHomeWindowTest : public testing::Test {
protected:
    GtkWidget* root() const { return test::windowWidget(*window); }

    std::shared_ptr<RobotTabController> tab = std::make_shared<RobotTabController>();
    std::shared_ptr<ui::Window> window = test::showWindow(tab);
};

}

TEST_F(RobotHomeWindowTest, TheButtonColumnFillsAPhoneAndIsClampedAndCentredWhenWide)
{
    const struct {
        int window;
        float x;
        float width;
    } cases[] = { { 390, 18, 354 }, { 636, 18, 600 }, { 1100, 250, 600 }, { 390, 18, 354 } };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::resizeWindow(*window, c.window, 844));
        GtkWidget* scan = test::findButton(root(), scanTitle);
        ASSERT_NE(scan, nullptr);
        auto bounds = test::boundsIn(scan, root());
        EXPECT_EQ(bounds.origin.x, c.x) << c.window;
        EXPECT_EQ(bounds.size.width, c.width) << c.window;
    }
    ASSERT_TRUE(test::resizeWindow(*window, 1100, 844));
    test::keepScreenshot(root(), "robot-home-wide");
}
