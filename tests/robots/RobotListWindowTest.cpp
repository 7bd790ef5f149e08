// The remembered robots in the real window: the sheet a right click on a
// robot button opens, a removal made from it, and the list rebuilt by the next
// scan, with GTK's own checks watching every widget that goes.

#include "RobotListReading.h"

#include "robots/RobotTabController.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"
#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each test drives one tab shown in one window: the driver answers for alerts and settling, while
// root() gives the GTK tree where buttons are looked up by title. The helpers return bool rather
// than assert, so a test can wrap them in ASSERT_TRUE and stop at the step that failed.
class RobotListWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are emptied before the tab is made, so it never starts from robots an
        // earlier test remembered.
        robottest::forgetRemembered();
        test::gtkRenderer();
        tab = std::make_shared<RobotTabController>();
        window = test::showWindow(tab);
        driver = std::make_unique<ui::TestDriver>(tab);
    }

    GtkWidget* root() const { return test::windowWidget(*window); }

    std::string robotTitle(const std::string& address) { return "🤖  Robot  ·  " + address; }

    // A right click on the robot's button, as GTK delivers it: the widgets
    // under the pointer look pressed until the release, then the button's
    // gesture sees the press.
    bool rightClick(const std::string& address)
    {
        GtkWidget* button = test::findButton(root(), robotTitle(address));
        if (!button)
            return false;
        // Passing FALSE adds the pressed flag to whatever state each widget has, from the button
        // up to the top of the tree.
        for (GtkWidget* widget = button; widget; widget = gtk_widget_get_parent(widget))
            gtk_widget_set_state_flags(widget, GTK_STATE_FLAG_ACTIVE, FALSE);
        // The model is a new reference owned by the caller, and so is each item taken from it,
        // hence the two kinds of unref below.
        GListModel* controllers = gtk_widget_observe_controllers(button);
        bool clicked = false;
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            // A button can carry several controllers; only a click gesture bound to the secondary
            // mouse button counts, and without one the helper returns false.
            if (GTK_IS_GESTURE_CLICK(controller)
                && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == GDK_BUTTON_SECONDARY) {
                // One press at (10, 10), with no release after it: the flags set above are not
                // cleared here, which is what the test on the button's look after closing depends
                // on.
                g_signal_emit_by_name(controller, "pressed", 1, 10.0, 10.0);
                clicked = true;
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return clicked;
    }

    // A key pressed while the robot's button has the focus.
    bool pressOnButton(const std::string& address, guint keyval, GdkModifierType state)
    {
        GtkWidget* button = test::findButton(root(), robotTitle(address));
        // False when the button is missing, refuses the focus or the key press reports false, so a
        // caller expecting false should know from an earlier press that the first two hold.
        return button && gtk_widget_grab_focus(button) && test::pressKey(button, keyval, state);
    }

    bool sheetShown(const std::string& title)
    {
        // The driver's alert and the GTK tree are checked together: the title must match, the
        // driver must be settled and the sheet's cancel button must be findable, then one more
        // frame is awaited.
        return test::runUntil([&] {
            auto top = driver->topAlert();
            return top && top->title() == title && driver->settled() && test::findButton(root(), "Huỷ");
        }) && test::waitForFrame(*window);
    }

    bool choose(const std::string& title)
    {
        GtkWidget* button = test::findButton(root(), title);
        // Done only once no alert is on top, so an action that opens another alert would make this
        // time out and return false.
        return button && test::click(button)
            && test::runUntil([&] { return !driver->topAlert() && driver->settled(); }, 5s)
            && test::waitForFrame(*window);
    }

    std::vector<std::string> listedOnScreen() const
    {
        // Only mapped widgets count, so an entry the tab still holds but GTK does not show is left
        // out.
        return robottest::listedRobots(*tab, [](const ui::View& view) {
            GtkWidget* widget = gtkui::ViewPeer::widgetOf(view);
            return widget && gtk_widget_get_mapped(widget);
        });
    }

    std::shared_ptr<RobotTabController> tab;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(RobotListWindowTest, ARobotRemovedThroughItsSheetIsListedAgainByTheNextScan)
{
    test::SimulatorProcess lan(test::robotSimPath(),
        { "--robot", "127.0.0.9", "--robot", "127.0.0.10", "--https-port", "0", "--setup-port", "0" });
    // Without this check a scan could start before the simulated robots answer, and the count
    // below would fail for the wrong reason.
    ASSERT_TRUE(lan.ready());
    tab->remember("127.0.0.9");
    tab->remember("127.0.0.10");
    ASSERT_TRUE(test::waitForFrame(*window));

    // The second round starts from the list the first round's scan rebuilt, so it also
    // right-clicks a button made by that rebuild.
    for (std::string removed : { "127.0.0.9", "127.0.0.10" }) {
        SCOPED_TRACE(removed);
        ASSERT_TRUE(rightClick(removed));
        ASSERT_TRUE(sheetShown("Robot " + removed));
        ASSERT_TRUE(choose("Xoá khỏi danh sách"));
        EXPECT_EQ(test::findButton(root(), robotTitle(removed)), nullptr);

        ASSERT_TRUE(driver->tapButton("🔍  Tìm robot trong WiFi"));
        ASSERT_TRUE(test::runUntil([&] { return !tab->isScanning(); }, 10s));
        ASSERT_TRUE(test::runUntil([&] { return driver->settled(); }));
        ASSERT_TRUE(test::waitForFrame(*window));
        // Both are found in each round: a removal only takes the address off the list, while the
        // simulator goes on answering for it.
        EXPECT_EQ(tab->status()->text(), "Tìm thấy 2 robot.");
        EXPECT_EQ(listedOnScreen(), (std::vector<std::string> { "127.0.0.10", "127.0.0.9" }));
    }
}

// The keyboard opens what a long press opens: the context-menu key or
// Shift+F10 on the focused robot button.
TEST_F(RobotListWindowTest, TheMenuKeyOrShiftF10OnAFocusedRobotOpensItsSheet)
{
    tab->remember("127.0.0.9");
    ASSERT_TRUE(test::waitForFrame(*window));
    struct Case {
        const char* name;
        guint keyval;
        GdkModifierType state;
    };
    const Case cases[] = {
        { "Menu", GDK_KEY_Menu, GdkModifierType(0) },
        { "Shift+F10", GDK_KEY_F10, GDK_SHIFT_MASK },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pressOnButton("127.0.0.9", c.keyval, c.state));
        ASSERT_TRUE(sheetShown("Robot 127.0.0.9"));
        ASSERT_TRUE(choose("Huỷ"));
    }
    // The same press with Shift opened the sheet just above, so the false result here comes from
    // the key and not from a missing or unfocusable button.
    EXPECT_FALSE(pressOnButton("127.0.0.9", GDK_KEY_F10, GdkModifierType(0))) << "F10 alone is not the menu";
}

// Whatever closes the sheet, the button it came from looks and works as
// before: not left pressed, and it opens the sheet again.
TEST_F(RobotListWindowTest, TheButtonASheetCameFromIsNeitherDimmedNorStuckAfterItCloses)
{
    tab->remember("127.0.0.9");
    ASSERT_TRUE(test::waitForFrame(*window));
    for (std::string closing : { "Huỷ", "Escape" }) {
        SCOPED_TRACE(closing);
        ASSERT_TRUE(rightClick("127.0.0.9"));
        ASSERT_TRUE(sheetShown("Robot 127.0.0.9"));
        // This way of closing goes round the sheet's actions: the popover holding the cancel
        // button is popped down directly, so choose() cannot be used and its waiting is repeated
        // here.
        if (closing == "Escape") {
            GtkWidget* surface = gtk_widget_get_ancestor(test::findButton(root(), "Huỷ"), GTK_TYPE_POPOVER);
            ASSERT_NE(surface, nullptr);
            gtk_popover_popdown(GTK_POPOVER(surface));
            ASSERT_TRUE(test::runUntil([&] { return !driver->topAlert() && driver->settled(); }, 5s));
        } else {
            ASSERT_TRUE(choose(closing));
        }
        ASSERT_TRUE(test::waitForFrame(*window));
        // The button is looked up again by title after the sheet has closed, and the checks apply
        // to whichever widget now stands for that robot.
        GtkWidget* button = test::findButton(root(), robotTitle("127.0.0.9"));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_ACTIVE) << "the button is left pressed";
        EXPECT_TRUE(gtk_widget_is_sensitive(button));
        EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(button), 1.0);
    }
}

}
