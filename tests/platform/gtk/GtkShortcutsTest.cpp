// The keys every window answers, pressed as GTK delivers them to the
// window's key handler, and what they change on screen.
#include "GtkTestApp.h"

#include "support/RunLoop.h"

#include "platform/gtk/ViewPeer.h"
#include "platform/gtk/WindowShortcut.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using gtkui::WindowShortcut;
using Action = WindowShortcut::Action;

// Each row feeds one key and its modifier state straight to forKey, so no window is needed.
// EXPECT_EQ lets the later rows run after a failure, and the row's name says which key went wrong.
TEST(WindowShortcutTest, KeysMapToTheirShortcutsWhateverTheLockKeys)
{
    struct Case {
        const char* name;
        guint keyval;
        GdkModifierType state;
        // Empty means the key is no shortcut at all, so forKey must return nullopt for it.
        std::optional<WindowShortcut> expected;
    };
    const auto control = GDK_CONTROL_MASK;
    const auto capsLock = GDK_LOCK_MASK;
    // Caps Lock and Shift both turn the q key into GDK_KEY_Q, so only the state tells them apart:
    // with the lock it still quits, with Shift it is nothing. Ctrl+? does carry Shift and must
    // still match. Digits become zero-based indexes, so Alt+1 gives 0 and Alt+3 gives 2, while
    // Alt+0 has no tab to name.
    const Case cases[] = {
        { "Escape", GDK_KEY_Escape, GdkModifierType(0), WindowShortcut { Action::Cancel } },
        { "Ctrl+Q", GDK_KEY_q, control, WindowShortcut { Action::Quit } },
        { "Ctrl+Q with Caps Lock", GDK_KEY_Q, GdkModifierType(control | capsLock), WindowShortcut { Action::Quit } },
        { "Ctrl+W", GDK_KEY_w, control, WindowShortcut { Action::CloseWindow } },
        { "Alt+1", GDK_KEY_1, GDK_ALT_MASK, WindowShortcut { Action::SelectTab, 0 } },
        { "Alt+3", GDK_KEY_3, GDK_ALT_MASK, WindowShortcut { Action::SelectTab, 2 } },
        { "Ctrl+Page Down", GDK_KEY_Page_Down, control, WindowShortcut { Action::NextTab } },
        { "Ctrl+Page Up", GDK_KEY_Page_Up, control, WindowShortcut { Action::PreviousTab } },
        { "Ctrl+?", GDK_KEY_question, GdkModifierType(control | GDK_SHIFT_MASK), WindowShortcut { Action::ShowShortcuts } },
        { "Q alone", GDK_KEY_q, GdkModifierType(0), std::nullopt },
        { "Ctrl+Shift+Q", GDK_KEY_Q, GdkModifierType(control | GDK_SHIFT_MASK), std::nullopt },
        { "Alt+0", GDK_KEY_0, GDK_ALT_MASK, std::nullopt },
        { "Ctrl+Escape", GDK_KEY_Escape, control, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowShortcut::forKey(c.keyval, c.state), c.expected) << c.name;
}

// Gives each test a fresh window over three empty tabs, indexes 0 to 2. Tests reach the model
// through tabs and the widgets through window, and compare the two after a key.
class GtkShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tabs = std::make_shared<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> children;
        for (int i = 0; i < 3; ++i)
            children.push_back(std::make_shared<ui::ViewController>());
        tabs->setViewControllers(children);
        window = test::showWindow(tabs);
    }

    // Sends the key to the window's own widget, not to the focused one. The result says whether a
    // handler used the key; what the key changed has to be checked separately.
    bool press(guint keyval, GdkModifierType state)
    {
        return test::pressKey(test::windowWidget(*window), keyval, state);
    }

    std::shared_ptr<ui::TabBarController> tabs;
    // Kept for the whole test, because the widgets that tests look up belong to this window.
    std::shared_ptr<ui::Window> window;
};

// To a screen reader the bar is a list of tabs, each named by its title,
// its icon only the tab's picture, and the one shown selected; each tab's
// page is a tab panel named by its tab, so entering it says which tab shows.
TEST_F(GtkShortcutsTest, TheTabBarIsATabListWhoseSelectedTabFollowsTheKeys)
{
    const char* titles[] = { "Web", "Robot", "Hỗ trợ" };
    for (int i = 0; i < 3; ++i)
        tabs->viewControllers()[static_cast<std::size_t>(i)]->setTabBarItem(ui::TabBarItem(titles[i], ui::Image::systemImage("globe"), i));
    // The window was already drawn with the old items in SetUp, so the new titles and icons get a
    // frame before the widgets are searched.
    ASSERT_TRUE(test::waitForFrame(*window));
    GtkWidget* root = test::windowWidget(*window);
    auto lists = test::withRole(root, GTK_ACCESSIBLE_ROLE_TAB_LIST);
    ASSERT_EQ(lists.size(), 1u);
    auto tabWidgets = test::withRole(lists.front(), GTK_ACCESSIBLE_ROLE_TAB);
    ASSERT_EQ(tabWidgets.size(), 3u);
    EXPECT_TRUE(test::withRole(root, GTK_ACCESSIBLE_ROLE_IMG).empty()) << "no image stands alone, unnamed";
    // One icon for each tab, marked as decoration so that it is not announced apart from the tab's
    // title.
    EXPECT_EQ(test::withRole(lists.front(), GTK_ACCESSIBLE_ROLE_PRESENTATION).size(), 3u);
    // Going to 2 and then back to 0 makes the second round a real change, so a selected state left
    // behind on tab 2 would be caught. Digit key values are consecutive: GDK_KEY_1 + 2 is
    // GDK_KEY_3, which selects index 2.
    for (int selected : { 2, 0 }) {
        EXPECT_TRUE(press(GDK_KEY_1 + static_cast<guint>(selected), GDK_ALT_MASK));
        for (int i = 0; i < 3; ++i) {
            // GTK returns null when the state matches, otherwise a new string holding the value it
            // found, which the caller must free. All three tabs are checked, so the unselected
            // ones must say so too.
            char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(tabWidgets[static_cast<std::size_t>(i)]),
                                                             GTK_ACCESSIBLE_STATE_SELECTED, i == selected);
            EXPECT_EQ(mismatch, nullptr) << titles[i] << ": " << (mismatch ? mismatch : "");
            g_free(mismatch);
        }
        // withRole skips unmapped widgets, so a second result would mean that another tab's page
        // is still showing.
        auto panels = test::withRole(root, GTK_ACCESSIBLE_ROLE_TAB_PANEL);
        ASSERT_EQ(panels.size(), 1u) << "the page shown";
        // (Which tab names it is read over AT-SPI in the app's own test.)
        EXPECT_TRUE(gtk_test_accessible_has_relation(GTK_ACCESSIBLE(panels.front()), GTK_ACCESSIBLE_RELATION_LABELLED_BY))
            << "the page shown is named";
    }
}

// A tab chosen by keyboard takes the focus to its first control; one with
// no control keeps it on its own tab, never on another.
TEST_F(GtkShortcutsTest, ATabChosenByKeyboardTakesTheFocusToItsFirstControl)
{
    // The button goes into the page at index 1 only. That gives Alt+2 a control to focus and
    // leaves the page at index 2 without one for the last step.
    auto button = std::make_shared<ui::Button>();
    button->setTitle("🔍  Tìm robot trong WiFi");
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto& view = tabs->viewControllers()[1]->view();
    view->addSubview(button);
    ui::Constraint::activate({
        button->topAnchor().constraintEqualTo(view->topAnchor(), 20),
        button->leadingAnchor().constraintEqualTo(view->leadingAnchor(), 18),
        button->heightAnchor().constraintEqualToConstant(52),
    });
    auto* root = GTK_ROOT(test::windowWidget(*window));
    EXPECT_TRUE(press(GDK_KEY_2, GDK_ALT_MASK));
    // Waits for the chosen page to be drawn before reading where the focus went.
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_EQ(gtk_root_get_focus(root), gtkui::ViewPeer::widgetOf(*button));
    // The tab shown, chosen again, leaves the focus where the user moved it.
    auto other = test::withRole(GTK_WIDGET(root), GTK_ACCESSIBLE_ROLE_TAB)[1];
    // Moves the focus from the button to the second tab itself, so the next Alt+2 would visibly
    // move it back if choosing the shown tab again counted as a switch.
    ASSERT_TRUE(gtk_widget_grab_focus(other));
    EXPECT_TRUE(press(GDK_KEY_2, GDK_ALT_MASK));
    EXPECT_EQ(gtk_root_get_focus(root), other);
    // Moves from index 1 to index 2, whose page is empty, so the focus has to land on the third
    // tab and not stay on the second.
    EXPECT_TRUE(press(GDK_KEY_Page_Down, GDK_CONTROL_MASK));
    auto tabWidgets = test::withRole(GTK_WIDGET(root), GTK_ACCESSIBLE_ROLE_TAB);
    ASSERT_EQ(tabWidgets.size(), 3u);
    EXPECT_EQ(gtk_root_get_focus(root), tabWidgets[2]);
}

// Runs the tab keys in one continuous sequence, then repeats one with an alert up and again after
// it is gone.
TEST_F(GtkShortcutsTest, TabKeysSwitchTabsButNotUnderAnAlert)
{
    struct Step {
        const char* name;
        guint keyval;
        GdkModifierType state;
        // The index expected after this step, which depends on where the step before it ended.
        int selected;
    };
    // The order matters: Alt+3 goes to 2, the last tab, so Page Down wraps to 0 and Page Up wraps
    // back to 2. Alt+2 then leaves index 1 selected, which the checks under the alert rely on.
    const Step steps[] = {
        { "Alt+3", GDK_KEY_3, GDK_ALT_MASK, 2 },
        { "Ctrl+Page Down wraps", GDK_KEY_Page_Down, GDK_CONTROL_MASK, 0 },
        { "Ctrl+Page Up wraps", GDK_KEY_Page_Up, GDK_CONTROL_MASK, 2 },
        { "Alt+2", GDK_KEY_2, GDK_ALT_MASK, 1 },
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(press(step.keyval, step.state)) << step.name;
        EXPECT_EQ(tabs->selectedIndex(), step.selected) << step.name;
    }
    // Alt+4 asks for index 3 of three tabs. It must be reported as unused and leave index 1
    // selected.
    EXPECT_FALSE(press(GDK_KEY_4, GDK_ALT_MASK)) << "there is no fourth tab";

    auto alert = std::make_shared<ui::AlertController>("Chưa có robot", "Bấm \"Tìm robot trong WiFi\" trước.",
                                                       ui::AlertStyle::Alert);
    alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
    ASSERT_TRUE(tabs->selectedViewController()->present(alert, ui::Animated::No));
    // Even without animation the presentation is waited for, so the next key meets an alert that
    // is fully up.
    ASSERT_TRUE(test::runUntil([&] { return !alert->isBeingPresented(); }));
    EXPECT_FALSE(press(GDK_KEY_1, GDK_ALT_MASK));
    EXPECT_EQ(tabs->selectedIndex(), 1) << "the tab under the alert stays";
    // Escape is still answered under the alert, where it cancels it. The alert has gone once it
    // has no presenting controller, and only then is the tab key tried again.
    EXPECT_TRUE(press(GDK_KEY_Escape, GdkModifierType(0)));
    ASSERT_TRUE(test::runUntil([&] { return !alert->presentingViewController(); }));
    // The same key that was refused a moment ago now works, which shows that the alert alone was
    // holding it back.
    EXPECT_TRUE(press(GDK_KEY_1, GDK_ALT_MASK));
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

TEST_F(GtkShortcutsTest, CtrlQuestionMarkListsTheShortcutsOverTheWindow)
{
    EXPECT_TRUE(press(GDK_KEY_question, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    GtkWindow* shown = nullptr;
    // The shortcuts window turns up among GTK's toplevels while the main loop runs, so it is
    // polled for. Being mapped is not enough: a width above 0 shows that it has been laid out and
    // its labels can be read.
    ASSERT_TRUE(test::runUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !shown; ++i) {
            // The list hands out a new reference for each item, dropped at the end of each pass.
            // The pointer kept in shown stays usable because GTK itself holds a toplevel until it
            // is destroyed.
            auto* toplevel = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
            if (GTK_IS_SHORTCUTS_WINDOW(toplevel) && gtk_widget_get_mapped(GTK_WIDGET(toplevel))
                && gtk_widget_get_width(GTK_WIDGET(toplevel)) > 0)
                shown = toplevel;
            g_object_unref(toplevel);
        }
        return shown != nullptr;
    }));
    EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(test::windowWidget(*window)));
    // Every key is shown as the name on its cap, never as a key's raw name.
    std::vector<std::string> caps;
    // A shortcut label builds an inner label for each key, so the texts are gathered from inside
    // it.
    for (GtkWidget* keys : test::findAll(GTK_WIDGET(shown), GTK_TYPE_SHORTCUT_LABEL)) {
        for (GtkWidget* label : test::findAll(keys, GTK_TYPE_LABEL))
            caps.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    for (const char* cap : { "Page Down", "Page Up", "Esc", "F10", "Ctrl" })
        EXPECT_NE(std::find(caps.begin(), caps.end(), cap), caps.end()) << cap;
    // Raw key names join their words with an underscore, as in Page_Down, so one in any cap means
    // that the name was not translated.
    for (const auto& cap : caps)
        EXPECT_EQ(cap.find('_'), std::string::npos) << cap;
    EXPECT_NE(test::findLabel(gtk_window_get_titlebar(shown), "Phím tắt"), nullptr) << "headed in the app's words";
    EXPECT_TRUE(test::keepScreenshot(GTK_WIDGET(shown), "shortcuts-window"));
    // GTK owns this window, so it is destroyed here; otherwise it would stay among the toplevels
    // for later tests in the same program.
    gtk_window_destroy(shown);
}

}
