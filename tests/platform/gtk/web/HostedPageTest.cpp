/*
 * Puts a host's web view under a visible owner and its engine widget in a plain GTK window, then
 * releases them in an order that suits their dependencies.
 */
#include "HostedPageTest.h"

#include "platform/gtk/web/WebKitEngine.h"

namespace webtest {

void HostedPageTest::SetUp()
{
    WebKitTest::SetUp();
    owner_ = std::make_shared<ui::ViewController>();
    shown_ = std::make_shared<ui::Window>();
    shown_->setRootViewController(owner_);
    shown_->makeKeyAndVisible();
    driver_ = std::make_unique<ui::TestDriver>(owner_);
    host_ = std::make_shared<WebHost>(owner_, false);
    view_ = host_->makeWebView();
    owner_->view()->addSubview(view_);
    page_ = pageOf(*view_);
    ASSERT_NE(page_, nullptr);
    window_ = std::make_unique<TestWindow>(gtkui::WebKitEngine::of(*view_)->widget());
}

void HostedPageTest::open(const std::string& title)
{
    server_.start();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, title));
}

void HostedPageTest::TearDown()
{
    // The window holding the engine's widget goes before the view. page_ is a plain pointer into
    // that view's engine and must not be used once view_ is reset.
    window_.reset();
    view_.reset();
    host_.reset();
    driver_.reset();
    shown_.reset();
    owner_.reset();
    WebKitTest::TearDown();
}

}
