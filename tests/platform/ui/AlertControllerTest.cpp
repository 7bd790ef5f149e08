/*
 * Presents alerts on a virtual clock and checks when an action can be chosen, when its handler
 * runs, what typed text and live changes lead to, and which style has a popover. show() presents
 * an alert and runs the loop until the driver has settled, because an alert still coming on
 * refuses choices. Choosing only starts the dismissal, so a test that waits for a handler must run
 * the loop again before it checks the effect.
 */
#include "RecordingRenderer.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using ui::AlertAction;
using ui::AlertActionStyle;
using ui::AlertController;
using ui::AlertStyle;
using ui::Animated;

namespace {

class AlertControllerTest : public test::VirtualTimeTest {
protected:
    // Declared before driver, which is constructed from it.
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    ui::TestDriver driver { screen };

    // A failed assertion here returns from show() only; the calling test goes on with its next
    // line.
    void show(const std::shared_ptr<AlertController>& alert)
    {
        ASSERT_TRUE(screen->present(alert, Animated::Yes));
        ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    }
};

}

TEST_F(AlertControllerTest, ChoosingAnActionDismissesTheAlertAndThenRunsItsHandler)
{
    auto alert = std::make_shared<AlertController>("Robot 192.168.1.21", std::nullopt, AlertStyle::ActionSheet);
    std::vector<std::string> seen;
    // Recorded inside the handler, because looking after the loop has run could not tell whether
    // the alert left before or after the handler ran.
    bool alertWasGone = false;
    alert->addAction(std::make_shared<AlertAction>("⬆️ Nạp firmware", AlertActionStyle::Default,
                                                   [&](AlertAction& action) {
                                                       seen.push_back(action.title());
                                                       alertWasGone = !screen->presentedViewController();
                                                   }));
    alert->addAction(std::make_shared<AlertAction>("Huỷ", AlertActionStyle::Cancel));
    show(alert);

    ASSERT_TRUE(driver.chooseAlertAction("⬆️ Nạp firmware"));
    // No loop has run since the choice, so this sees the state in between: the dismissal has begun
    // and the handler is still due.
    EXPECT_TRUE(alert->isBeingDismissed());
    EXPECT_TRUE(seen.empty()) << "the handler waits for the alert to go";
    EXPECT_FALSE(driver.chooseAlertAction("Huỷ")) << "a leaving alert takes no second choice";

    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string> { "⬆️ Nạp firmware" });
    EXPECT_TRUE(alertWasGone);
    // Gives a handler queued twice the chance to run again before the count is checked.
    test::drainMainLoop();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(AlertControllerTest, HandlerReadsWhatWasTypedIntoTheTextField)
{
    auto alert = std::make_shared<AlertController>("IP của robot", "IP hiện trên màn hình robot", AlertStyle::Alert);
    alert->addTextField([](ui::TextField& field) {
        field.setKeyboardType(ui::KeyboardType::DecimalPad);
        field.setPlaceholder("192.168.1.21");
        field.setText("192.168.1.5");
    });
    // Stays empty until the handler has run, which sets that apart from a handler that read an
    // empty text.
    std::optional<std::string> read;
    alert->addAction(std::make_shared<AlertAction>("Huỷ", AlertActionStyle::Cancel));
    alert->addAction(std::make_shared<AlertAction>("Mở", AlertActionStyle::Default, [&](AlertAction&) {
        // Captured by reference, so the action kept by the alert does not in turn keep the alert
        // alive; the local pointer must outlive the run below.
        read = alert->textFields().at(0)->text();
    }));
    // Checked before show(): the field and its configuration exist as soon as addTextField()
    // returns.
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->keyboardType(), ui::KeyboardType::DecimalPad);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "192.168.1.21");
    show(alert);

    ASSERT_TRUE(driver.typeIntoAlert("  192.168.1.7 "));
    ASSERT_TRUE(driver.chooseAlertAction("Mở"));
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return read.has_value(); }));
    EXPECT_EQ(*read, "  192.168.1.7 ");
}

TEST_F(AlertControllerTest, AnAlertIsNotChosenFromBeforeItIsOnScreen)
{
    auto alert = std::make_shared<AlertController>("T", "M", AlertStyle::Alert);
    auto ok = std::make_shared<AlertAction>("OK", AlertActionStyle::Default);
    alert->addAction(ok);
    EXPECT_FALSE(ui::UserInput::chooseAlertAction(*alert, *ok)) << "not presented";
    // The loop does not run before the next check, so the alert is presented but its animation is
    // unfinished.
    screen->present(alert, Animated::Yes);
    EXPECT_FALSE(ui::UserInput::chooseAlertAction(*alert, *ok)) << "still coming on";
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    // The same call now succeeds, so the two refusals came from timing and not from the action.
    EXPECT_TRUE(ui::UserInput::chooseAlertAction(*alert, *ok));
}

TEST_F(AlertControllerTest, MessageAndContentChangeWhileShownAndTheRendererHears)
{
    test::RendererScope renderer;
    auto alert = std::make_shared<AlertController>("Nạp firmware robot", "Đang hỏi robot...\n\n", AlertStyle::Alert);
    auto bar = std::make_shared<ui::ProgressView>();
    alert->view()->addSubview(bar);
    show(alert);
    // Drops what presenting the alert recorded, so the list compared below holds only events from
    // the two changes.
    renderer->events.clear();

    alert->setMessage("Đang tải firmware... 40%\n\n");
    bar->setProgress(0.4f);
    EXPECT_EQ(driver.topAlert(), alert);
    EXPECT_EQ(alert->message(), "Đang tải firmware... 40%\n\n");
    EXPECT_EQ(alert->title(), "Nạp firmware robot");
    // The message change accounts for this single entry; the progress change is looked up through
    // changed() instead.
    EXPECT_EQ(renderer->events, std::vector<std::string> { "controllerChanged" });
    EXPECT_TRUE(renderer->changed(*bar, ui::ViewProperty::Progress));
    EXPECT_FLOAT_EQ(bar->progress(), 0.4f);
    EXPECT_EQ(bar->superview(), alert->view().get());
}

TEST_F(AlertControllerTest, ActionSheetsArePopoversAndAlertsAreNot)
{
    // Neither controller is presented: the style given at construction alone decides whether there
    // is a popover. The sheet's missing message must also stay absent and not turn into an empty
    // text.
    AlertController sheet("Nạp firmware cho robot nào?", std::nullopt, AlertStyle::ActionSheet);
    AlertController alert("Chưa có robot", "x", AlertStyle::Alert);
    EXPECT_NE(sheet.popoverPresentationController(), nullptr);
    EXPECT_EQ(alert.popoverPresentationController(), nullptr);
    EXPECT_EQ(sheet.preferredStyle(), AlertStyle::ActionSheet);
    EXPECT_FALSE(sheet.message().has_value());
}
