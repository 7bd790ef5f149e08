/*
 * Checks the support tab's controller against a scripted web engine: which request the first visit
 * makes, how the web view is laid out and what a pull to refresh does. The main queue is on
 * virtual time, so a test moves the clock with advance and then drains the main loop to let due
 * work run. open has to come before the web view is used, as there is none until the view loads.
 * The engine's list of loads shows what the controller asked for.
 */
#include "tabs/SupportTabController.h"

#include "BuildSettings.h"
#include "Common/Palette.h"
#include "Common/ServiceAddresses.h"
#include "web/WebHost.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TestDriver.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::TestWebEngine;

namespace {

class SupportTabControllerTest : public test::VirtualTimeTest {
protected:
    void open()
    {
        // Asking for the view makes the controller build it; the drain then runs what that left
        // pending on the main loop.
        support->view();
        test::drainMainLoop();
    }

    static ui::UrlRequest supportRequest()
    {
        return { ServiceAddresses::standard().supportPage(), ui::RequestCachePolicy::UseProtocolCachePolicy, 60s };
    }

    std::shared_ptr<SupportTabController> support = std::make_shared<SupportTabController>();
    ui::TestDriver driver { support };
};

}

TEST_F(SupportTabControllerTest, FirstVisitMakesOneRequestForTheSupportPage)
{
    EXPECT_EQ(support->webView(), nullptr) << "made when the view loads";
    open();
    auto webView = support->webView();
    ASSERT_NE(webView, nullptr);
    auto& engine = TestWebEngine::of(*webView);
    EXPECT_EQ(engine.loads(), std::vector<ui::UrlRequest> { supportRequest() });
    EXPECT_EQ(webView->url(), ServiceAddresses::standard().supportPage());

    auto host = std::dynamic_pointer_cast<WebHost>(webView->navigationDelegate());
    ASSERT_NE(host, nullptr);
    // The host holds its owner weakly, so lock is needed to compare it, and the host does not keep
    // the controller alive through this member.
    EXPECT_EQ(host->owner.lock(), support);
    EXPECT_FALSE(host->robot);
    EXPECT_FALSE(host->onError);
    EXPECT_EQ(webView->uiDelegate(), host);
    ASSERT_NE(webView->scrollView().refreshControl(), nullptr);
}

TEST_F(SupportTabControllerTest, TheWebViewFillsTheSafeArea)
{
    open();
    auto& root = *support->view();
    EXPECT_EQ(root.backgroundColor(), ZEL_Nivra::bg);
    ASSERT_EQ(root.subviews().size(), 1u);
    auto webView = support->webView();
    EXPECT_EQ(root.subviews()[0], webView);
    EXPECT_FALSE(webView->translatesAutoresizingMaskIntoConstraints());

    using A = ui::LayoutAttribute;
    auto* safeArea = &root.safeAreaLayoutGuide();
    const std::tuple<A, ui::LayoutItem*, A> expected[] = {
        { A::Top, safeArea, A::Top },
        { A::Leading, &root, A::Leading },
        { A::Trailing, &root, A::Trailing },
        { A::Bottom, safeArea, A::Bottom },
    };
    ASSERT_EQ(webView->constraints().size(), 4u);
    // Each row has to match exactly one active constraint with constant 0; with the count of four
    // above, that leaves no room for an extra one.
    for (auto& [attribute, second, secondAttribute] : expected) {
        int found = 0;
        for (auto& c : webView->constraints()) {
            if (c->isActive() && c->firstAttribute() == attribute && c->secondItem().get() == second
                && c->secondAttribute() == secondAttribute && c->constant() == 0)
                ++found;
        }
        EXPECT_EQ(found, 1) << static_cast<int>(attribute);
    }
}

TEST_F(SupportTabControllerTest, PullToRefreshLoadsTheSupportPageAgainFromAnywhere)
{
    open();
    auto webView = support->webView();
    auto& engine = TestWebEngine::of(*webView);
    // Moves the web view off the support page first; without this the url check at the end would
    // hold even if the pull did nothing.
    ASSERT_EQ(engine.playNavigation("https://example.com/faq/wifi").value(), ui::NavigationActionPolicy::Allow);
    ASSERT_EQ(webView->url(), "https://example.com/faq/wifi");

    ASSERT_TRUE(driver.pullToRefresh(webView->scrollView()));
    test::drainMainLoop();
    EXPECT_EQ(engine.loads(), (std::vector<ui::UrlRequest> { supportRequest(), supportRequest() }));
    EXPECT_EQ(engine.reloadCount(), 0) << "a new load, not a reload of the current page";
    EXPECT_EQ(webView->url(), ServiceAddresses::standard().supportPage());
}

TEST_F(SupportTabControllerTest, TheSpinnerEndsExactlyOneSecondAfterThePull)
{
    open();
    auto& scrollView = support->webView()->scrollView();
    auto refresh = scrollView.refreshControl();
    ASSERT_NE(refresh, nullptr);

    ASSERT_TRUE(driver.pullToRefresh(scrollView));
    EXPECT_TRUE(refresh->isRefreshing());
    // 999 ms and then 1 ms more make the full 1000 ms, so the end is pinned between the two
    // checks.
    advance(999ms);
    test::drainMainLoop();
    EXPECT_TRUE(refresh->isRefreshing()) << "nothing waits for the load, but the second is not over";
    advance(1ms);
    test::drainMainLoop();
    EXPECT_FALSE(refresh->isRefreshing());
    EXPECT_EQ(support->presentedViewController(), nullptr) << "no message";

    ASSERT_TRUE(driver.pullToRefresh(scrollView)) << "the user can pull again";
    // One load from open and one from each of the two pulls make three.
    EXPECT_EQ(TestWebEngine::of(*support->webView()).loads().size(), 3u);
}
