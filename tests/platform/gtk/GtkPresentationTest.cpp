// Alerts, action sheets and sheets shown by the GTK renderer over the
// window, and the user's choices in them going back to the model.
#include "GtkTestApp.h"

#include "support/RunLoop.h"

#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/gtk/AlertCard.h"
#include "platform/gtk/PacedDescription.h"
#include "platform/gtk/Presenter.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using test::runUntil;

// Each test starts with a shown window holding one root controller and one button, presents
// something over the root, and then reads the result twice: from the model (the controller and its
// actions) and from the GTK widgets found under `layers`. The usual course is present(), checks on
// the settled screen, a click or Escape, then gone(). A handler may run later than gone() turns
// true, so tests that count on one wait for its effect with a second runUntil.
class GtkPresentationTest : public ::testing::Test {
protected:
    // The view tree and its constraints are built before the window is shown. `layers` can only be
    // read afterwards, since it belongs to the host of that window.
    void SetUp() override
    {
        root = std::make_shared<ui::ViewController>();
        root->view()->setBackgroundColor(ZEL_Nivra::bg);
        source = makeButton("⬆️  Nạp firmware cho robot (qua WiFi)", ZEL_Nivra::card, 52);
        source->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto& view = root->view();
        view->addSubview(source);
        // The button hangs 100 below the top and 18 in from each side, so in a window 390 wide it
        // is 390 - 18 - 18 = 354 wide. The popover tests measure their target from this place.
        ui::Constraint::activate({
            source->topAnchor().constraintEqualTo(view->topAnchor(), 100),
            source->leadingAnchor().constraintEqualTo(view->leadingAnchor(), 18),
            source->trailingAnchor().constraintEqualTo(view->trailingAnchor(), -18),
        });
        window = test::showWindow(root);
        layers = test::hostOf(*window).layers();
    }

    // Presents and waits until the presentation has ended.
    void present(const std::shared_ptr<ui::ViewController>& controller)
    {
        // ASSERT_ macros return from the function they stand in and so need a void one. That is
        // why this helper gives nothing back, while gone() returns a bool for the test to assert
        // itself.
        ASSERT_TRUE(root->present(controller, ui::Animated::Yes));
        ASSERT_TRUE(runUntil([&] { return !controller->isBeingPresented(); }));
        // The end of the transition is a matter of the model. The extra frame lets GTK lay the
        // widgets out, because the tests read bounds and take screenshots right after this call.
        ASSERT_TRUE(test::waitForFrame(*window));
    }

    // A dismissal counts as over once the controller has no presenting controller any more, which
    // is later than the click or key that began it. The caller must hold its own shared_ptr to the
    // controller, as the condition is read on each turn of the wait.
    bool gone(const ui::ViewController& controller)
    {
        return runUntil([&] { return !controller.presentingViewController(); });
    }

    // Escape as the window's key handler sees it.
    bool pressEscape() { return test::pressKey(test::windowWidget(*window), GDK_KEY_Escape); }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Button> source;
    // Declared after `root` and `source`, so it is destroyed before them: members go in reverse
    // order.
    std::shared_ptr<ui::Window> window;
    // Borrowed from the host of `window` and not owned here, so it is of use only while that
    // window lives. Searches and bounds in the tests mostly start from it.
    GtkWidget* layers = nullptr;
};

}

TEST_F(GtkPresentationTest, AlertIsAModalCardWhoseButtonsAreItsActionsAndAClickRunsTheHandler)
{
    auto alert = std::make_shared<ui::AlertController>("IP của robot", "IP hiện trên màn hình robot.", ui::AlertStyle::Alert);
    // Counts runs of the handler instead of setting a flag, so that the test can tell "not yet"
    // (0) from "once" (1).
    int opened = 0;
    alert->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    alert->addAction(std::make_shared<ui::AlertAction>("Mở", ui::AlertActionStyle::Default,
                                                       [&](ui::AlertAction&) { ++opened; }));
    present(alert);
    test::keepScreenshot(layers, "alert-two-actions");

    EXPECT_NE(test::findLabel(layers, "IP của robot"), nullptr);
    EXPECT_NE(test::findLabel(layers, "IP hiện trên màn hình robot."), nullptr);
    GtkWidget* cancel = test::findButton(layers, "Huỷ");
    GtkWidget* open = test::findButton(layers, "Mở");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_LT(test::boundsIn(cancel, layers).origin.x, test::boundsIn(open, layers).origin.x)
        << "cancel at the left, as GNOME places it";
    // Modal: the screen below takes no input while the alert shows.
    GtkWidget* screen = gtkui::ViewPeer::widgetOf(*root->view());
    // Two separate switches in GTK: can-target keeps the pointer from the screen below, can-focus
    // keeps the keyboard from it.
    EXPECT_FALSE(gtk_widget_get_can_target(screen));
    EXPECT_FALSE(gtk_widget_get_can_focus(screen));

    // The click only starts the dismissal. The counter is read before the main loop turns again,
    // so it must still be 0 here; then the alert goes, and then the handler runs.
    ASSERT_TRUE(test::click(open));
    EXPECT_EQ(opened, 0) << "the handler runs once the alert has gone";
    EXPECT_TRUE(alert->isBeingDismissed());
    ASSERT_TRUE(gone(*alert));
    ASSERT_TRUE(runUntil([&] { return opened == 1; }));
    // Once the alert has gone the presenter holds no surface for it, its button can't be found in
    // the window, and the screen below can be clicked again.
    EXPECT_EQ(gtkui::Presenter::surfaceOf(*alert), nullptr);
    EXPECT_EQ(test::findButton(layers, "Mở"), nullptr);
    EXPECT_TRUE(gtk_widget_get_can_target(screen));
}

// Covers an alert used as a progress display: it has no actions, its message changes while it
// shows, and a view added by its owner sits on the card. The owner's constraints are made against
// the alert's own view, and the test checks that they come out in the card's measure.
TEST_F(GtkPresentationTest, AlertMessageUpdatesLiveWithTheProgressBarUnderIt)
{
    // The two line breaks at the end are part of the layout: they make the label taller than its
    // one line of text, and the bar is pinned into that room.
    auto alert = std::make_shared<ui::AlertController>("Nạp firmware robot", "Đang hỏi robot 127.0.0.9...\n\n",
                                                       ui::AlertStyle::Alert);
    auto bar = std::make_shared<ui::ProgressView>();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto& view = alert->view();
    view->addSubview(bar);
    ui::Constraint::activate({
        bar->leadingAnchor().constraintEqualTo(view->leadingAnchor(), 20),
        bar->trailingAnchor().constraintEqualTo(view->trailingAnchor(), -20),
        bar->bottomAnchor().constraintEqualTo(view->bottomAnchor(), -22),
    });
    // The bar is in the tree but hidden when the alert appears, so showing it later has to work on
    // a card that is already laid out.
    bar->setHidden(true);
    present(alert);
    EXPECT_TRUE(alert->actions().empty());
    GtkWidget* card = gtkui::Presenter::cardOf(*alert)->widget();
    EXPECT_TRUE(test::findAll(card, GTK_TYPE_BUTTON).empty()) << "nothing to close it with";
    // A screen reader is taken into the card and hears each step as the
    // card's description.
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(test::windowWidget(*window))), card);
    auto described = [&](const char* text) {
        // GTK returns null when the property equals `text`, and otherwise a newly allocated string
        // with the value it found, which the caller frees. The lambda turns null into "", so
        // comparing with "" passes on a match and prints the real description on a failure.
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(card), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text);
        std::string shown = mismatch ? mismatch : "";
        g_free(mismatch);
        return shown;
    };
    EXPECT_EQ(described("Đang hỏi robot 127.0.0.9...\n\n"), "");

    alert->setMessage("Đang tải firmware... 40%\n\n");
    // Read straight after setMessage, with no wait in between: the text differs from the first
    // message in more than a number, so it is told at once.
    EXPECT_EQ(described("Đang tải firmware... 40%\n\n"), "");
    bar->setHidden(false);
    bar->setProgress(0.4f);
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(layers, "alert-progress");
    GtkWidget* message = test::findLabel(layers, "Đang tải firmware... 40%\n\n");
    ASSERT_NE(message, nullptr);
    // The old text must be gone from the window, which shows that the message was replaced and not
    // added beside it.
    EXPECT_EQ(test::findLabel(layers, "Đang hỏi robot 127.0.0.9...\n\n"), nullptr);
    GtkWidget* progress = gtkui::ViewPeer::widgetOf(*bar);
    ASSERT_TRUE(gtk_widget_get_mapped(progress));
    // The expected value has to be the float itself: 0.4f widened to double is about 0.400000006,
    // and EXPECT_DOUBLE_EQ allows a difference of only 4 units in the last place, so comparing
    // with 0.4 would fail.
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)), 0.4f);

    auto cardBounds = test::boundsIn(card, layers);
    auto text = test::boundsIn(message, layers);
    auto barBounds = test::boundsIn(progress, layers);
    // The constraints inset the bar by 20 on each side, hence 20 + 20 = 40 less than the card's
    // width and a left edge 20 further in.
    EXPECT_EQ(barBounds.size.width, cardBounds.size.width - 40);
    EXPECT_EQ(barBounds.origin.x, cardBounds.origin.x + 20);
    EXPECT_GT(barBounds.origin.y, text.origin.y + 16) << "under the first line of the message";
    EXPECT_LT(barBounds.origin.y + barBounds.size.height, text.origin.y + text.size.height)
        << "in the room the message's two line breaks leave";

    alert->dismiss(ui::Animated::Yes);
    ASSERT_TRUE(gone(*alert));
    // The dismissal takes the card away but leaves the alert's own view tree together. The test
    // still holds the alert, so its view and the bar can be looked at here.
    EXPECT_EQ(gtk_widget_get_parent(progress), gtkui::ViewPeer::widgetOf(*view)) << "the bar stays the alert's";
}

// A screen reader hears a run at the pace of speech: each new step at once,
// its percentage at most once in the pace's interval and the latest when it
// is over, while the card shows every report.
TEST_F(GtkPresentationTest, AProgressCardTellsEachStepAtOnceAndItsPercentageAtThePaceOfSpeech)
{
    auto& queue = platform::MainQueue::shared();
    // Virtual time lets the test step through 60 reports of 143 ms, 8.58 s in all, without waiting
    // for them, and makes the number of told texts depend on the steps and not on the speed of the
    // machine.
    queue.useVirtualTime(true);
    // The queue is shared by the whole process. A destructor puts real time back on each way out,
    // the early return of a failed ASSERT included, so that later tests don't run on a clock that
    // stands still.
    struct RealTimeAgain {
        ~RealTimeAgain() { platform::MainQueue::shared().useVirtualTime(false); }
    } realTimeAgain;
    auto alert = std::make_shared<ui::AlertController>("Nạp firmware robot", "Đang tải firmware...\n\n", ui::AlertStyle::Alert);
    // Presented without animation, unlike the fixture's present().
    ASSERT_TRUE(root->present(alert, ui::Animated::No));
    ASSERT_TRUE(runUntil([&] { return !alert->isBeingPresented(); }));
    GtkWidget* card = gtkui::Presenter::cardOf(*alert)->widget();
    auto described = [&](const std::string& text) {
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(card), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str());
        bool same = mismatch == nullptr;
        g_free(mismatch);
        return same;
    };
    // Starts with the message the alert was presented with, as that is the description before the
    // first report.
    std::vector<std::string> told { "Đang tải firmware...\n\n" };
    // Follows the description from outside. While it still matches the last told text, the new
    // report was held back and nothing is recorded. Once it no longer matches, it must have become
    // this report, and the last check fails if it is something else. The visible label, in
    // contrast, has to carry each report at once.
    auto report = [&](const std::string& text) {
        alert->setMessage(text);
        EXPECT_NE(test::findLabel(card, text), nullptr) << "shown at once: " << text;
        if (!described(told.back()))
            told.push_back(text);
        EXPECT_TRUE(described(told.back())) << "what is told is what was last reported, or what was told before";
    };
    // Seven reports a second for over eight seconds, as a download reports;
    // then the upload's first report.
    for (int reported = 0; reported < 60; ++reported) {
        // Integer division gives 0, 1, 3, 5 and so on up to 59 * 100 / 60 = 98. The step is always
        // at least 1, so no two reports in a row have the same text and each one could have been
        // told.
        report("Đang tải firmware... " + std::to_string(reported * 100 / 60) + "%\n\n");
        queue.advance(std::chrono::milliseconds(143));
    }
    // Comes 143 ms after the last download report, well inside an interval. It is told all the
    // same, because the words around the number have changed too.
    report("Đang nạp firmware vào robot... 0%\nĐừng tắt robot, đừng thoát app.\n\n");
    EXPECT_EQ(told.back(), "Đang nạp firmware vào robot... 0%\nĐừng tắt robot, đừng thoát app.\n\n") << "a new step at once";
    EXPECT_EQ(told[1], "Đang tải firmware... 0%\n\n") << "the download's first report is a step of its own";
    // The first two, then one every interval (8.6 s / 2.5 s), then the upload.
    EXPECT_GE(told.size(), 5u);
    // With an interval of 2.5 s the expected count is 6: the opening message, 0%, three more
    // percentages (near 2.5, 5 and 7.5 s) and the upload. The bounds of 5 and 7 leave one to
    // either side.
    EXPECT_LE(told.size(), 7u) << "60 reports were told " << told.size() << " times";
    // Only the number differs from the upload's first report, and no time has passed since, so the
    // description stays at 0% while the label already shows 3%.
    report("Đang nạp firmware vào robot... 3%\nĐừng tắt robot, đừng thoát app.\n\n");
    EXPECT_FALSE(described("Đang nạp firmware vào robot... 3%\nĐừng tắt robot, đừng thoát app.\n\n"));
    // No further report follows, so the held text has to be delivered by the queue itself. The
    // clock is moved by one whole interval, and the main loop is then drained so that what has
    // come due can run.
    queue.advance(gtkui::PacedDescription::interval);
    test::drainMainLoop();
    EXPECT_TRUE(described("Đang nạp firmware vào robot... 3%\nĐừng tắt robot, đừng thoát app.\n\n"))
        << "the latest report, once the interval is over";
    alert->dismiss(ui::Animated::No);
    ASSERT_TRUE(gone(*alert));
}

TEST_F(GtkPresentationTest, TypingInAnAlertFieldReachesTheModelAndEnterPicksTheOnlyAction)
{
    auto alert = std::make_shared<ui::AlertController>("IP của robot", "", ui::AlertStyle::Alert);
    // The callback sets the field up before the alert is presented. The checks below find each of
    // the three settings on the GtkEntry: the decimal pad as its input purpose, the placeholder,
    // and the starting text.
    alert->addTextField([](ui::TextField& field) {
        field.setKeyboardType(ui::KeyboardType::DecimalPad);
        field.setPlaceholder("192.168.1.21");
        field.setText("10.0.0.2");
    });
    std::string opened;
    alert->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    // Captures the alert by reference. A copy of the shared_ptr inside one of the alert's own
    // actions would form a cycle, and the alert would never be freed.
    alert->addAction(std::make_shared<ui::AlertAction>("Mở", ui::AlertActionStyle::Default, [&](ui::AlertAction&) {
        opened = alert->textFields()[0]->text();
    }));
    present(alert);
    auto entries = test::findAll(layers, GTK_TYPE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    GtkWidget* entry = entries[0];
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "10.0.0.2");
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "192.168.1.21");
    EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(entry)), GTK_INPUT_PURPOSE_NUMBER);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(test::windowWidget(*window)));
    // In GTK 4 the focus of an entry rests on the text widget inside it, so a descendant of the
    // entry counts as well as the entry itself.
    EXPECT_TRUE(focus && (focus == entry || gtk_widget_is_ancestor(focus, entry))) << "the field takes the keys";

    // The spaces at both ends are deliberate: the field hands on exactly what was typed, and
    // trimming is left to whoever reads the text.
    gtk_editable_set_text(GTK_EDITABLE(entry), " 192.168.1.7 ");
    EXPECT_EQ(alert->textFields()[0]->text(), " 192.168.1.7 ");
    // GtkEntry emits "activate" when Enter is pressed in it, so this stands for the key.
    g_signal_emit_by_name(entry, "activate");
    ASSERT_TRUE(gone(*alert));
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }));
    // The handler reads the field after the alert has gone from the screen, so the field and its
    // text must outlast the card.
    EXPECT_EQ(opened, " 192.168.1.7 ");
}

// A destructive action beside the plain one is never taken by a key: Enter
// in the field still picks the plain one.
TEST_F(GtkPresentationTest, EnterInAFieldLeavesADestructiveActionAlone)
{
    auto alert = std::make_shared<ui::AlertController>("Tên robot?", "", ui::AlertStyle::Alert);
    alert->addTextField();
    std::vector<std::string> chosen;
    // Each `title` is a pointer to a string literal, so the copy held by the handler stays valid
    // after the loop has moved on.
    for (auto [title, style] : { std::pair { "Huỷ", ui::AlertActionStyle::Cancel }, std::pair { "OK", ui::AlertActionStyle::Default },
                                 std::pair { "Chặn", ui::AlertActionStyle::Destructive } })
        alert->addAction(std::make_shared<ui::AlertAction>(title, style, [&chosen, title](ui::AlertAction&) { chosen.push_back(title); }));
    present(alert);
    auto entries = test::findAll(layers, GTK_TYPE_ENTRY);
    ASSERT_EQ(entries.size(), 1u);
    g_signal_emit_by_name(entries[0], "activate");
    ASSERT_TRUE(gone(*alert));
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    // Comparing the whole list shows more than that "OK" was chosen: neither the cancel nor the
    // destructive action had run by then.
    EXPECT_EQ(chosen, std::vector<std::string> { "OK" });
}

TEST_F(GtkPresentationTest, EscapeChoosesTheCancelActionAndThreeActionsStandInAColumn)
{
    auto alert = std::make_shared<ui::AlertController>(
        "Cài WiFi cho robot mới",
        "1. Mở Cài đặt → Wi-Fi, chọn mạng \"Zel-Nivra-xxxx\" do robot phát.\n2. Quay lại app, bấm \"Mở trang cài WiFi\".",
        ui::AlertStyle::Alert);
    int cancelled = 0;
    alert->addAction(std::make_shared<ui::AlertAction>("Mở Cài đặt Wi-Fi", ui::AlertActionStyle::Default));
    alert->addAction(std::make_shared<ui::AlertAction>("Mở trang cài WiFi", ui::AlertActionStyle::Default));
    alert->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel,
                                                       [&](ui::AlertAction&) { ++cancelled; }));
    GtkWidget* sourceWidget = gtkui::ViewPeer::widgetOf(*source);
    auto* windowRoot = GTK_ROOT(test::windowWidget(*window));
    // Gives the focus a known home before the alert takes it, so that the last checks can tell
    // whether it was handed back.
    ASSERT_TRUE(gtk_widget_grab_focus(sourceWidget));
    present(alert);
    GtkWidget* focused = gtk_root_get_focus(windowRoot);
    ASSERT_NE(focused, nullptr);
    // Asks only that the focus is somewhere inside the card, not on which of the buttons.
    EXPECT_TRUE(gtk_widget_is_ancestor(focused, gtkui::Presenter::cardOf(*alert)->widget()))
        << "the keyboard is in the alert";
    test::keepScreenshot(layers, "alert-three-actions");
    auto settings = test::boundsIn(test::findButton(layers, "Mở Cài đặt Wi-Fi"), layers);
    auto page = test::boundsIn(test::findButton(layers, "Mở trang cài WiFi"), layers);
    auto cancel = test::boundsIn(test::findButton(layers, "Huỷ"), layers);
    // Equal left edges with growing tops are what make it a column; side by side, the tops would
    // be equal and the left edges would differ.
    EXPECT_EQ(settings.origin.x, cancel.origin.x);
    EXPECT_LT(settings.origin.y, page.origin.y);
    EXPECT_LT(page.origin.y, cancel.origin.y) << "cancel last in a column";
    auto card = test::boundsIn(gtkui::Presenter::cardOf(*alert)->widget(), layers);
    EXPECT_EQ(card.size.width, 300) << "long lines wrap inside a dialog's width";
    // Centred: 390 - 300 leaves 90, so 45 on each side.
    EXPECT_EQ(card.origin.x, (390 - 300) / 2);

    EXPECT_TRUE(pressEscape());
    ASSERT_TRUE(gone(*alert));
    ASSERT_TRUE(runUntil([&] { return cancelled == 1; }));
    EXPECT_EQ(gtk_root_get_focus(windowRoot), sourceWidget) << "the focus is back where it was";
    EXPECT_FALSE(pressEscape()) << "nothing left to close";
}

// However long the message, the window keeps its size and the buttons stay
// on it: the message scrolls. Escape is the cancel action, or the "OK" of an
// alert that has nothing else but a destructive action.
TEST_F(GtkPresentationTest, ALongMessageScrollsAboveButtonsThatStayOnScreenAndEscapeIsTheirAnswer)
{
    // Tall enough to overflow whatever the font: even at 3 px a line, 299 lines would need 897 px,
    // more than the window's 844.
    std::string lines;
    for (int i = 0; i < 299; ++i)
        lines += "dòng " + std::to_string(i) + "\n";
    // One set of actions and the title that Escape must choose from it. The three cases are a
    // single plain action, a cancel action beside a plain one, and a plain one beside a
    // destructive one with no cancel.
    struct Case {
        std::vector<std::pair<std::string, ui::AlertActionStyle>> actions;
        std::string escapeChooses;
    };
    const Case cases[] = {
        { { { "OK", ui::AlertActionStyle::Default } }, "OK" },
        { { { "Huỷ", ui::AlertActionStyle::Cancel }, { "Nạp ngay", ui::AlertActionStyle::Default } }, "Huỷ" },
        { { { "OK", ui::AlertActionStyle::Default }, { "Chặn", ui::AlertActionStyle::Destructive } }, "OK" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapeChooses);
        auto alert = std::make_shared<ui::AlertController>("Không nạp được", lines, ui::AlertStyle::Alert);
        std::vector<std::string> chosen;
        for (const auto& [title, style] : c.actions)
            alert->addAction(std::make_shared<ui::AlertAction>(title, style,
                                                               [&chosen, title](ui::AlertAction&) { chosen.push_back(title); }));
        present(alert);
        // `c` is a reference into the array, so its distance from the start is its index, and the
        // screenshots are numbered 1 to 3.
        test::keepScreenshot(layers, "alert-long-message-" + std::to_string(&c - cases + 1));
        GtkWidget* windowWidget = test::windowWidget(*window);
        EXPECT_EQ(gtk_widget_get_height(windowWidget), 844) << "the window did not grow";
        auto scrollers = test::findAll(layers, GTK_TYPE_SCROLLED_WINDOW);
        // Exactly one also shows that the scroller of the case before has left the window.
        ASSERT_EQ(scrollers.size(), 1u);
        GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrollers.front()));
        // A scrollbar can exist without being seen, so the test asks that it is mapped and has a
        // width.
        EXPECT_TRUE(gtk_widget_get_mapped(bar) && gtk_widget_get_width(bar) > 0) << "a message that scrolls shows its bar";
        EXPECT_TRUE(gtk_widget_get_focusable(scrollers.front())) << "the keys can scroll it";
        for (const auto& [title, style] : c.actions) {
            GtkWidget* button = test::findButton(layers, title);
            ASSERT_NE(button, nullptr) << title;
            // Measured against the window and not `layers`, since the question is whether the user
            // can see the button in the window.
            auto bounds = test::boundsIn(button, windowWidget);
            EXPECT_GE(bounds.origin.y, 0) << title;
            EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(windowWidget)) << title << " is off screen";
        }

        EXPECT_TRUE(pressEscape());
        ASSERT_TRUE(gone(*alert));
        ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
        EXPECT_EQ(chosen, std::vector<std::string> { c.escapeChooses });
    }
}

// A message that fits in the room the window leaves is shown whole: its
// scroller is as tall as the text, with nothing left to scroll to.
TEST_F(GtkPresentationTest, AMessageThatFitsIsShownWholeWithNothingToScroll)
{
    // Two shapes of text: one long paragraph whose height comes from wrapping alone, and one that
    // mixes its own line breaks, an empty line among them, with wrapping.
    const std::pair<std::string, std::string> messages[] = {
        { "Không mở được Cài đặt Wi-Fi",
          "Không tìm thấy ứng dụng cài đặt mạng trên máy này. Hãy cài gnome-control-center "
          "(hoặc network-manager-gnome), hoặc tự kết nối WiFi của robot bằng biểu tượng mạng của máy." },
        { "Có firmware mới",
          "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (1536 KB)\n\n"
          "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). "
          "Nếu bản mới lỗi, robot tự quay về bản cũ." },
    };
    for (int height : { 844, 1024 }) {
        // Resized once for each height. The alerts are made anew inside the loop, so each is
        // measured in a window that already has its size.
        ASSERT_TRUE(test::resizeWindow(*window, 390, height));
        for (const auto& [title, message] : messages) {
            SCOPED_TRACE(title + " at " + std::to_string(height));
            auto alert = std::make_shared<ui::AlertController>(title, message, ui::AlertStyle::Alert);
            alert->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
            alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
            present(alert);
            auto scrollers = test::findAll(layers, GTK_TYPE_SCROLLED_WINDOW);
            ASSERT_EQ(scrollers.size(), 1u);
            GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrollers.front()));
            // A GtkAdjustment can move as far as upper minus page size. At 200 and 200 that is 0
            // and nothing is hidden; at 200 and 180 the last 20 px could only be reached by
            // scrolling.
            EXPECT_LE(gtk_adjustment_get_upper(vertical), gtk_adjustment_get_page_size(vertical))
                << "the message is cut at " << gtk_adjustment_get_page_size(vertical) << " of "
                << gtk_adjustment_get_upper(vertical) << " px";
            GtkWidget* label = test::findLabel(layers, message);
            ASSERT_NE(label, nullptr);
            // A second measure, taken from the label itself: its bottom edge must lie inside the
            // scroller, whatever the adjustment says.
            auto bounds = test::boundsIn(label, scrollers.front());
            EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(scrollers.front()));
            // The byte length of the message tells the two texts apart in the file name, and the
            // height tells the two rounds apart.
            test::keepScreenshot(layers, "alert-fits-" + std::to_string(height) + "-" + std::to_string(message.size()));
            EXPECT_TRUE(pressEscape());
            ASSERT_TRUE(gone(*alert));
        }
    }
}

// What a screen reader is told of each modal: an alert is an alert dialog
// and one that asks for text a dialog, both modal, named by their title and
// described by their message (the field named by the title too); a long
// press's choices are a menu of items.
TEST_F(GtkPresentationTest, ModalsTellAScreenReaderWhatTheyAre)
{
    auto told = std::make_shared<ui::AlertController>("Chưa có robot", "Bấm \"Tìm robot trong WiFi\" trước.",
                                                      ui::AlertStyle::Alert);
    told->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
    auto asked = std::make_shared<ui::AlertController>("Nhập IP robot", std::nullopt, ui::AlertStyle::Alert);
    asked->addTextField([](ui::TextField& field) { field.setPlaceholder("192.168.1.21"); });
    asked->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    // The role depends on whether the alert has a text field: `told` only informs, `asked` wants
    // an answer typed in.
    const std::pair<std::shared_ptr<ui::AlertController>, GtkAccessibleRole> cases[] = {
        { told, GTK_ACCESSIBLE_ROLE_ALERT_DIALOG }, { asked, GTK_ACCESSIBLE_ROLE_DIALOG } };
    for (auto& [alert, role] : cases) {
        SCOPED_TRACE(alert->title().value_or(""));
        present(alert);
        auto dialogs = test::withRole(layers, role);
        ASSERT_EQ(dialogs.size(), 1u);
        auto* dialog = GTK_ACCESSIBLE(dialogs.front());
        EXPECT_TRUE(gtk_test_accessible_has_property(dialog, GTK_ACCESSIBLE_PROPERTY_MODAL));
        EXPECT_TRUE(gtk_test_accessible_has_relation(dialog, GTK_ACCESSIBLE_RELATION_LABELLED_BY));
        // Expected in both cases, also for the alert that was made without a message.
        EXPECT_TRUE(gtk_test_accessible_has_relation(dialog, GTK_ACCESSIBLE_RELATION_DESCRIBED_BY));
        // Runs once for the alert with the field and not at all for the other, which has no entry.
        for (GtkWidget* entry : test::findAll(layers, GTK_TYPE_ENTRY))
            EXPECT_TRUE(gtk_test_accessible_has_relation(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_RELATION_LABELLED_BY));
        // A message shown whole is no Tab stop of its own.
        for (GtkWidget* scroller : test::findAll(layers, GTK_TYPE_SCROLLED_WINDOW))
            EXPECT_FALSE(gtk_widget_get_focusable(scroller));
        EXPECT_TRUE(pressEscape());
        ASSERT_TRUE(gone(*alert));
    }

    auto sheet = std::make_shared<ui::AlertController>("Robot 192.168.1.21", std::nullopt, ui::AlertStyle::ActionSheet);
    for (const char* title : { "Mở trang robot", "Nạp firmware", "Xoá khỏi danh sách" })
        sheet->addAction(std::make_shared<ui::AlertAction>(title, ui::AlertActionStyle::Default));
    sheet->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    sheet->popoverPresentationController()->setSourceView(source);
    present(sheet);
    GtkWidget* surface = gtkui::Presenter::surfaceOf(*sheet);
    ASSERT_NE(surface, nullptr);
    auto menus = test::withRole(surface, GTK_ACCESSIBLE_ROLE_MENU);
    ASSERT_EQ(menus.size(), 1u);
    // Three choices and the cancel action make four items. None of them may keep the plain button
    // role, or the menu would be read out as a group of buttons.
    EXPECT_EQ(test::withRole(menus.front(), GTK_ACCESSIBLE_ROLE_MENU_ITEM).size(), 4u);
    EXPECT_TRUE(test::withRole(menus.front(), GTK_ACCESSIBLE_ROLE_BUTTON).empty());
    EXPECT_TRUE(pressEscape());
    ASSERT_TRUE(gone(*sheet));
}

TEST_F(GtkPresentationTest, PageSheetShowsTheScreenAndEscapeClosesItAfterTheTransition)
{
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->view()->setBackgroundColor(ZEL_Nivra::card);
    auto close = makePill("✕");
    close->setTranslatesAutoresizingMaskIntoConstraints(false);
    sheet->view()->addSubview(close);
    ui::Constraint::activate({
        close->topAnchor().constraintEqualTo(sheet->view()->topAnchor(), 8),
        close->trailingAnchor().constraintEqualTo(sheet->view()->trailingAnchor(), -8),
    });
    // Calls present on the root directly, not through the fixture, because the state during the
    // transition is checked too and the helper returns only after it.
    ASSERT_TRUE(root->present(sheet, ui::Animated::Yes));
    EXPECT_TRUE(sheet->isBeingPresented());
    GtkWidget* screen = gtkui::ViewPeer::widgetOf(*sheet->view());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(gtk_widget_get_root(screen), GTK_ROOT(test::windowWidget(*window))) << "in the window, at once";
    ASSERT_TRUE(runUntil([&] { return !sheet->isBeingPresented(); }));
    ASSERT_TRUE(test::waitForFrame(*window));
    test::keepScreenshot(layers, "page-sheet");

    // The sheet takes the full width and reaches the bottom edge, so its top offset is the one
    // place where the screen below shows.
    auto bounds = test::boundsIn(screen, layers);
    EXPECT_GT(bounds.origin.y, 20) << "a sheet leaves the top of the screen below visible";
    EXPECT_EQ(bounds.size.width, 390);
    EXPECT_EQ(bounds.origin.y + bounds.size.height, 844);
    // Frames are relative to the parent view, so the right edge stands at 390 - 8 = 382 in the
    // sheet's own coordinates.
    EXPECT_EQ(close->frame().x + close->frame().width, 390 - 8);

    // A plain controller has no cancel action, so Escape simply dismisses it. The surface stays
    // while the transition runs and is dropped at its end, and the view's widget then has no
    // parent although the test still holds the sheet.
    EXPECT_TRUE(pressEscape());
    EXPECT_TRUE(sheet->isBeingDismissed());
    EXPECT_NE(gtkui::Presenter::surfaceOf(*sheet), nullptr) << "still there while it leaves";
    ASSERT_TRUE(gone(*sheet));
    EXPECT_EQ(gtkui::Presenter::surfaceOf(*sheet), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(screen), nullptr);
}

TEST_F(GtkPresentationTest, ActionSheetIsAPopoverAtItsSourceAndClosingItCancels)
{
    auto sheet = std::make_shared<ui::AlertController>("Nạp firmware cho robot nào?", std::nullopt,
                                                       ui::AlertStyle::ActionSheet);
    std::vector<std::string> chosen;
    for (std::string address : { "127.0.0.10", "127.0.0.9" })
        sheet->addAction(std::make_shared<ui::AlertAction>(address, ui::AlertActionStyle::Default,
                                                           [&chosen, address](ui::AlertAction&) { chosen.push_back(address); }));
    sheet->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel,
                                                       [&chosen](ui::AlertAction&) { chosen.push_back("cancel"); }));
    auto* popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    popover->setSourceView(source);
    // The rectangle is in the coordinates of the source view, while the popover's target is
    // compared in those of `layers`. The button's own origin is therefore added below: with a left
    // edge at 18, the target's x is 18 + 20 = 38.
    popover->setSourceRect(ui::Rect { 20, 10, 1, 1 });
    present(sheet);

    GtkWidget* surface = gtkui::Presenter::surfaceOf(*sheet);
    ASSERT_TRUE(GTK_IS_POPOVER(surface));
    EXPECT_TRUE(gtk_widget_get_visible(surface));
    GdkRectangle target;
    // GTK returns false when no rectangle was set, so the assertion also proves that the source
    // rectangle was passed on.
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(surface), &target));
    auto sourceBounds = test::boundsIn(gtkui::ViewPeer::widgetOf(*source), layers);
    EXPECT_EQ(target.x, sourceBounds.origin.x + 20);
    EXPECT_EQ(target.y, sourceBounds.origin.y + 10);
    GtkWidget* first = test::findButton(surface, "127.0.0.10");
    GtkWidget* second = test::findButton(surface, "127.0.0.9");
    GtkWidget* cancel = test::findButton(surface, "Huỷ");
    ASSERT_TRUE(first && second && cancel);
    EXPECT_LT(test::boundsIn(first, surface).origin.y, test::boundsIn(second, surface).origin.y);
    EXPECT_LT(test::boundsIn(second, surface).origin.y, test::boundsIn(cancel, surface).origin.y);
    test::keepScreenshot(surface, "action-sheet-popover");

    // A choice closes the popover as well, but that must not count as closing it from outside. The
    // list shows it: one entry now, and exactly one more, "cancel", after the second round.
    ASSERT_TRUE(test::click(second));
    ASSERT_TRUE(gone(*sheet));
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen[0], "127.0.0.9");

    // Closed from outside (a click beside it, Escape): the cancel action.
    present(sheet);
    surface = gtkui::Presenter::surfaceOf(*sheet);
    ASSERT_NE(surface, nullptr);
    // Closes the popover from GTK's side, without a call to dismiss, so the model has to learn of
    // it from the widget.
    gtk_popover_popdown(GTK_POPOVER(surface));
    ASSERT_TRUE(gone(*sheet));
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen[1], "cancel");
}

// A menu closed by Escape or by a choice gives the focus straight back to
// the control it was opened from: no other control has it in between, so a
// screen reader says nothing else first.
TEST_F(GtkPresentationTest, AMenuGivesTheFocusStraightBackToItsSource)
{
    // A second control above the source gives a stray focus somewhere to go. With the source as
    // the screen's one button, a wrong stop on the way back would be harder to notice.
    auto first = makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::card, 52);
    first->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->view()->addSubview(first);
    ui::Constraint::activate({
        first->topAnchor().constraintEqualTo(root->view()->topAnchor(), 20),
        first->leadingAnchor().constraintEqualTo(root->view()->leadingAnchor(), 18),
    });
    GtkWidget* windowWidget = test::windowWidget(*window);
    GtkWidget* sourceWidget = gtkui::ViewPeer::widgetOf(*source);
    std::vector<GtkWidget*> focused;
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs. It
    // can't capture, so the list of focus changes comes in through the signal's user data.
    auto onFocus = +[](GObject* window, GParamSpec*, gpointer seen) {
        static_cast<std::vector<GtkWidget*>*>(seen)->push_back(gtk_root_get_focus(GTK_ROOT(window)));
    };
    gulong watch = g_signal_connect(windowWidget, "notify::focus-widget", G_CALLBACK(onFocus), &focused);
    // The two ways out under test. Each gets the menu's surface, which only the choice needs, to
    // find its button.
    const std::pair<const char*, std::function<void(GtkWidget* surface)>> closings[] = {
        { "Escape", [&](GtkWidget*) { EXPECT_TRUE(pressEscape()); } },
        { "a choice", [&](GtkWidget* surface) { EXPECT_TRUE(test::click(test::findButton(surface, "Mở trang robot"))); } },
    };
    for (auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        auto sheet = std::make_shared<ui::AlertController>("Robot 127.0.0.9", std::nullopt, ui::AlertStyle::ActionSheet);
        sheet->addAction(std::make_shared<ui::AlertAction>("Mở trang robot", ui::AlertActionStyle::Default));
        sheet->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
        sheet->popoverPresentationController()->setSourceView(source);
        // Puts the focus on the source in each round, so that the menu has a definite place to
        // return it to.
        ASSERT_TRUE(gtk_widget_grab_focus(sourceWidget));
        present(sheet);
        GtkWidget* surface = gtkui::Presenter::surfaceOf(*sheet);
        ASSERT_TRUE(gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(windowWidget)), surface)) << "the focus is in the menu";
        // Forgets the changes made by grabbing the focus and by opening the menu, so only those of
        // the closing are compared.
        focused.clear();
        close(surface);
        ASSERT_TRUE(gone(*sheet));
        // A late focus change could still be waiting when the menu has gone. A frame and a drained
        // main loop let it happen before the list is read.
        ASSERT_TRUE(test::waitForFrame(*window));
        test::drainMainLoop();
        // Exactly one entry. A passing stop on another widget, or a moment without any focus,
        // would add an entry of its own and fail the comparison.
        EXPECT_EQ(focused, std::vector<GtkWidget*> { sourceWidget }) << "from the menu to its source, and nowhere else";
    }
    // The handler writes into a vector local to this test, while the window belongs to the fixture
    // and lives on after it.
    g_signal_handler_disconnect(windowWidget, watch);
}

TEST_F(GtkPresentationTest, OnAWideWindowAnAlertAndASheetOfLongTextKeepAReadableWidth)
{
    ASSERT_TRUE(test::resizeWindow(*window, 1100, 844));
    std::string message;
    // One paragraph without line breaks, so the text alone would take whatever width the window
    // offers.
    for (int i = 0; i < 30; ++i)
        message += "Robot sẽ khởi động lại sau khi nạp. ";
    for (auto style : { ui::AlertStyle::Alert, ui::AlertStyle::ActionSheet }) {
        auto alert = std::make_shared<ui::AlertController>("Nạp firmware?", message, style);
        alert->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
        // Not each style comes with a popover, so the source is set only where there is one.
        if (auto* popover = alert->popoverPresentationController())
            popover->setSourceView(source);
        present(alert);
        // The alert's layer covers the window; its card is what shows.
        auto* card = gtkui::Presenter::cardOf(*alert);
        GtkWidget* shown = style == ui::AlertStyle::Alert && card ? card->widget() : gtkui::Presenter::surfaceOf(*alert);
        ASSERT_NE(shown, nullptr);
        auto width = gtk_widget_get_width(shown);
        // The lower bound catches a card squeezed to a narrow strip, the upper one a card that
        // stretches with the 1100 px window.
        EXPECT_GT(width, 200) << static_cast<int>(style);
        EXPECT_LE(width, 600) << static_cast<int>(style);
        test::keepScreenshot(shown, style == ui::AlertStyle::Alert ? "wide-alert" : "wide-action-sheet");
        alert->dismiss(ui::Animated::Yes);
        ASSERT_TRUE(gone(*alert));
        // Lets the window settle before the next style is presented in it.
        ASSERT_TRUE(test::waitForFrame(*window));
    }
}

TEST_F(GtkPresentationTest, AWindowThatGoesFirstLeavesItsPresentationsBehindHarmlessly)
{
    // Uses a window of its own, so that the fixture's window remains to show afterwards that the
    // presenter still works.
    auto other = std::make_shared<ui::ViewController>();
    auto otherWindow = test::showWindow(other);
    auto alert = std::make_shared<ui::AlertController>("Nạp firmware robot", "Đang ghép đôi...\n\n", ui::AlertStyle::Alert);
    ASSERT_TRUE(other->present(alert, ui::Animated::No));
    ASSERT_TRUE(runUntil([&] { return !alert->isBeingPresented(); }));
    ASSERT_NE(gtkui::Presenter::surfaceOf(*alert), nullptr);

    // The order is the point: the window goes while the alert is still up, then the alert's
    // message changes with no window to show it, and only then are the controllers released.
    // Draining the loop runs what was still queued for them.
    otherWindow.reset();
    alert->setMessage("Nạp xong! Robot đang khởi động lại...\n\n");
    other.reset();
    alert.reset();
    test::drainMainLoop();
    // The test window still works.
    auto next = std::make_shared<ui::AlertController>("OK?", std::nullopt, ui::AlertStyle::Alert);
    next->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
    present(next);
    EXPECT_NE(test::findButton(layers, "OK"), nullptr);
}

// Tab and Shift+Tab go round an alert's controls and nothing else (its
// buttons, its field), from any of them and back to it; Up and Down stay on
// them too. The focus is never on something the user cannot see.
TEST_F(GtkPresentationTest, TabAndShiftTabGoRoundTheAlertsControls)
{
    GtkWidget* windowWidget = test::windowWidget(*window);
    auto moveFocus = [&](GtkDirectionType direction) {
        // "move-focus" is the signal behind the Tab and arrow keys in a GtkWindow, so emitting it
        // takes the same path as the key.
        g_signal_emit_by_name(windowWidget, "move-focus", direction);
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(windowWidget));
        // A field's focus is on the text inside it.
        if (focus && !GTK_IS_BUTTON(focus))
            focus = gtk_widget_get_ancestor(focus, GTK_TYPE_ENTRY);
        return focus;
    };
    auto told = std::make_shared<ui::AlertController>("IP không hợp lệ", "Nhập dạng 192.168.1.21.", ui::AlertStyle::Alert);
    told->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertActionStyle::Default));
    auto asked = std::make_shared<ui::AlertController>("Cài WiFi cho robot mới", "1. Mở Cài đặt.", ui::AlertStyle::Alert);
    asked->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    asked->addAction(std::make_shared<ui::AlertAction>("Mở trang cài WiFi", ui::AlertActionStyle::Default));
    auto typed = std::make_shared<ui::AlertController>("IP của robot", "IP hiện trên màn hình robot.", ui::AlertStyle::Alert);
    typed->addTextField([](ui::TextField&) { });
    typed->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    typed->addAction(std::make_shared<ui::AlertAction>("Mở", ui::AlertActionStyle::Default));
    // The number beside each alert is its count of buttons plus fields: 1, then 2, then 2 buttons
    // and 1 field, which makes 3.
    const std::pair<std::shared_ptr<ui::AlertController>, std::size_t> cases[] = { { told, 1 }, { asked, 2 }, { typed, 3 } };
    for (auto& [alert, controls] : cases) {
        SCOPED_TRACE(alert->title().value_or(""));
        present(alert);
        GtkWidget* card = gtkui::Presenter::cardOf(*alert)->widget();
        // The directions follow one another in the same alert, so each starts where the one before
        // left the focus.
        for (auto direction : { GTK_DIR_TAB_FORWARD, GTK_DIR_TAB_BACKWARD, GTK_DIR_DOWN, GTK_DIR_UP }) {
            GtkWidget* from = gtk_root_get_focus(GTK_ROOT(windowWidget));
            std::set<GtkWidget*> met;
            // Twice the number of controls: for 3 controls, 6 steps. The first round can visit
            // them all, and the second shows that the ring closes instead of stopping at an end.
            for (std::size_t i = 0; i < 2 * controls; ++i) {
                GtkWidget* focus = moveFocus(direction);
                ASSERT_NE(focus, nullptr) << "Tab number " << i + 1 << " in direction " << direction;
                EXPECT_TRUE(gtk_widget_is_ancestor(focus, card) && gtk_widget_get_mapped(focus));
                met.insert(focus);
            }
            // Up and Down need not visit each control or come back to the start, so for them only
            // the checks inside the loop apply.
            if (direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD) {
                EXPECT_EQ(met.size(), controls) << "every control, and only them";
                // Both sides come unchanged from gtk_root_get_focus, so for a field the text
                // widget inside it is compared with itself, not with the entry that moveFocus
                // returns.
                EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(windowWidget)), from) << "twice round, back where it began";
            }
        }
        EXPECT_TRUE(pressEscape());
        ASSERT_TRUE(gone(*alert));
    }
}
