#pragma once

#include "web/WebHost.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace test {

// A web view of a tab's screen, as the web tabs make it (no robot), played by
// the headless engine, with the screen's presentations driven by a user.
class WebHostFixture : public VirtualTimeTest {
protected:
    // Runs the main queue until every presentation and dismissal is done.
    void settle() { ASSERT_TRUE(runUntilWithVirtualTime([&] { return driver.settled(); })); }

    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    ui::TestDriver driver { screen };
    std::shared_ptr<WebHost> host = std::make_shared<WebHost>(screen, false);
    std::shared_ptr<ui::WebView> webView = host->makeWebView();
    ui::TestWebEngine& engine = ui::TestWebEngine::of(*webView);
};

}
