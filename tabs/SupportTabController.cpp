#include "SupportTabController.h"

#include "Common/Palette.h"
#include "Common/ServiceAddresses.h"
#include "web/WebHost.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/RefreshControl.h"
#include "platform/web/WebView.h"

namespace {

// Long enough for the user to see the pull was taken; the load itself is not
// waited for.
constexpr std::chrono::milliseconds refreshSpinnerTime { 1000 };

}

SupportTabController::SupportTabController() = default;

SupportTabController::~SupportTabController() = default;

void SupportTabController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto& root = *view();
    root.setBackgroundColor(ZEL_Nivra::bg);

    host_ = std::make_shared<WebHost>(weak_from_this(), false);
    webView_ = host_->makeWebView();
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(webView_);
    ui::Constraint::activate({
        webView_->topAnchor().constraintEqualTo(root.safeAreaLayoutGuide().topAnchor()),
        webView_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        webView_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        webView_->bottomAnchor().constraintEqualTo(root.safeAreaLayoutGuide().bottomAnchor()),
    });

    auto refresh = std::make_shared<ui::RefreshControl>();
    refresh->addTarget(this, &SupportTabController::reload, ui::ControlEvent::ValueChanged);
    webView_->scrollView().setRefreshControl(refresh);

    loadSupportPage();
}

void SupportTabController::loadSupportPage()
{
    webView_->load({ ServiceAddresses::standard().supportPage(), ui::RequestCachePolicy::UseProtocolCachePolicy, std::chrono::seconds(60) });
}

void SupportTabController::reload(ui::RefreshControl& sender)
{
    // A new load of the support page itself, not a reload of wherever the
    // user has gone.
    loadSupportPage();
    // The delayed step holds the control weakly: it must not keep the
    // spinner alive should the screen go first.
    std::weak_ptr<ui::RefreshControl> control = std::static_pointer_cast<ui::RefreshControl>(sender.shared_from_this());
    platform::MainQueue::shared().asyncAfter(refreshSpinnerTime, [control] {
        if (auto refresh = control.lock())
            refresh->endRefreshing();
    });
}
