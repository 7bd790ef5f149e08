#pragma once

#include "WebKitTestSupport.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <memory>
#include <string>

namespace webtest {

// A web view of the app's own host (not a robot's), shown in a window of its
// own (the model's window in front shows its owner, no renderer draws it:
// the engine's widget is in a plain GTK window), with pages from a local server: the tests that drive the host's rules
// through real WebKit. A test adds its pages to server_ in its SetUp, after
// this SetUp, then calls open() with the title of "/".
class HostedPageTest : public WebKitTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server, loads "/" and waits for its title.
    void open(const std::string& title);

    PageServer server_;
    std::shared_ptr<ui::ViewController> owner_;
    std::shared_ptr<ui::Window> shown_;
    std::unique_ptr<ui::TestDriver> driver_;
    std::shared_ptr<WebHost> host_;
    std::shared_ptr<ui::WebView> view_;
    WebKitWebView* page_ = nullptr;
    std::unique_ptr<TestWindow> window_;
};

}
