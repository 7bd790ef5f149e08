// Runs inside the phone namespace that robot-network.sh makes: its interface
// ($ZEL_PHONE_INTERFACE, looking like a network card) sits on 10.77.0.0/24
// with two robots, a foreign device and a robot with another certificate;
// every other address is silent.

#include "robots/LocalNetwork.h"
#include "robots/RobotScanner.h"
#include "robots/RobotTabController.h"

#include "platform/gtk/GtkRenderer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/web/WebKitTestSupport.h"
#include "support/RecordingProxy.h"
#include "support/RunLoop.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

bool inRobotNetwork()
{
    // Only the presence of the variable counts: an empty value also lets the tests run.
    return std::getenv("ZEL_ROBOT_NETWORK") != nullptr;
}

}

class RobotNetworkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own.
        if (!inRobotNetwork())
            GTEST_SKIP() << "runs only inside robot-network.sh";
    }
};

std::string phoneInterface()
{
    const char* name = std::getenv("ZEL_PHONE_INTERFACE");
    // An unset variable becomes an empty string, since a std::string must not be built from a null
    // pointer.
    return name ? name : "";
}

TEST_F(RobotNetworkTest, LocalPrefixComesFromTheNamedInterface)
{
    EXPECT_EQ(RobotScanner::localPrefix(phoneInterface()), "10.77.0");
    // The variable belongs to the whole process, so it is unset again at the end. The check
    // between the two is an EXPECT, which lets the cleanup run even when it fails.
    ASSERT_EQ(::setenv("ZEL_WIFI_INTERFACE", phoneInterface().c_str(), 1), 0);
    EXPECT_EQ(RobotScanner::localPrefix(), "10.77.0") << "the environment names it at run time";
    ASSERT_EQ(::unsetenv("ZEL_WIFI_INTERFACE"), 0);
}

TEST_F(RobotNetworkTest, WithoutAnOverrideTheNetworkCardIsChosenWhateverItsName)
{
    // The choice and the prefix are both worked out from this one reading of the machine, so they
    // cannot disagree because an interface changed in between.
    auto machine = LocalNetwork::Machine::current();
    EXPECT_EQ(LocalNetwork::chooseInterface(machine), phoneInterface()) << "loopback is never chosen";
    EXPECT_EQ(LocalNetwork::prefixOf(machine, phoneInterface()), "10.77.0");
}

TEST_F(RobotNetworkTest, ScanFindsBothRobotsWithinTheTimeoutWhileTheRestStaySilent)
{
    test::Future<std::vector<std::string>> result;
    auto started = std::chrono::steady_clock::now();
    RobotScanner::scan("10.77.0", result.callback());
    ASSERT_TRUE(result.wait(10s));
    auto elapsed = std::chrono::steady_clock::now() - started;
    // Text order puts .10 before .9. The foreign device and the robot with the other certificate
    // must not be in the list.
    EXPECT_EQ(result.value(), (std::vector<std::string> { "10.77.0.10", "10.77.0.9" }));
    // 250 silent addresses: the scan is bounded by the 2.5 s request timeout.
    EXPECT_GE(elapsed, 2500ms);
    // Only 400 ms are allowed beyond the timeout, so the addresses have to be asked at the same
    // time; two rounds one after the other would already take 5 s.
    EXPECT_LT(elapsed, 2900ms);
}

// The robot tab in a real window with the real web engine.
class RobotPageNetworkTest : public webtest::WebKitTest {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so neither the web engine nor a window is started
        // outside the namespace.
        if (!inRobotNetwork())
            GTEST_SKIP() << "runs only inside robot-network.sh";
        // Overriding SetUp replaces the base version, so it has to be called by hand, and before
        // the tab creates its web view.
        webtest::WebKitTest::SetUp();
        test::gtkRenderer();
        tab = std::make_shared<RobotTabController>();
        window = test::showWindow(tab);
        driver = std::make_unique<ui::TestDriver>(tab);
    }

    // Gives null both when no alert is up and when the top one has another title, so a null here
    // rules out just this error.
    std::shared_ptr<ui::AlertController> pageError()
    {
        auto shown = driver->topAlert();
        return shown && shown->title() == "Không mở được robot" ? shown : nullptr;
    }

    // Opens the robot at 10.77.0.9, whose certificate is the pinned one, and
    // waits for its control page.
    void openPinnedRobot()
    {
        tab->openRobot("10.77.0.9");
        auto* page = webtest::pageOf(*tab->webView());
        ASSERT_TRUE(webtest::waitForLoaded(page, 20s));
        auto title = webtest::evaluate(page, "document.title");
        ASSERT_TRUE(title.has_value());
        EXPECT_EQ(title->rfind("\"Robot ", 0), 0u) << *title;
        EXPECT_EQ(pageError(), nullptr);
    }

    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(RobotPageNetworkTest, PinnedCertificateOpensTheControlPageOnAPrivateAddress)
{
    ASSERT_NO_FATAL_FAILURE(openPinnedRobot());
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(test::windowWidget(*window), "robot-page-pinned");
}

TEST_F(RobotPageNetworkTest, RobotWithAnotherCertificateShowsWhyItCannotBeOpened)
{
    tab->openRobot("10.77.0.30");
    ASSERT_TRUE(test::runUntil([&] { return pageError() != nullptr; }, 20s));
    auto message = pageError()->message().value_or("");
    const std::string hint = "\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot.";
    // The subtraction below is unsigned and would wrap if the message were shorter than the hint.
    // Being strictly longer also means that some reason stands before the hint.
    ASSERT_GT(message.size(), hint.size());
    // Only the ending is compared, because the reason before it is worded by the web engine.
    EXPECT_EQ(message.substr(message.size() - hint.size()), hint);
    EXPECT_TRUE(tab->isPageShowing());
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(test::windowWidget(*window), "robot-page-foreign-certificate");
}

// With every proxy variable pointing at a recording proxy, set before the
// first web view starts WebKit's network process: the control page of a
// robot (as the setup page) goes straight to the robot, while a site's view
// asked for the same robot goes to the proxy, so the proxy is heard. Run on
// its own (robot-network.sh --gtest_filter=RobotProxyNetworkTest.*): the
// network process reads the variables once, when it starts.
class RobotProxyNetworkTest : public RobotPageNetworkTest {
protected:
    test::RecordingProxy proxy;
    test::ProxyEnvironment environment { proxy.url() };
};

TEST_F(RobotProxyNetworkTest, ARobotsPageSendsNothingToTheProxyThatTheSitesTake)
{
    ASSERT_NO_FATAL_FAILURE(openPinnedRobot());
    tab->reloadPage();
    ASSERT_TRUE(webtest::waitForLoaded(webtest::pageOf(*tab->webView()), 20s));
    EXPECT_TRUE(proxy.requestLines().empty()) << proxy.requestLines().front();

    auto host = std::make_shared<WebHost>(tab, false);
    auto site = host->makeWebView();
    site->load({ "http://10.77.0.9:8080/ping" });
    ASSERT_TRUE(test::runUntil([&] { return !proxy.requestLines().empty(); }, 20s));
    EXPECT_EQ(proxy.requestLines(), std::vector<std::string> { "GET http://10.77.0.9:8080/ping HTTP/1.1" });
}
