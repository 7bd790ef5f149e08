/*
 * Checks that the test driver finds and touches what a user could reach, and nothing that is
 * hidden, in another tab or covered by a presented controller. The fixture builds two tabs, the
 * first with a visible button, a label and a button inside a hidden stack. Transitions run on
 * virtual time, so a test waits for the driver to settle before it goes on. The driver also takes
 * over the application's URL opener for as long as it lives.
 */
#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using ui::Animated;

namespace {

class TestDriverTest : public test::VirtualTimeTest {
protected:
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
    std::shared_ptr<ui::ViewController> home = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> other = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Button> scan = std::make_shared<ui::Button>();
    std::shared_ptr<ui::Button> hiddenButton = std::make_shared<ui::Button>();
    std::shared_ptr<ui::StackView> hiddenStack = std::make_shared<ui::StackView>();
    int scans = 0;

    void SetUp() override
    {
        // This override replaces the base class's SetUp, so the base has to be called for virtual
        // time to be set up, and before anything here is built.
        VirtualTimeTest::SetUp();
        tabs->setViewControllers({ home, other });
        tabs->view();
        scan->setTitle("🔍  Tìm robot trong WiFi");
        scan->addAction(ui::ControlEvent::TouchUpInside, [this] { ++scans; });
        scan->setAccessibilityIdentifier("scan");
        hiddenButton->setTitle("◀  Robot");
        // The button itself is never marked hidden; being inside the hidden stack is what must
        // keep it from being found.
        hiddenStack->addArrangedSubview(hiddenButton);
        hiddenStack->setHidden(true);
        home->view()->addSubview(scan);
        home->view()->addSubview(std::make_shared<ui::Label>("Robot tìm thấy"));
        home->view()->addSubview(hiddenStack);
    }
};

}

TEST_F(TestDriverTest, FindsOnlyWhatTheUserCanSeeInTheSelectedTab)
{
    ui::TestDriver driver(tabs);
    EXPECT_EQ(driver.findButton("🔍  Tìm robot trong WiFi"), scan);
    EXPECT_EQ(driver.findView("scan"), scan);
    EXPECT_NE(driver.findLabel("Robot tìm thấy"), nullptr);
    EXPECT_EQ(driver.findButton("◀  Robot"), nullptr) << "inside a hidden stack";
    // Passing the button directly does not get round the visibility check.
    EXPECT_FALSE(driver.tap(*hiddenButton));
    // Two buttons hang in the home view, yet one is counted.
    EXPECT_EQ(driver.findAll<ui::Button>().size(), 1u);

    ASSERT_TRUE(driver.selectTab(1));
    EXPECT_EQ(driver.findButton("🔍  Tìm robot trong WiFi"), nullptr) << "another tab is shown";
    // The button is neither hidden nor removed; its tab is no longer the selected one, and that is
    // enough to refuse the tap. The counter confirms that no action ran.
    EXPECT_FALSE(driver.tap(*scan));
    EXPECT_EQ(scans, 0);
}

TEST_F(TestDriverTest, APresentedControllerCoversWhatIsBelowIt)
{
    ui::TestDriver driver(tabs);
    auto alert = std::make_shared<ui::AlertController>("Chưa có robot", "x", ui::AlertStyle::Alert);
    alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
    home->present(alert, Animated::Yes);
    // The animated presentation is still running, but the alert already counts as the top one and
    // already blocks the button and the tabs below.
    EXPECT_FALSE(driver.settled());
    EXPECT_EQ(driver.topPresented(), alert);
    EXPECT_FALSE(driver.tapButton("🔍  Tìm robot trong WiFi"));
    EXPECT_FALSE(driver.selectTab(1));
    // Lets virtual time pass until the presentation has ended; the alert is chosen from after
    // that.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    ASSERT_EQ(driver.visibleAlerts().size(), 1u);
    EXPECT_EQ(driver.visibleAlerts()[0]->title(), "Chưa có robot");

    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    EXPECT_EQ(driver.topPresented(), nullptr) << "a leaving alert no longer counts as shown";
    EXPECT_TRUE(driver.visibleAlerts().empty());
    // The alert stops counting as shown at once, but its dismissal still needs time. The button
    // below is tapped when that is over.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    EXPECT_TRUE(driver.tapButton("🔍  Tìm robot trong WiFi"));
    EXPECT_EQ(scans, 1);
}

TEST_F(TestDriverTest, RecordsOpenedURLsAndGivesTheOpenerBack)
{
    std::vector<std::string> outside;
    // Installed before the driver, so that there is an opener for the driver to put back.
    ui::Application::shared().setURLOpener([&](const std::string& url, ui::Application::URLOpened done) {
        outside.push_back(url);
        done(true);
    });
    {
        // The inner scope ends the driver's life. While it lives, URLs go into its own list and
        // none reaches the outer opener, which is why "tel:123" is the one entry there afterwards.
        ui::TestDriver driver(tabs);
        ui::Application::shared().openURL("https://s.msg.test/abc");
        ui::Application::shared().openURL(std::string(ui::Application::openSettingsURLString));
        EXPECT_EQ(driver.openedURLs(), (std::vector<std::string> { "https://s.msg.test/abc", "app-settings:" }));
    }
    ui::Application::shared().openURL("tel:123");
    EXPECT_EQ(outside, std::vector<std::string> { "tel:123" });
    // The opener refers to a local vector, so it is removed before that vector goes.
    ui::Application::shared().setURLOpener(nullptr);
}

TEST_F(TestDriverTest, SheetsCloseByTheUserButAlertsDoNot)
{
    ui::TestDriver driver(tabs);
    auto sheet = std::make_shared<ui::ViewController>();
    home->present(sheet, Animated::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    auto alert = std::make_shared<ui::AlertController>("A", "B", ui::AlertStyle::Alert);
    // Presented from the sheet and not from home, because home is already presenting the sheet.
    sheet->present(alert, Animated::No);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    // The alert is now the top one, so the driver does not reach past it to the sheet.
    EXPECT_FALSE(driver.closeTopSheet()) << "an alert has no close gesture";
    EXPECT_FALSE(ui::UserInput::closeSheet(*sheet)) << "covered by the alert";
    alert->dismiss(Animated::No);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    // With the alert gone the same call succeeds, which shows that the alert was the obstacle.
    EXPECT_TRUE(driver.closeTopSheet());
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    EXPECT_EQ(home->presentedViewController(), nullptr);
}
