/*
 * Runs the robot tab on one root view, with a page view laid over the home screen and the hidden
 * flag of the two deciding which is seen. Addresses come in from a subnet scan, a typed text or
 * the settings store; scanned and typed ones pass through remember, which writes the store and
 * redraws the buttons from it. A button or a fresh address then leads to openRobot, which notes
 * the robot as current and loads its control page into the shared web view. viewDidLoad has to
 * build both screens before the actions can work, since the scan button and the web view are made
 * there. Callbacks hold the controller weakly and do nothing to it once it is gone.
 */
#include "RobotTabController.h"

#include "RobotScanner.h"

#include "Common/AppSettings.h"
#include "Common/AppTexts.h"
#include "Common/ErrorTexts.h"
#include "Common/Palette.h"
#include "Common/RobotAddress.h"
#include "Common/SettingsKeys.h"
#include "Common/ViewKit.h"
#include "firmware/FirmwareUpdater.h"
#include "platform/base/Trimmed.h"
#include "platform/net/TransportError.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <set>

namespace texts = AppTexts::robots;

namespace {

// The setup page a robot serves on its own access point.
constexpr const char* setupPageUrl = "http://192.168.4.1/";

// Fill of the Wi-Fi setup button, which sets it apart from the accent scan button and the
// card-coloured ones.
const ui::Color setupGreen { 16, 47, 45 };

// Goes into each request loadInPage makes, the blank page included; reloadPage does not pass it.
constexpr std::chrono::seconds pageTimeout { 60 };

// Zero lines means no limit, so hints and headings wrap instead of being cut. The page title
// shares this helper and is set back to one line in buildPage.
std::shared_ptr<ui::Label> makeLabel(std::string text, ui::Color color, ui::Font font)
{
    auto label = std::make_shared<ui::Label>(std::move(text));
    label->setTextColor(color);
    label->setFont(font);
    label->setNumberOfLines(0);
    return label;
}

}

// Makes the views that need no wiring. scan_, host_ and webView_ stay null until viewDidLoad, so
// showScanState and loadInPage must not run before it. Targets and callbacks are wired there too,
// because weakSelf needs a shared_ptr that already owns this object, and during construction there
// is none.
RobotTabController::RobotTabController()
    : home_(std::make_shared<ui::ScrollView>())
    , stack_(std::make_shared<ui::StackView>())
    , status_(makeLabel(texts::sameWifiHint, ZEL_Nivra::muted, ui::Font::systemFont(14)))
    , robotList_(std::make_shared<ui::StackView>())
    , page_(std::make_shared<ui::View>())
    , pageTitle_(makeLabel("", ZEL_Nivra::text, ui::Font::boldSystemFont(14)))
{
}

RobotTabController::~RobotTabController() = default;

void RobotTabController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(ZEL_Nivra::bg);
    buildHome();
    // Comes after buildHome so that the page is the later subview of the root and lies above the
    // home screen.
    buildPage();
    renderRobots();

    auto last = lastRobot();
    if (!last)
        return;
    // Only a yes changes the status; a silent robot leaves the same-Wi-Fi hint set in the
    // constructor. The address is copied into the callback because the local one is gone when the
    // answer arrives.
    RobotScanner::probe(*last, [weak = weakSelf(), address = *last](bool online) {
        auto self = weak.lock();
        if (self && online)
            self->status_->setText(texts::robotOnline(address));
    });
}

void RobotTabController::buildHome()
{
    auto& root = *view();
    home_->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack_->setAxis(ui::LayoutAxis::Vertical);
    stack_->setSpacing(10);
    root.addSubview(home_);
    home_->addSubview(stack_);
    // The scroll view fills the safe area, while the stack is pinned to the content guide, so the
    // content height follows the stack: a stack 700 high gives 22 + 700 + 22 = 744 to scroll.
    ui::Constraint::activate({
        home_->topAnchor().constraintEqualTo(root.safeAreaLayoutGuide().topAnchor()),
        home_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        home_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        home_->bottomAnchor().constraintEqualTo(root.safeAreaLayoutGuide().bottomAnchor()),
        stack_->topAnchor().constraintEqualTo(home_->contentLayoutGuide().topAnchor(), 22),
        stack_->bottomAnchor().constraintEqualTo(home_->contentLayoutGuide().bottomAnchor(), -22),
    });
    // Centre and width are taken from the visible frame, not from the content, whose size depends
    // on the stack itself.
    auto& frame = home_->frameLayoutGuide();
    ui::Constraint::activate(readableColumn(*stack_, frame.centerXAnchor(), frame.widthAnchor(), 18));

    auto heading = makeLabel(texts::heading, ZEL_Nivra::text, ui::Font::boldSystemFont(22));
    // Kept in a member because showScanState writes to it later; the other three buttons are
    // needed here only for wiring and placing.
    scan_ = makeButton(texts::scanButton, ZEL_Nivra::accent, 52);
    auto manual = makeButton(texts::enterAddressButton, ZEL_Nivra::card, 52);
    auto setup = makeButton(texts::setUpWifiButton, setupGreen, 52);
    auto firmware = makeButton(texts::updateFirmwareButton, ZEL_Nivra::card, 52);
    scan_->addTarget(this, &RobotTabController::scanTapped, ui::ControlEvent::TouchUpInside);
    manual->addTarget(this, &RobotTabController::manualTapped, ui::ControlEvent::TouchUpInside);
    setup->addTarget(this, &RobotTabController::setupTapped, ui::ControlEvent::TouchUpInside);
    firmware->addTarget(this, &RobotTabController::firmwareFromHome, ui::ControlEvent::TouchUpInside);
    auto found = makeLabel(texts::foundHeading, ZEL_Nivra::muted, ui::Font::boldSystemFont(13));
    auto tip = makeLabel(texts::newRobotTip,
        ZEL_Nivra::muted, ui::Font::systemFont(12));

    stack_->addArrangedSubview(heading);
    stack_->addArrangedSubview(status_);
    // Replaces the stack's usual gap of 10 below this one view; the firmware button and the robot
    // list get 18 below them in the same way.
    stack_->setCustomSpacing(16, *status_);
    stack_->addArrangedSubview(scan_);
    stack_->addArrangedSubview(manual);
    stack_->addArrangedSubview(setup);
    stack_->addArrangedSubview(firmware);
    stack_->setCustomSpacing(18, *firmware);
    stack_->addArrangedSubview(found);
    robotList_->setAxis(ui::LayoutAxis::Vertical);
    robotList_->setSpacing(10);
    // The list is a stack of its own, so renderRobots can empty and refill it without disturbing
    // the tip placed below it.
    stack_->addArrangedSubview(robotList_);
    stack_->setCustomSpacing(18, *robotList_);
    stack_->addArrangedSubview(tip);
}

// Checks what could stop a scan, then starts one and handles its result in the completion. A
// second tap during a scan is ignored.
void RobotTabController::scanTapped()
{
    if (scanning_)
        return;
    // Without its HTTP library every address would look silent: say which
    // library is missing rather than that no robot answered.
    if (auto reason = RobotScanner::unavailable()) {
        showScanState(*reason);
        return;
    }
    auto prefix = RobotScanner::localPrefix();
    if (!prefix) {
        showScanState(texts::noWifi);
        return;
    }
    // Set only after both early returns, because the completion alone clears it. Set any earlier,
    // a tap without Wi-Fi would block every later scan.
    scanning_ = true;
    showScanState(texts::scanning(*prefix));
    RobotScanner::scan(*prefix, [weak = weakSelf()](std::vector<std::string> found) {
        auto self = weak.lock();
        if (!self)
            return;
        self->scanning_ = false;
        if (found.empty()) {
            self->showScanState(texts::noRobotFound);
            return;
        }
        // Each call also makes its address the last robot, so the final one in text order stays:
        // from …100, …20 and …3 it is …3.
        for (const auto& address : found)
            self->remember(address);
        self->showScanState(texts::robotsFound(found.size()));
        // A single robot is opened at once; with several the user stays on the home screen and
        // picks a button.
        if (found.size() == 1)
            self->openRobot(found.front());
    });
}

// Shown under the heading, and said on the scan button, which has the focus
// of a user who scans by keyboard: a screen reader follows no plain text.
void RobotTabController::showScanState(const std::string& text)
{
    status_->setText(text);
    scan_->setAccessibilityHint(text);
}

void RobotTabController::manualTapped()
{
    auto dialog = std::make_shared<ui::AlertController>(texts::enterAddressTitle, texts::enterAddressMessage, ui::AlertStyle::Alert);
    // The last robot is read when the dialog is made and copied in; with none the field starts
    // empty and shows the placeholder.
    dialog->addTextField([last = lastRobot()](ui::TextField& field) {
        field.setKeyboardType(ui::KeyboardType::DecimalPad);
        field.setPlaceholder("192.168.1.21");
        field.setText(last.value_or(""));
    });
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel));
    // The dialog owns the action and the action owns its handler, so a strong pointer in the
    // handler would close a cycle and the dialog would never be freed.
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::open, ui::AlertActionStyle::Default, [weak = weakSelf(), weakDialog](ui::AlertAction&) {
        auto self = weak.lock();
        auto dialog = weakDialog.lock();
        if (!self)
            return;
        // A dialog that is gone or has no field is handled like an empty typed text, which
        // openTypedAddress then judges.
        bool hasText = dialog && !dialog->textFields().empty();
        self->openTypedAddress(hasText ? dialog->textFields().front()->text() : std::string());
    }));
    present(dialog, ui::Animated::Yes);
}

void RobotTabController::openTypedAddress(const std::string& typed)
{
    // Spaces and tabs only: a pasted line break is kept and fails the pattern.
    auto address = std::string(platform::trimmed(typed));
    // Checks the form only. Four numbers that make no address get past it, are remembered, and
    // fail in openRobot.
    if (!RobotAddress::hasAddressForm(address)) {
        alert(*this, texts::badAddressTitle, address);
        return;
    }
    // Both calls are needed: remember puts the robot in the list, while openRobot on its own
    // records it only as the last one.
    remember(address);
    openRobot(address);
}

void RobotTabController::setupTapped()
{
    auto dialog = std::make_shared<ui::AlertController>(texts::setUpWifiTitle, texts::setUpWifiSteps,
        ui::AlertStyle::Alert);
    dialog->addAction(std::make_shared<ui::AlertAction>(texts::openWifiSettings, ui::AlertActionStyle::Default, [weak = weakSelf()](ui::AlertAction&) {
        // The result comes through a second callback, which takes its own copy of the weak
        // pointer; an alert appears only when the settings did not open.
        ui::Application::shared().openURL(std::string(ui::Application::openSettingsURLString), [weak](bool opened) {
            if (auto self = weak.lock(); self && !opened)
                alert(*self, texts::wifiSettingsNotOpenedTitle, texts::wifiSettingsNotOpenedMessage);
        });
    }));
    dialog->addAction(std::make_shared<ui::AlertAction>(texts::openSetupPage, ui::AlertActionStyle::Default,
        [weak = weakSelf()](ui::AlertAction&) {
            // Uses openPage rather than openRobot, so the setup address becomes neither the last
            // robot nor the target of the firmware pill.
            if (auto self = weak.lock())
                self->openPage(setupPageUrl, texts::setupPageTitle);
        }));
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel));
    present(dialog, ui::Animated::Yes);
}

// Chooses by the number of remembered robots: one is updated without asking which, none gives an
// alert, and several give a sheet with one action per address.
void RobotTabController::firmwareFromHome()
{
    auto robots = knownRobots();
    if (robots.size() == 1) {
        startFirmware(robots.front());
        return;
    }
    if (robots.empty()) {
        alert(*this, texts::noRobotTitle, texts::noRobotMessage);
        return;
    }
    auto sheet = std::make_shared<ui::AlertController>(texts::chooseRobotToUpdate, std::nullopt, ui::AlertStyle::ActionSheet);
    for (const auto& address : robots) {
        sheet->addAction(std::make_shared<ui::AlertAction>(address, ui::AlertActionStyle::Default,
            [weak = weakSelf(), address](ui::AlertAction&) {
                if (auto self = weak.lock())
                    self->startFirmware(address);
            }));
    }
    sheet->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel));
    // The controller is there only when the sheet can appear as a popover, which needs an anchor.
    // No single button stands for the choice, so it points at the middle of the screen: in an 800
    // by 600 view at the origin, a 1 by 1 rectangle at (400, 300).
    if (auto* popover = sheet->popoverPresentationController()) {
        auto bounds = view()->bounds();
        popover->setSourceView(view());
        popover->setSourceRect(ui::Rect { bounds.midX(), bounds.midY(), 1, 1 });
    }
    present(sheet, ui::Animated::Yes);
}

// updater_ is null before the first update and is not cleared when a run ends, so after that the
// answer comes from the updater's own state.
bool RobotTabController::isUpdating() const
{
    return updater_ && updater_->isPastConfirmation();
}

// shared_from_this gives a pointer to a base class, hence the cast down. It needs a living
// shared_ptr owner, so it cannot be used in the constructor or destructor.
std::weak_ptr<RobotTabController> RobotTabController::weakSelf()
{
    return std::static_pointer_cast<RobotTabController>(shared_from_this());
}

void RobotTabController::startFirmware(const std::string& address)
{
    // The updater gets its owner weakly; a strong pointer would make a cycle with updater_. From
    // firmwareFromPage, address refers to the text inside currentRobot_, which showHome resets, so
    // it must not be read after start() begins.
    updater_ = std::make_shared<FirmwareUpdater>(std::weak_ptr<FirmwareUpdaterOwner>(weakSelf()), address);
    updater_->start();
}

// The remembered robots: kept only in the settings store, read afresh by
// every operation, drawn as one button per robot on the home screen.

std::vector<std::string> RobotTabController::knownRobots() const
{
    // Stored texts are read as addresses, so one robot saved in two forms
    // ("1.2.3.4" and "001.2.3.4") is listed once. A text no one could have
    // entered as an address (the file was edited) is no robot: it never
    // reaches a button's title.
    std::set<std::string> robots;
    // A store without the list counts as an empty one. Entries dropped here stay in the store
    // until remember or forget writes the list back.
    for (const auto& stored : ZEL_Nivra::defaults().textArray(SettingsKeys::robots).value_or(std::vector<std::string> {})) {
        if (RobotAddress::hasAddressForm(stored))
            robots.insert(RobotAddress::canonical(stored));
    }
    return { robots.begin(), robots.end() };
}

// Filters like knownRobots: a stored text without the form of an address counts as no last robot,
// so nothing is probed at start and the address dialog opens empty.
std::optional<std::string> RobotTabController::lastRobot() const
{
    auto stored = ZEL_Nivra::defaults().text(SettingsKeys::lastRobot);
    if (stored && RobotAddress::hasAddressForm(*stored))
        return RobotAddress::canonical(*stored);
    return std::nullopt;
}

void RobotTabController::remember(const std::string& address)
{
    auto robots = knownRobots();
    std::set<std::string> unique(robots.begin(), robots.end());
    auto canonical = RobotAddress::canonical(address);
    // A robot already known leaves the list unchanged but still becomes the last robot below.
    unique.insert(canonical);
    auto& defaults = ZEL_Nivra::defaults();
    defaults.setTextArray(SettingsKeys::robots, { unique.begin(), unique.end() });
    defaults.setText(SettingsKeys::lastRobot, canonical);
    // Must follow the writes, since renderRobots takes the list from the store and not from this
    // method.
    renderRobots();
}

// Erases by exact text, so the address must be in canonical form, as the list's buttons carry it;
// another form would remove nothing. The last-robot setting is left alone, so the address dialog
// can still offer a forgotten robot.
void RobotTabController::forget(const std::string& address)
{
    auto robots = knownRobots();
    std::erase(robots, address);
    ZEL_Nivra::defaults().setTextArray(SettingsKeys::robots, robots);
    renderRobots();
}

// Rebuilds the whole list from the store instead of patching it, so it can be called at any time
// after a change. The label for an empty list is an arranged subview too, and the next call
// removes it like a button.
void RobotTabController::renderRobots()
{
    auto drawn = robotList_->arrangedSubviews(); // a copy: removing changes the list
    for (auto& view : drawn)
        view->removeFromSuperview();

    auto robots = knownRobots();
    if (robots.empty()) {
        auto empty = std::make_shared<ui::Label>(texts::noRobotListed);
        empty->setTextColor(ZEL_Nivra::muted);
        empty->setFont(ui::Font::systemFont(13));
        empty->setNumberOfLines(0);
        robotList_->addArrangedSubview(empty);
        return;
    }
    // Each action carries its robot's address; nothing reads it back from
    // the button.
    for (const auto& address : robots) {
        auto button = makeButton(texts::robotButton(address), ZEL_Nivra::card, 52);
        // The app never reads it: the screen's tests find a robot's button by
        // its address, as a UI test finds a view by its identifier.
        button->setAccessibilityIdentifier(address);
        // The address is copied into the handler, because the loop's reference ends with this
        // method while the button lives on.
        button->addAction(ui::ControlEvent::TouchUpInside, [weak = weakSelf(), address] {
            if (auto self = weak.lock())
                self->robotTapped(address);
        });
        button->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
            [weak = weakSelf(), address](ui::GestureRecognizer& recognizer) {
                if (auto self = weak.lock())
                    self->robotLongPressed(address, recognizer);
            }));
        robotList_->addArrangedSubview(button);
    }
}

// Needs no remember, since the button's address came from the stored list; openRobot makes it the
// last robot.
void RobotTabController::robotTapped(const std::string& address)
{
    openRobot(address);
}

void RobotTabController::robotLongPressed(const std::string& address, ui::GestureRecognizer& recognizer)
{
    // One press reports several states, such as its start and its end; without this check the
    // sheet would be presented again for the later ones.
    if (recognizer.state() != ui::GestureState::Began)
        return;
    auto* button = recognizer.view();
    if (!button)
        return;

    auto sheet = std::make_shared<ui::AlertController>(texts::robotSheetTitle(address), std::nullopt, ui::AlertStyle::ActionSheet);
    sheet->addAction(std::make_shared<ui::AlertAction>(texts::updateFirmwareAction, ui::AlertActionStyle::Default,
        [weak = weakSelf(), address](ui::AlertAction&) {
            if (auto self = weak.lock())
                self->startFirmware(address);
        }));
    sheet->addAction(std::make_shared<ui::AlertAction>(texts::forgetRobotAction, ui::AlertActionStyle::Destructive,
        [weak = weakSelf(), address](ui::AlertAction&) {
            if (auto self = weak.lock())
                self->forget(address);
        }));
    sheet->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel));
    // Points the popover at the pressed button. The recognizer hands out a plain pointer, so
    // shared_from_this is used to get a shared one for the sheet.
    if (auto* popover = sheet->popoverPresentationController())
        popover->setSourceView(std::static_pointer_cast<ui::View>(button->shared_from_this()));
    present(sheet, ui::Animated::Yes);
}

// The page view: a bar with back, title, firmware and reload pills above
// the one web view that shows a robot's control page or a new robot's setup
// page. It lies over the home screen while shown.

void RobotTabController::buildPage()
{
    auto& root = *view();
    page_->setBackgroundColor(ZEL_Nivra::bg);
    // The tab starts on the home screen, and isPageShowing reads this same flag.
    page_->setHidden(true);
    page_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(page_);

    auto back = makePill(texts::backToRobotsPill);
    auto firmware = makePill(texts::updateFirmwarePill);
    auto reload = makePill(texts::reloadPill);
    back->addTarget(this, &RobotTabController::showHome, ui::ControlEvent::TouchUpInside);
    firmware->addTarget(this, &RobotTabController::firmwareFromPage, ui::ControlEvent::TouchUpInside);
    reload->addTarget(this, &RobotTabController::reloadPage, ui::ControlEvent::TouchUpInside);
    pageTitle_->setNumberOfLines(1);
    // A low hugging priority lets the title stretch into the spare width between the pills.
    pageTitle_->setContentHuggingPriority(250, ui::LayoutAxis::Horizontal);
    // The bar has to exist before the constraints below, which hang the top of the web view on its
    // bottom edge.
    auto [bar, barStack] = addPillBar(*page_, root.safeAreaLayoutGuide().topAnchor(), { back, pageTitle_, firmware, reload }, 4);

    host_ = std::make_shared<WebHost>(weak_from_this(), true);
    // The view stays behind the home screen with an empty page, whose web
    // process may still die there: only the page shown has an alert.
    host_->onError = [weak = weakSelf()](const std::string& error) {
        if (auto self = weak.lock(); self && self->isPageShowing())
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

    // Activated only now that all these views are in the root's tree, as constraints between views
    // need a common ancestor. The page reaches the very top of the root, so its background also
    // covers the strip above the safe area, while the bar is laid out from the safe area down.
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

void RobotTabController::showPageError(const std::string& error)
{
    alert(*this, texts::robotNotOpenedTitle, texts::robotNotOpenedMessage(error));
}

void RobotTabController::loadInPage(const std::string& url)
{
    webView_->load(ui::UrlRequest { url, ui::RequestCachePolicy::UseProtocolCachePolicy, pageTimeout });
}

// Swaps the two screens and loads the page. It does not touch currentRobot_, which openRobot sets
// beforehand.
void RobotTabController::openPage(const std::string& url, const std::string& title)
{
    pageTitle_->setText(title);
    home_->setHidden(true);
    page_->setHidden(false);
    // Loads after the page is made visible, because the error handler drops errors while the page
    // is hidden.
    loadInPage(url);
}

void RobotTabController::openRobot(const std::string& address)
{
    // Callers may pass any accepted form, so the title, the setting and currentRobot_ all use the
    // canonical text.
    auto robot = RobotAddress::canonical(address);
    // Set before the URL is known to be good, so the firmware pill refers to this robot even when
    // its page cannot be opened.
    currentRobot_ = robot;
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, robot);
    auto title = texts::robotPageTitle(robot);
    if (auto url = RobotAddress::controlPageUrl(robot))
        return openPage(*url, title);
    // Four numbers that make no address (999.999.999.999): no name server is
    // asked for them. The page fails with the reason the robot's requests
    // give for it, over a blank page rather than the one shown before.
    openPage("about:blank", title);
    // Called directly, because the blank page itself loads without an error and the web host would
    // have nothing to report.
    showPageError(transportErrorText(platform::TransportError::Kind::BadUrl));
}

bool RobotTabController::isPageShowing() const
{
    return !page_->isHidden();
}

// Loading the blank page ends the robot's page, which would otherwise keep running behind the home
// screen. Clearing currentRobot_ leaves the firmware pill without a target until openRobot sets
// one.
void RobotTabController::showHome()
{
    loadInPage("about:blank");
    currentRobot_.reset();
    page_->setHidden(true);
    home_->setHidden(false);
}

// Reloads whatever the view shows now, which may be a page reached through a link rather than the
// one openPage asked for.
void RobotTabController::reloadPage()
{
    webView_->reload();
}

// Does nothing when the page was opened without a current robot, as the setup page is from the
// home screen.
void RobotTabController::firmwareFromPage()
{
    if (currentRobot_)
        startFirmware(*currentRobot_);
}
