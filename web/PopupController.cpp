#include "PopupController.h"

#include "WebHost.h"

#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/StackView.h"
#include "platform/web/WebView.h"

PopupController::PopupController(const ui::WebViewConfiguration& configuration, std::shared_ptr<WebHost> host)
    : host_(std::move(host))
    , webView_(host_->makeWebView(configuration))
{
}

PopupController::~PopupController() = default;

void PopupController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto& root = *view();
    root.setBackgroundColor(ZEL_Nivra::card);

    auto closePill = makePill(AppTexts::web::closePopupPill);
    closePill->addTarget(this, &PopupController::closeTapped, ui::ControlEvent::TouchUpInside);
    // The empty view takes the free width, so the pill keeps its own size at
    // the left.
    auto bar = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<ui::View>> { closePill, std::make_shared<ui::View>() });

    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(bar);
    root.addSubview(webView_);

    ui::Constraint::activate({
        bar->topAnchor().constraintEqualTo(root.safeAreaLayoutGuide().topAnchor(), 8),
        bar->leadingAnchor().constraintEqualTo(root.leadingAnchor(), 8),
        bar->trailingAnchor().constraintEqualTo(root.trailingAnchor(), -8),
        webView_->topAnchor().constraintEqualTo(bar->bottomAnchor(), 8),
        webView_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        webView_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        webView_->bottomAnchor().constraintEqualTo(root.bottomAnchor()),
    });
}

void PopupController::close()
{
    // Through the presenter, so that the popup itself leaves even while
    // something it presented is still on its way out.
    if (auto presenter = presentingViewController())
        presenter->dismiss(ui::Animated::Yes);
}

void PopupController::closeTapped()
{
    close();
}
