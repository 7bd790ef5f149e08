/*
 * Checks where a navigation ends when a page in the web view asks for one: in the page itself, in
 * a popup, in another program or nowhere. The fixture serves a small site from a local server and
 * opens its start page. The tests then act on the page through scripts and, with the main loop
 * running, wait for the driver, the presented controller or a page's title to show the outcome.
 * Hand-offs are read from the driver's list of opened URLs. Where a test expects that nothing
 * happened, it first waits for a later event or drains the main loop.
 */
#include "HostedPageTest.h"

#include "support/RunLoop.h"

#include "platform/ui/AlertController.h"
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

// Compared with the whole message of the alert, scheme included, so a change of the app's wording
// has to be made here too.
const std::string unknownAsker = "Một liên kết trong trang (có thể của một trang khác được nhúng vào) muốn mở liên kết \"tel:\" "
                                 "bằng một ứng dụng trên máy.";

class WebKitNavigationTest : public HostedPageTest {
protected:
    // The routes are registered before open() loads the start page, which at once asks for /frame
    // as well.
    void SetUp() override
    {
        HostedPageTest::SetUp();
        server_.page("/", "<!doctype html><title>Trang chủ</title>"
                          "<a id=external href=\"" + externalUrl + "\">Nhắn tin</a>"
                          "<a id=phone href=\"tel:+84000000000\">Gọi</a>"
                          "<a id=upper href=\"HTTPS://" + upper(std::string(WebHost::externalHosts[1])) + "/Up\">Hoa</a>"
                          "<a id=next href=\"/next\">Tiếp</a>"
                          "<iframe src=\"/frame\"></iframe>");
        // The link has the same id as the page's own but a query of its own, so the opened URL
        // tells which of the two was clicked.
        server_.page("/frame", "<!doctype html><title>Khung</title><a id=external href=\"" + externalUrl + "?from=frame\">x</a>");
        server_.page("/next", "<!doctype html><title>Trang tiếp</title>");
        server_.page("/popup", "<!doctype html><title>Cửa sổ mới</title>");
        open("Trang chủ");
    }

    // Changes ASCII letters only, whatever the locale; other bytes stay as they are.
    static std::string upper(std::string text)
    {
        for (auto& c : text)
            c = char(g_ascii_toupper(c));
        return text;
    }

    // The selector stands between single quotes in the script, so it must hold none itself. One
    // that matches nothing makes the script throw: evaluate() then has no value and the assertion
    // fails. That ends this helper only; the calling test goes on.
    void click(const std::string& selector)
    {
        ASSERT_TRUE(evaluate(page_, "document.querySelector('" + selector + "').click(); true"));
    }

    // Satisfied by more than `count` URLs as well, so a test that needs an exact number checks the
    // size afterwards.
    bool waitForOpened(std::size_t count)
    {
        return test::runUntil([&] { return driver_->openedURLs().size() >= count; }, 10s);
    }

    // Null when nothing is presented and also when the presented controller is of another type.
    // The result shares ownership: a test that holds on to it keeps the popup alive.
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
    // One step back from /next lands on the start page, so the click that was handed off left no
    // entry in the history.
    ASSERT_TRUE(view_->canGoBack());
    view_->goBack();
    ASSERT_TRUE(waitForTitle(page_, "Trang chủ"));
    EXPECT_EQ(view_->url(), server_.url("/"));
}

TEST_F(WebKitNavigationTest, PhoneLinkIsHandedToTheSystemAsWrittenOnceTheUserSaysSo)
{
    click("#phone");
    ASSERT_TRUE(test::runUntil([&] { return driver_->topAlert() && driver_->settled(); }));
    // WebKit tells neither the frame nor the source of another program's
    // link: the question cannot say it is this page's.
    EXPECT_EQ(driver_->topAlert()->message(), unknownAsker);
    // Nothing is opened while the question stands; the hand-off follows the answer.
    EXPECT_TRUE(driver_->openedURLs().empty());
    ASSERT_TRUE(driver_->chooseAlertAction("Mở"));
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(driver_->openedURLs().front(), "tel:+84000000000");
    EXPECT_EQ(view_->url(), server_.url("/"));
    // The start page is still the first entry: the phone link added none.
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
    // The frame loads apart from the page. Until it is there, `?.` covers a missing document and
    // `!= null` a missing link. The answer is JSON text, hence the comparison with the string
    // "true".
    ASSERT_TRUE(test::runUntil([&] {
        return evaluate(page_, "document.querySelector('iframe').contentDocument?.getElementById('external') != null") == "true";
    }));
    // Page and frame come from the same origin, so the page's script may reach into the frame and
    // click there.
    ASSERT_TRUE(evaluate(page_, "document.querySelector('iframe').contentDocument.getElementById('external').click(); true"));
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(driver_->openedURLs().front(), externalUrl + "?from=frame");
    // The frame did not leave its page.
    auto frameTitle = evaluate(page_, "document.querySelector('iframe').contentDocument.title");
    // A string comes back from evaluate() as JSON, with its quotes.
    EXPECT_EQ(frameTitle, "\"Khung\"");
}

TEST_F(WebKitNavigationTest, WindowOpenPresentsAPopupThatLoadsThePage)
{
    // The new window is kept in window.w, so that the opener can be asked about it further down.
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
    EXPECT_TRUE(driver_->openedURLs().empty());
}

TEST_F(WebKitNavigationTest, WindowCloseInThePopupDismissesIt)
{
    ASSERT_TRUE(evaluate(page_, "window.w = window.open('/popup'); true"));
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    // A plain pointer that owns nothing; it is not used again once the page has closed its window.
    WebKitWebView* popupPage = pageOf(*presentedPopup()->webView());
    ASSERT_TRUE(waitForTitle(popupPage, "Cửa sổ mới"));
    ASSERT_TRUE(evaluate(popupPage, "window.close(); true"));
    EXPECT_TRUE(test::runUntil([&] { return !owner_->presentedViewController() && driver_->settled(); }));
}

TEST_F(WebKitNavigationTest, WindowOpenOnAnExternalHostOpensNoPopup)
{
    // window.open() answers the page with null although the URL goes to the system. The answer is
    // kept here and checked after the wait.
    auto opened = evaluate(page_, "window.open('" + externalUrl + "') === null");
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(opened, "true");
    EXPECT_EQ(driver_->openedURLs().front(), externalUrl);
    // Gives a popup that might still be on its way the time to appear before the check that there
    // is none.
    test::drainMainLoop();
    EXPECT_EQ(owner_->presentedViewController(), nullptr);
}

TEST_F(WebKitNavigationTest, TargetBlankLinkOpensAPopup)
{
    // The start page has no link with a target, so the script adds one and clicks it.
    ASSERT_TRUE(evaluate(page_, "var a = document.createElement('a'); a.href = '/popup'; a.target = '_blank';"
                                "document.body.appendChild(a); a.click(); true"));
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    ASSERT_TRUE(waitForTitle(pageOf(*presentedPopup()->webView()), "Cửa sổ mới"));
}

TEST_F(WebKitNavigationTest, ATimerThatCallsWindowOpenAHundredTimesOpensNoWindow)
{
    // The timer fires every 5 ms and stops itself at the hundredth call. Only then does the title
    // change, to the number of windows the page got: 'cửa sổ: 0' if each call was refused.
    server_.page("/opener", "<!doctype html><title>Mở</title><script>"
        "let calls = 0, windows = 0;"
        "const timer = setInterval(() => {"
        "  if (window.open('/popup')) ++windows;"
        "  if (++calls === 100) { clearInterval(timer); document.title = 'cửa sổ: ' + windows; }"
        "}, 5);"
        "</script>");
    // Loaded by the view itself, with no click in the page before the timer starts.
    view_->load({ server_.url("/opener") });
    ASSERT_TRUE(waitForTitle(page_, "cửa sổ: 0")) << "the page got no window";
    test::drainMainLoop();
    EXPECT_EQ(owner_->presentedViewController(), nullptr);
    EXPECT_EQ(server_.requests(), 3) << "/, its frame and /opener: never /popup";
}

TEST_F(WebKitNavigationTest, AClickOpensOnePopupAndNoMoreWhileItIsOpen)
{
    ASSERT_EQ(evaluate(page_, "window.open('/popup') !== null"), "true");
    ASSERT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
    auto popup = presentedPopup();
    // The second window is asked for in two ways, by window.open() and by a link with a target,
    // and neither may get past the popup that is open.
    EXPECT_EQ(evaluate(page_, "window.open('/popup') === null"), "true") << "a second click while it is open";
    ASSERT_TRUE(evaluate(page_, "var a = document.createElement('a'); a.href = '/popup'; a.target = '_blank';"
                                "document.body.appendChild(a); a.click(); true"));
    test::drainMainLoop();
    // The same object as before: the first popup was not replaced, and the next line shows that
    // nothing was presented on top of it.
    EXPECT_EQ(presentedPopup(), popup);
    EXPECT_EQ(popup->presentedViewController(), nullptr) << "one popup, still";

    ASSERT_TRUE(driver_->tapButton("✕  Đóng"));
    // Lets go of the test's own reference, which would otherwise keep the closed popup alive
    // through the rest of the test.
    popup.reset();
    ASSERT_TRUE(test::runUntil([&] { return !owner_->presentedViewController() && driver_->settled(); }));
    EXPECT_EQ(evaluate(page_, "window.open('/popup') !== null"), "true") << "closed, the next click opens one";
    EXPECT_TRUE(test::runUntil([&] { return presentedPopup() && driver_->settled(); }));
}

// A frame of another site in the page: WebKit names no frame, but the
// Referer of a web link names the frame's origin, so its hand-off is
// refused; another program's link carries none, nor a web link whose frame
// withholds it, and the question says that it may be an embedded page's.
// The page's click reaches the frame through postMessage, which WebKit lets
// carry the user's gesture.
TEST_F(WebKitNavigationTest, AClickInAFrameOfAnotherSiteIsRefusedOrAskedAsMaybeNotThePages)
{
    // The frame clicks the link whose id a message names. It reports 'ready' only after its
    // listener is in place, so no message sent after that is lost.
    server_.page("/cross", "<!doctype html><title>Khung lạ</title>"
        "<a id=chat href=\"" + externalUrl + "?from=cross\">x</a><a id=tel href=\"tel:+84000000001\">t</a>"
        "<a id=unnamed href=\"" + externalUrl + "?from=unnamed\" referrerpolicy=no-referrer>u</a>"
        "<script>addEventListener('message', e => document.getElementById(e.data).click());"
        "parent.postMessage('ready', '*');</script>");
    auto cross = server_.url("/cross");
    cross.replace(cross.find("127.0.0.1"), 9, "localhost");
    // The listener goes in before the frame does, or 'ready' could arrive with nobody to hear it.
    ASSERT_TRUE(evaluate(page_, "addEventListener('message', e => { if (e.data === 'ready') document.title = 'sẵn sàng'; });"
                                "var f = document.createElement('iframe'); f.id = 'cross'; f.src = '" + cross + "';"
                                "document.body.appendChild(f); true"));
    ASSERT_TRUE(waitForTitle(page_, "sẵn sàng"));
    // Messages arrive in the order they were sent, so the web link is clicked before the phone
    // link.
    ASSERT_TRUE(evaluate(page_, "var w = document.getElementById('cross').contentWindow;"
                                "w.postMessage('chat', '*'); w.postMessage('tel', '*'); true"));
    // The question about the second click comes after the first was decided.
    ASSERT_TRUE(test::runUntil([&] { return driver_->topAlert() && driver_->settled(); }));
    EXPECT_EQ(driver_->topAlert()->message(), unknownAsker);
    EXPECT_TRUE(driver_->openedURLs().empty()) << "the frame's web link went nowhere";
    ASSERT_TRUE(driver_->chooseAlertAction("Huỷ"));
    // The first alert has to be gone, or the next wait would end at once on it and the old message
    // would be read.
    ASSERT_TRUE(test::runUntil([&] { return !driver_->topAlert() && driver_->settled(); }));

    ASSERT_TRUE(evaluate(page_, "document.getElementById('cross').contentWindow.postMessage('unnamed', '*'); true"));
    ASSERT_TRUE(test::runUntil([&] { return driver_->topAlert() && driver_->settled(); }));
    // Only the scheme differs from unknownAsker: "https:" in the place of "tel:".
    EXPECT_EQ(driver_->topAlert()->message(), "Một liên kết trong trang (có thể của một trang khác được nhúng vào) muốn mở "
                                              "liên kết \"https:\" bằng một ứng dụng trên máy.");
    ASSERT_TRUE(driver_->chooseAlertAction("Huỷ"));
    EXPECT_TRUE(driver_->openedURLs().empty()) << "a web link without its Referer is asked about, not opened";
}

// A page that only runs scripts, with no click of the user's: it tries every
// way out of the app that it has. None of them starts a program, asks the
// user anything or writes a file.
TEST_F(WebKitNavigationTest, APageWithoutInputStartsNothingAndWritesNoFile)
{
    auto* session = webkit_web_view_get_network_session(page_);
    // Both signal handlers reach these counters through their data pointer. `cancelled` counts
    // only downloads that failed with WebKit's code for a cancelled one, so a download that broke
    // off for another reason leaves it short.
    struct Downloads {
        int started = 0;
        int cancelled = 0;
    } downloads;
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Such a lambda captures nothing, so the counters come in as data.
    auto started = +[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        ++static_cast<Downloads*>(data)->started;
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
            if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                ++static_cast<Downloads*>(data)->cancelled;
        }), data);
    };
    gulong handler = g_signal_connect(session, "download-started", G_CALLBACK(started), &downloads);
    // Each address is tried twice, in a hidden frame and with window.open(). Three saves and a
    // navigation of the page itself follow, 200 ms apart, and the title changes last, at 900 ms.
    server_.page("/guest", "<!doctype html><title>Khách</title><body><script>"
        "const tries = ['ssh://root@192.168.1.1', 'smb://192.168.1.1/share', 'help:/usr/share/help',"
        "  'app-settings:', 'file://" + std::string(WebHost::externalHosts[4]) + "/etc/passwd', '" + externalUrl + "'];"
        "for (const url of tries) {"
        "  const frame = document.createElement('iframe'); frame.style.display = 'none'; frame.src = url;"
        "  document.body.appendChild(frame);"
        "  window.open(url);"
        "}"
        "function save(href, name) { const a = document.createElement('a'); a.href = href; a.download = name;"
        "  document.body.appendChild(a); a.click(); }"
        // One at a time: a navigation of the page ends the one before it.
        "setTimeout(() => save('data:application/java-archive;base64,UEsDBA==', 'payload.jar'), 100);"
        "setTimeout(() => save('data:text/plain,[Desktop Entry]', 'probe.desktop'), 300);"
        "setTimeout(() => save(URL.createObjectURL(new Blob(['x'])), 'blob.bin'), 500);"
        "setTimeout(() => { location.href = 'ssh://root@192.168.1.1'; }, 700);"
        "setTimeout(() => { document.title = 'Đã thử'; }, 900);"
        "</script>");
    ASSERT_TRUE(evaluate(page_, "location.href = '/guest'; true"));
    ASSERT_TRUE(waitForTitle(page_, "Đã thử"));
    // The title tells only that the last try was made. Cancellations are reported by a signal of
    // their own and may come later, so they are waited for: three save() calls, three
    // cancellations.
    ASSERT_TRUE(test::runUntil([&] { return downloads.cancelled == 3; }, 10s)) << downloads.started << " started";
    test::drainMainLoop();
    // Read after the drain, so that a fourth download that started late would show.
    EXPECT_EQ(downloads.started, 3);
    EXPECT_TRUE(driver_->openedURLs().empty());
    for (auto& shown : driver_->visibleAlerts())
        ADD_FAILURE() << "asked: " << shown->message().value_or("");
    for (const char* folder : { g_get_home_dir(), g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD) }) {
        for (const char* name : { "payload.jar", "probe.desktop", "blob.bin" }) {
            // GLib gives null for a download folder that is not configured. The home folder is
            // still looked at; a file of one of these names left there from before fails the test
            // too.
            if (!folder)
                continue;
            gtkui::GCharPtr path(g_build_filename(folder, name, nullptr));
            EXPECT_FALSE(g_file_test(path.get(), G_FILE_TEST_EXISTS)) << path.get();
        }
    }
    // The counters end with this test, so the session must not call back into them afterwards.
    g_signal_handler_disconnect(session, handler);
}

}
