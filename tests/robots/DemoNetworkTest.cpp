// Runs inside the demo network that tools/demo-network.sh makes, as the
// newcomer's ./run app does: the robot tab in a real window scans, lists the
// two robots, and the first one tapped opens its pinned control page; the
// Wi-Fi setup dialog opens the new robot's setup page on its access point.

#include "robots/RobotTabController.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/web/WebKitTestSupport.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

// Each test gets a fresh tab, shown in a real window, and a driver over that tab. The tests click
// widgets found under root() and read the outcome from the tab, the driver or the web page.
class DemoNetworkTest : public webtest::WebKitTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so without the variable the three pointers stay
        // null; gtest then leaves out the test body, which would dereference them.
        if (!std::getenv("ZEL_ROBOT_NETWORK"))
            GTEST_SKIP() << "runs only inside tools/demo-network.sh";
        webtest::WebKitTest::SetUp();
        test::gtkRenderer();
        tab = std::make_shared<RobotTabController>();
        window = test::showWindow(tab);
        driver = std::make_unique<ui::TestDriver>(tab);
    }

    GtkWidget* root() const { return test::windowWidget(*window); }

    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(DemoNetworkTest, TheScanFindsTheRobotsAndTheFirstOpensItsPinnedControlPage)
{
    GtkWidget* scan = test::findButton(root(), "🔍  Tìm robot trong WiFi");
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(test::click(scan));
    ASSERT_TRUE(test::runUntil([&] { return tab->knownRobots().size() == 2; }, 10s))
        << "the scan did not find both robots";
    EXPECT_EQ(tab->knownRobots(), (std::vector<std::string> { "10.77.0.10", "10.77.0.9" }));

    GtkWidget* first = nullptr;
    // The tab may know both robots before their buttons exist, so the lookup repeats. Assigning
    // inside the condition keeps the button that the last try found.
    ASSERT_TRUE(test::runUntil([&] { return (first = test::findButton(root(), "🤖  Robot  ·  10.77.0.10")) != nullptr; }, 5s));
    ASSERT_TRUE(test::click(first));
    auto* page = webtest::pageOf(*tab->webView());
    ASSERT_TRUE(webtest::waitForLoaded(page, 20s));
    // The value comes back as JSON text, so a string title is compared with its quotes.
    EXPECT_EQ(webtest::evaluate(page, "document.title"), "\"Robot zn4d000a\"");
    EXPECT_EQ(driver->topAlert(), nullptr) << "the pinned certificate was refused";
    EXPECT_TRUE(webtest::saveScreenshot(GTK_WIDGET(page), "demo-network-robot-page", webtest::Content::Drawn));
}

TEST_F(DemoNetworkTest, TheSetupDialogOpensTheNewRobotsSetupPage)
{
    GtkWidget* setup = test::findButton(root(), "📶  Cài WiFi cho robot mới");
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(test::click(setup));
    GtkWidget* open = nullptr;
    // The dialog must have come to rest before its button is looked up, or the click could land on
    // a widget still moving.
    ASSERT_TRUE(test::runUntil(
        [&] { return driver->settled() && (open = test::findButton(root(), "Mở trang cài WiFi")) != nullptr; }, 5s));
    ASSERT_TRUE(test::click(open));
    // The view is null until the setup page opens, and the next line dereferences it.
    ASSERT_TRUE(test::runUntil([&] { return tab->webView() != nullptr; }, 5s));
    auto* page = webtest::pageOf(*tab->webView());
    ASSERT_TRUE(webtest::waitForLoaded(page, 20s));
    EXPECT_EQ(webtest::evaluate(page, "document.title"), "\"Cài đặt WiFi\"");
}
