// The remembered robots: kept only in the settings store, read afresh by
// every operation, drawn as one button per robot on the home screen.

#include "RobotTabController.h"

#include "Common/RobotAddress.h"
#include "Common/SettingsKeys.h"
#include "Common/ViewKit.h"
#include "Common/ZEL_Nivra.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/StackView.h"

#include <set>

std::vector<std::string> RobotTabController::knownRobots() const
{
    // Stored texts are read as addresses, so one robot saved in two forms
    // ("1.2.3.4" and "001.2.3.4") is listed once. A text no one could have
    // entered as an address (the file was edited) is no robot: it never
    // reaches a button's title.
    std::set<std::string> robots;
    // A missing entry counts as an empty list. value_or returns a vector of its own, which the
    // loop keeps alive while it runs.
    for (const auto& stored : ZEL_Nivra::defaults().textArray(SettingsKeys::robots).value_or(std::vector<std::string> {})) {
        if (RobotAddress::hasAddressForm(stored))
            robots.insert(RobotAddress::canonical(stored));
    }
    return { robots.begin(), robots.end() };
}

// The last robot has its own settings entry and is checked like a list entry, so an edited text
// that is no address counts as none. It is not looked up in the list of known robots.
std::optional<std::string> RobotTabController::lastRobot() const
{
    auto stored = ZEL_Nivra::defaults().text(SettingsKeys::lastRobot);
    if (stored && RobotAddress::hasAddressForm(*stored))
        return RobotAddress::canonical(*stored);
    return std::nullopt;
}

// Works on the stored list, not on the buttons: read, insert, write back, redraw. Remembering a
// known robot leaves the list's length as it was but still makes it the last robot. Both writes
// come before renderRobots, which reads the list from the store again.
void RobotTabController::remember(const std::string& address)
{
    auto robots = knownRobots();
    std::set<std::string> unique(robots.begin(), robots.end());
    auto canonical = RobotAddress::canonical(address);
    unique.insert(canonical);
    auto& defaults = ZEL_Nivra::defaults();
    defaults.setTextArray(SettingsKeys::robots, { unique.begin(), unique.end() });
    defaults.setText(SettingsKeys::lastRobot, canonical);
    renderRobots();
}

// The comparison is by exact text against canonical addresses, so the address must be in that form
// too. It is when it comes from a button's identifier, which renderRobots fills from knownRobots.
// An address not in the list removes nothing.
void RobotTabController::forget(const std::string& address)
{
    auto robots = knownRobots();
    std::erase(robots, address);
    ZEL_Nivra::defaults().setTextArray(SettingsKeys::robots, robots);
    renderRobots();
}

void RobotTabController::renderRobots()
{
    auto drawn = robotList_->arrangedSubviews(); // a copy: removing changes the list
    for (auto& view : drawn)
        view->removeFromSuperview();

    auto robots = knownRobots();
    if (robots.empty()) {
        auto empty = std::make_shared<ui::Label>("Chưa có robot nào.");
        empty->setTextColor(ZEL_Nivra::muted);
        empty->setFont(ui::Font::systemFont(13));
        empty->setNumberOfLines(0);
        robotList_->addArrangedSubview(empty);
        return;
    }
    // Each action carries its robot's address; nothing reads it back from
    // the button.
    std::weak_ptr<RobotTabController> weakSelf = std::static_pointer_cast<RobotTabController>(shared_from_this());
    for (const auto& address : robots) {
        auto button = makeButton("🤖  Robot  ·  " + address, ZEL_Nivra::card, 52);
        // The app never reads it: the screen's tests find a robot's button by
        // its address, as a UI test finds a view by its identifier.
        button->setAccessibilityIdentifier(address);
        button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf, address] {
            if (auto self = weakSelf.lock())
                self->robotTapped(address);
        });
        button->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
            [weakSelf, address](ui::GestureRecognizer& recognizer) {
                if (auto self = weakSelf.lock())
                    self->robotLongPressed(address, recognizer);
            }));
        robotList_->addArrangedSubview(button);
    }
}

void RobotTabController::robotTapped(const std::string& address)
{
    openRobot(address);
}

void RobotTabController::robotLongPressed(const std::string& address, ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureState::Began)
        return;
    auto* button = recognizer.view();
    if (!button)
        return;

    auto sheet = std::make_shared<ui::AlertController>("Robot " + address, std::nullopt, ui::AlertStyle::ActionSheet);
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    sheet->addAction(std::make_shared<ui::AlertAction>("⬆️ Nạp firmware", ui::AlertActionStyle::Default,
        [self, address](ui::AlertAction&) { self->startFirmware(address); }));
    sheet->addAction(std::make_shared<ui::AlertAction>("Xoá khỏi danh sách", ui::AlertActionStyle::Destructive,
        [self, address](ui::AlertAction&) { self->forget(address); }));
    sheet->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    if (auto* popover = sheet->popoverPresentationController())
        popover->setSourceView(std::static_pointer_cast<ui::View>(button->shared_from_this()));
    present(sheet, ui::Animated::Yes);
}
