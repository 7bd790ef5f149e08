/*
 * Drives whole tab screens in the GTK renderer, with pages served by a simulator process started
 * for each test. A test shows a tab controller in a window, waits for pages by their title, acts
 * through real widgets and signals, and then checks both the model and the GTK side. Between them
 * the tests cover pulling to refresh, switching between sites without reloading, and dialogs from
 * pages that are out of sight. The simulator has to be ready before a tab is shown, since the tabs
 * load from it.
 */
#include "WebKitTestSupport.h"

#include "../GtkTestApp.h"

#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include "platform/gtk/web/PullToRefresh.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "Common/ServiceAddresses.h"
#include "tabs/SupportTabController.h"
#include "tabs/WebTabController.h"

#include <gtest/gtest.h>

namespace {

using namespace webtest;

// The app's web screens in the GTK renderer, against the service simulator
// on the build's own addresses (127.0.0.1:8600 to 8602).
class WebKitAppScreensTest : public WebKitTest {
protected:
    void SetUp() override
    {
        WebKitTest::SetUp();
        test::gtkRenderer();
        service_ = std::make_unique<test::SimulatorProcess>(test::serviceSimPath(), std::vector<std::string> {});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a taken port gives this
        // one message and not a row of time-outs. TearDown still runs.
        ASSERT_TRUE(service_->ready()) << "the service simulator needs 127.0.0.1:8600 to 8602";
    }

    void TearDown() override
    {
        // The window goes first, so its screens are released while the simulator they load from is
        // still running.
        window_.reset();
        service_.reset();
        WebKitTest::TearDown();
    }

    // The title can arrive while the page is still loading, so both are awaited, the title first.
    // Waiting for the load alone could pass on the page that was there before.
    static bool waitForPage(const ui::WebView& view, const std::string& title)
    {
        return waitForTitle(pageOf(view), title) && waitForLoaded(pageOf(view));
    }

    std::unique_ptr<test::SimulatorProcess> service_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(WebKitAppScreensTest, SupportTabPullsBackToTheSupportPage)
{
    auto support = std::make_shared<SupportTabController>();
    window_ = test::showWindow(support);
    ASSERT_TRUE(support->webView());
    // A reference into what the tab holds: it stays good because support lives to the end of the
    // test.
    const auto& view = *support->webView();
    ASSERT_TRUE(waitForPage(view, "Hỗ trợ · Zel Nivra"));
    EXPECT_EQ(view.url(), ServiceAddresses::standard().supportPage());
    auto* engine = gtkui::WebKitEngine::of(view);
    // The renderer shows the engine's own widget as the web view.
    EXPECT_TRUE(gtk_widget_is_ancestor(engine->widget(), test::windowWidget(*window_)));
    // A mapped widget may not have painted yet, and the screenshot needs real content.
    EXPECT_TRUE(waitForDrawn(engine->widget()));
    EXPECT_TRUE(saveScreenshot(test::windowWidget(*window_), "support-tab"));

    // click() returns undefined, so the script ends with true to give the evaluation a plain
    // value. The page it leads to has another title, which makes the later return to the support
    // page visible.
    ASSERT_TRUE(evaluate(pageOf(view), "document.querySelector('a.button').click(); true"));
    ASSERT_TRUE(waitForPage(view, "Hướng dẫn · Zel Nivra"));

    // A pull on the page, as the mouse wheel gives it.
    GtkEventController* scroll = controllerOf(engine->widget(), GTK_TYPE_EVENT_CONTROLLER_SCROLL);
    ASSERT_NE(scroll, nullptr);
    auto control = view.scrollView().refreshControl();
    ASSERT_TRUE(control);
    // One wheel step need not be enough to pull, so every poll sends another step up (dy -1.0)
    // until the control says it is refreshing. The signal has a boolean result, so emitting it
    // needs somewhere to put that result.
    ASSERT_TRUE(test::runUntil([&] {
        gboolean handled = FALSE;
        g_signal_emit_by_name(scroll, "scroll", 0.0, -1.0, &handled);
        return control->isRefreshing();
    }, 5s));
    GtkWidget* spinner = engine->pullToRefresh().spinner();
    EXPECT_TRUE(gtk_widget_get_visible(spinner));
    EXPECT_TRUE(saveScreenshot(test::windowWidget(*window_), "support-tab-refreshing", Content::Drawn));
    ASSERT_TRUE(waitForPage(view, "Hỗ trợ · Zel Nivra"));
    EXPECT_EQ(view.url(), ServiceAddresses::standard().supportPage());
    // The tab ends refreshing a second after the pull; the spinner goes with it.
    EXPECT_TRUE(test::runUntil([&] { return !control->isRefreshing() && !gtk_widget_get_visible(spinner); }, 5s));
}

TEST_F(WebKitAppScreensTest, WebTabShowsEachSiteAndKeepsThePagesItLeft)
{
    auto tab = std::make_shared<WebTabController>();
    window_ = test::showWindow(tab);
    GtkWidget* content = test::windowWidget(*window_);
    const auto& sites = tab->sites();
    // Titles and picture names go by index and must keep the order of tab->sites().
    const char* titles[] = { "Zel Nivra", "Bảng điều khiển máy chủ", "Trợ lý AI" };
    const char* pictures[] = { "web-tab-website", "web-tab-console", "web-tab-assistant" };
    for (int index = 0; index < 3; ++index) {
        // The first site is in front when the tab opens; the others need a click on their button.
        if (index > 0) {
            ASSERT_TRUE(test::click(test::findButton(content, sites[index].title))) << sites[index].title;
        }
        // The entry for a site stays null until its view has been made, so it is awaited before it
        // is dereferenced.
        ASSERT_TRUE(test::runUntil([&] { return tab->webViews()[index] != nullptr; }));
        ASSERT_TRUE(waitForPage(*tab->webViews()[index], titles[index]));
        GtkWidget* page = GTK_WIDGET(pageOf(*tab->webViews()[index]));
        // The page fills the space under the bar.
        EXPECT_GT(gtk_widget_get_height(page), 600);
        EXPECT_EQ(gtk_widget_get_width(page), gtk_widget_get_width(content));
        EXPECT_TRUE(waitForDrawn(page));
        EXPECT_TRUE(saveScreenshot(content, pictures[index]));
    }
    // Back to the first site: the same page, not loading again.
    WebKitWebView* first = pageOf(*tab->webViews()[0]);
    ASSERT_TRUE(test::click(test::findButton(content, sites[0].title)));
    // Which page is mapped changes with the layout, so a frame is awaited before the checks. A
    // reload begun by the click would show as loading here.
    ASSERT_TRUE(test::waitForFrame(*window_));
    EXPECT_FALSE(webkit_web_view_is_loading(first));
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(first)));
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(pageOf(*tab->webViews()[1]))));
    EXPECT_STREQ(webkit_web_view_get_title(first), "Zel Nivra");
}

// A page the user does not see, another site of the web tab or any page of
// the web tab while another tab is in front, cannot put a dialog over what
// the user sees: it is answered at once, as cancelled.
TEST_F(WebKitAppScreensTest, AHiddenSitesDialogsAreAnsweredAtOnceAndShowNothing)
{
    auto tab = std::make_shared<WebTabController>();
    auto robots = std::make_shared<ui::ViewController>();
    auto tabs = std::make_shared<ui::TabBarController>();
    // The web tab is at index 0 and in front; selecting index 1 later hides all of it, including
    // the site it has selected.
    tabs->setViewControllers({ tab, robots });
    window_ = test::showWindow(tabs);
    GtkWidget* content = test::windowWidget(*window_);
    const auto& sites = tab->sites();
    ASSERT_TRUE(test::runUntil([&] { return tab->webViews()[0] != nullptr; }));
    ASSERT_TRUE(waitForPage(*tab->webViews()[0], "Zel Nivra"));
    ASSERT_TRUE(test::click(test::findButton(content, sites[1].title)));
    ASSERT_TRUE(test::runUntil([&] { return tab->webViews()[1] != nullptr; }));
    ASSERT_TRUE(waitForPage(*tab->webViews()[1], "Bảng điều khiển máy chủ"));

    // The value of the last expression, confirm, comes back: "false" is a cancel. A dialog that
    // was really shown would hold the script, and with it this evaluation, until someone answered.
    EXPECT_EQ(evaluate(pageOf(*tab->webViews()[0]), "alert('Đã lưu'); confirm('Tiếp tục?')"), "false") << "another site is shown";
    tabs->setSelectedIndex(1);
    ASSERT_TRUE(test::waitForFrame(*window_));
    // A cancelled prompt gives null, so the comparison is true. Accepting the empty field would
    // give '' and the comparison would be false, so the two cannot be confused.
    EXPECT_EQ(evaluate(pageOf(*tab->webViews()[1]), "prompt('Nhập mã ghép đôi gồm 6 số đang hiện trên robot', '') === null"), "true")
        << "another tab is shown";
    // Lets a dialog that was queued rather than shown at once appear before the three controllers
    // are checked.
    test::drainMainLoop();
    EXPECT_EQ(tab->presentedViewController(), nullptr);
    EXPECT_EQ(robots->presentedViewController(), nullptr);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_TRUE(saveScreenshot(content, "hidden-site-prompt"));
}

}
