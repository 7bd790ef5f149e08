// One whole firmware update in the real window, inside the robot network that
// robot-network.sh makes. The product web service runs on the phone's own
// loopback at the build's service address; the robot at 10.77.0.10 takes the
// image at 256 KiB/s, as a robot on a slow Wi-Fi link does, and writes the
// code it shows into $ZEL_ROBOT_STATE. Every step is a click or an entry in
// the window, as the user makes it.

#include "robots/RobotTabController.h"

#include "platform/gtk/GtkRenderer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/web/WebKitTestSupport.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

const std::string robotAddress = "10.77.0.10";

// The code the robot shows on its screen, once it shows one.
std::optional<std::string> codeOnTheRobot()
{
    const char* state = std::getenv("ZEL_ROBOT_STATE");
    std::ifstream file(std::string(state ? state : "") + "/pair-" + robotAddress);
    std::string code;
    if (!std::getline(file, code) || code.size() != 6)
        return std::nullopt;
    return code;
}

}

class FirmwareNetworkTest : public webtest::WebKitTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("ZEL_ROBOT_NETWORK") || !std::getenv("ZEL_ROBOT_STATE"))
            GTEST_SKIP() << "runs only inside robot-network.sh";
        webtest::WebKitTest::SetUp();
        service = std::make_unique<test::SimulatorProcess>(
            test::serviceSimPath(), std::vector<std::string> { "--console", "off", "--assistant", "off" });
        ASSERT_TRUE(service->ready()) << "the service simulator did not start";
        test::gtkRenderer();
        tab = std::make_shared<RobotTabController>();
        window = test::showWindow(tab);
        driver = std::make_unique<ui::TestDriver>(tab);
    }

    GtkWidget* root() const { return test::windowWidget(*window); }

    // The alert with this title, once it stands still on screen.
    std::shared_ptr<ui::AlertController> waitForAlert(const std::string& title, std::chrono::milliseconds timeout = 20s)
    {
        bool shown = test::runUntil(
            [&] {
                auto top = driver->topAlert();
                return top && top->title() == title && driver->settled() && test::findLabel(root(), title);
            },
            timeout);
        return shown && test::waitForFrame(*window) ? driver->topAlert() : nullptr;
    }

    bool click(const std::string& title)
    {
        GtkWidget* button = test::findButton(root(), title);
        return button && test::click(button);
    }

    GtkProgressBar* shownProgressBar() const
    {
        auto bars = test::findAll(root(), GTK_TYPE_PROGRESS_BAR);
        return bars.empty() ? nullptr : GTK_PROGRESS_BAR(bars.front());
    }

    std::unique_ptr<test::SimulatorProcess> service;
    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(FirmwareNetworkTest, UpdatesTheRobotFromItsControlPage)
{
    tab->openRobot(robotAddress);
    ASSERT_TRUE(webtest::waitForLoaded(webtest::pageOf(*tab->webView()), 20s));
    ASSERT_TRUE(click("⬆️ FW"));

    auto question = waitForAlert("Có firmware mới");
    ASSERT_TRUE(question);
    EXPECT_NE(question->message().value_or("").find("Đang chạy: 1.0.0\nBản trên web: 1.1.0"), std::string::npos)
        << question->message().value_or("");
    test::keepScreenshot(root(), "firmware-1-confirmation");
    ASSERT_TRUE(click("Nạp ngay"));

    ASSERT_TRUE(waitForAlert("Ghép đôi robot"));
    std::optional<std::string> code;
    ASSERT_TRUE(test::runUntil([&] { return (code = codeOnTheRobot()).has_value(); }, 10s));
    auto entries = test::findAll(root(), GTK_TYPE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    gtk_editable_set_text(GTK_EDITABLE(entries.front()), code->c_str());
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(root(), "firmware-2-code-entry");
    ASSERT_TRUE(click("Xác nhận"));

    // Half-way through the upload: the bar stands where the message says.
    const std::string uploading = "Đang nạp firmware vào robot... ";
    int percent = -1;
    ASSERT_TRUE(test::runUntil(
        [&] {
            auto top = driver->topAlert();
            auto message = top ? top->message().value_or("") : "";
            if (!message.starts_with(uploading))
                return false;
            percent = std::atoi(message.c_str() + uploading.size());
            return percent >= 30 && percent <= 70 && driver->settled();
        },
        30s))
        << "the upload never showed its middle";
    GtkProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(gtk_progress_bar_get_fraction(bar), percent / 100.0, 0.02);
    // The robot's page closed when the upload began.
    EXPECT_FALSE(tab->isPageShowing());
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(root(), "firmware-3-upload-progress");

    auto outcome = waitForAlert("Nạp firmware", 60s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message(), "✅ Robot đã chạy firmware 1.1.0.");
    test::keepScreenshot(root(), "firmware-4-done");
    ASSERT_TRUE(click("OK"));
    ASSERT_TRUE(test::runUntil([&] { return !driver->topAlert() && driver->settled(); }, 5s));
}
