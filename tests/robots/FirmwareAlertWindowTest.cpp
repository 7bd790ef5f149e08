// A robot's refusal in the real window: however long the text the robot
// sends, the final alert comes up at once, cut to what a label can lay out,
// with its OK button on screen.

#include "robots/RobotTabController.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

class FirmwareAlertWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The robot tab's updater asks the service at the build's address.
        service = std::make_unique<test::SimulatorProcess>(
            test::serviceSimPath(), std::vector<std::string> { "--console", "off", "--assistant", "off" });
        ASSERT_TRUE(service->ready()) << "the service simulator did not start";
        test::gtkRenderer();
        tab = std::make_shared<RobotTabController>();
        window = test::showWindow(tab);
        driver = std::make_unique<ui::TestDriver>(tab);
    }

    GtkWidget* root() const { return test::windowWidget(*window); }

    bool waitForAlert(const std::string& title, std::chrono::milliseconds timeout)
    {
        return test::runUntil(
                   [&] {
                       auto top = driver->topAlert();
                       return top && top->title() == title && driver->settled() && test::findLabel(root(), title);
                   },
                   timeout)
            && test::waitForFrame(*window);
    }

    bool click(const std::string& title)
    {
        GtkWidget* button = test::findButton(root(), title);
        return button && test::click(button);
    }

    std::unique_ptr<test::SimulatorProcess> service;
    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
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
        tab->startFirmware(address);
        ASSERT_TRUE(waitForAlert("Có firmware mới", 20s));
        ASSERT_TRUE(click("Nạp ngay"));

        // Seconds would pass laying out a long unbroken text; the frame
        // comes as soon as the robot has answered.
        ASSERT_TRUE(waitForAlert("Không nạp được", 5s));
        EXPECT_EQ(driver->topAlert()->message(), c.message);
        GtkWidget* ok = test::findButton(root(), "OK");
        ASSERT_NE(ok, nullptr);
        graphene_rect_t bounds = test::boundsIn(ok, root());
        EXPECT_GE(bounds.origin.y, 0);
        EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(root())) << "OK is below the window";
        test::keepScreenshot(root(), "firmware-refusal-" + c.errorSize);
        ASSERT_TRUE(click("OK"));
        ASSERT_TRUE(test::runUntil([&] { return !driver->topAlert() && driver->settled(); }, 5s));
    }
}

}
