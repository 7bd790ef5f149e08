// A robot's refusal in the real window: however long the text the robot
// sends, the final alert comes up at once, cut to what a label can lay out,
// with its OK button on screen.

#include "FirmwareWindow.h"

#include "platform/gtk/GtkTestApp.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

class FirmwareAlertWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(app.open()) << "the service simulator did not start"; }

    robotstest::FirmwareWindow app;
};

TEST_F(FirmwareAlertWindowTest, AHugeRefusalComesUpAtOnceWithItsOkButtonOnScreen)
{
    const std::string prefix = "Robot không nhận yêu cầu ghép đôi: ";
    struct Case {
        std::string errorSize;
        std::string message;
    };
    const Case cases[] = {
        { "60000", prefix + std::string(300, 'x') + "…" },
        // More than a pairing answer may hold: the transfer's own reason.
        { "1MiB", prefix + "Máy chủ gửi về nhiều dữ liệu hơn mức cho phép." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorSize);
        std::string address = test::freshLoopbackAddress();
        test::SimulatorProcess robot(test::robotSimPath(),
            { "--robot", address + ",fault=pair-refuse,error-size=" + c.errorSize, "--https-port", "0", "--setup-port",
                "0" });
        ASSERT_TRUE(robot.ready());
        app.tab->startFirmware(address);
        ASSERT_TRUE(app.waitForAlert("Có firmware mới", 20s));
        ASSERT_TRUE(app.click("Nạp ngay"));

        // Seconds would pass laying out a long unbroken text; the frame
        // comes as soon as the robot has answered.
        ASSERT_TRUE(app.waitForAlert("Không nạp được", 5s));
        EXPECT_EQ(app.driver->topAlert()->message(), c.message);
        GtkWidget* ok = test::findButton(app.root(), "OK");
        ASSERT_NE(ok, nullptr);
        graphene_rect_t bounds = test::boundsIn(ok, app.root());
        EXPECT_GE(bounds.origin.y, 0);
        EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(app.root())) << "OK is below the window";
        test::keepScreenshot(app.root(), "firmware-refusal-" + c.errorSize);
        ASSERT_TRUE(app.click("OK"));
        ASSERT_TRUE(test::runUntil([&] { return !app.driver->topAlert() && app.driver->settled(); }, 5s));
    }
}

}
