/*
 * Checks the web tab's controller: three sites behind one segmented switcher, with a web view made
 * for a site when it is first chosen and kept after that. Tests act through the switcher and the
 * two bar buttons, then read the scripted engine's loads, reloads and back steps for each site.
 * The chosen site is also kept in the app's defaults, which outlive a single controller, so SetUp
 * clears that key. Virtual time comes from the base fixture, and open has to run before the
 * switcher or a web view is looked up.
 */
#include "tabs/WebTabController.h"

#include "BuildSettings.h"
#include "Common/AppSettings.h"
#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "Common/ServiceAddresses.h"
#include "Common/SettingsKeys.h"
#include "web/WebHost.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TestDriver.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"

#include "support/ExpectedConstraint.h"

#include <gtest/gtest.h>

using ui::TestWebEngine;

namespace {

// Searches the view tree depth first and returns the first segmented control, or null when there
// is none. It needs only a view, so it also works for a controller that the fixture's driver was
// not made for.
std::shared_ptr<ui::SegmentedControl> segmentIn(const ui::View& view)
{
    for (auto& subview : view.subviews()) {
        if (auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(subview))
            return control;
        if (auto control = segmentIn(*subview))
            return control;
    }
    return nullptr;
}

class WebTabControllerTest : public test::VirtualTimeTest {
protected:
    // Every test starts from a fresh install.
    void SetUp() override
    {
        // This override replaces the base's SetUp, which puts the main queue on virtual time, so
        // it has to be called here.
        VirtualTimeTest::SetUp();
        // googletest builds the fixture, and tab with it, before SetUp runs; the key is therefore
        // removed after the controller is made but before open loads its view.
        ZEL_Nivra::defaults().remove(SettingsKeys::site);
    }

    // Shows the tab as the tab bar would the first time; the page's first
    // navigation is decided on the next turn of the main loop.
    void open()
    {
        tab->view();
        test::drainMainLoop();
    }

    std::shared_ptr<ui::SegmentedControl> segment() const
    {
        // Gives null unless there is exactly one switcher, so a test that asserts the result also
        // rules out a second one.
        auto found = driver.findAll<ui::SegmentedControl>();
        return found.size() == 1 ? found[0] : nullptr;
    }

    // The web views in the container, in the order they were added.
    std::vector<std::shared_ptr<ui::WebView>> containedWebViews() const
    {
        std::vector<std::shared_ptr<ui::WebView>> found;
        // Looks exactly two levels down, from root to container to web view; one placed directly
        // under the root would not be counted.
        for (auto& subview : tab->view()->subviews()) {
            for (auto& inner : subview->subviews()) {
                if (auto webView = std::dynamic_pointer_cast<ui::WebView>(inner))
                    found.push_back(webView);
            }
        }
        return found;
    }

    // The index has to be a valid position in sites(); a negative one would turn into a huge
    // number in the cast.
    std::string siteUrl(int index) const { return tab->sites()[static_cast<std::size_t>(index)].url; }

    std::shared_ptr<WebTabController> tab = std::make_shared<WebTabController>();
    ui::TestDriver driver { tab };
};

}

TEST_F(WebTabControllerTest, TheSitesComeFromTheBuildSettingsInSegmentOrder)
{
    // Stops the test here on a wrong count, as the lines below index up to 2.
    ASSERT_EQ(tab->sites().size(), 3u);
    EXPECT_EQ(tab->sites()[0].title, "Website");
    EXPECT_EQ(tab->sites()[0].url, ServiceAddresses::standard().baseUrl);
    EXPECT_EQ(tab->sites()[1].title, "ZEL Server");
    EXPECT_EQ(tab->sites()[1].url, build::serverConsoleUrl);
    EXPECT_EQ(tab->sites()[2].title, build::assistantTitle);
    EXPECT_EQ(tab->sites()[2].url, build::assistantUrl);
    EXPECT_FALSE(tab->isViewLoaded()) << "nothing is built before the tab is shown";
}

TEST_F(WebTabControllerTest, FirstLaunchShowsTheWebsiteLoadsItOnceAndRemembersIt)
{
    open();
    auto control = segment();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    // SetUp removed the key, so a stored 0 can only come from opening the tab: the default choice
    // is written down without a tap.
    EXPECT_EQ(ZEL_Nivra::defaults().value(SettingsKeys::site), nlohmann::json(0));

    ASSERT_NE(tab->webViews()[0], nullptr);
    EXPECT_EQ(tab->webViews()[1], nullptr);
    EXPECT_EQ(tab->webViews()[2], nullptr);
    EXPECT_EQ(containedWebViews().size(), 1u);

    auto& engine = TestWebEngine::of(*tab->webViews()[0]);
    ASSERT_EQ(engine.loads().size(), 1u);
    EXPECT_EQ(engine.loads()[0], (ui::UrlRequest { siteUrl(0), ui::RequestCachePolicy::UseProtocolCachePolicy, std::chrono::seconds(60) }));
    EXPECT_EQ(tab->webViews()[0]->url(), siteUrl(0));

    auto host = std::dynamic_pointer_cast<WebHost>(tab->webViews()[0]->navigationDelegate());
    ASSERT_NE(host, nullptr) << "the tab keeps the web view's host";
    EXPECT_EQ(host->owner.lock(), tab);
    EXPECT_FALSE(host->robot);
    EXPECT_FALSE(host->onError);
    EXPECT_EQ(tab->webViews()[0]->uiDelegate(), host);
}

TEST_F(WebTabControllerTest, TheStoredSiteIsClampedAndWrittenBack)
{
    struct Case {
        std::optional<std::int64_t> stored;
        int shown;
    };
    // The stored number is limited to 0..2: 9 and 3 become 2, -1 and INT64_MIN become 0, and an
    // absent value counts as 0.
    const Case cases[] = {
        { std::nullopt, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 9, 2 }, { -1, 0 }, { 3, 2 }, { INT64_MIN, 0 },
    };
    for (auto& c : cases) {
        // The round before wrote its own site back, so the key is set or removed anew each time.
        if (c.stored) {
            ZEL_Nivra::defaults().setInteger(SettingsKeys::site, *c.stored);
        } else {
            ZEL_Nivra::defaults().remove(SettingsKeys::site);
        }
        // A new controller for each round, since the fixture's tab has its own state; the driver
        // belongs to that tab, which is why segmentIn finds the switcher here.
        auto screen = std::make_shared<WebTabController>();
        auto control = segmentIn(*screen->view());
        ASSERT_NE(control, nullptr);
        const std::string name = c.stored ? std::to_string(*c.stored) : "absent";
        EXPECT_EQ(control->selectedSegmentIndex(), c.shown) << name;
        // The limited value replaces the stored one, so after a stored 9 the defaults hold 2.
        EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::site), c.shown) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(screen->webViews()[static_cast<std::size_t>(i)] != nullptr, i == c.shown) << name << ", site " << i;
        auto& engine = TestWebEngine::of(*screen->webViews()[static_cast<std::size_t>(c.shown)]);
        // There is no drain before this check: the load has to be issued by the time view()
        // returns.
        ASSERT_EQ(engine.loads().size(), 1u) << name;
        EXPECT_EQ(engine.loads()[0].url, screen->sites()[static_cast<std::size_t>(c.shown)].url) << name;
    }
}

TEST_F(WebTabControllerTest, SwitchingMakesEachViewOnceAndNeverReloads)
{
    open();
    auto control = segment();
    ASSERT_NE(control, nullptr);
    // Kept to compare later: the same pointer after switching back proves that the view was not
    // made again.
    auto first = tab->webViews()[0];

    ASSERT_TRUE(driver.chooseSegment(*control, 1));
    test::drainMainLoop();
    auto second = tab->webViews()[1];
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::site), 1);
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(second->isHidden());

    // Follow a link on site 1, go to site 0 and back.
    auto& secondEngine = TestWebEngine::of(*second);
    // Plays a followed link, which moves the page without adding to loads. That makes a kept page
    // (/jobs/7) differ from a freshly loaded one (the site's own address).
    ASSERT_EQ(secondEngine.playNavigation(siteUrl(1) + "/jobs/7").value(), ui::NavigationActionPolicy::Allow);
    ASSERT_TRUE(driver.chooseSegment(*control, 0));
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::site), 0);
    ASSERT_TRUE(driver.chooseSegment(*control, 1));
    test::drainMainLoop();

    EXPECT_EQ(tab->webViews()[1], second) << "kept, not made again";
    EXPECT_EQ(tab->webViews()[0], first);
    EXPECT_EQ(second->url(), siteUrl(1) + "/jobs/7") << "site 1 still shows the followed page";
    // Still only the load from the first choice: coming back to a site neither loads nor reloads
    // it.
    EXPECT_EQ(secondEngine.loads().size(), 1u);
    EXPECT_EQ(secondEngine.reloadCount(), 0);
    EXPECT_EQ(TestWebEngine::of(*first).loads().size(), 1u);
    EXPECT_EQ(TestWebEngine::of(*first).reloadCount(), 0);
    EXPECT_EQ(tab->webViews()[2], nullptr) << "site 2 was never chosen";
}

TEST_F(WebTabControllerTest, AfterVisitingAllSitesThreeViewsLiveAndOnlyTheChosenOneShows)
{
    open();
    auto control = segment();
    ASSERT_NE(control, nullptr);
    // The last two choices repeat sites that already have a view, so they must not add a fourth or
    // fifth. Site 1 comes last and has to be the one that is visible and stored.
    for (int index : { 2, 1, 0, 2, 1 })
        ASSERT_TRUE(driver.chooseSegment(*control, index));

    auto views = containedWebViews();
    ASSERT_EQ(views.size(), 3u);
    int visible = 0;
    // Hidden views stay in the container, so the count of visible ones has to be taken from
    // isHidden and not from the number of subviews.
    for (auto& view : views)
        visible += view->isHidden() ? 0 : 1;
    EXPECT_EQ(visible, 1);
    EXPECT_FALSE(tab->webViews()[1]->isHidden());
    EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::site), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TestWebEngine::of(*tab->webViews()[static_cast<std::size_t>(i)]).loads().size(), 1u) << i;
    // The views were made in the order first chosen: 0, 2, 1.
    EXPECT_EQ(views[0], tab->webViews()[0]);
    EXPECT_EQ(views[1], tab->webViews()[2]);
    EXPECT_EQ(views[2], tab->webViews()[1]);
}

TEST_F(WebTabControllerTest, BackGoesBackInHistoryAndAtItsStartLoadsTheSiteAgain)
{
    open();
    auto webView = tab->webViews()[0];
    auto& engine = TestWebEngine::of(*webView);
    ASSERT_TRUE(engine.playNavigation(siteUrl(0) + "/news").isAnswered());
    // The button has two behaviours and history decides between them; without a page to go back
    // to, the tap below would test the other one.
    ASSERT_TRUE(webView->canGoBack());

    ASSERT_TRUE(driver.tapButton("◀"));
    EXPECT_EQ(engine.goBackCount(), 1);
    EXPECT_EQ(webView->url(), siteUrl(0));
    EXPECT_EQ(engine.loads().size(), 1u) << "going back is no new load";

    // Now at the start of the history, the same button loads the site instead: loads goes from 1
    // to 2 while goBackCount stays at 1.
    ASSERT_FALSE(webView->canGoBack());
    ASSERT_TRUE(driver.tapButton("◀"));
    EXPECT_EQ(engine.goBackCount(), 1);
    ASSERT_EQ(engine.loads().size(), 2u);
    EXPECT_EQ(engine.loads()[1], engine.loads()[0]) << "the same request as the first show";
}

TEST_F(WebTabControllerTest, ReloadReloadsOnlyTheShownSite)
{
    open();
    auto control = segment();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(driver.chooseSegment(*control, 2));
    ASSERT_TRUE(driver.tapButton("⟳"));
    // Site 0 has a live view too, so its count of 0 shows that the button reaches the chosen site
    // alone.
    EXPECT_EQ(TestWebEngine::of(*tab->webViews()[2]).reloadCount(), 1);
    EXPECT_EQ(TestWebEngine::of(*tab->webViews()[0]).reloadCount(), 0);
    EXPECT_EQ(TestWebEngine::of(*tab->webViews()[2]).loads().size(), 1u) << "a reload, not a new load";
}

TEST_F(WebTabControllerTest, TheBarHoldsBackSwitcherAndReloadAboveTheContainer)
{
    open();
    auto& root = *tab->view();
    EXPECT_EQ(root.backgroundColor(), ZEL_Nivra::bg);
    ASSERT_EQ(root.subviews().size(), 2u);
    auto bar = root.subviews()[0];
    auto container = root.subviews()[1];
    EXPECT_EQ(bar->backgroundColor(), ZEL_Nivra::card);
    // The container has no colour of its own, so the root's background shows behind it.
    EXPECT_EQ(container->backgroundColor(), std::nullopt);
    EXPECT_FALSE(bar->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(container->translatesAutoresizingMaskIntoConstraints());
    ASSERT_EQ(bar->subviews().size(), 1u);
    auto stack = std::dynamic_pointer_cast<ui::StackView>(bar->subviews()[0]);
    ASSERT_NE(stack, nullptr);
    EXPECT_FALSE(stack->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(stack->spacing(), 8);
    EXPECT_EQ(stack->alignment(), ui::StackAlignment::Center);
    ASSERT_EQ(stack->arrangedSubviews().size(), 3u);
    // Each cast gives null for a view of another kind, so the assertion after them checks kind and
    // order together.
    auto back = std::dynamic_pointer_cast<ui::Button>(stack->arrangedSubviews()[0]);
    auto control = std::dynamic_pointer_cast<ui::SegmentedControl>(stack->arrangedSubviews()[1]);
    auto reload = std::dynamic_pointer_cast<ui::Button>(stack->arrangedSubviews()[2]);
    ASSERT_TRUE(back && control && reload);
    EXPECT_EQ(back->title(), "◀");
    EXPECT_EQ(reload->title(), "⟳");

    ASSERT_EQ(control->numberOfSegments(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control->titleForSegment(i), tab->sites()[static_cast<std::size_t>(i)].title);
    EXPECT_EQ(control->selectedSegmentTintColor(), ZEL_Nivra::accent);
    EXPECT_EQ(control->titleTextAttributes(ui::ControlState::Selected),
              (ui::TextAttributes { ui::Color::white(), ui::Font::boldSystemFont(14) }));
    EXPECT_EQ(control->titleTextAttributes(ui::ControlState::Normal), (ui::TextAttributes { ZEL_Nivra::muted, ui::Font::boldSystemFont(14) }));
    EXPECT_TRUE(control->apportionsSegmentWidthsByContent());

    using A = ui::LayoutAttribute;
    auto* safeArea = &root.safeAreaLayoutGuide();
    // Needs open to have run: only then does site 0, the default, have a web view to compare.
    auto* web = tab->webViews()[0].get();
    // The bar starts at the root's top edge while the stack keeps to the safe area, so the bar's
    // colour also covers the strip above it. The stack is centred and 16 narrower than the bar: a
    // bar 400 wide gives a stack of 384 with 8 free on each side. With a switcher of the least
    // height, 36, the bar ends 6 + 36 + 6 = 48 below the safe area's top.
    const test::ExpectedConstraint expected[] = {
        { bar.get(), A::Top, &root, A::Top, 0 },
        { bar.get(), A::Leading, &root, A::Leading, 0 },
        { bar.get(), A::Trailing, &root, A::Trailing, 0 },
        { stack.get(), A::Top, safeArea, A::Top, 6 },
        { stack.get(), A::CenterX, bar.get(), A::CenterX, 0 },
        { stack.get(), A::Width, bar.get(), A::Width, -16 },
        { stack.get(), A::Width, nullptr, A::NotAnAttribute, 600, ui::LayoutRelation::LessThanOrEqual },
        { stack.get(), A::Bottom, bar.get(), A::Bottom, -6 },
        { control.get(), A::Height, nullptr, A::NotAnAttribute, 36, ui::LayoutRelation::GreaterThanOrEqual },
        { container.get(), A::Top, bar.get(), A::Bottom, 0 },
        { container.get(), A::Leading, &root, A::Leading, 0 },
        { container.get(), A::Trailing, &root, A::Trailing, 0 },
        { container.get(), A::Bottom, safeArea, A::Bottom, 0 },
        { web, A::Top, container.get(), A::Top, 0 },
        { web, A::Leading, container.get(), A::Leading, 0 },
        { web, A::Trailing, container.get(), A::Trailing, 0 },
        { web, A::Bottom, container.get(), A::Bottom, 0 },
    };
    test::expectConstraints(expected);
}

// A hidden site whose web process died meanwhile is loaded again where it
// was when it is chosen; a live one is not; the shown one comes back on ⟳.
TEST_F(WebTabControllerTest, ASiteWhosePageDiedComesBackWhenChosenOrReloaded)
{
    open();
    auto control = segment();
    ASSERT_NE(control, nullptr);
    auto& first = TestWebEngine::of(*tab->webViews()[0]);
    // Moves site 0 away from its start address, so that loading the page it was on can be told
    // from loading the site afresh.
    ASSERT_TRUE(first.playNavigation(siteUrl(0) + "/news").isAnswered());
    ASSERT_TRUE(driver.chooseSegment(*control, 1));
    test::drainMainLoop();
    auto& second = TestWebEngine::of(*tab->webViews()[1]);

    first.playWebContentProcessTermination();
    // The notice is there while the site is still hidden; the new load waits until the site is
    // chosen.
    EXPECT_EQ(first.placeholder(), std::string(AppTexts::web::pageStopped));
    ASSERT_TRUE(driver.chooseSegment(*control, 0));
    ASSERT_EQ(first.loads().size(), 2u);
    // Unlike a first load, this request goes past the local cache and names no timeout.
    EXPECT_EQ(first.loads()[1], (ui::UrlRequest { siteUrl(0) + "/news", ui::RequestCachePolicy::ReloadIgnoringLocalCacheData }));
    ASSERT_TRUE(driver.chooseSegment(*control, 1));
    EXPECT_EQ(second.loads().size(), 1u) << "a live page is not loaded again";

    second.playWebContentProcessTermination();
    // The button makes a new load for a dead page, not a reload: loads goes from 1 to 2 and
    // reloadCount stays at 0.
    ASSERT_TRUE(driver.tapButton("⟳"));
    ASSERT_EQ(second.loads().size(), 2u);
    EXPECT_EQ(second.loads()[1].url, siteUrl(1));
    EXPECT_EQ(second.reloadCount(), 0);
}
