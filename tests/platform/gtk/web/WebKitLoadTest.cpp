/*
 * Loads pages through real WebKit from local servers and from ports that refuse or stay silent,
 * and checks what the navigation delegate is told. makeView() builds the view, its recorder and
 * its window; a test then loads, waits for a failure or a title, and often drains the main loop so
 * that a second, unwanted report would be seen. Other tests cover cookies kept across network
 * sessions and the settings that reach WebKit with and without the app's host. View and window
 * must be gone before the session is replaced or torn down.
 */
#include "WebKitTestSupport.h"

#include "support/RunLoop.h"

#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace webtest;

// Keeps failures in the order they came, so a test can check the count as well as the code. Until
// refuseAll is set, navigation policy is left to the base class.
class FailureRecorder final : public ui::NavigationDelegate {
public:
    std::vector<ui::WebError> failures;
    // Cancels every navigation, as the app's policy does for a link it hands on.
    bool refuseAll = false;
    int refused = 0;

    void decidePolicyForNavigationAction(ui::WebView& view, const ui::NavigationAction& action,
        ui::NavigationDecisionHandler decisionHandler) override
    {
        if (refuseAll) {
            // Counted so that a test can wait until the policy has really been asked, and not
            // merely until load() has returned.
            ++refused;
            return decisionHandler(ui::NavigationActionPolicy::Cancel);
        }
        ui::NavigationDelegate::decidePolicyForNavigationAction(view, action, std::move(decisionHandler));
    }
    void didFailProvisionalNavigation(ui::WebView&, const ui::WebError& error) override { failures.push_back(error); }
};

// A TCP socket on 127.0.0.1: listening (connections are taken by the kernel
// and never answered) or closed again (the port refuses).
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening)
        : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        // The port is left at 0, so the kernel picks a free one; getsockname then tells which.
        // Parallel runs do not collide over a fixed number.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        // Closing at once leaves a port number that was just free, so connecting to it is refused.
        // The exchange leaves -1 in fd_, which keeps the destructor from closing the descriptor
        // twice.
        if (listening)
            EXPECT_EQ(listen(fd_, 8), 0);
        else
            close(std::exchange(fd_, -1));
    }
    ~LoopbackPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_;
    int port_ = 0;
};

class WebKitLoadTest : public WebKitTest {
protected:
    void TearDown() override
    {
        window_.reset();
        view_.reset();
        WebKitTest::TearDown();
    }

    // With no argument this makes a plain view with default settings; a test of the host's rules
    // passes the host's view. Calling it again replaces the earlier view and window.
    void makeView(std::shared_ptr<ui::WebView> view = nullptr)
    {
        // The old window goes before the view whose widget it holds is replaced.
        window_.reset();
        view_ = view ? std::move(view) : std::make_shared<ui::WebView>();
        // This overrides any delegate the given view already had, so a test that needs the host's
        // own handling must set the host again afterwards.
        view_->setNavigationDelegate(recorder_);
        page_ = pageOf(*view_);
        window_ = std::make_unique<TestWindow>(gtkui::WebKitEngine::of(*view_)->widget());
    }

    bool waitForFailure(std::size_t count = 1)
    {
        // At least count, not exactly: a test that forbids extra reports drains the main loop and
        // checks the size itself.
        return test::runUntil([&] { return recorder_->failures.size() >= count; }, 20s);
    }

    std::shared_ptr<FailureRecorder> recorder_ = std::make_shared<FailureRecorder>();
    std::shared_ptr<ui::WebView> view_;
    WebKitWebView* page_ = nullptr;
    std::unique_ptr<TestWindow> window_;
};

TEST_F(WebKitLoadTest, RefusedConnectionSaysTheServerCannotBeReached)
{
    LoopbackPort closed(false);
    auto owner = std::make_shared<ui::ViewController>();
    auto host = std::make_shared<WebHost>(owner, true);
    std::vector<std::string> errors;
    host->onError = [&](const std::string& text) { errors.push_back(text); };
    makeView(host->makeWebView());
    // Puts the host back in place of the recorder, so the failure travels through the host to
    // onError.
    view_->setNavigationDelegate(host);
    view_->load({ closed.url() });
    ASSERT_TRUE(test::runUntil([&] { return !errors.empty(); }, 20s));
    // A second report of the same failure would arrive here, and the comparison with a one-item
    // list would then fail.
    test::drainMainLoop();
    EXPECT_EQ(errors, std::vector<std::string> { "Không kết nối được tới máy chủ." });
}

TEST_F(WebKitLoadTest, RefusedConnectionHasTheModelsCode)
{
    LoopbackPort closed(false);
    makeView();
    view_->load({ closed.url() });
    ASSERT_TRUE(waitForFailure());
    EXPECT_EQ(recorder_->failures.front().code, ui::WebError::cannotConnectToHostCode);
    EXPECT_EQ(recorder_->failures.front().domain, ui::WebError::urlErrorDomain);
    // WebKit's error page stays away: nothing was committed.
    EXPECT_EQ(webkit_web_view_get_title(page_), nullptr);
}

TEST_F(WebKitLoadTest, ServerThatNeverAnswersTimesOutAfterTheRequestsTimeout)
{
    LoopbackPort silent(true);
    makeView();
    // Taken before the load, so the measured time covers the whole 500 ms. The upper bound of 5 s
    // shows that the request's own time-out ended the wait, not a longer one in the network stack.
    auto started = std::chrono::steady_clock::now();
    view_->load({ silent.url(), ui::RequestCachePolicy::UseProtocolCachePolicy, 500ms });
    ASSERT_TRUE(waitForFailure());
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 500ms);
    EXPECT_LT(waited, 5s);
    // Stopping a load on time-out could also be reported as a cancel; the drain gives that report
    // time to come, and the count must still be 1.
    test::drainMainLoop();
    ASSERT_EQ(recorder_->failures.size(), 1u);
    EXPECT_EQ(recorder_->failures.front().code, ui::WebError::timedOutCode);
    EXPECT_EQ(recorder_->failures.front().domain, ui::WebError::urlErrorDomain);
}

TEST_F(WebKitLoadTest, ALoadThePolicyCancelsNeverTimesOutLater)
{
    LoopbackPort silent(true);
    PageServer server;
    server.page("/", "<!doctype html><title>Trang đầu</title>");
    server.start();
    makeView();
    // A page first, so the web process is up and the policy is asked at once.
    view_->load({ server.url("/") });
    ASSERT_TRUE(waitForLoaded(page_));
    recorder_->refuseAll = true;
    view_->load({ silent.url(), ui::RequestCachePolicy::UseProtocolCachePolicy, 500ms });
    ASSERT_TRUE(test::runUntil([&] { return recorder_->refused == 1; }));
    // Another view's load that times out later tells when the first one's
    // time-out would have come and gone.
    auto clock = std::make_shared<FailureRecorder>();
    auto clockView = std::make_shared<ui::WebView>();
    clockView->setNavigationDelegate(clock);
    // Begins after the refused load and waits 1000 ms against its 500 ms. When this one has timed
    // out, a timer left running for the first would already have fired.
    clockView->load({ silent.url(), ui::RequestCachePolicy::UseProtocolCachePolicy, 1000ms });
    ASSERT_TRUE(test::runUntil([&] { return !clock->failures.empty(); }, 20s));
    EXPECT_EQ(clock->failures.front().code, ui::WebError::timedOutCode);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(recorder_->failures.empty()) << "a cancelled load was reported as " << recorder_->failures.front().code;
    EXPECT_FALSE(webkit_web_view_is_loading(page_));
}

TEST_F(WebKitLoadTest, NewLoadCancelsTheOneInProgress)
{
    LoopbackPort silent(true);
    PageServer server;
    server.page("/", "<!doctype html><title>Trang mới</title>");
    server.start();
    makeView();
    view_->load({ silent.url() });
    // The first load must be under way, or there would be nothing for the second one to cancel.
    ASSERT_TRUE(test::runUntil([&] { return webkit_web_view_is_loading(page_); }));
    view_->load({ server.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Trang mới"));
    ASSERT_TRUE(waitForLoaded(page_));
    EXPECT_EQ(view_->url(), server.url("/"));
    // WebKit drops the replaced load quietly; were it reported, only as
    // cancelled, which nobody tells the user about.
    for (const auto& failure : recorder_->failures)
        EXPECT_EQ(failure.code, ui::WebError::cancelledCode);
}

TEST_F(WebKitLoadTest, CookiesSurviveANewNetworkSessionOnTheSameFolders)
{
    PageServer server;
    // A handler of its own, because the reply needs a Set-Cookie header. Max-Age makes the cookie
    // persistent; without it, it would be a session cookie with no reason to be on disk.
    server.server().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "robot=zn000001; Max-Age=86400; Path=/");
        response.set_content("<!doctype html><title>Đã lưu</title>", "text/html; charset=utf-8");
    });
    server.page("/read", "<!doctype html><script>document.title = 'Cookie: ' + document.cookie;</script>");
    server.start();
    makeView();
    view_->load({ server.url("/set") });
    ASSERT_TRUE(waitForTitle(page_, "Đã lưu"));
    ASSERT_TRUE(waitForLoaded(page_));
    // On disk, not only in the network process's memory.
    EXPECT_TRUE(test::runUntil([&] {
        // The file may not exist yet, so a failed read counts as not found and is tried again.
        // Then contents is still null: the && keeps it out of the string_view, and g_free accepts
        // null.
        GError* error = nullptr;
        char* contents = nullptr;
        gsize length = 0;
        // SQLite stores text as it is, so searching the raw bytes finds the value. The length is
        // passed on because the file has zero bytes in it.
        bool found = g_file_get_contents((folders_.data + "/cookies.sqlite").c_str(), &contents, &length, &error)
            && std::string_view(contents, length).find("zn000001") != std::string_view::npos;
        g_free(contents);
        if (error)
            g_error_free(error);
        return found;
    }, 10s));

    // The next launch, as far as WebKit's network session goes.
    window_.reset();
    view_.reset();
    // Lets the work left over from destroying the view finish before the session is replaced.
    test::drainMainLoop();
    reinstall();
    makeView();
    view_->load({ server.url("/read") });
    EXPECT_TRUE(waitForTitle(page_, "Cookie: robot=zn000001")) << webkit_web_view_get_title(page_);
}

TEST_F(WebKitLoadTest, AppsConfigurationAndLooksReachWebKit)
{
    PageServer server;
    server.page("/", "<!doctype html><title>Cấu hình</title>");
    server.start();
    auto owner = std::make_shared<ui::ViewController>();
    auto host = std::make_shared<WebHost>(owner, false);
    makeView(host->makeWebView());
    // Read before any load: the configuration has to be in place when the view is made, not once a
    // page arrives.
    WebKitSettings* settings = webkit_web_view_get_settings(page_);
    EXPECT_TRUE(webkit_settings_get_javascript_can_open_windows_automatically(settings));
    EXPECT_FALSE(webkit_settings_get_media_playback_requires_user_gesture(settings));
    EXPECT_TRUE(webkit_settings_get_enable_back_forward_navigation_gestures(settings));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings)) << "no inspector unless a developer asks for it";
    EXPECT_FALSE(webkit_settings_get_enable_fullscreen(settings));
    EXPECT_EQ(webkit_website_policies_get_autoplay_policy(webkit_web_view_get_website_policies(page_)), WEBKIT_AUTOPLAY_ALLOW);
    GdkRGBA background {};
    webkit_web_view_get_background_color(page_, &background);
    // GDK gives channels from 0 to 1, so they are scaled back to 0 to 255. Half a step of
    // tolerance absorbs rounding: 7 is stored as about 0.02745 and comes back as 7, while 6 or 8
    // would fail.
    EXPECT_NEAR(background.red * 255, 7, 0.5);
    EXPECT_NEAR(background.green * 255, 15, 0.5);
    EXPECT_NEAR(background.blue * 255, 32, 0.5);
    view_->load({ server.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Cấu hình"));
    // The evaluation gives its result as JSON, so a string comes back inside quotes.
    EXPECT_EQ(evaluate(page_, "navigator.userAgent"), "\"" + std::string(WebHost::userAgent) + "\"");
}

TEST_F(WebKitLoadTest, FreshConfigurationKeepsWebKitsCautiousDefaults)
{
    // No host this time: the settings that the host relaxes, windows opened by script and media
    // without a gesture, must stay strict on a plain view. This shows that the values in the test
    // above come from the host's configuration and not from the engine.
    makeView();
    WebKitSettings* settings = webkit_web_view_get_settings(page_);
    EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(settings));
    EXPECT_TRUE(webkit_settings_get_media_playback_requires_user_gesture(settings));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));
    EXPECT_EQ(webkit_website_policies_get_autoplay_policy(webkit_web_view_get_website_policies(page_)), WEBKIT_AUTOPLAY_DENY);
}

}
