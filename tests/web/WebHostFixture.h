#pragma once

#include "web/WebHost.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

// A web view of a tab's screen, as the web tabs make it (no robot), played by
// the headless engine, on the screen of the window in front, with the
// screen's presentations driven by a user.
class WebHostFixture : public VirtualTimeTest {
protected:
    WebHostFixture()
    {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->addSubview(webView);
    }

    // Runs the main queue until every presentation and dismissal is done.
    void settle() { ASSERT_TRUE(runUntilWithVirtualTime([&] { return driver.settled(); })); }

    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    ui::TestDriver driver { screen };
    std::shared_ptr<WebHost> host = std::make_shared<WebHost>(screen, false);
    std::shared_ptr<ui::WebView> webView = host->makeWebView();
    ui::TestWebEngine& engine = ui::TestWebEngine::of(*webView);
};

}
