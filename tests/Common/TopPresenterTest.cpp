/*
 * Checks where new screens and alerts are presented when others are already up or on their way
 * out. The fixture stacks controllers over one root screen and advances virtual time until the
 * transitions settle. Tests that skip settling after a dismissal look at the moment when the
 * leaving controller is still attached. In that state topPresenter must stop below it, and alert
 * must wait and then present from the controller that remains.
 */
#include "Common/TopPresenter.h"
#include "Common/ViewKit.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using ui::Animated;
using ui::ViewController;

namespace {

class TopPresenterTest : public test::VirtualTimeTest {
protected:
    // Declared before the driver, whose initialiser uses it; members are initialised in
    // declaration order.
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    ui::TestDriver driver { screen };

    // Presents each controller over the one before, fully.
    void stack(const std::vector<std::shared_ptr<ViewController>>& controllers)
    {
        ViewController* presenter = screen.get();
        for (auto& controller : controllers) {
            ASSERT_TRUE(presenter->present(controller, Animated::Yes));
            // Each transition has to finish before the next controller is presented over this one.
            // With { a, b } the screen presents a, then a presents b.
            ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
            presenter = controller.get();
        }
    }
    void settle() { ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); })); }
};

}

TEST_F(TopPresenterTest, WalkStopsBelowTheFirstControllerOnItsWayOut)
{
    auto a = std::make_shared<ViewController>();
    auto b = std::make_shared<ViewController>();
    EXPECT_EQ(&topPresenter(*screen), screen.get());
    stack({ a, b });
    EXPECT_EQ(&topPresenter(*screen), b.get());
    // The walk may start in the middle of the stack and still ends at the same top.
    EXPECT_EQ(&topPresenter(*a), b.get());

    b->dismiss(Animated::Yes);
    EXPECT_EQ(&topPresenter(*screen), a.get()) << "b is leaving";
    settle();
    a->dismiss(Animated::Yes);
    // No settling here: a is still leaving, and the screen is already the answer.
    EXPECT_EQ(&topPresenter(*screen), screen.get());
}

TEST_F(TopPresenterTest, AlertShowsOneOkButtonAboveWhatTheScreenPresents)
{
    auto sheet = std::make_shared<ViewController>();
    stack({ sheet });
    alert(*screen, "Chưa có robot", "Bấm \"Tìm robot trong WiFi\" trước.");
    settle();
    auto shown = driver.topAlert();
    ASSERT_NE(shown, nullptr);
    // The alert was asked for on the screen but hangs from the sheet, since the screen is already
    // presenting that.
    EXPECT_EQ(shown->presentingViewController(), sheet);
    EXPECT_EQ(shown->preferredStyle(), ui::AlertStyle::Alert);
    EXPECT_EQ(shown->title(), "Chưa có robot");
    EXPECT_EQ(shown->message(), "Bấm \"Tìm robot trong WiFi\" trước.");
    ASSERT_EQ(shown->actions().size(), 1u);
    EXPECT_EQ(shown->actions()[0]->title(), "OK");
    EXPECT_EQ(shown->actions()[0]->style(), ui::AlertActionStyle::Default);
    EXPECT_TRUE(shown->textFields().empty());

    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_EQ(sheet->presentedViewController(), nullptr) << "OK only closes the alert";
    EXPECT_EQ(screen->presentedViewController(), sheet);
}

TEST_F(TopPresenterTest, AlertDuringADismissalIsShownFromTheReceiverOnceTheLeaverHasGone)
{
    auto leaving = std::make_shared<ViewController>();
    stack({ leaving });
    leaving->dismiss(Animated::Yes);
    // Guards the premise: if the dismissal were already over, the rest would test an ordinary
    // alert.
    ASSERT_TRUE(leaving->isBeingDismissed());

    alert(*screen, "Không nạp được", "HTTP 500");
    // The new alert must not replace the leaving controller at once; it appears after the settling
    // below.
    EXPECT_EQ(screen->presentedViewController(), leaving) << "the leaving one is still there";
    settle();
    auto shown = driver.topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->presentingViewController(), screen);
    EXPECT_EQ(shown->message(), "HTTP 500");
    EXPECT_EQ(leaving->presentingViewController(), nullptr);
}

TEST_F(TopPresenterTest, AlertDuringADismissalHigherUpIsShownFromBelowTheLeaver)
{
    auto sheet = std::make_shared<ViewController>();
    // The leaver is itself an alert, so finding some alert on top proves nothing until it is shown
    // to be a different one.
    auto progress = std::make_shared<ui::AlertController>("Nạp firmware robot", "…\n\n", ui::AlertStyle::Alert);
    stack({ sheet, progress });
    progress->dismiss(Animated::Yes);

    alert(*screen, "Nạp firmware", "✅");
    settle();
    auto shown = driver.topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, progress);
    // The sheet is staying, so it presents the alert. Falling back to the screen would be wrong,
    // as the screen still presents the sheet.
    EXPECT_EQ(shown->presentingViewController(), sheet);
    EXPECT_EQ(driver.visibleAlerts().size(), 1u);
}
