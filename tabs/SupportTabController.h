#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class WebHost;

namespace ui {
class RefreshControl;
class WebView;
}

// The "Hỗ trợ" tab: the product web service's support page, embedded, in one
// web view filling the safe area. Pulling the page down loads the support
// page afresh (whatever page the user has gone to) and the spinner ends a
// second later, whatever the load does. Main queue only.
class SupportTabController final : public ui::ViewController {
public:
    SupportTabController();
    ~SupportTabController() override;

    // Made when the view loads; null before.
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }

protected:
    void viewDidLoad() override;

private:
    void reload(ui::RefreshControl& sender);
    void loadSupportPage();

    // Kept here: the web view holds its delegates weakly.
    std::shared_ptr<WebHost> host_;
    std::shared_ptr<ui::WebView> webView_;
};
