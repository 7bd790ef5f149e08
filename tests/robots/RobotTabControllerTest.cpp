// The robot tab driven as a user would, headless: web views run on the test
// engine, so opening a robot's page sends nothing anywhere. Anything that
// really talks to a robot (scan, start-up probe) uses loopback addresses only.

#include "RobotListReading.h"

#include "robots/RobotTabController.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"
#include "robots/RobotScanner.h"
#include "support/NameLookups.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const std::string robotsEmptyText = "Chưa có robot nào.";
// Also the baseline for the start-up check: tests wait until the status differs from this text, or
// expect it unchanged when no robot should be asked.
const std::string firstStatus = "Điện thoại và robot cần dùng chung mạng WiFi.";
// Ends the message of a failed page; the reason comes before it.
const std::string pageHint = "\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot.";

// Saved settings outlive the tab, so a test can write them before launch() to play an old install,
// or call launch() twice to play a relaunch. SetUp only clears the settings; a test must call
// launch() before it touches tab or driver.
class RobotTabControllerTest : public testing::Test {
protected:
    void SetUp() override { robottest::forgetRemembered(); }

    // A fresh tab, as at launch, with its screen loaded.
    void launch()
    {
        tab = std::make_shared<RobotTabController>();
        driver = std::make_unique<ui::TestDriver>(tab);
        tab->view();
        settle();
    }

    // A fatal assertion inside a helper leaves only that helper, not the test that called it, so
    // the test goes on after a failed settle and its next check may fail as well.
    void settle() { ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver->settled(); })); }

    // Fetched anew on each call, so after a second launch() it belongs to the new tab's web view.
    ui::TestWebEngine& engine() { return ui::TestWebEngine::of(*tab->webView()); }

    // The newest load the engine recorded, or none if nothing was loaded yet; leaving a page and
    // failed addresses show up here as about:blank.
    std::optional<std::string> lastLoad()
    {
        auto& loads = engine().loads();
        if (loads.empty())
            return std::nullopt;
        return loads.back().url;
    }

    std::vector<std::string> listed() const { return robottest::listedRobots(*tab); }

    // Goes through the real dialog and leaves on screen whatever follows the confirmation: the
    // robot's page, or an alert the caller has to check.
    void typeAddress(const std::string& text)
    {
        ASSERT_TRUE(driver->tapButton("⌨️  Nhập IP robot"));
        settle();
        auto dialog = driver->topAlert();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(driver->typeIntoAlert(text));
        ASSERT_TRUE(driver->chooseAlertAction("Mở"));
        settle();
    }

    std::shared_ptr<RobotTabController> tab;
    std::unique_ptr<ui::TestDriver> driver;
};

}

TEST_F(RobotTabControllerTest, FreshInstallShowsTheHomeScreenWithTheEmptyList)
{
    launch();
    EXPECT_EQ(tab->status()->text(), firstStatus);
    // The empty list is not an empty vector: its label is read like an entry, so its text is the
    // single element.
    EXPECT_EQ(listed(), std::vector<std::string> { robotsEmptyText });
    EXPECT_FALSE(tab->isPageShowing());
    for (auto title : { "🔍  Tìm robot trong WiFi", "⌨️  Nhập IP robot", "📶  Cài WiFi cho robot mới",
             "⬆️  Nạp firmware cho robot (qua WiFi)" })
        EXPECT_NE(driver->findButton(title), nullptr) << title;
}

TEST_F(RobotTabControllerTest, RememberedRobotsAreListedInTextOrderOnceEachAndSurviveARelaunch)
{
    launch();
    for (auto address : { "192.168.1.21", "192.168.1.100", "192.168.1.5", "192.168.1.21" })
        tab->remember(address);
    EXPECT_EQ(tab->knownRobots(), (std::vector<std::string> { "192.168.1.100", "192.168.1.21", "192.168.1.5" }));
    EXPECT_EQ(listed(), tab->knownRobots());
    EXPECT_EQ(ZEL_Nivra::defaults().text(SettingsKeys::lastRobot), "192.168.1.21");
    EXPECT_NE(driver->findButton("🤖  Robot  ·  192.168.1.100"), nullptr);

    // The start-up check would ask the last robot: make it a loopback one.
    tab->remember("127.0.0.2");
    // Only the tab and driver are replaced; the saved list is untouched, so the four addresses
    // have to come back from the settings.
    launch();
    EXPECT_EQ(listed(), (std::vector<std::string> { "127.0.0.2", "192.168.1.100", "192.168.1.21", "192.168.1.5" }));
}

TEST_F(RobotTabControllerTest, ATextStoredUnderRobotsReadsAsAnEmptyListUntilTheNextRemember)
{
    // A single text is stored where a list is expected, so the wrong type must read as no robots
    // instead of one.
    ZEL_Nivra::defaults().setText(SettingsKeys::robots, "192.168.1.21");
    launch();
    EXPECT_EQ(listed(), std::vector<std::string> { robotsEmptyText });
    tab->remember("192.168.1.9");
    // The next write replaces the text with a proper list holding only the new address; the old
    // text is not carried over.
    EXPECT_EQ(ZEL_Nivra::defaults().textArray(SettingsKeys::robots), std::vector<std::string> { "192.168.1.9" });
}

// A settings file edited by hand may hold anything; only what a person
// could have entered as an address becomes a robot's button or the address
// the entry starts with.
TEST_F(RobotTabControllerTest, SavedTextsNoOneCouldHaveEnteredAreNeitherListedNorPrefilled)
{
    // Overlong, with a line break and a right-to-left override character at the end, so length,
    // control characters and text direction are all covered at once.
    const std::string junk = std::string(5000, 'x') + "\n\u202e";
    ZEL_Nivra::defaults().setTextArray(SettingsKeys::robots, { "192.168.1.21", junk, "robot.local" });
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, junk);
    launch();
    // robot.local goes too, although it is a plausible host name: the manual entry takes only
    // dotted numbers.
    EXPECT_EQ(listed(), std::vector<std::string> { "192.168.1.21" });
    ASSERT_TRUE(driver->tapButton("⌨️  Nhập IP robot"));
    settle();
    ASSERT_NE(driver->topAlert(), nullptr);
    ASSERT_EQ(driver->topAlert()->textFields().size(), 1u);
    // The field exists but stays empty, since the last robot saved is the same junk text.
    EXPECT_EQ(driver->topAlert()->textFields().front()->text(), "");
    ASSERT_TRUE(driver->chooseAlertAction("Huỷ"));
    settle();
}

TEST_F(RobotTabControllerTest, ManualEntryTrimsChecksThePatternAndOpensTheRobot)
{
    struct Case {
        std::string typed;
        // Remembered and opened; none when the text is refused.
        std::optional<std::string> opened;
        // Whether the address makes a page URL; if not, the page fails at once.
        bool loads = true;
    };
    const Case cases[] = {
        { "  192.168.1.7\t", "192.168.1.7" },
        // The pattern takes them, but they are no address.
        { "999.999.999.999", "999.999.999.999", false },
        { "192.168.001.256", "192.168.001.256", false },
        // Read as a person reads it, not as octal.
        { "192.168.001.010", "192.168.1.10" },
        { "010.000.000.001", "10.0.0.1" },
        { "127.055.0.010", "127.55.0.10" },
        { "192.168.1", std::nullopt },
        { "192.168.1.7\n", std::nullopt },
        { "192.168.1.1234", std::nullopt },
        { "192.168.1.x", std::nullopt },
        { "１９２.168.1.7", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The framework runs SetUp once for the whole test, so it is called by hand here;
        // otherwise robots remembered by one case would still be listed in the next.
        SetUp();
        launch();
        typeAddress(c.typed);
        if (c.opened) {
            EXPECT_TRUE(tab->isPageShowing());
            EXPECT_EQ(tab->currentRobot(), c.opened);
            // An address that cannot be loaded is still remembered and becomes the last robot,
            // since these checks run for both kinds of opened case.
            EXPECT_EQ(ZEL_Nivra::defaults().text(SettingsKeys::lastRobot), c.opened);
            EXPECT_EQ(tab->knownRobots(), std::vector<std::string> { *c.opened });
            if (c.loads) {
                EXPECT_EQ(lastLoad(), "https://" + *c.opened + "/");
                EXPECT_EQ(driver->topAlert(), nullptr);
            } else {
                // No request for the bad address reaches the engine as its latest load; the blank
                // page stands there while the alert gives the reason.
                EXPECT_EQ(lastLoad(), "about:blank");
                auto shown = driver->topAlert();
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->title(), "Không mở được robot");
                EXPECT_EQ(shown->message(), "Địa chỉ không hợp lệ." + pageHint);
                ASSERT_TRUE(driver->chooseAlertAction("OK"));
                settle();
                EXPECT_TRUE(tab->isPageShowing()) << "the page view stays";
            }
            EXPECT_NE(driver->findLabel("Robot · " + *c.opened), nullptr);
        } else {
            // After a refusal the entry dialog has given way to a second alert, and nothing was
            // remembered or opened.
            auto dialog = driver->topAlert();
            ASSERT_NE(dialog, nullptr) << c.typed;
            EXPECT_EQ(dialog->title(), "IP không hợp lệ");
            EXPECT_FALSE(tab->isPageShowing());
            EXPECT_TRUE(tab->knownRobots().empty()) << c.typed;
        }
    }
}

TEST_F(RobotTabControllerTest, SavedAddressesAreReadInDecimalShownAndAskedSoAndRewrittenOnTheNextWrite)
{
    // Read as octal, 127.067.0.010 would be 127.55.0.8, where nothing listens.
    test::SimulatorProcess lan(test::robotSimPath(), { "--robot", "127.67.0.10", "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(lan.ready());
    auto& defaults = ZEL_Nivra::defaults();
    defaults.setTextArray(SettingsKeys::robots, { "192.168.1.21", "127.067.0.010", "192.168.001.021" });
    defaults.setText(SettingsKeys::lastRobot, "127.067.0.010");
    launch();
    // Waits in real time, because the answer comes from a simulated robot over a loopback socket.
    ASSERT_TRUE(test::runUntil([&] { return tab->status()->text() != firstStatus; }, 5s));
    EXPECT_EQ(tab->status()->text(), "Robot 127.67.0.10 đang online — bấm vào robot để mở.");
    EXPECT_EQ(listed(), (std::vector<std::string> { "127.67.0.10", "192.168.1.21" }));
    EXPECT_NE(driver->findButton("🤖  Robot  ·  127.67.0.10"), nullptr);

    ASSERT_TRUE(driver->tapButton("⌨️  Nhập IP robot"));
    settle();
    ASSERT_NE(driver->topAlert(), nullptr);
    ASSERT_EQ(driver->topAlert()->textFields().size(), 1u);
    EXPECT_EQ(driver->topAlert()->textFields().front()->text(), "127.67.0.10");
    ASSERT_TRUE(driver->chooseAlertAction("Huỷ"));
    settle();

    tab->remember("192.168.1.5");
    // Reading alone is not claimed to change the file; after this write the zero-padded forms are
    // gone, and 21 stands before 5 because the order is that of text.
    EXPECT_EQ(defaults.textArray(SettingsKeys::robots), (std::vector<std::string> { "127.67.0.10", "192.168.1.21", "192.168.1.5" }));
}

TEST_F(RobotTabControllerTest, ASavedTextThatIsNoAddressIsListedButNeverAskedFor)
{
    // Lookups recorded by earlier tests in the same process must not count against this one.
    test::clearNameLookups();
    ZEL_Nivra::defaults().setTextArray(SettingsKeys::robots, { "256.1.1.1" });
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, "256.1.1.1");
    launch();
    EXPECT_EQ(listed(), std::vector<std::string> { "256.1.1.1" });
    // The scanner's session takes its requests in order: once a later probe
    // is answered, a start-up request made before it would have been looked
    // up. Nothing listens on 127.0.0.2, which refuses at once.
    test::Future<bool> later;
    RobotScanner::probe("127.0.0.2", later.callback());
    ASSERT_TRUE(later.wait(5s));
    settle();
    EXPECT_EQ(test::nameLookups(), std::vector<std::string> {});
    // The status is still the first text, so the start-up check reported nothing about the saved
    // address.
    EXPECT_EQ(tab->status()->text(), firstStatus);
}

TEST_F(RobotTabControllerTest, ManualEntryIsPrefilledWithTheLastRobotAndShowsTheTrimmedTextWhenRejected)
{
    // A loopback address, because the start-up check may ask the last robot as soon as the tab is
    // launched.
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, "127.0.0.3");
    launch();
    ASSERT_TRUE(driver->tapButton("⌨️  Nhập IP robot"));
    settle();
    auto dialog = driver->topAlert();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->textFields().size(), 1u);
    EXPECT_EQ(dialog->textFields().front()->text(), "127.0.0.3");
    // The placeholder is a fixed example and is checked apart from the text, which comes from the
    // settings.
    EXPECT_EQ(dialog->textFields().front()->placeholder(), "192.168.1.21");
    ASSERT_TRUE(driver->typeIntoAlert(" 192.168.1 "));
    ASSERT_TRUE(driver->chooseAlertAction("Mở"));
    settle();
    ASSERT_NE(driver->topAlert(), nullptr);
    EXPECT_EQ(driver->topAlert()->message(), "192.168.1");
}

TEST_F(RobotTabControllerTest, LongPressGivesOneSheetWhoseRemoveKeepsTheLastRobot)
{
    launch();
    tab->remember("192.168.1.5");
    tab->remember("192.168.1.21");
    auto button = driver->findView("192.168.1.21");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(driver->longPress(*button, 5));
    settle();
    // Counted before the top one is read: a second sheet hidden under the first would otherwise go
    // unnoticed.
    ASSERT_EQ(driver->visibleAlerts().size(), 1u);
    auto sheet = driver->topAlert();
    EXPECT_EQ(sheet->title(), "Robot 192.168.1.21");
    std::vector<std::string> titles;
    for (auto& action : sheet->actions())
        titles.push_back(action->title());
    EXPECT_EQ(titles, (std::vector<std::string> { "⬆️ Nạp firmware", "Xoá khỏi danh sách", "Huỷ" }));
    ASSERT_NE(sheet->popoverPresentationController(), nullptr);
    // The sheet points at the very button that was pressed, not at the list or the whole screen.
    EXPECT_EQ(sheet->popoverPresentationController()->sourceView(), button);

    ASSERT_TRUE(driver->chooseAlertAction("Xoá khỏi danh sách"));
    settle();
    EXPECT_EQ(listed(), std::vector<std::string> { "192.168.1.5" });
    // The removed address was also the last robot, and it stays so: removal edits the list only.
    EXPECT_EQ(ZEL_Nivra::defaults().text(SettingsKeys::lastRobot), "192.168.1.21");

    // Removing goes on until nothing is left, to see the empty label return and the saved list
    // become empty.
    tab->remember("192.168.1.6");
    ASSERT_TRUE(driver->longPress(*driver->findView("192.168.1.5")));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("Xoá khỏi danh sách"));
    settle();
    ASSERT_TRUE(driver->longPress(*driver->findView("192.168.1.6")));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("Xoá khỏi danh sách"));
    settle();
    EXPECT_EQ(listed(), std::vector<std::string> { robotsEmptyText });
    EXPECT_EQ(ZEL_Nivra::defaults().textArray(SettingsKeys::robots), std::vector<std::string> {});
}

TEST_F(RobotTabControllerTest, BackLoadsABlankPageAndForgetsTheCurrentRobot)
{
    launch();
    tab->remember("192.168.1.21");
    // Opened by its list button rather than by openRobot(), so the button's own action is covered
    // as well.
    ASSERT_TRUE(driver->tapButton("🤖  Robot  ·  192.168.1.21"));
    settle();
    EXPECT_TRUE(tab->isPageShowing());
    EXPECT_EQ(tab->currentRobot(), "192.168.1.21");
    EXPECT_EQ(lastLoad(), "https://192.168.1.21/");

    ASSERT_TRUE(driver->tapButton("◀  Robot"));
    settle();
    EXPECT_FALSE(tab->isPageShowing());
    EXPECT_EQ(tab->currentRobot(), std::nullopt);
    // Leaving replaces the robot's page with a blank one, so the page does not go on running
    // behind the home screen.
    EXPECT_EQ(lastLoad(), "about:blank");
    EXPECT_NE(driver->findButton("🔍  Tìm robot trong WiFi"), nullptr);
    // The view that shows robot after robot keeps no swipe picture of each
    // page it leaves (bench/RobotPageVisitBench measures the memory).
    EXPECT_FALSE(tab->webView()->allowsBackForwardNavigationGestures());
}

TEST_F(RobotTabControllerTest, SetupPageOpensWithoutACurrentRobotSoItsFirmwarePillDoesNothing)
{
    launch();
    ASSERT_TRUE(driver->tapButton("📶  Cài WiFi cho robot mới"));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("Mở trang cài WiFi"));
    settle();
    EXPECT_TRUE(tab->isPageShowing());
    // The setup page is loaded over plain http, unlike a robot's control page, which is loaded
    // over https.
    EXPECT_EQ(lastLoad(), "http://192.168.4.1/");
    EXPECT_NE(driver->findLabel("Cài WiFi robot"), nullptr);
    EXPECT_EQ(tab->currentRobot(), std::nullopt);
    // The tap itself succeeds, so the pill is there and can be tapped; with no current robot it
    // simply has nothing to update.
    ASSERT_TRUE(driver->tapButton("⬆️ FW"));
    settle();
    EXPECT_EQ(driver->topPresented(), nullptr) << "no update starts on the setup page";
}

TEST_F(RobotTabControllerTest, SetupDialogOffersTheDesktopsNetworkSettings)
{
    launch();
    ASSERT_TRUE(driver->tapButton("📶  Cài WiFi cho robot mới"));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("Mở Cài đặt Wi-Fi"));
    settle();
    // The driver records the URL that was asked for, so the test can compare it without relying on
    // a desktop settings app.
    EXPECT_EQ(driver->openedURLs(), std::vector<std::string> { "app-settings:" });
    EXPECT_EQ(driver->topAlert(), nullptr) << "the settings opened: nothing more to say";

    // A desktop without a network settings app says so.
    driver->setOpensURLs(false);
    ASSERT_TRUE(driver->tapButton("📶  Cài WiFi cho robot mới"));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("Mở Cài đặt Wi-Fi"));
    // Waits for the alert as well as for the driver to settle, since being settled alone does not
    // show that the failure has been reported.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver->topAlert() && driver->settled(); }));
    auto shown = driver->topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "Không mở được Cài đặt Wi-Fi");
    EXPECT_NE(shown->message().value_or("").find("gnome-control-center"), std::string::npos);
}

TEST_F(RobotTabControllerTest, FirmwareButtonAsksForARobotFirst)
{
    launch();
    ASSERT_TRUE(driver->tapButton("⬆️  Nạp firmware cho robot (qua WiFi)"));
    settle();
    ASSERT_NE(driver->topAlert(), nullptr);
    EXPECT_EQ(driver->topAlert()->title(), "Chưa có robot");
    EXPECT_EQ(driver->topAlert()->message(), "Bấm \"Tìm robot trong WiFi\" trước.");
}

TEST_F(RobotTabControllerTest, FirmwareButtonWithTwoRobotsOffersThemInOrder)
{
    launch();
    // Remembered as 9 then 10, but offered as 10 then 9: the sheet follows the list's text order,
    // not the order of remembering.
    tab->remember("127.0.0.9");
    tab->remember("127.0.0.10");
    ASSERT_TRUE(driver->tapButton("⬆️  Nạp firmware cho robot (qua WiFi)"));
    settle();
    auto sheet = driver->topAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Nạp firmware cho robot nào?");
    std::vector<std::string> titles;
    for (auto& action : sheet->actions())
        titles.push_back(action->title());
    EXPECT_EQ(titles, (std::vector<std::string> { "127.0.0.10", "127.0.0.9", "Huỷ" }));
    ASSERT_TRUE(driver->chooseAlertAction("Huỷ"));
    settle();
    // Cancelling leaves nothing presented, so no update has begun for either robot.
    EXPECT_EQ(driver->topPresented(), nullptr);
}

TEST_F(RobotTabControllerTest, PageLoadFailureShowsTheErrorWithTheHint)
{
    launch();
    tab->openRobot("192.168.1.21");
    settle();
    // Plays a connection failure before any page has arrived; the tab has to turn the error code
    // into the readable sentence checked below.
    engine().playProvisionalFailure({ .code = ui::WebError::cannotConnectToHostCode, .domain = ui::WebError::urlErrorDomain });
    settle();
    auto shown = driver->topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "Không mở được robot");
    EXPECT_EQ(shown->message(), "Không kết nối được tới máy chủ.\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot.");
    EXPECT_TRUE(tab->isPageShowing());
}

// A robot page whose web process died is a failed page: the alert says so,
// and ⟳ loads the robot's page again, past the cache.
TEST_F(RobotTabControllerTest, APageWhoseProcessDiedShowsTheAlertAndComesBackOnReload)
{
    launch();
    tab->openRobot("192.168.1.21");
    settle();
    // Lets queued main-loop work run first, so that the view's URL is the robot's before its
    // process is ended.
    test::drainMainLoop();
    ASSERT_EQ(tab->webView()->url(), "https://192.168.1.21/");
    engine().playWebContentProcessTermination();
    settle();
    auto shown = driver->topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "Không mở được robot");
    EXPECT_EQ(shown->message(), "Trang đã dừng đột ngột. Hãy tải lại trang.\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot.");
    ASSERT_TRUE(driver->chooseAlertAction("OK"));
    settle();

    tab->reloadPage();
    // Exactly two loads: the first opening and this one. With the process gone, coming back is a
    // fresh request for the robot's address, so the engine's own reload count stays at zero.
    ASSERT_EQ(engine().loads().size(), 2u);
    EXPECT_EQ(engine().loads()[1], (ui::UrlRequest { "https://192.168.1.21/", ui::RequestCachePolicy::ReloadIgnoringLocalCacheData }));
    EXPECT_EQ(engine().reloadCount(), 0);

    // Behind the home screen the empty page may die too: no alert there.
    tab->showHome();
    settle();
    engine().playWebContentProcessTermination();
    settle();
    EXPECT_EQ(driver->topAlert(), nullptr);
}

// Adds nothing to the base fixture; it gives tests that scan simulated robots a suite name of
// their own, so they can be filtered apart.
class RobotTabScanTest : public RobotTabControllerTest {
};

TEST_F(RobotTabScanTest, ScanFindingThreeRobotsStoresThemAndStaysHome)
{
    test::SimulatorProcess lan(test::robotSimPath(),
        { "--robot", "127.0.0.9", "--robot", "127.0.0.10", "--robot", "127.0.0.100", "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(lan.ready());
    launch();
    ASSERT_TRUE(driver->tapButton("🔍  Tìm robot trong WiFi"));
    // Checked straight after the tap with no waiting, so the status and the scanning flag must
    // change within the tap itself.
    EXPECT_EQ(tab->status()->text(), "Đang tìm robot trong mạng 127.0.0.x ...");
    EXPECT_TRUE(tab->isScanning());
    ASSERT_TRUE(driver->tapButton("🔍  Tìm robot trong WiFi")) << "a second tap is taken and ignored";
    ASSERT_TRUE(test::runUntil([&] { return !tab->isScanning(); }, 10s));
    EXPECT_EQ(tab->status()->text(), "Tìm thấy 3 robot.");
    EXPECT_EQ(tab->knownRobots(), (std::vector<std::string> { "127.0.0.10", "127.0.0.100", "127.0.0.9" }));
    // The last robot after the scan is the last entry of that order, not the highest number.
    EXPECT_EQ(ZEL_Nivra::defaults().text(SettingsKeys::lastRobot), "127.0.0.9");
    // With more than one robot found the choice is the user's, so no page opens; the next test
    // covers a single find.
    EXPECT_FALSE(tab->isPageShowing());
}

TEST_F(RobotTabScanTest, ScanFindingOneRobotOpensItsPageAndTheStartUpCheckSeesItOnline)
{
    test::SimulatorProcess lan(test::robotSimPath(), { "--robot", "127.0.0.9", "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(lan.ready());
    launch();
    ASSERT_TRUE(driver->tapButton("🔍  Tìm robot trong WiFi"));
    ASSERT_TRUE(test::runUntil([&] { return !tab->isScanning(); }, 10s));
    settle();
    EXPECT_EQ(tab->status()->text(), "Tìm thấy 1 robot.");
    EXPECT_TRUE(tab->isPageShowing());
    EXPECT_EQ(tab->currentRobot(), "127.0.0.9");
    EXPECT_EQ(lastLoad(), "https://127.0.0.9/");

    launch();
    ASSERT_TRUE(test::runUntil([&] { return tab->status()->text() != firstStatus; }, 5s));
    EXPECT_EQ(tab->status()->text(), "Robot 127.0.0.9 đang online — bấm vào robot để mở.");
}

TEST_F(RobotTabControllerTest, FirmwareButtonWithOneRobotStartsItsUpdateWithoutAsking)
{
    launch();
    tab->remember("127.0.0.2"); // nothing listens there: the run ends with its failure alert
    ASSERT_TRUE(driver->tapButton("⬆️  Nạp firmware cho robot (qua WiFi)"));
    // Real time is used because the update really tries to reach the address; the wait ends at the
    // first alert, which is the progress one.
    ASSERT_TRUE(test::runUntil([&] { return driver->topAlert() != nullptr; }, 5s));
    EXPECT_EQ(driver->topAlert()->title(), "Nạp firmware robot");
    EXPECT_EQ(driver->topAlert()->message(), "Đang hỏi robot 127.0.0.2...\n\n");
    ASSERT_TRUE(test::runUntil([&] { return driver->topAlert() && driver->topAlert()->title() == "Không nạp được"; }, 10s));
    // A match at position 0 means the message begins with this sentence; what follows it is left
    // open.
    EXPECT_EQ(driver->topAlert()->message().value_or("").rfind("Không kết nối được robot 127.0.0.2.", 0), 0u);
}

TEST_F(RobotTabControllerTest, LongPressSheetStartsTheUpdateOfThatRobot)
{
    launch();
    tab->remember("127.0.0.2");
    tab->remember("127.0.0.3");
    // With two robots remembered, the home screen's firmware button would ask which one; the sheet
    // already belongs to one robot, so its address must appear in the progress text without a
    // question.
    ASSERT_TRUE(driver->longPress(*driver->findView("127.0.0.3")));
    settle();
    ASSERT_TRUE(driver->chooseAlertAction("⬆️ Nạp firmware"));
    ASSERT_TRUE(test::runUntil([&] {
        auto shown = driver->topAlert();
        return shown && shown->message() == "Đang hỏi robot 127.0.0.3...\n\n";
    }, 5s));
}
