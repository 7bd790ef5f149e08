#pragma once

#include "platform/ui/ViewController.h"
#include "platform/web/WebViewConfiguration.h"

#include <memory>

class WebHost;

namespace ui {
class WebView;
}

// A window a page opened: its web view under a small bar with a close pill,
// presented as a page sheet. It keeps its host (whose owner is this popup,
// weakly) and its web view; they go when the popup goes.
class PopupController final : public ui::ViewController {
public:
    // host: a fresh host for this window. Its web view is made at once with
    // the configuration unchanged (the one the opener's engine handed over).
    PopupController(const ui::WebViewConfiguration& configuration, std::shared_ptr<WebHost> host);
    ~PopupController() override;

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<WebHost>& host() const { return host_; }

    // Closes this popup (and whatever it presents), animated. The close pill's
    // action, and the host's when the page closes its window.
    void close();

protected:
    void viewDidLoad() override;

private:
    void closeTapped();

    std::shared_ptr<WebHost> host_;
    std::shared_ptr<ui::WebView> webView_;
};
