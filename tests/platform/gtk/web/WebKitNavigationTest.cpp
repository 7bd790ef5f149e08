/*
 * Serves a small site from a local server, activates its links and window.open calls by script,
 * and checks where each navigation ends up: in the page itself, with the system through the
 * driver's list of opened URLs, or in a popup presented over the owner view controller. The
 * fixture opens the home page before each test. Navigation results arrive asynchronously, so the
 * tests run the main loop until a title, an opened URL or a popup appears, and only then check the
 * details.
 */
#include "HostedPageTest.h"

#include "support/RunLoop.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/PopupController.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

namespace {

using namespace webtest;

// One of the hosts the app hands to the system; nothing is ever fetched from
// it: the click is cancelled before any request.
const std::string externalUrl = "https://" + std::string(WebHost::externalHosts[1]) + "/abc";

class WebKitNavigationTest : public HostedPageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the routes, then open(), because the home page and its
        // iframe are requested from that moment on.
        HostedPageTest::SetUp();
        server_.page("/", "<!doctype html><title>Trang chủ</title>"
                          "<a id=external href=\"" + externalUrl + "\">Nhắn tin</a>"
                          "<a id=phone href=\"tel:+84000000000\">Gọi</a>"
                          "<a id=upper href=\"HTTPS://" + upper(std::string(WebHost::externalHosts[1])) + "/Up\">Hoa</a>"
                          "<a id=next href=\"/next\">Tiếp</a>"
                          "<iframe src=\"/frame\"></iframe>");
        // The link has the same id as the one in the parent page but adds ?from=frame, so the
        // opened URL tells which of the two was clicked.
        server_.page("/frame", "<!doctype html><title>Khung</title><a id=external href=\"" + externalUrl + "?from=frame\">x</a>");
        server_.page("/next", "<!doctype html><title>Trang tiếp</title>");
        server_.page("/popup", "<!doctype html><title>Cửa sổ mới</title>");
        open("Trang chủ");
    }

    // Works on its own copy and changes only the ASCII letters a to z, whatever the locale is.
    static std::string upper(std::string text)
    {
        for (auto& c : text)
            c = char(g_ascii_toupper(c));
        return text;
    }

    // The selector is pasted into a single-quoted script string, so it must not contain a single
    // quote. When nothing matches, the script throws, evaluate() gives no answer and the assertion
    // fails; the trailing true is the answer of a click that worked.
    void click(const std::string& selector)
    {
        ASSERT_TRUE(evaluate(page_, "document.querySelector('" + selector + "').click(); true"));
    }

    // Accepts more than the expected count, so a surplus URL does not stall the wait; a test that
    // needs an exact number checks the list itself.
    bool waitForOpened(std::size_t count)
    {
        return test::runUntil([&] { return driver_->openedURLs().size() >= count; }, 10s);
    }

    // Null when nothing is presented and also when the presented controller is of another type.
    std::shared_ptr<PopupController> presentedPopup() const
    {
        return std::dynamic_pointer_cast<PopupController>(owner_->presentedViewController());
    }
};

TEST_F(WebKitNavigationTest, ExternalHostLinkIsHandedToTheSystemAndThePageStays)
{
    click("#external");
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(driver_->openedURLs(), std::vector<std::string> { externalUrl });
    // A later navigation shows that nothing else happened in between.
    click("#next");
    ASSERT_TRUE(waitForTitle(page_, "Trang tiếp"));
    EXPECT_EQ(driver_->openedURLs().size(), 1u);
    // The cancelled click must leave no history entry: one step back from /next lands on the home
    // page.
    ASSERT_TRUE(view_->canGoBack());
    view_->goBack();
    ASSERT_TRUE(waitForTitle(page_, "Trang chủ"));
    EXPECT_EQ(view_->url(), server_.url("/"));
}

TEST_F(WebKitNavigationTest, PhoneLinkIsHandedToTheSystemAsWritten)
{
    click("#phone");
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(driver_->openedURLs().front(), "tel:+84000000000");
    EXPECT_EQ(view_->url(), server_.url("/"));
    // The navigation was handed over before it could commit, so the history still holds just the
    // home page.
    EXPECT_FALSE(view_->canGoBack());
}

TEST_F(WebKitNavigationTest, UpperCaseExternalLinkIsHandedOffToo)
{
    click("#upper");
    ASSERT_TRUE(waitForOpened(1));
    // WebKit hands over the URL as it parsed it: scheme and host in lower case.
    EXPECT_EQ(driver_->openedURLs().front(), "https://" + std::string(WebHost::externalHosts[1]) + "/Up");
    EXPECT_EQ(view_->url(), server_.url("/"));
}

TEST_F(WebKitNavigationTest, ExternalLinkInsideAnInlineFrameIsHandedOff)
{
    // The frame loads on its own and may lag behind the parent's title. Until its document exists,
    // ?. gives undefined, and undefined != null is false, so the loop asks again. Reading
    // contentDocument works because both pages come from the same server.
    ASSERT_TRUE(test::runUntil([&] {
        return evaluate(page_, "document.querySelector('iframe').contentDocument?.getElementById('external') != null") == "true";
    }));
    ASSERT_TRUE(evaluate(page_, "document.querySelector('iframe').contentDocument.getElementById('external').click(); true"));
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(driver_->openedURLs().front(), externalUrl + "?from=frame");
    // The frame did not leave its page.
    auto frameTitle = evaluate(page_, "document.querySelector('iframe').contentDocument.title");
    // evaluate() returns JSON text, so a string arrives with its quotes.
    EXPECT_EQ(frameTitle, "\"Khung\"");
}

TEST_F(WebKitNavigationTest, WindowOpenPresentsAPopupThatLoadsThePage)
{
    // The window is kept in window.w for the opener to script later; ending on true keeps the
    // window object itself from being turned into JSON.
    ASSERT_TRUE(evaluate(page_, "window.w = window.open('/popup'); true"));
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    auto popup = presentedPopup();
    WebKitWebView* popupPage = pageOf(*popup->webView());
    ASSERT_NE(popupPage, nullptr);
    ASSERT_TRUE(waitForTitle(popupPage, "Cửa sổ mới"));
    EXPECT_EQ(popup->webView()->url(), server_.url("/popup"));
    // The popup has the app's user agent although its configuration came
    // from the opener.
    EXPECT_EQ(evaluate(popupPage, "navigator.userAgent"), "\"" + std::string(WebHost::userAgent) + "\"");
    // The window is related to its opener, which can script it.
    EXPECT_EQ(evaluate(page_, "window.w.document.title"), "\"Cửa sổ mới\"");
    // A popup on the app's own server must not reach the system as well.
    EXPECT_TRUE(driver_->openedURLs().empty());
}

TEST_F(WebKitNavigationTest, WindowCloseInThePopupDismissesIt)
{
    ASSERT_TRUE(evaluate(page_, "window.w = window.open('/popup'); true"));
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    WebKitWebView* popupPage = pageOf(*presentedPopup()->webView());
    ASSERT_TRUE(waitForTitle(popupPage, "Cửa sổ mới"));
    // The page pointer belongs to the popup's web view, so it is not used after this call.
    ASSERT_TRUE(evaluate(popupPage, "window.close(); true"));
    EXPECT_TRUE(test::runUntil([&] { return !owner_->presentedViewController() && driver_->settled(); }));
}

TEST_F(WebKitNavigationTest, WindowOpenOnAnExternalHostOpensNoPopup)
{
    // The comparison runs inside the script, so the answer is plain true or false: window.open
    // returns null when no window was made.
    auto opened = evaluate(page_, "window.open('" + externalUrl + "') === null");
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(opened, "true");
    EXPECT_EQ(driver_->openedURLs().front(), externalUrl);
    // Lets a popup that is still queued on the main loop show up, so that finding none afterwards
    // means something.
    test::drainMainLoop();
    EXPECT_EQ(owner_->presentedViewController(), nullptr);
}

TEST_F(WebKitNavigationTest, TargetBlankLinkOpensAPopup)
{
    // The served home page has no link with a target, so the script adds one and clicks it.
    ASSERT_TRUE(evaluate(page_, "var a = document.createElement('a'); a.href = '/popup'; a.target = '_blank';"
                                "document.body.appendChild(a); a.click(); true"));
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    ASSERT_TRUE(waitForTitle(pageOf(*presentedPopup()->webView()), "Cửa sổ mới"));
}

}
