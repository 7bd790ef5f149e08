// The page view: a bar with back, title, firmware and reload pills above
// the one web view that shows a robot's control page or a new robot's setup
// page. It lies over the home screen while shown.

#include "RobotTabController.h"

#include "Common/ErrorTexts.h"
#include "Common/RobotAddress.h"
#include "Common/SettingsKeys.h"
#include "Common/ViewKit.h"
#include "Common/ZEL_Nivra.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/net/TransportError.h"
#include "platform/ui/StackView.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

namespace {

constexpr std::chrono::seconds pageTimeout { 60 };

}

void RobotTabController::buildPage()
{
    auto& root = *view();
    page_->setBackgroundColor(ZEL_Nivra::bg);
    page_->setHidden(true);
    page_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(page_);

    auto back = makePill("◀  Robot");
    auto firmware = makePill("⬆️ FW");
    auto reload = makePill("⟳");
    back->addTarget(this, &RobotTabController::showHome, ui::ControlEvent::TouchUpInside);
    firmware->addTarget(this, &RobotTabController::firmwareFromPage, ui::ControlEvent::TouchUpInside);
    reload->addTarget(this, &RobotTabController::reloadPage, ui::ControlEvent::TouchUpInside);
    pageTitle_->setNumberOfLines(1);
    pageTitle_->setContentHuggingPriority(250, ui::LayoutAxis::Horizontal);
    auto [bar, barStack] = addPillBar(*page_, root.safeAreaLayoutGuide().topAnchor(), { back, pageTitle_, firmware, reload }, 4);

    host_ = std::make_shared<WebHost>(weak_from_this(), true);
    std::weak_ptr<RobotTabController> weakSelf = std::static_pointer_cast<RobotTabController>(shared_from_this());
    host_->onError = [weakSelf](const std::string& error) {
        if (auto self = weakSelf.lock())
            self->showPageError(error);
    };
    webView_ = host_->makeWebView();
    // WebKit keeps a picture of every page left, for the swipe back: one
    // view shows robot after robot, so each visit kept about 2 MiB of this
    // process until a hundred pages had passed. A robot's page has the back
    // pill and its own links; it takes no swipe.
    webView_->setAllowsBackForwardNavigationGestures(false);

    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    page_->addSubview(webView_);

    ui::Constraint::activate({
        page_->topAnchor().constraintEqualTo(root.topAnchor()),
        page_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        page_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        page_->bottomAnchor().constraintEqualTo(root.safeAreaLayoutGuide().bottomAnchor()),
        barStack->leadingAnchor().constraintEqualTo(bar->leadingAnchor(), 6),
        barStack->trailingAnchor().constraintEqualTo(bar->trailingAnchor(), -6),
        barStack->heightAnchor().constraintGreaterThanOrEqualToConstant(38),
        webView_->topAnchor().constraintEqualTo(bar->bottomAnchor()),
        webView_->leadingAnchor().constraintEqualTo(page_->leadingAnchor()),
        webView_->trailingAnchor().constraintEqualTo(page_->trailingAnchor()),
        webView_->bottomAnchor().constraintEqualTo(page_->bottomAnchor()),
    });
}

// Serves both the host's load errors and openRobot's own refusal of an address, so the two look
// alike to the user.
void RobotTabController::showPageError(const std::string& error)
{
    alert(*this, "Không mở được robot", error + "\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot.");
}

void RobotTabController::loadInPage(const std::string& url)
{
    webView_->load(ui::UrlRequest { url, ui::RequestCachePolicy::UseProtocolCachePolicy, pageTimeout });
}

// Leaves currentRobot_ alone: openRobot sets it beforehand, and the setup page is opened without
// it.
void RobotTabController::openPage(const std::string& url, const std::string& title)
{
    pageTitle_->setText(title);
    home_->setHidden(true);
    page_->setHidden(false);
    loadInPage(url);
}

void RobotTabController::openRobot(const std::string& address)
{
    auto robot = RobotAddress::canonical(address);
    currentRobot_ = robot;
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, robot);
    auto title = "Robot · " + robot;
    if (auto url = RobotAddress::controlPageUrl(robot))
        return openPage(*url, title);
    // Four numbers that make no address (999.999.999.999): no name server is
    // asked for them. The page fails with the reason the robot's requests
    // give for it, over a blank page rather than the one shown before.
    openPage("about:blank", title);
    showPageError(transportErrorText(platform::TransportError::Kind::BadUrl));
}

// The hidden flag is itself the record of which screen is up, so there is no second flag to keep
// in step with openPage and showHome.
bool RobotTabController::isPageShowing() const
{
    return !page_->isHidden();
}

void RobotTabController::showHome()
{
    // Hiding alone would leave the robot's page loaded and its scripts running. The blank page
    // replaces it, and clearing currentRobot_ keeps the firmware pill from acting on a robot that
    // has been left.
    loadInPage("about:blank");
    currentRobot_.reset();
    page_->setHidden(true);
    home_->setHidden(false);
}

void RobotTabController::reloadPage()
{
    webView_->reload();
}

void RobotTabController::firmwareFromPage()
{
    // With no current robot, as when the setup page is opened from a fresh home screen, the pill
    // does nothing.
    if (currentRobot_)
        startFirmware(*currentRobot_);
}
