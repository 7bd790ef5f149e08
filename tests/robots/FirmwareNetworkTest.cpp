// One whole firmware update in the real window, inside the robot network that
// robot-network.sh makes. The product web service runs on the phone's own
// loopback at the build's service address; the robot at 10.77.0.10 takes the
// image at 256 KiB/s, as a robot on a slow Wi-Fi link does, and writes the
// code it shows into $ZEL_ROBOT_STATE. Every step is a click or an entry in
// the window, as the user makes it.

#include "FirmwareWindow.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/web/WebKitTestSupport.h"
#include "platform/web/WebView.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
        ASSERT_TRUE(app.open()) << "the service simulator did not start";
    }

    GtkProgressBar* shownProgressBar() const
    {
        auto bars = test::findAll(app.root(), GTK_TYPE_PROGRESS_BAR);
        return bars.empty() ? nullptr : GTK_PROGRESS_BAR(bars.front());
    }

    robotstest::FirmwareWindow app;
};

TEST_F(FirmwareNetworkTest, UpdatesTheRobotFromItsControlPage)
{
    app.tab->openRobot(robotAddress);
    ASSERT_TRUE(webtest::waitForLoaded(webtest::pageOf(*app.tab->webView()), 20s));
    ASSERT_TRUE(app.click("⬆️ FW"));

    auto question = app.waitForAlert("Có firmware mới");
    ASSERT_TRUE(question);
    EXPECT_NE(question->message().value_or("").find("Đang chạy: 1.0.0\nBản trên web: 1.1.0"), std::string::npos)
        << question->message().value_or("");
    test::keepScreenshot(app.root(), "firmware-1-confirmation");
    ASSERT_TRUE(app.click("Nạp ngay"));

    ASSERT_TRUE(app.waitForAlert("Ghép đôi robot"));
    std::optional<std::string> code;
    ASSERT_TRUE(test::runUntil([&] { return (code = codeOnTheRobot()).has_value(); }, 10s));
    auto entries = test::findAll(app.root(), GTK_TYPE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    gtk_editable_set_text(GTK_EDITABLE(entries.front()), code->c_str());
    ASSERT_TRUE(test::waitForFrame(*app.window));
    test::keepScreenshot(app.root(), "firmware-2-code-entry");
    ASSERT_TRUE(app.click("Xác nhận"));

    // Half-way through the upload: the bar stands where the message says.
    const std::string uploading = "Đang nạp firmware vào robot... ";
    int percent = -1;
    ASSERT_TRUE(test::runUntil(
        [&] {
            auto top = app.driver->topAlert();
            auto message = top ? top->message().value_or("") : "";
            if (!message.starts_with(uploading))
                return false;
            percent = std::atoi(message.c_str() + uploading.size());
            return percent >= 30 && percent <= 70 && app.driver->settled();
        },
        30s))
        << "the upload never showed its middle";
    GtkProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(gtk_progress_bar_get_fraction(bar), percent / 100.0, 0.02);
    // The robot's page closed when the upload began.
    EXPECT_FALSE(app.tab->isPageShowing());
    ASSERT_TRUE(test::waitForFrame(*app.window));
    test::keepScreenshot(app.root(), "firmware-3-upload-progress");

    auto outcome = app.waitForAlert("Nạp firmware", 60s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message(), "✅ Robot đã chạy firmware 1.1.0.");
    test::keepScreenshot(app.root(), "firmware-4-done");
    ASSERT_TRUE(app.click("OK"));
    ASSERT_TRUE(test::runUntil([&] { return !app.driver->topAlert() && app.driver->settled(); }, 5s));
}
