// The Robot tab's home in a real window: a column of the phone's width that
// keeps a readable width, centred, on a wide window, and texts that follow
// the desktop's text scaling without outgrowing their buttons.

#include "robots/RobotTabController.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>

namespace {

// The same text finds the button and then the label inside it, so it has to match the tab's own
// title exactly, both spaces after the emoji included.
constexpr const char* scanTitle = "🔍  Tìm robot trong WiFi";

class RobotHomeWindowTest : public testing::Test {
protected:
    void TearDown() override { test::restoreTextScaling(); }

    GtkWidget* root() const { return test::windowWidget(*window); }

    // Declared before the window because members are initialised in this order and the window is
    // built from the tab.
    std::shared_ptr<RobotTabController> tab = std::make_shared<RobotTabController>();
    std::shared_ptr<ui::Window> window = test::showWindow(tab);
};

using test::textHeight;

}

TEST_F(RobotHomeWindowTest, TheButtonColumnFillsAPhoneAndIsClampedAndCentredWhenWide)
{
    // The margin is 18 on each side and the column stops growing at 600: 390 - 36 = 354, 636 - 36
    // = 600 exactly, and at 1100 the rest is halved, (1100 - 600) / 2 = 250. The phone width comes
    // again at the end to show that the column also shrinks back after having been wide.
    const struct {
        int window;
        float x;
        float width;
    } cases[] = { { 390, 18, 354 }, { 636, 18, 600 }, { 1100, 250, 600 }, { 390, 18, 354 } };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::resizeWindow(*window, c.window, 844));
        GtkWidget* scan = test::findButton(root(), scanTitle);
        ASSERT_NE(scan, nullptr);
        auto bounds = test::boundsIn(scan, root());
        EXPECT_EQ(bounds.origin.x, c.x) << c.window;
        EXPECT_EQ(bounds.size.width, c.width) << c.window;
    }
    // The loop ends at phone width, so the window is widened again for the picture.
    ASSERT_TRUE(test::resizeWindow(*window, 1100, 844));
    test::keepScreenshot(root(), "robot-home-wide");
}

TEST_F(RobotHomeWindowTest, TextsGrowWithTheDesktopsTextScalingAndStayInsideTheirButtons)
{
    struct Heights {
        int heading = 0;
        int title = 0;
        float button = 0;
    };
    auto measure = [&](double scaling) {
        test::setTextScaling(scaling);
        EXPECT_TRUE(test::waitForFrame(*window));
        GtkWidget* heading = test::findLabel(root(), "🤖  Thiết bị Robot");
        GtkWidget* scan = test::findButton(root(), scanTitle);
        GtkWidget* title = scan ? test::findLabel(scan, scanTitle) : nullptr;
        if (!heading || !title) {
            ADD_FAILURE() << "the heading or the button's title is not shown";
            return Heights {};
        }
        EXPECT_LE(textHeight(heading), gtk_widget_get_height(heading)) << "the heading is not clipped at " << scaling;
        // The title fills its button.
        EXPECT_LE(textHeight(title), gtk_widget_get_height(title)) << "the title is not clipped at " << scaling;
        // No button's title is cut short: it wraps, and its button grows.
        for (GtkWidget* label : test::findAll(root(), GTK_TYPE_LABEL)) {
            if (!gtk_widget_get_ancestor(label, GTK_TYPE_BUTTON))
                continue;
            EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))))
                << gtk_label_get_text(GTK_LABEL(label)) << " at " << scaling;
            EXPECT_LE(textHeight(label), gtk_widget_get_height(label)) << gtk_label_get_text(GTK_LABEL(label));
        }
        return Heights { textHeight(heading), textHeight(title), test::boundsIn(scan, root()).size.height };
    };
    auto normal = measure(1.0);
    measure(2.0);
    test::keepScreenshot(root(), "robot-home-double-text");
    auto large = measure(1.5);
    test::keepScreenshot(root(), "robot-home-large-text");
    EXPECT_GE(large.heading, normal.heading * 1.4) << normal.heading;
    EXPECT_GE(large.title, normal.title * 1.4) << normal.title;
    EXPECT_EQ(normal.button, 52);
    EXPECT_GT(measure(2.5).button, 52) << "a button grows once its title needs more than its height";
}

// A robot's page takes the focus to its first control, the back pill, from
// the first visit on, never to a control outside the tab; Tab goes along its
// header in the order drawn; back on the home screen the focus is on the
// control that opened it.
TEST(RobotPageFocusTest, ARobotsPageTakesTheFocusToItsBackPillAndTabFollowsItsHeader)
{
    auto robotTab = std::make_shared<RobotTabController>();
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({ std::make_shared<ui::ViewController>(), robotTab });
    tabs->setSelectedIndex(1);
    auto window = test::showWindow(tabs);
    GtkWidget* root = test::windowWidget(*window);
    auto* windowRoot = GTK_ROOT(root);
    auto focusedTitle = [&]() -> std::string {
        GtkWidget* focus = gtk_root_get_focus(windowRoot);
        for (const char* title : { "◀  Robot", "⬆️ FW", "⟳" }) {
            if (focus && focus == test::findButton(root, title))
                return title;
        }
        return focus ? G_OBJECT_TYPE_NAME(focus) : "nothing";
    };
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        GtkWidget* scan = test::findButton(root, scanTitle);
        ASSERT_TRUE(gtk_widget_grab_focus(scan));
        robotTab->openRobot("192.168.1.21");
        ASSERT_TRUE(test::waitForFrame(*window));
        EXPECT_EQ(focusedTitle(), "◀  Robot");
        std::vector<std::string> order;
        for (int i = 0; i < 3; ++i) {
            g_signal_emit_by_name(root, "move-focus", GTK_DIR_TAB_FORWARD);
            order.push_back(focusedTitle());
        }
        EXPECT_EQ(order, (std::vector<std::string> { "⬆️ FW", "⟳", order[2] }));
        EXPECT_TRUE(gtk_widget_is_ancestor(gtk_root_get_focus(windowRoot), gtkui::ViewPeer::widgetOf(*robotTab->view())))
            << "then into the page itself";
        // Back by the back pill, as the user leaves.
        ASSERT_TRUE(gtk_widget_grab_focus(test::findButton(root, "◀  Robot")));
        robotTab->showHome();
        ASSERT_TRUE(test::waitForFrame(*window));
        EXPECT_EQ(gtk_root_get_focus(windowRoot), scan);
    }
}

// The scan's state is said on the scan button as well as shown, so a user
// who scans by keyboard hears it, from the start of the scan to its result.
TEST_F(RobotHomeWindowTest, TheScansStateIsSaidOnTheScanButton)
{
    GtkWidget* scan = test::findButton(root(), scanTitle);
    ASSERT_NE(scan, nullptr);
    auto said = [&] {
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(scan), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                            tab->status()->text().c_str());
        bool same = mismatch == nullptr;
        g_free(mismatch);
        return same;
    };
    EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(scan), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION))
        << "nothing to say before a scan";
    std::string before = tab->status()->text();
    ASSERT_TRUE(test::click(scan));
    EXPECT_NE(tab->status()->text(), before);
    EXPECT_TRUE(said()) << "while it runs: " << tab->status()->text();
    std::string running = tab->status()->text();
    ASSERT_TRUE(test::runUntil([&] { return tab->status()->text() != running; }, std::chrono::seconds(30)));
    EXPECT_TRUE(said()) << "its result: " << tab->status()->text();
}
