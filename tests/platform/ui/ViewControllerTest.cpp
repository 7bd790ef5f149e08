/*
 * Checks the life of a view controller: its view is made on first use, and it is presented and
 * dismissed through transitions that take time and complete later on the main queue. Presentation
 * tests run on virtual time: they advance the clock and drain the main loop, or run until a
 * condition holds. Completions are counted, since each must run once, whether the request is
 * carried out, refused, joined to another or left behind by its controllers. The last test follows
 * what a window shows through tabs, hidden views and sheets.
 */
#include "RecordingRenderer.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::Animated;
using ui::ViewController;

namespace {

// Counts loads, and calls view() from within the load to prove that this does not start a second
// one.
class CountingController : public ViewController {
public:
    int loads = 0;

protected:
    void viewDidLoad() override
    {
        ++loads;
        // Touching the view while it loads must not load it again.
        view()->setHidden(false);
    }
};

// Counts how often a completion runs and whether it ran on the main queue.
struct Completion {
    int runs = 0;
    // Starts as true and stays so if no callback runs, so it means something only together with a
    // check of the run count.
    bool onMain = true;
    platform::Task callback()
    {
        // The callback holds a plain pointer to this object, so the object must outlive any
        // transition that was given the callback.
        return [this] {
            ++runs;
            onMain = onMain && platform::MainQueue::shared().isCurrent();
        };
    }
};

using PresentationTest = test::VirtualTimeTest;

}

TEST(ViewControllerTest, ViewIsMadeOnFirstAccessAndLoadsOnce)
{
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    // Asking through viewIfLoaded() must not make the view, otherwise the next access would not be
    // the first.
    EXPECT_EQ(controller->viewIfLoaded(), nullptr);
    auto& view = controller->view();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->loads, 1);
}

TEST_F(PresentationTest, PresentationTakesItsTimeAndCompletesOnceOnTheMainQueue)
{
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<CountingController>();
    Completion done;

    // The links between the two controllers and the loaded view are there as soon as the call
    // returns; just the end of the transition is delayed.
    EXPECT_TRUE(presenter->present(presented, Animated::Yes, done.callback()));
    EXPECT_EQ(presenter->presentedViewController(), presented);
    EXPECT_EQ(presented->presentingViewController(), presenter);
    EXPECT_TRUE(presented->isBeingPresented());
    EXPECT_EQ(presented->loads, 1) << "the view loads when presentation begins";

    test::drainMainLoop();
    // One millisecond short of the full time nothing may have completed. The further millisecond
    // below makes the sum exactly the duration.
    advance(ViewController::transitionDuration - 1ms);
    test::drainMainLoop();
    EXPECT_EQ(done.runs, 0);
    EXPECT_TRUE(presented->isBeingPresented());

    advance(1ms);
    test::drainMainLoop();
    EXPECT_EQ(done.runs, 1);
    EXPECT_TRUE(done.onMain);
    EXPECT_FALSE(presented->isBeingPresented());
    // Runs until the main queue has no timer left, so that a second, late completion would show up
    // in the count below.
    ASSERT_TRUE(test::runUntilWithVirtualTime([] { return !platform::MainQueue::shared().nextVirtualDeadline(); }));
    EXPECT_EQ(done.runs, 1);
}

TEST_F(PresentationTest, UnanimatedTransitionsStillCompleteAfterTheCallReturns)
{
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    Completion shown;
    Completion gone;
    presenter->present(presented, Animated::No, shown.callback());
    // Without animation there is no wait on the clock, but the completion still goes through the
    // main queue and so never runs before present() has returned.
    EXPECT_EQ(shown.runs, 0);
    test::drainMainLoop();
    EXPECT_EQ(shown.runs, 1);

    presented->dismiss(Animated::No, gone.callback());
    EXPECT_EQ(gone.runs, 0);
    // An unanimated dismissal also counts as running until the queue is drained.
    EXPECT_TRUE(presented->isBeingDismissed());
    test::drainMainLoop();
    EXPECT_EQ(gone.runs, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, DuringDismissalTheLeavingControllerIsStillPresented)
{
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    presenter->present(presented, Animated::Yes);
    // The presentation has to end first, since a dismissal asked for during it would be put off.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !presented->isBeingPresented(); }));

    Completion gone;
    // Called on the presenter, this takes down the controller it presents; calling it on the
    // presented one has the same effect.
    presenter->dismiss(Animated::Yes, gone.callback());
    EXPECT_TRUE(presented->isBeingDismissed());
    // Both states hold at once: the controller is leaving, and its presenter still names it. Code
    // that looks for a free presenter has to allow for this.
    EXPECT_EQ(presenter->presentedViewController(), presented);
    advance(ViewController::transitionDuration - 1ms);
    test::drainMainLoop();
    EXPECT_TRUE(presented->isBeingDismissed());
    EXPECT_EQ(gone.runs, 0);

    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return gone.runs > 0; }));
    EXPECT_EQ(gone.runs, 1);
    EXPECT_TRUE(gone.onMain);
    // The links are cleared on both sides, and the leaving flag with them.
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(presented->presentingViewController(), nullptr);
    EXPECT_FALSE(presented->isBeingDismissed());
}

TEST_F(PresentationTest, PresentingWhilePresentingIsRefusedButTheCompletionStillRuns)
{
    auto presenter = std::make_shared<ViewController>();
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    presenter->present(first, Animated::Yes);
    Completion refused;
    // The result tells the caller of the refusal; the completion runs either way, so it cannot
    // serve as a sign of success.
    EXPECT_FALSE(presenter->present(second, Animated::Yes, refused.callback()));
    EXPECT_EQ(refused.runs, 0) << "never inside the call";
    test::drainMainLoop();
    EXPECT_EQ(refused.runs, 1);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !first->isBeingPresented(); }));

    // Also once on screen, and for a controller that is presented elsewhere.
    EXPECT_FALSE(presenter->present(second, Animated::Yes));
    auto other = std::make_shared<ViewController>();
    // Here the presenter is free, but the controller to be shown already has another presenter.
    EXPECT_FALSE(other->present(first, Animated::Yes));
    EXPECT_EQ(presenter->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // A refused controller is left untouched: it has no presenter and its view was not loaded.
    EXPECT_FALSE(second->isViewLoaded());
}

TEST_F(PresentationTest, PresentingWhileThePresentedOneLeavesWaitsForItToGo)
{
    auto presenter = std::make_shared<ViewController>();
    auto leaving = std::make_shared<ViewController>();
    auto next = std::make_shared<ViewController>();
    presenter->present(leaving, Animated::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !leaving->isBeingPresented(); }));

    Completion shown;
    presenter->dismiss(Animated::Yes);
    // Returns true although nothing is shown yet. The request is accepted and waits, unlike one
    // made while a controller is on screen or arriving, which is refused.
    EXPECT_TRUE(presenter->present(next, Animated::Yes, shown.callback()));
    EXPECT_TRUE(presenter->hasWaitingPresentation());
    EXPECT_EQ(presenter->presentedViewController(), leaving);
    // The waiting controller gets its presenter once its own presentation begins.
    EXPECT_EQ(next->presentingViewController(), nullptr);
    EXPECT_FALSE(presenter->present(std::make_shared<ViewController>(), Animated::Yes))
        << "only one request waits";

    // Passes through two transitions: the old controller leaves, then the waiting one arrives and
    // its completion ends the run.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return shown.runs > 0; }));
    EXPECT_EQ(presenter->presentedViewController(), next);
    EXPECT_EQ(leaving->presentingViewController(), nullptr);
    EXPECT_EQ(shown.runs, 1);
}

TEST_F(PresentationTest, DismissingWithNothingPresentedStillCompletesOnce)
{
    auto lonely = std::make_shared<ViewController>();
    Completion done;
    // There is no transition to wait for, so draining the queue is enough, even though animation
    // was asked for.
    lonely->dismiss(Animated::Yes, done.callback());
    EXPECT_EQ(done.runs, 0);
    test::drainMainLoop();
    EXPECT_EQ(done.runs, 1);
}

TEST_F(PresentationTest, DismissalAskedDuringPresentationHappensAfterIt)
{
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    Completion shown;
    Completion gone;
    presenter->present(presented, Animated::Yes, shown.callback());
    presented->dismiss(Animated::Yes, gone.callback());
    // The request is kept and not started, so the controller does not count as leaving while it is
    // still arriving.
    EXPECT_FALSE(presented->isBeingDismissed());
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return gone.runs > 0; }));
    // The presentation's own completion is not lost to the early dismissal.
    EXPECT_EQ(shown.runs, 1);
    EXPECT_EQ(gone.runs, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, SecondDismissalJoinsTheRunningOne)
{
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    presenter->present(presented, Animated::No);
    test::drainMainLoop();
    Completion first;
    Completion second;
    presented->dismiss(Animated::Yes, first.callback());
    // Brings the first dismissal part of the way, so that the second one meets it while it is
    // running.
    advance(100ms);
    test::drainMainLoop();
    presenter->dismiss(Animated::Yes, second.callback());
    // The clock now stands 250 ms after the first dismissal but 150 ms after the second. Both
    // completions are expected here, because the second follows the timing of the first.
    advance(150ms);
    test::drainMainLoop();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1) << "ends with the dismissal already running";
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, DismissingAControllerTakesEverythingAboveItAlong)
{
    test::RendererScope renderer;
    auto root = std::make_shared<ViewController>();
    auto middle = std::make_shared<ViewController>();
    auto top = std::make_shared<ViewController>();
    // Each presentation is drained before the next, so the stack of three is complete when the
    // dismissal begins.
    root->present(middle, Animated::No);
    test::drainMainLoop();
    middle->present(top, Animated::No);
    test::drainMainLoop();

    Completion gone;
    // Asked of the root, which presents just the middle one. The top one has to leave too, as its
    // presenter is going, and a single completion covers both.
    root->dismiss(Animated::Yes, gone.callback());
    EXPECT_TRUE(middle->isBeingDismissed());
    EXPECT_TRUE(top->isBeingDismissed());
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return gone.runs > 0; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(middle->presentedViewController(), nullptr);
    EXPECT_EQ(top->presentingViewController(), nullptr);
    EXPECT_FALSE(top->isBeingDismissed());
    auto& events = renderer->events;
    // One event for each of the two controllers that left.
    EXPECT_EQ(std::count(events.begin(), events.end(), "dismissalDidEnd"), 2);
}

TEST_F(PresentationTest, CompletionsRunEvenWhenThePresenterIsGone)
{
    // Declared outside the inner blocks, because the callbacks run after the controllers in those
    // blocks are gone.
    Completion shown;
    Completion gone;
    std::weak_ptr<ViewController> weakPresented;
    {
        auto presenter = std::make_shared<ViewController>();
        auto presented = std::make_shared<ViewController>();
        weakPresented = presented;
        // The block ends with this presentation still running, so both controllers are destroyed
        // in the middle of it.
        presenter->present(presented, Animated::Yes, shown.callback());
    }
    EXPECT_TRUE(weakPresented.expired()) << "a transition does not keep controllers alive";
    {
        auto presenter = std::make_shared<ViewController>();
        auto presented = std::make_shared<ViewController>();
        presenter->present(presented, Animated::No);
        // Finishes the presentation, so that what gets cut off at the end of this block is a
        // dismissal.
        test::drainMainLoop();
        presented->dismiss(Animated::Yes, gone.callback());
    }
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return shown.runs > 0 && gone.runs > 0; }));
    // One more drain gives a wrongly repeated completion the chance to run before the counts are
    // compared.
    test::drainMainLoop();
    EXPECT_EQ(shown.runs, 1);
    EXPECT_EQ(gone.runs, 1);
}

TEST_F(PresentationTest, RendererHearsPresentationAndDismissalInOrder)
{
    test::RendererScope renderer;
    auto presenter = std::make_shared<ViewController>();
    auto presented = std::make_shared<ViewController>();
    presenter->present(presented, Animated::Yes);
    // Waits for the end of the presentation, so that the four events cannot overlap.
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !presented->isBeingPresented(); }));
    presented->dismiss(Animated::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(renderer->events, (std::vector<std::string> { "presentationWillBegin", "presentationDidEnd",
                                                            "dismissalWillBegin", "dismissalDidEnd" }));
}

TEST(ViewControllerTest, OnlyPopoversHaveAPopoverPresentationController)
{
    auto controller = std::make_shared<ViewController>();
    // The style decides: the same controller returns null now and an object once its style is
    // Popover.
    EXPECT_EQ(controller->popoverPresentationController(), nullptr);
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto* popover = controller->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    {
        // The inner scope holds the one strong reference. A popover that kept its source view
        // would still return it after the scope.
        auto source = std::make_shared<ui::View>();
        popover->setSourceView(source);
        EXPECT_EQ(popover->sourceView(), source);
    }
    EXPECT_EQ(popover->sourceView(), nullptr) << "the popover does not keep its source view";
}

TEST_F(PresentationTest, AWindowShowsOnlyTheViewsOfItsShownScreensThatAreNotHidden)
{
    auto window = std::make_shared<ui::Window>();
    auto tabs = std::make_shared<ui::TabBarController>();
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    tabs->setViewControllers({ first, second });
    window->setRootViewController(tabs);
    auto page = std::make_shared<ui::View>();
    auto box = std::make_shared<ui::View>();
    // Puts the page two levels below the screen's view, so that hiding the box tests the whole way
    // up and not just the page itself.
    box->addSubview(page);
    first->view()->addSubview(box);
    auto other = std::make_shared<ui::View>();
    // Asking for the view loads it, so the second tab has a view although it is not selected. What
    // hides it from the window is the selection, not a missing view.
    second->view()->addSubview(other);
    EXPECT_FALSE(window->isShowing(*page)) << "the window is not visible yet";

    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isShowing(*page));
    EXPECT_FALSE(window->isShowing(*other)) << "in a tab not selected";
    // A view on its own, with no parent and no controller.
    EXPECT_FALSE(window->isShowing(ui::View())) << "in no screen";
    box->setHidden(true);
    EXPECT_FALSE(window->isShowing(*page)) << "a hidden view up the way hides it";
    box->setHidden(false);

    auto sheet = std::make_shared<ViewController>();
    auto onSheet = std::make_shared<ui::View>();
    sheet->view()->addSubview(onSheet);
    first->present(sheet, Animated::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !sheet->isBeingPresented(); }));
    EXPECT_TRUE(window->isShowing(*onSheet));
    // A sheet does not take the screen below it out of view for the window.
    EXPECT_TRUE(window->isShowing(*page)) << "a screen under its sheet is still in front";
    sheet->dismiss(Animated::Yes);
    // No time has passed since dismiss(), so the start of the dismissal is what counts here, not
    // its end.
    EXPECT_FALSE(window->isShowing(*onSheet)) << "a leaving sheet shows nothing any more";
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return !first->presentedViewController(); }));

    // Changing the tab swaps the two results, with no change to either view.
    tabs->setSelectedIndex(1);
    EXPECT_FALSE(window->isShowing(*page));
    EXPECT_TRUE(window->isShowing(*other));
}
