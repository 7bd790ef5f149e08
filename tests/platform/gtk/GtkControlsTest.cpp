// Controls drawn by the GTK renderer: what they show, how they look, and the
// user's input on them reaching the model.
#include "GtkTestApp.h"

#include "support/RunLoop.h"
#include "support/TempFolder.h"

#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/gtk/DesktopServices.h"
#include "platform/gtk/StyleSheet.h"
#include "platform/gtk/SymbolIcons.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using test::runUntil;

GtkWidget* widgetOf(const ui::View& view)
{
    return gtkui::ViewPeer::widgetOf(view);
}

// A column of views from the top of a plain screen.
struct Screen {
    std::shared_ptr<ui::ViewController> controller = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::StackView> stack = std::make_shared<ui::StackView>();

    // Pins the stack's top and sides but not its bottom, so the column is as tall as its views
    // make it. The 10-point margins leave a column of 370 points in a window 390 wide.
    explicit Screen(std::vector<std::shared_ptr<ui::View>> views)
    {
        auto& root = controller->view();
        root->setBackgroundColor(ZEL_Nivra::bg);
        stack->setAxis(ui::LayoutAxis::Vertical);
        stack->setSpacing(10);
        stack->setTranslatesAutoresizingMaskIntoConstraints(false);
        for (auto& view : views)
            stack->addArrangedSubview(view);
        root->addSubview(stack);
        ui::Constraint::activate({
            stack->topAnchor().constraintEqualTo(root->topAnchor(), 10),
            stack->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 10),
            stack->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -10),
        });
    }
};

class GtkControlsTest : public ::testing::Test {
protected:
    // Runs before each test body, so the renderer is there before the first view is built.
    void SetUp() override { test::gtkRenderer(); }
};

}

TEST_F(GtkControlsTest, ButtonClickIsATapAndItsTitleIsItsLabel)
{
    auto button = makePill("⟳");
    int taps = 0;
    button->addAction(ui::ControlEvent::TouchUpInside, [&taps] { ++taps; });
    Screen screen({ button });
    auto window = test::showWindow(screen.controller);
    // Looked up by title from the window's layers, so the button has to be in the widget tree with
    // its label, and be the same widget the model answers with.
    GtkWidget* widget = test::findButton(test::hostOf(*window).layers(), "⟳");
    ASSERT_EQ(widget, widgetOf(*button));
    ASSERT_TRUE(test::click(widget));
    EXPECT_EQ(taps, 1);

    button->setTitle("◀");
    // The search starts from the same widget, so the new title has to appear on the existing
    // button and not on a replacement.
    EXPECT_NE(test::findButton(widget, "◀"), nullptr);
}

TEST_F(GtkControlsTest, SegmentClickSelectsItAndTellsTheAppInItsColours)
{
    auto control = std::make_shared<ui::SegmentedControl>();
    for (int i = 0; i < 3; ++i)
        control->insertSegment(std::vector<std::string> { "Website", "ZEL Server", "Assistant.test" }[i], i, ui::Animated::No);
    control->setSelectedSegmentTintColor(ZEL_Nivra::accent);
    control->setTitleTextAttributes({ ui::Color::white(), ui::Font::boldSystemFont(14) }, ui::ControlState::Selected);
    control->setTitleTextAttributes({ ZEL_Nivra::muted, ui::Font::boldSystemFont(14) }, ui::ControlState::Normal);
    control->setApportionsSegmentWidthsByContent(true);
    // Chosen before the action is added, so this first selection cannot show up in changes.
    control->setSelectedSegmentIndex(0);
    std::vector<int> changes;
    // The handler reads the index back from the control, so the recorded values also show that the
    // model is up to date before the event is sent.
    control->addAction(ui::ControlEvent::ValueChanged, [&] { changes.push_back(control->selectedSegmentIndex()); });
    Screen screen({ control });
    ui::Constraint::activate({ control->heightAnchor().constraintEqualToConstant(36) });
    auto window = test::showWindow(screen.controller);
    GtkWidget* layers = test::hostOf(*window).layers();

    GtkWidget* server = test::findButton(widgetOf(*control), "ZEL Server");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(test::boundsIn(widgetOf(*control), layers).size.height, 36);
    ASSERT_TRUE(test::click(server));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, std::vector<int> { 1 });
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(server)));
    GtkWidget* website = test::findButton(widgetOf(*control), "Website");
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(website)));

    // Clicking the selected one again changes nothing; the app's own choice
    // is shown without an event.
    ASSERT_TRUE(test::click(server));
    // A plain toggle button switches off when clicked a second time; a segment has to stay down,
    // or the control would show no choice at all.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(server)));
    control->setSelectedSegmentIndex(2);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(test::findButton(widgetOf(*control), "Assistant.test"))));
    EXPECT_EQ(changes.size(), 1u);

    // To a screen reader: radio buttons in a group, the chosen one checked.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widgetOf(*control))), GTK_ACCESSIBLE_ROLE_GROUP);
    // Takes the control's direct children in order as its segments, so index is the segment
    // number. Segment 2 was chosen last and is the one that must be checked.
    int index = 0;
    for (GtkWidget* segment = gtk_widget_get_first_child(widgetOf(*control)); segment;
         segment = gtk_widget_get_next_sibling(segment), ++index) {
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(segment)), GTK_ACCESSIBLE_ROLE_RADIO) << index;
        auto checked = index == 2 ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE;
        // Gives null when the state matches, and otherwise a newly allocated description of the
        // difference. The test owns that text; g_free() accepts null, so both outcomes take the
        // same path.
        char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(segment), GTK_ACCESSIBLE_STATE_CHECKED, checked);
        EXPECT_EQ(mismatch, nullptr) << index << ": " << (mismatch ? mismatch : "");
        g_free(mismatch);
    }

    // The selection has changed since the window came up, so a frame has to pass before the pixels
    // can show it.
    ASSERT_TRUE(test::waitForFrame(*window));
    auto image = test::keepScreenshot(layers, "segmented-control");
    ASSERT_TRUE(image);
    auto selected = test::boundsIn(test::findButton(widgetOf(*control), "Assistant.test"), layers);
    // Three pixels in from the left edge at half height is inside the tinted area, away from the
    // corners and from the title in the middle.
    EXPECT_EQ(image->pixel(static_cast<int>(selected.origin.x) + 3, static_cast<int>(selected.origin.y + selected.size.height / 2)),
              ZEL_Nivra::accent);
    auto other = test::boundsIn(website, layers);
    // Letter edges are blended with the background, so no single pixel can be named. It is enough
    // that some pixels within this segment have the exact muted colour.
    EXPECT_GT(image->count(ZEL_Nivra::muted, int(other.origin.x), int(other.origin.y), int(other.size.width),
                           int(other.size.height)),
              0)
        << "unselected titles in muted";
}

TEST_F(GtkControlsTest, PullPastTheTopRefreshesUntilTheAppEndsIt)
{
    auto controller = std::make_shared<ui::ViewController>();
    auto scroll = std::make_shared<ui::ScrollView>();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto& root = controller->view();
    root->addSubview(scroll);
    ui::Constraint::activate({
        scroll->topAnchor().constraintEqualTo(root->topAnchor()),
        scroll->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        scroll->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        scroll->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
    });
    auto refresh = std::make_shared<ui::RefreshControl>();
    int pulls = 0;
    refresh->addAction(ui::ControlEvent::ValueChanged, [&pulls] { ++pulls; });
    scroll->setRefreshControl(refresh);
    auto window = test::showWindow(controller);

    GtkWidget* content = gtkui::ViewPeer::of(*scroll)->subviewContainer();
    // The container holds the scroll view's subviews, and its parent is the widget that emits
    // edge-overshot, so the pulls below are sent there.
    GtkWidget* scrolled = gtk_widget_get_parent(content);
    GtkWidget* spinner = widgetOf(*refresh);
    ASSERT_TRUE(GTK_IS_REVEALER(spinner));
    // reveal-child is the state the revealer is heading for, not the end of its animation, so it
    // can be read straight after each change without waiting.
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(spinner)));

    // The signal is emitted by hand in place of a touch pull, with the edge that was passed as its
    // argument.
    g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_BOTTOM);
    EXPECT_EQ(pulls, 0) << "only a pull at the top";
    g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_TOP);
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(spinner)));
    g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_TOP);
    EXPECT_EQ(pulls, 1) << "not again while refreshing";

    // Ending the refresh closes the spinner and makes the control ready again: the next pull at
    // the top counts as the second.
    refresh->endRefreshing();
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(spinner)));
    g_signal_emit_by_name(scrolled, "edge-overshot", GTK_POS_TOP);
    EXPECT_EQ(pulls, 2);
    // Ended once more, because a control that is still refreshing would ignore the wheel pull
    // tested next.
    refresh->endRefreshing();

    // A mouse wheel stops at the top: three steps up there are a pull.
    GtkEventController* wheel = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(scrolled);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        // Ours, not the scrolled window's own (which scrolls both ways).
        if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller)
            && gtk_event_controller_scroll_get_flags(GTK_EVENT_CONTROLLER_SCROLL(controller))
                == GTK_EVENT_CONTROLLER_SCROLL_VERTICAL)
            wheel = controller;
        // g_list_model_get_item() hands over a reference. Dropping it leaves the pointer kept in
        // wheel valid, since the widget holds its own reference to its controllers.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(wheel, nullptr);
    // Sends one vertical wheel step, negative for up. The answer is the handler's: FALSE lets the
    // event travel on, so ordinary scrolling is not swallowed by the counting.
    auto wheelStep = [wheel](double dy) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(wheel, "scroll", 0.0, dy, &handled);
        return handled;
    };
    EXPECT_FALSE(wheelStep(-1)) << "the scrolled window still scrolls";
    // The second step up, one short of a pull, so the count of pulls stays at 2.
    wheelStep(-1);
    EXPECT_EQ(pulls, 2);
    // The step down throws away the two steps counted so far. The next two ups count as 1 and 2,
    // and the one after the check makes 3 and so the pull.
    wheelStep(1);
    wheelStep(-1);
    wheelStep(-1);
    EXPECT_EQ(pulls, 2) << "scrolling down starts the count again";
    wheelStep(-1);
    EXPECT_EQ(pulls, 3);
    EXPECT_TRUE(refresh->isRefreshing());
}

TEST_F(GtkControlsTest, RightClickIsALongPressThatBeginsAndEnds)
{
    auto button = makeButton("127.0.0.9", ZEL_Nivra::card, 52);
    int taps = 0;
    std::vector<ui::GestureState> states;
    button->addAction(ui::ControlEvent::TouchUpInside, [&taps] { ++taps; });
    Screen screen({ button });
    auto window = test::showWindow(screen.controller);
    // Each call of the handler appends the state at that moment, so the vector holds the whole
    // sequence in order and not just the last state.
    auto recognizer = std::make_shared<ui::LongPressGestureRecognizer>(
        [&states](ui::GestureRecognizer& r) { states.push_back(r.state()); });
    // Added once the window is up, so the gestures have to reach a widget that already exists.
    button->addGestureRecognizer(recognizer);

    GListModel* controllers = gtk_widget_observe_controllers(widgetOf(*button));
    // One recognizer is served by two GTK gestures: a long press for holding, and a click gesture
    // bound to the secondary button. The button number tells the latter from the click gesture a
    // GTK button has for its own presses.
    GtkGesture* secondary = nullptr;
    GtkGesture* press = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_LONG_PRESS(controller))
            press = GTK_GESTURE(controller);
        else if (GTK_IS_GESTURE_CLICK(controller)
                 && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == GDK_BUTTON_SECONDARY)
            secondary = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(press, nullptr);
    ASSERT_NE(secondary, nullptr);
    // A factor of 1.0 leaves the desktop's long-press delay as it is.
    EXPECT_DOUBLE_EQ(gtk_gesture_long_press_get_delay_factor(GTK_GESTURE_LONG_PRESS(press)), 1.0);

    // The arguments are the press count and the position. A right click has no holding time, so
    // the single press gives Began and Ended together, and it must not count as a tap.
    g_signal_emit_by_name(secondary, "pressed", 1, 10.0, 10.0);
    EXPECT_EQ(states, (std::vector<ui::GestureState> { ui::GestureState::Began, ui::GestureState::Ended }));
    EXPECT_EQ(taps, 0);

    // Held with the primary button: it begins when held long enough, moves,
    // and ends when let go; let go too early it never began.
    states.clear();
    // An end can arrive for a press that was let go before the delay ran out. With no Began before
    // it, passing it on would give the app an Ended for a gesture it never saw start.
    g_signal_emit_by_name(press, "end", nullptr);
    EXPECT_TRUE(states.empty());
    // The three signals map one to one to Began, Changed and Ended. No tap may follow, or letting
    // go of a held button would also trigger its action.
    g_signal_emit_by_name(press, "pressed", 10.0, 10.0);
    g_signal_emit_by_name(press, "update", nullptr);
    g_signal_emit_by_name(press, "end", nullptr);
    EXPECT_EQ(states, (std::vector<ui::GestureState> { ui::GestureState::Began, ui::GestureState::Changed,
                                                       ui::GestureState::Ended }));
    EXPECT_EQ(taps, 0);
}

TEST_F(GtkControlsTest, LabelsWrapWithUnlimitedLinesAndTakeTheirLooks)
{
    auto tip = std::make_shared<ui::Label>(
        "Mẹo: robot mới hoặc vừa xoá WiFi sẽ phát mạng \"Zel-Nivra-xxxx\". Bấm \"Cài WiFi cho robot mới\" để kết nối.");
    // Zero means no limit on lines, which is what turns wrapping on for this label.
    tip->setNumberOfLines(0);
    tip->setTextColor(ZEL_Nivra::muted);
    tip->setFont(ui::Font::systemFont(12));
    auto heading = std::make_shared<ui::Label>("🤖  Thiết bị Robot");
    heading->setFont(ui::Font::boldSystemFont(22));
    heading->setTextColor(ZEL_Nivra::text);
    Screen screen({ heading, tip });
    auto window = test::showWindow(screen.controller);
    GtkWidget* label = widgetOf(*tip);
    EXPECT_TRUE(gtk_label_get_wrap(GTK_LABEL(label)));
    // A single line of 12-point text is well below 28 pixels high, so a greater height means the
    // label was given room for more than one line.
    EXPECT_GT(gtk_widget_get_height(label), 2 * 14) << "several lines in a 370-point column";
    // The window is 390 wide and Screen keeps 10 free on each side.
    EXPECT_EQ(test::boundsIn(label, test::hostOf(*window).layers()).size.width, 390 - 20);
    // The heading never had its number of lines set, and such a label is cut with an ellipsis at
    // the end when it lacks room.
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(widgetOf(*heading))), PANGO_ELLIPSIZE_END);

    auto image = test::keepScreenshot(test::hostOf(*window).layers(), "labels");
    ASSERT_TRUE(image);
    auto bounds = test::boundsIn(widgetOf(*heading), test::hostOf(*window).layers());
    // Counted inside the heading's own bounds, so nothing drawn elsewhere on the screen can make
    // up the number.
    EXPECT_GT(image->count(ZEL_Nivra::text, int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width),
                           int(bounds.size.height)),
              20)
        << "the heading in the text colour";
}

TEST_F(GtkControlsTest, ViewsThatLookAlikeShareOneStyleClass)
{
    auto first = makePill("◀");
    auto second = makePill("⟳");
    auto other = makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52);
    Screen screen({ first, second, other });
    auto window = test::showWindow(screen.controller);
    auto* styles = test::gtkRenderer().styles();
    ASSERT_NE(styles, nullptr);
    // Taken once the window is up, when the looks of the first three buttons have their styles.
    std::size_t before = styles->size();
    auto third = makePill("✕");
    screen.stack->addArrangedSubview(third);
    EXPECT_EQ(styles->size(), before) << "a new pill brings no new style";

    // Keeps just the classes that start with "zel-s". Classes from GTK itself are left out, so
    // comparing two of these lists compares the looks given by the renderer.
    auto classes = [](GtkWidget* widget) {
        std::vector<std::string> generated;
        // The result is a newly allocated array ended by a null pointer, hence the loop on *name
        // and the g_strfreev() after it.
        char** names = gtk_widget_get_css_classes(widget);
        for (char** name = names; *name; ++name) {
            if (g_str_has_prefix(*name, "zel-s"))
                generated.push_back(*name);
        }
        g_strfreev(names);
        return generated;
    };
    // This has to hold before the comparisons mean anything: two empty lists would be equal as
    // well.
    ASSERT_EQ(classes(widgetOf(*first)).size(), 1u);
    EXPECT_EQ(classes(widgetOf(*first)), classes(widgetOf(*second)));
    EXPECT_EQ(classes(widgetOf(*first)), classes(widgetOf(*third)));
    EXPECT_NE(classes(widgetOf(*first)), classes(widgetOf(*other)));

    // first still uses the class they shared, so the new colour has to move second to another
    // class. Rewriting the shared one would recolour every pill.
    second->setBackgroundColor(ZEL_Nivra::accent);
    EXPECT_NE(classes(widgetOf(*first)), classes(widgetOf(*second)));
    EXPECT_EQ(classes(widgetOf(*second)).size(), 1u) << "the old class is taken off";
}

// Looks that first appear once the screen is up are drawn at once: only the
// making of a whole screen holds its new styles back to read them in one go.
TEST_F(GtkControlsTest, ALookFirstGivenToAShownViewIsDrawnWithTheNextFrame)
{
    auto pill = makePill("⟳");
    Screen screen({ pill });
    auto window = test::showWindow(screen.controller);
    auto* styles = test::gtkRenderer().styles();
    ASSERT_NE(styles, nullptr);
    std::size_t before = styles->size();
    // The test expects exactly one new style, so this colour must not be one that an earlier view
    // on the same renderer has used.
    const ui::Color unseen { 201, 17, 140 };
    pill->setBackgroundColor(unseen);
    // The style is counted as soon as the setter returns, while its pixels come with a later
    // frame; hence the wait before the screenshot.
    ASSERT_EQ(styles->size(), before + 1) << "a style no view had before";
    ASSERT_TRUE(test::waitForFrame(*window));

    auto image = test::keepScreenshot(test::hostOf(*window).layers(), "new-look");
    ASSERT_TRUE(image);
    auto bounds = test::boundsIn(widgetOf(*pill), test::hostOf(*window).layers());
    // More than half of the pill's area must have the colour. That proves the fill and leaves room
    // for the title, the border and the rounded corners.
    EXPECT_GT(image->count(unseen, int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width),
                           int(bounds.size.height)),
              int(bounds.size.width * bounds.size.height / 2));
}

// One screen hidden for another, as the robot tab's home screen for a
// robot's page: the focus goes to the page's first control, and back to the
// robot's button when the page is left.
TEST_F(GtkControlsTest, TheFocusGoesIntoAScreenShownAndBackToWhereItWasWhenItIsLeft)
{
    // Hides the three-argument makeButton() used by other tests here: this one gives a plain
    // button with a title and a height of 44.
    auto makeButton = [](const std::string& title) {
        auto button = std::make_shared<ui::Button>();
        button->setTitle(title);
        button->heightAnchor().constraintEqualToConstant(44)->setActive(true);
        return button;
    };
    auto first = makeButton("🤖  Robot  ·  192.168.1.20");
    auto robot = makeButton("🤖  Robot  ·  192.168.1.21");
    auto back = makeButton("◀  Robot");
    auto home = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<ui::View>> { first, robot });
    home->setAxis(ui::LayoutAxis::Vertical);
    auto page = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<ui::View>> { back });
    page->setHidden(true);
    Screen screen({ home, page });
    auto window = test::showWindow(screen.controller);
    auto* root = GTK_ROOT(test::windowWidget(*window));
    // The second button takes the focus, not the first. Coming back to it therefore cannot be
    // mistaken for simply focusing the first control of the home screen.
    ASSERT_TRUE(gtk_widget_grab_focus(widgetOf(*robot)));

    // home goes before page comes, so for a moment neither can hold the focus. Where it ends up is
    // read after a frame, when both changes are in.
    home->setHidden(true);
    page->setHidden(false);
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_EQ(gtk_root_get_focus(root), widgetOf(*back)) << "into the page";

    page->setHidden(true);
    home->setHidden(false);
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_EQ(gtk_root_get_focus(root), widgetOf(*robot)) << "back on the robot that opened it";
}

TEST_F(GtkControlsTest, TabSymbolsAreIconsOfTheTheme)
{
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // The last name has no symbol behind it and must still give an icon that the theme has, so a
    // tab is never left with a broken image.
    for (const char* symbol : { "globe", "cpu", "bubble.left.and.bubble.right", "unknown.symbol" }) {
        auto icon = gtkui::SymbolIcons::iconName(symbol);
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, icon.c_str())) << symbol << " -> " << icon;
    }
    // Without this, one fallback icon for all the symbols would pass the loop above.
    EXPECT_NE(gtkui::SymbolIcons::iconName("globe"), gtkui::SymbolIcons::iconName("cpu"));
}

// What the desktop cannot open is reported as such: a scheme without a
// handler, the network settings on a machine without a settings app.
TEST_F(GtkControlsTest, URLsNothingCanOpenAreReportedUnopened)
{
    test::TempFolder empty { "zel-no-programs" };
    // Copied into a string first, because the pointer from g_getenv() may no longer be valid after
    // g_setenv().
    std::string path = g_getenv("PATH") ? g_getenv("PATH") : "";
    // With an empty folder as the whole PATH no settings program can be found, so the result does
    // not depend on what the machine has installed.
    g_setenv("PATH", empty.path().c_str(), TRUE);
    gtkui::DesktopServices desktop(test::gtkRenderer().application(), AppTexts::desktop::keepAwakeReason);
    for (std::string url : { std::string("zel-nothing-handles-this:abc"), std::string(ui::Application::openSettingsURLString) }) {
        // Empty until the callback has run, then true or false, so "no answer yet" and "not
        // opened" stay apart.
        std::optional<bool> opened;
        desktop.openURL(url, nullptr, [&opened](bool result) { opened = result; });
        // Asks whether an answer has come, not what it is. The callback has to arrive later from
        // the main loop, so a caller can finish its own work before it runs.
        EXPECT_FALSE(opened) << "never inside the call";
        ASSERT_TRUE(test::runUntil([&] { return opened.has_value(); })) << url;
        EXPECT_FALSE(*opened) << url;
    }
    g_setenv("PATH", path.c_str(), TRUE);
}

TEST_F(GtkControlsTest, URLsGoToTheirHandlersAndTheSettingsAddressToNetworkSettings)
{
    using Kind = gtkui::DesktopServices::Launch::Kind;
    // installed lists the programs the imagined machine has; kind and argv are what plan() must
    // decide for it.
    struct Case {
        std::string url;
        std::vector<std::string> installed;
        Kind kind;
        std::vector<std::string> argv;
    };
    // The app-settings rows go down the order of preference: gnome-control-center on its wifi page
    // when present, even if both are, then nm-connection-editor, then nothing. The web, phone and
    // mail addresses go to the default handler although no program is listed, and text that is no
    // URL leads nowhere.
    const Case cases[] = {
        { "https://msg.test/abc", {}, Kind::DefaultHandler, {} },
        { "tel:0901234567", {}, Kind::DefaultHandler, {} },
        { "mailto:hotro@example.test", {}, Kind::DefaultHandler, {} },
        { "app-settings:", { "gnome-control-center", "nm-connection-editor" }, Kind::Program, { "gnome-control-center", "wifi" } },
        { "app-settings:", { "nm-connection-editor" }, Kind::Program, { "nm-connection-editor" } },
        { "app-settings:", {}, Kind::Nothing, {} },
        { "not a url", {}, Kind::Nothing, {} },
    };
    for (auto& c : cases) {
        // The lookup is passed in, so plan() decides from the row's list and not from the programs
        // on the machine running the test.
        auto launch = gtkui::DesktopServices::plan(c.url, [&](const std::string& program) {
            return std::find(c.installed.begin(), c.installed.end(), program) != c.installed.end();
        });
        EXPECT_EQ(launch.kind, c.kind) << c.url;
        // argv is filled for Kind::Program alone; the other kinds must leave it empty.
        EXPECT_EQ(launch.argv, c.argv) << c.url;
    }
}
