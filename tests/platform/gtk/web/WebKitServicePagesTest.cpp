/*
 * Starts the service simulator anew for each test, loads one of its pages in a web view made by
 * the app's own host, and keeps a screenshot. The addresses are known only once the simulator has
 * reported itself ready, so each test looks its address up and hands it to showAndKeep(), which
 * does the loading and checking.
 */
#include "WebKitTestSupport.h"

#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "tabs/ServiceAddresses.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

namespace {

using namespace webtest;

// The product web service's simulator on addresses of this test's own: the
// web site, the server console and the assistant console.
class WebKitServicePagesTest : public WebKitTest {
protected:
    void SetUp() override
    {
        WebKitTest::SetUp();
        std::string address = test::freshLoopbackAddress();
        // Port 0 lets the system pick free ports, so the real addresses have to be read from the
        // ready line, as site() does.
        service_ = std::make_unique<test::SimulatorProcess>(
            test::serviceSimPath(), std::vector<std::string> { "--listen", address + ":0", "--console", address + ":0",
                                                               "--assistant", address + ":0" });
        ASSERT_TRUE(service_->ready());
        owner_ = std::make_shared<ui::ViewController>();
        host_ = std::make_shared<WebHost>(owner_, false);
    }

    void TearDown() override
    {
        // The host goes before its owner, and the simulator after both, so no page loses its
        // server while in use. The base tear-down comes last and drains the main loop.
        host_.reset();
        owner_.reset();
        service_.reset();
        WebKitTest::TearDown();
    }

    std::string site(const char* key) const { return test::value(service_->readyLine(), key); }

    // Loads the address in a web view of the app's own configuration, in a
    // phone-sized window, and keeps a picture of it.
    void showAndKeep(const std::string& url, const std::string& title, const std::string& picture)
    {
        auto view = host_->makeWebView();
        WebKitWebView* page = pageOf(*view);
        // Declared after the view, so it is destroyed first and gives the widget back while the
        // view still exists.
        TestWindow window(gtkui::WebKitEngine::of(*view)->widget(), 390, 844);
        view->load({ url });
        ASSERT_TRUE(waitForTitle(page, title)) << url;
        ASSERT_TRUE(waitForLoaded(page));
        // The address must come through unchanged, with no redirect; this is why the callers
        // append the slash of the root page.
        EXPECT_EQ(view->url(), url);
        EXPECT_TRUE(saveScreenshot(gtkui::WebKitEngine::of(*view)->widget(), picture, Content::Drawn)) << picture;
    }

    std::unique_ptr<test::SimulatorProcess> service_;
    std::shared_ptr<ui::ViewController> owner_;
    std::shared_ptr<WebHost> host_;
};

TEST_F(WebKitServicePagesTest, WebSiteLoads)
{
    showAndKeep(site("site") + "/", "Zel Nivra", "web-site.png");
}

TEST_F(WebKitServicePagesTest, ServerConsoleLoads)
{
    showAndKeep(site("console") + "/", "Bảng điều khiển máy chủ", "web-console.png");
}

TEST_F(WebKitServicePagesTest, AssistantConsoleLoads)
{
    showAndKeep(site("assistant") + "/", "Trợ lý AI", "web-assistant.png");
}

TEST_F(WebKitServicePagesTest, SupportPageLoads)
{
    // The address is built by ServiceAddresses from the bare site address, without the slash added
    // in the other tests.
    showAndKeep(ServiceAddresses { site("site") }.supportPage(), "Hỗ trợ · Zel Nivra", "support.png");
}

}
