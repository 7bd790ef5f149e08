/*
 * Switches one container between three web pages, building each on first choice. viewDidLoad lays
 * out the bar, restores the stored segment and ends in show, which segmentChanged also calls; show
 * creates or revives the chosen view, hides the others and stores the index. Segment index,
 * position in sites_ and slot in webViews_ are one and the same number. The pills find their page
 * by reading the segmented control's selection, as no field holds a current index.
 */
#include "WebTabController.h"

#include "BuildSettings.h"
#include "Common/AppSettings.h"
#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "Common/ServiceAddresses.h"
#include "Common/SettingsKeys.h"
#include "Common/ViewKit.h"
#include "web/WebHost.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <cstdint>

namespace {

// Bounds the segments, the stored index and the pill handlers, so it has to match both the entries
// in sites_ and the size of webViews_.
constexpr int siteCount = 3;

}

// The saved setting is a position in this list, so reordering the entries would change which site
// an already stored index opens.
WebTabController::WebTabController()
    : sites_ {
        { AppTexts::tabs::websiteSite, ServiceAddresses::standard().baseUrl },
        { AppTexts::tabs::serverSite, std::string(build::serverConsoleUrl) },
        { std::string(build::assistantTitle), std::string(build::assistantUrl) },
    }
    , segment_(std::make_shared<ui::SegmentedControl>())
    , container_(std::make_shared<ui::View>())
{
}

WebTabController::~WebTabController() = default;

void WebTabController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto& root = *view();
    root.setBackgroundColor(ZEL_Nivra::bg);

    for (int i = 0; i < siteCount; ++i)
        segment_->insertSegment(sites_[i].title, i, ui::Animated::No);
    segment_->setSelectedSegmentTintColor(ZEL_Nivra::accent);
    segment_->setTitleTextAttributes({ ui::Color::white(), ui::Font::boldSystemFont(14) }, ui::ControlState::Selected);
    segment_->setTitleTextAttributes({ ZEL_Nivra::muted, ui::Font::boldSystemFont(14) }, ui::ControlState::Normal);
    segment_->setApportionsSegmentWidthsByContent(true);
    segment_->addTarget(this, &WebTabController::segmentChanged, ui::ControlEvent::ValueChanged);

    auto reload = makePill(AppTexts::tabs::reloadPill);
    reload->addTarget(this, &WebTabController::reloadTapped, ui::ControlEvent::TouchUpInside);
    auto back = makePill(AppTexts::tabs::backPill);
    back->addTarget(this, &WebTabController::backTapped, ui::ControlEvent::TouchUpInside);

    auto [bar, stack] = addPillBar(root, root.safeAreaLayoutGuide().topAnchor(), { back, segment_, reload }, 6);

    container_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(container_);

    ui::Constraint::activate({
        segment_->heightAnchor().constraintGreaterThanOrEqualToConstant(36),
        container_->topAnchor().constraintEqualTo(bar->bottomAnchor()),
        container_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        container_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        container_->bottomAnchor().constraintEqualTo(root.safeAreaLayoutGuide().bottomAnchor()),
    });
    // The sites' control keeps a readable width; the pages below use all.
    ui::Constraint::activate(readableColumn(*stack, bar->centerXAnchor(), bar->widthAnchor(), 8));

    std::int64_t stored = ZEL_Nivra::defaults().integer(SettingsKeys::site);
    // The clamp works on the 64-bit value before the narrowing cast, so a huge number cannot wrap
    // into another index: 7 gives 2, -1 gives 0, and 4294967297 gives 2 where a bare cast would
    // give 1.
    segment_->setSelectedSegmentIndex(static_cast<int>(std::clamp<std::int64_t>(stored, 0, siteCount - 1)));
    show(segment_->selectedSegmentIndex());
}

void WebTabController::show(int index)
{
    // A reference, so assigning slot below stores the view in webViews_ itself. The index must be
    // in range, as operator[] does not check it.
    auto& slot = webViews_[static_cast<std::size_t>(index)];
    if (!slot) {
        // The host is handed a weak pointer because this controller owns the host through hosts_;
        // a strong one could form a cycle.
        auto host = std::make_shared<WebHost>(weak_from_this(), false);
        hosts_.push_back(host);
        auto webView = host->makeWebView();
        webView->setTranslatesAutoresizingMaskIntoConstraints(false);
        container_->addSubview(webView);
        ui::Constraint::activate({
            webView->topAnchor().constraintEqualTo(container_->topAnchor()),
            webView->leadingAnchor().constraintEqualTo(container_->leadingAnchor()),
            webView->trailingAnchor().constraintEqualTo(container_->trailingAnchor()),
            webView->bottomAnchor().constraintEqualTo(container_->bottomAnchor()),
        });
        // Filled before loadHome, which fetches the view from webViews_ and would otherwise
        // dereference null.
        slot = webView;
        loadHome(index);
    } else if (slot->isWebContentProcessTerminated()) {
        // A page whose process ended while it was away comes back when
        // chosen, where it was.
        slot->reload();
    }
    // Hidden pages keep running and keep their place; nothing else reloads.
    for (std::size_t i = 0; i < webViews_.size(); ++i) {
        // Sites not chosen yet still have a null slot.
        if (webViews_[i])
            webViews_[i]->setHidden(static_cast<int>(i) != index);
    }
    // A failed write keeps the value in memory for the next one; nothing to
    // tell the user.
    ZEL_Nivra::defaults().setInteger(SettingsKeys::site, index);
}

void WebTabController::loadHome(int index)
{
    // The slot must be filled by now: show fills it just before calling, and backTapped returns
    // early on null.
    webViews_[static_cast<std::size_t>(index)]->load(
        { sites_[static_cast<std::size_t>(index)].url, ui::RequestCachePolicy::UseProtocolCachePolicy, std::chrono::seconds(60) });
}

void WebTabController::segmentChanged()
{
    show(segment_->selectedSegmentIndex());
}

void WebTabController::reloadTapped()
{
    int index = segment_->selectedSegmentIndex();
    // An index of -1, cast to size_t, would become a huge array position, so it is turned away
    // first.
    if (index < 0 || index >= siteCount)
        return;
    // Reloads the page the user has reached within the site, not its home address.
    if (auto& webView = webViews_[static_cast<std::size_t>(index)])
        webView->reload();
}

void WebTabController::backTapped()
{
    int index = segment_->selectedSegmentIndex();
    if (index < 0 || index >= siteCount)
        return;
    auto& webView = webViews_[static_cast<std::size_t>(index)];
    if (!webView)
        return;
    // At the start of its history the pill takes the user to the site's home
    // address again.
    if (webView->canGoBack())
        webView->goBack();
    else
        loadHome(index);
}
