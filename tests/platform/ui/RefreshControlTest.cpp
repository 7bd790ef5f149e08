/*
 * Pulls a scroll view to refresh and follows the spinner through virtual time. The pull sends
 * ValueChanged, whose action queues the end of the refresh one second later; a second pull is
 * refused until that step has run. Time moves only when a test advances it, and the main loop is
 * drained afterwards so that due steps can run.
 */
#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

using RefreshControlTest = test::VirtualTimeTest;

// The support tab's pattern: a pull starts the spinner and a delayed step on
// the main queue ends it.
TEST_F(RefreshControlTest, PullStartsRefreshingOnceUntilTheAppEndsIt)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto scroll = std::make_shared<ui::ScrollView>();
    screen->view()->addSubview(scroll);
    auto refresh = std::make_shared<ui::RefreshControl>();
    int pulls = 0;
    // The control holds this action, so a strong capture would make it own itself. The delayed
    // step takes the weak pointer along too and does nothing if the control has gone.
    refresh->addAction(ui::ControlEvent::ValueChanged, [&pulls, control = std::weak_ptr(refresh)] {
        ++pulls;
        platform::MainQueue::shared().asyncAfter(1000ms, [control] {
            if (auto c = control.lock())
                c->endRefreshing();
        });
    });
    scroll->setRefreshControl(refresh);
    ui::TestDriver driver(screen);

    ASSERT_TRUE(driver.pullToRefresh(*scroll));
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_EQ(pulls, 1);
    EXPECT_FALSE(driver.pullToRefresh(*scroll)) << "already refreshing";
    EXPECT_EQ(pulls, 1);

    // Stops one millisecond short of the 1000 the step was queued for, then adds the last one: 999
    // + 1 pins the end to its exact time.
    advance(999ms);
    test::drainMainLoop();
    EXPECT_TRUE(refresh->isRefreshing());
    advance(1ms);
    test::drainMainLoop();
    EXPECT_FALSE(refresh->isRefreshing());
    EXPECT_TRUE(driver.pullToRefresh(*scroll));
    EXPECT_EQ(pulls, 2);
}

TEST_F(RefreshControlTest, AScrollViewWithoutRefreshControlCannotBePulled)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto scroll = std::make_shared<ui::ScrollView>();
    screen->view()->addSubview(scroll);
    ui::TestDriver driver(screen);
    EXPECT_FALSE(driver.pullToRefresh(*scroll));

    // This control is never attached to a scroll view; beginning and ending a refresh by call
    // works without one.
    auto refresh = std::make_shared<ui::RefreshControl>();
    refresh->beginRefreshing();
    EXPECT_TRUE(refresh->isRefreshing()) << "the app may show the spinner by itself";
    refresh->endRefreshing();
    EXPECT_FALSE(refresh->isRefreshing());
}
