/*
 * Exercises pull-to-refresh on a WebKit view without an input device: wheel notches are emitted as
 * signals on the view's scroll controller, and the keyboard shortcut's action is activated
 * directly. The fixture shows a page 4000 px high in a window of 800, so there is room to scroll.
 * Tests that want refreshing add the control themselves, and then compare the number of
 * ValueChanged events with the spinner's visibility.
 */
#include "WebKitTestSupport.h"

#include "support/RunLoop.h"

#include "platform/gtk/web/PullToRefresh.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

namespace {

using namespace webtest;

class WebKitPullToRefreshTest : public WebKitTest {
protected:
    void SetUp() override
    {
        WebKitTest::SetUp();
        server_.page("/", "<!doctype html><title>Dài</title><body style=\"margin:0;background:#0d0f14\">"
                          "<div style=\"height:4000px;background:linear-gradient(#14b8a6,#0c3330)\"></div></body>");
        server_.start();
        view_ = std::make_shared<ui::WebView>();
        // The page and engine pointers are borrowed from the view and hold only while view_ lives.
        page_ = pageOf(*view_);
        engine_ = gtkui::WebKitEngine::of(*view_);
        window_ = std::make_unique<TestWindow>(engine_->widget());
        view_->load({ server_.url("/") });
        ASSERT_TRUE(waitForTitle(page_, "Dài"));
        // The title can arrive before the load has finished, so both are awaited.
        ASSERT_TRUE(waitForLoaded(page_));
    }

    void TearDown() override
    {
        // The window goes first, because its destructor takes the engine's widget out while the
        // view still exists. The base tear-down then drains what the released view left on the
        // main queue.
        window_.reset();
        view_.reset();
        WebKitTest::TearDown();
    }

    void addRefreshControl()
    {
        control_ = std::make_shared<ui::RefreshControl>();
        control_->addAction(ui::ControlEvent::ValueChanged, [this] { ++refreshes_; });
        view_->scrollView().setRefreshControl(control_);
    }

    GtkShortcutController* shortcuts() const
    {
        // A missing controller stays null through the cast, so a test can compare the result with
        // nullptr.
        return GTK_SHORTCUT_CONTROLLER(controllerOf(engine_->widget(), GTK_TYPE_SHORTCUT_CONTROLLER));
    }

    // One notch of the mouse wheel, as GTK delivers it to the view's
    // controller (up is negative). True when the controller consumed it.
    bool wheel(double dy)
    {
        // The signal's return value is written through the last argument, which has to be a
        // gboolean; a C++ bool would be too small for it.
        gboolean handled = FALSE;
        g_signal_emit_by_name(controllerOf(engine_->widget(), GTK_TYPE_EVENT_CONTROLLER_SCROLL), "scroll", 0.0, dy, &handled);
        return handled;
    }

    GtkWidget* spinner() const { return engine_->pullToRefresh().spinner(); }

    PageServer server_;
    std::shared_ptr<ui::WebView> view_;
    WebKitWebView* page_ = nullptr;
    gtkui::WebKitEngine* engine_ = nullptr;
    std::unique_ptr<TestWindow> window_;
    std::shared_ptr<ui::RefreshControl> control_;
    int refreshes_ = 0;
};

TEST_F(WebKitPullToRefreshTest, PullingDownAtTheTopFiresTheRefreshControlAndShowsTheSpinner)
{
    addRefreshControl();
    EXPECT_FALSE(gtk_widget_get_visible(spinner()));
    // How many notches make a pull is not assumed: each pass of the loop sends one until the
    // refresh is counted. None of them may be consumed, so the page still gets its scrolling.
    ASSERT_TRUE(test::runUntil([&] {
        EXPECT_FALSE(wheel(-1));
        return refreshes_ > 0;
    }, 5s));
    EXPECT_EQ(refreshes_, 1);
    EXPECT_TRUE(control_->isRefreshing());
    EXPECT_TRUE(gtk_widget_get_visible(spinner()));
    EXPECT_TRUE(saveScreenshot(engine_->widget(), "pull-to-refresh", Content::Drawn));

    // More pulling while it refreshes starts nothing new.
    for (int i = 0; i < 10; ++i)
        wheel(-1);
    EXPECT_EQ(refreshes_, 1);

    // The spinner need not vanish within this call, hence the wait after it.
    control_->endRefreshing();
    EXPECT_TRUE(test::runUntil([&] { return !gtk_widget_get_visible(spinner()); }, 5s));
}

TEST_F(WebKitPullToRefreshTest, ScrollingUpBelowTheTopOnlyScrollsThePage)
{
    addRefreshControl();
    // Reading scrollY back in the same script confirms that the page really stands at 1500 before
    // the first notch.
    ASSERT_EQ(evaluate(page_, "window.scrollTo(0, 1500); window.scrollY"), "1500");
    // Fifty notches in tens. The question after each ten runs the main loop, so a refresh that
    // depends on an answer from the page has time to fire wrongly.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i)
            wheel(-1);
        // The page has answered every question asked before this one.
        ASSERT_TRUE(evaluate(page_, "true"));
    }
    EXPECT_EQ(refreshes_, 0);
    EXPECT_FALSE(gtk_widget_get_visible(spinner()));
}

TEST_F(WebKitPullToRefreshTest, ScrollingDownNeverRefreshes)
{
    addRefreshControl();
    // The page is at its top here, so only the direction of the wheel keeps the control from
    // firing.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i)
            wheel(1);
        ASSERT_TRUE(evaluate(page_, "true"));
    }
    EXPECT_EQ(refreshes_, 0);
}

TEST_F(WebKitPullToRefreshTest, ControlRAndF5Refresh)
{
    addRefreshControl();
    ASSERT_NE(shortcuts(), nullptr);
    // In the capture phase the shortcut sees a key before the web page can take it.
    EXPECT_EQ(gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(shortcuts())), GTK_PHASE_CAPTURE);
    // One shortcut covers both keys, since its trigger is an alternative, written with a bar
    // between them.
    ASSERT_EQ(g_list_model_get_n_items(G_LIST_MODEL(shortcuts())), 1u);
    // The list hands out a new reference, released below; the trigger and the action are borrowed
    // from the shortcut.
    auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(shortcuts()), 0));
    char* keys = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
    EXPECT_STREQ(keys, "<Control>r|F5");
    g_free(keys);
    // Activating the action needs no key event and runs at once, so the count can be checked
    // without waiting.
    EXPECT_TRUE(gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE, engine_->widget(), nullptr));
    g_object_unref(shortcut);
    EXPECT_EQ(refreshes_, 1);
    EXPECT_TRUE(gtk_widget_get_visible(spinner()));
    control_->endRefreshing();
    EXPECT_TRUE(test::runUntil([&] { return !gtk_widget_get_visible(spinner()); }, 5s));
}

TEST_F(WebKitPullToRefreshTest, ViewWithoutRefreshControlLeavesTheInputToThePage)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(wheel(-1));
    auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(shortcuts()), 0));
    // The shortcut is installed even without a refresh control, but its action reports false,
    // which leaves the key to the page.
    EXPECT_FALSE(gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE, engine_->widget(), nullptr));
    g_object_unref(shortcut);
    EXPECT_FALSE(gtk_widget_get_visible(spinner()));
}

}
