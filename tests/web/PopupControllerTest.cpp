/*
 * Plays window requests from web pages in a headless engine and checks the popup screens that come
 * of them. A request is answered at once with the new web view or with null, while the popup
 * itself is only looked up after settle() has let its presentation finish. Each popup's page has
 * an engine of its own, reached through TestWebEngine::of, which is how a popup is made to open or
 * close windows in turn. The tests share the fixture's screen, host, web view and driver. A popup
 * has to be closed before the same page can open another, so tests that open several do so in that
 * order.
 */
#include "web/PopupController.h"

#include "WebHostFixture.h"

#include "Common/Palette.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using ui::TestWebEngine;

namespace {

// Passed wherever a window is meant to open. Without the gesture the same call returns null and
// nothing is presented.
constexpr auto clicked = ui::UserGesture::Yes;

class PopupControllerTest : public test::WebHostFixture {
protected:
    // Opens a window from a page and returns the popup shown for it.
    static std::shared_ptr<PopupController> popupOf(const ui::ViewController& presenter)
    {
        // The cast gives null both when nothing is presented and when the presented controller is
        // of another kind, so callers test the result. The pointer shares ownership, and a test
        // that keeps it keeps the popup alive.
        return std::dynamic_pointer_cast<PopupController>(presenter.presentedViewController());
    }

    // The tab page opens a window, whose page opens one more: two popups,
    // the second over the first.
    std::pair<std::shared_ptr<PopupController>, std::shared_ptr<PopupController>> openNestedPopups()
    {
        // The tab page's window comes first and has to be fully presented, because the second
        // request is made by the page inside it.
        engine.playWindowOpen(std::nullopt, clicked);
        settle();
        auto first = popupOf(*screen);
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // pair. A missing popup therefore comes back as two null pointers, and the callers assert
        // on both.
        if (!first)
            return {};
        // This is the engine of the popup's own view, not the fixture's. Asking through the
        // fixture's engine would be a second window of the tab page, which is refused while the
        // first is open.
        TestWebEngine::of(*first->webView()).playWindowOpen(std::nullopt, clicked);
        settle();
        return { first, popupOf(*first) };
    }
};

}

// The same two URLs are asked for twice, first by a script and then by a click. The page gets null
// in both rounds, and only the second round reaches the system.
TEST_F(PopupControllerTest, AWindowOnAnExternalHostOpensNoPopupAndGoesToTheSystem)
{
    std::string upper(WebHost::externalHosts[1]);
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string urls[] = { "https://" + std::string(WebHost::externalHosts[0]) + "/x", "HTTPS://" + upper + "/chat" };
    for (auto& url : urls)
        EXPECT_EQ(engine.playWindowOpen(url), nullptr) << url << ": a script's window goes nowhere";
    settle();
    // Checked between the two rounds, so that the URLs found at the end can only come from the
    // clicked one.
    EXPECT_TRUE(driver.openedURLs().empty());
    // The page's own script, as its Referer tells.
    const std::string page = "http://10.77.0.2:8080/trang";
    // The page is loaded before the clicks because they name it as their source, so the request
    // comes from the page that is shown.
    engine.playNavigation(page);
    for (auto& url : urls)
        EXPECT_EQ(engine.playWindowOpen(url, ui::UserGesture::Yes, page), nullptr) << url;
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // The whole list is compared, so each URL is handed over once, in order, and as written: the
    // upper-case one is still upper-case.
    EXPECT_EQ(driver.openedURLs(), (std::vector<std::string>(std::begin(urls), std::end(urls))));
}

TEST_F(PopupControllerTest, AnEmptyWindowOpensAPageSheetWithItsOwnHost)
{
    // A request with no URL and one for about:blank are both ways to open an empty window, and
    // both must give a popup.
    for (std::optional<std::string> url : { std::optional<std::string>(), std::optional<std::string>("about:blank") }) {
        auto window = engine.playWindowOpen(url, clicked);
        ASSERT_NE(window, nullptr);
        settle();
        auto popup = popupOf(*screen);
        ASSERT_NE(popup, nullptr) << url.value_or("(no URL)");
        EXPECT_EQ(popup->webView(), window) << "the returned view is the popup's";
        EXPECT_EQ(popup->modalPresentationStyle(), ui::ModalPresentationStyle::Automatic);

        // The popup's page has a host of its own. Its owner is the popup, which is why that page's
        // dialogs come up over the popup and not from the tab's screen. It starts with no robot
        // and no error callback, whatever the opener's host has.
        auto& popupHost = popup->host();
        ASSERT_NE(popupHost, nullptr);
        EXPECT_NE(popupHost, host);
        EXPECT_EQ(popupHost->owner.lock(), popup);
        EXPECT_FALSE(popupHost->robot);
        EXPECT_FALSE(popupHost->onError);
        EXPECT_EQ(window->navigationDelegate(), popupHost);
        EXPECT_EQ(window->uiDelegate(), popupHost);

        // The opener's configuration, unchanged, but the app's looks.
        EXPECT_EQ(window->configuration().relatedWebView.lock(), webView);
        EXPECT_EQ(window->configuration().processPool, webView->configuration().processPool);
        EXPECT_EQ(window->customUserAgent(), std::string(WebHost::userAgent));
        EXPECT_EQ(window->backgroundColor(), ZEL_Nivra::bg);
        EXPECT_FALSE(window->isOpaque());
        EXPECT_FALSE(window->isInspectable());
        EXPECT_TRUE(window->allowsBackForwardNavigationGestures());

        // The popup is closed before the next pass, as a page with an open popup gets null for its
        // next window.
        popup->close();
        settle();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(PopupControllerTest, TheWindowsFirstLoadFollowsItsOwnHostsPolicy)
{
    // An external host is refused when the window is asked for, but a scheme like this one is not
    // looked at until the window's first load. The window therefore exists, and the popup's own
    // host then decides about the URL.
    auto window = engine.playWindowOpen("tel:19001234", ui::UserGesture::Yes);
    ASSERT_NE(window, nullptr) << "the scheme is not tested when the window opens";
    EXPECT_FALSE(window->url()) << "the popup's host cancelled the load";
    settle();
    auto question = driver.topAlert();
    ASSERT_NE(question, nullptr) << "the popup's host asks before another program opens it";
    // The question hangs on the popup and not on the tab's screen, since it is the popup's host
    // that asks.
    EXPECT_EQ(question->presentingViewController(), popupOf(*screen));
    ASSERT_TRUE(driver.chooseAlertAction("Mở"));
    settle();
    EXPECT_EQ(driver.openedURLs(), std::vector<std::string> { "tel:19001234" });

    // The first popup has to go before the tab page may open its next window.
    ASSERT_TRUE(driver.tapButton("✕  Đóng"));
    settle();
    auto page = engine.playWindowOpen("https://example.com/login", clicked);
    ASSERT_NE(page, nullptr);
    // A URL that the host allows is set by the time the call returns, with no settle() in between,
    // in contrast to the cancelled load above.
    EXPECT_EQ(page->url(), "https://example.com/login");
}

TEST_F(PopupControllerTest, APopupIsPresentedFromTheTopPresenterOfTheOwner)
{
    // The owner already presents this plain sheet, so the popup has to come from the sheet, the
    // topmost controller.
    auto sheet = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->present(sheet, ui::Animated::Yes));
    settle();
    engine.playWindowOpen(std::nullopt, clicked);
    settle();
    // Null here would mean that the popup was presented from elsewhere or not at all. The next
    // check shows that the sheet was not replaced by it.
    ASSERT_NE(popupOf(*sheet), nullptr);
    EXPECT_EQ(screen->presentedViewController(), sheet);
}

TEST_F(PopupControllerTest, PopupsNestAndACloseRequestClosesOnlyTheTopPopupsOwnPage)
{
    auto [first, second] = openNestedPopups();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "the first popup's page opened a further popup over it";

    // The two requests that must do nothing are played first, while both popups are up: one from
    // the tab page and one from the popup that is covered.
    engine.playWindowClose();
    TestWebEngine::of(*first->webView()).playWindowClose();
    settle();
    EXPECT_EQ(first->presentedViewController(), second) << "neither the tab page nor a covered popup closes";
    EXPECT_EQ(screen->presentedViewController(), first);

    TestWebEngine::of(*second->webView()).playWindowClose();
    settle();
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), first) << "only the further popup went";

    // The request that was ignored while this popup was covered closes it now that it is on top.
    TestWebEngine::of(*first->webView()).playWindowClose();
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(PopupControllerTest, ATabPageCannotCloseItsOwnWindow)
{
    engine.playWindowClose();
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(PopupControllerTest, TheClosePillDismissesOnlyItsOwnPopup)
{
    auto [first, second] = openNestedPopups();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Both popups have a pill with this title, so the lookup by title alone does not tell whose it
    // found. The check on the view's ancestry does.
    auto pill = driver.findButton("✕  Đóng");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isDescendantOf(*second->view())) << "the user can reach only the top popup's pill";
    ASSERT_TRUE(driver.tap(*pill));
    settle();
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), first);

    // With the second popup gone, the same title now leads to the first popup's pill.
    ASSERT_TRUE(driver.tapButton("✕  Đóng"));
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// As a browser's popup blocker: only the user's click in the page that is
// shown opens a window, one at a time; any other request gets no window at
// all, so nothing is made and nothing can be presented later.
TEST_F(PopupControllerTest, AWindowOpensOnlyForAClickOnTheShownPageAndOneAtATime)
{
    auto otherTab = std::make_shared<ui::ViewController>();
    const std::pair<const char*, std::function<void()>> unshown[] = {
        { "the page hidden", [&] { webView->setHidden(true); } },
        { "the page out of its screen", [&] { webView->removeFromSuperview(); } },
        { "another screen in front", [&] { window->setRootViewController(otherTab); } },
        { "the owner gone", [&] { host->owner.reset(); } },
    };
    // Each entry makes the page unseen in a different way, and a request with a click must still
    // get null.
    for (auto& [name, hide] : unshown) {
        hide();
        EXPECT_EQ(engine.playWindowOpen("https://example.com/", clicked), nullptr) << name;
        // All the ways are undone after each pass, whichever was used, so that no case runs with
        // the effect of an earlier one. The host's owner can be put back because the fixture's
        // screen pointer kept the controller alive.
        webView->setHidden(false);
        screen->view()->addSubview(webView);
        window->setRootViewController(screen);
        host->owner = screen;
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(engine.playWindowOpen("https://example.com/" + std::to_string(i)), nullptr) << "a script's window, unclicked";
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Not even a web view was made for the refused requests, so nothing is left over that could be
    // shown later.
    EXPECT_TRUE(engine.openedWindows().empty());

    auto first = engine.playWindowOpen("https://example.com/a", clicked);
    ASSERT_NE(first, nullptr);
    settle();
    auto popup = popupOf(*screen);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(engine.playWindowOpen("https://example.com/b", clicked), nullptr) << "its popup is still open";
    settle();
    EXPECT_EQ(popupOf(*screen), popup);
    EXPECT_EQ(popup->presentedViewController(), nullptr);

    popup->close();
    // popupOf returned a shared owner. It is dropped so that the test does not itself keep the
    // closed popup alive when the next window is asked for.
    popup.reset();
    settle();
    EXPECT_NE(engine.playWindowOpen("https://example.com/c", clicked), nullptr) << "once it is gone, the next click opens one";
    settle();
    EXPECT_NE(popupOf(*screen), nullptr);
    // The windows for /a and /c count, and the refused /b does not.
    EXPECT_EQ(engine.openedWindows().size(), 2u);
}

TEST_F(PopupControllerTest, TheScreenIsACloseBarAboveTheWebView)
{
    // The host and the popup refer to each other, so the host is made with an empty owner, passed
    // to the popup, and only then given the popup as its owner. That reference is weak, so the two
    // do not keep each other alive.
    auto host2 = std::make_shared<WebHost>(std::weak_ptr<ui::ViewController>(), false);
    auto popup = std::make_shared<PopupController>(ui::WebViewConfiguration {}, host2);
    host2->owner = popup;
    auto& root = *popup->view();

    EXPECT_EQ(root.backgroundColor(), ZEL_Nivra::card);
    ASSERT_EQ(root.subviews().size(), 2u);
    auto bar = std::dynamic_pointer_cast<ui::StackView>(root.subviews()[0]);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(root.subviews()[1], popup->webView()) << "bar first, web view second";
    EXPECT_FALSE(bar->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(popup->webView()->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(bar->axis(), ui::LayoutAxis::Horizontal);
    EXPECT_EQ(bar->spacing(), 0);
    ASSERT_EQ(bar->arrangedSubviews().size(), 2u);
    auto pill = std::dynamic_pointer_cast<ui::Button>(bar->arrangedSubviews()[0]);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->title(), "✕  Đóng");
    EXPECT_EQ(pill->actionCount(ui::ControlEvent::TouchUpInside), 1u);
    EXPECT_TRUE(bar->arrangedSubviews()[1]->subviews().empty());

    // A row reads as first.attribute = second.secondAttribute + constant. The bar's trailing
    // constant of -8 thus puts its end 8 before the root's trailing edge, while a leading constant
    // of 8 puts its start 8 after the leading edge.
    struct Expected {
        ui::View* first;
        ui::LayoutAttribute attribute;
        ui::LayoutItem* second;
        ui::LayoutAttribute secondAttribute;
        double constant;
    };
    using A = ui::LayoutAttribute;
    // Only the top of the bar follows the safe area. The web view runs to the root's own edges at
    // the sides and the bottom.
    auto* safeArea = &root.safeAreaLayoutGuide();
    auto* web = popup->webView().get();
    const Expected expected[] = {
        { bar.get(), A::Top, safeArea, A::Top, 8 },
        { bar.get(), A::Leading, &root, A::Leading, 8 },
        { bar.get(), A::Trailing, &root, A::Trailing, -8 },
        { web, A::Top, bar.get(), A::Bottom, 8 },
        { web, A::Leading, &root, A::Leading, 0 },
        { web, A::Trailing, &root, A::Trailing, 0 },
        { web, A::Bottom, &root, A::Bottom, 0 },
    };
    // Each row must match exactly one active constraint: none would leave the layout short of a
    // rule, and two would mean it was added twice.
    for (auto& e : expected) {
        int found = 0;
        for (auto& c : e.first->constraints()) {
            if (c->firstAttribute() == e.attribute && c->secondItem().get() == e.second && c->secondAttribute() == e.secondAttribute
                && c->constant() == e.constant && c->isActive())
                ++found;
        }
        EXPECT_EQ(found, 1) << static_cast<int>(e.attribute);
    }
    // The table has three rows for the bar and four for the web view, so these totals rule out
    // constraints that the table does not name.
    EXPECT_EQ(bar->constraints().size(), 3u);
    EXPECT_EQ(web->constraints().size(), 4u);
}

TEST_F(PopupControllerTest, APopupsPageShowsItsDialogsOverThePopup)
{
    engine.playWindowOpen(std::nullopt, clicked);
    settle();
    auto popup = popupOf(*screen);
    ASSERT_NE(popup, nullptr);
    // The question is played in the popup's engine, so it goes to the popup's host. The answer is
    // read only after the button is chosen.
    auto answer = TestWebEngine::of(*popup->webView()).playConfirm("Rời trang?");
    settle();
    auto alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->presentingViewController(), popup);
    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_TRUE(answer.value());
}
