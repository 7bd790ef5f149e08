// Layout by the GTK renderer: constraints, stacks and scroll views as the
// screens use them, measured on real widgets in a real window.
#include "GtkTestApp.h"

#include "support/RunLoop.h"

#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/gtk/ViewPeer.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using test::boundsIn;

GtkWidget* widgetOf(const ui::View& view)
{
    return gtkui::ViewPeer::widgetOf(view);
}

// A lines value of 0 lets the text wrap as far as it needs, and 1 keeps it on a single line.
std::shared_ptr<ui::Label> makeLabel(std::string text, int lines)
{
    auto label = std::make_shared<ui::Label>(std::move(text));
    label->setNumberOfLines(lines);
    label->setTextColor(ZEL_Nivra::muted);
    label->setFont(ui::Font::systemFont(14));
    return label;
}

// The robot tab's home column: a scroll view over the safe area, a stack
// 22 points from the content's top and bottom and 18 from the frame's sides.
struct Column {
    std::shared_ptr<ui::ViewController> controller = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>();
    std::shared_ptr<ui::StackView> stack = std::make_shared<ui::StackView>();

    // The stack's top and bottom are tied to the content guide, its sides to the frame guide. The
    // first pair makes the content as tall as the stack plus 44, so it can outgrow the window and
    // scroll. The second holds the width to the visible one: 390 - 2 × 18 = 354 in a window 390
    // wide.
    Column()
    {
        auto& root = controller->view();
        root->setBackgroundColor(ZEL_Nivra::bg);
        scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
        stack->setTranslatesAutoresizingMaskIntoConstraints(false);
        stack->setAxis(ui::LayoutAxis::Vertical);
        stack->setSpacing(10);
        root->addSubview(scroll);
        scroll->addSubview(stack);
        auto& safe = root->safeAreaLayoutGuide();
        ui::Constraint::activate({
            scroll->topAnchor().constraintEqualTo(safe.topAnchor()),
            scroll->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
            scroll->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
            scroll->bottomAnchor().constraintEqualTo(safe.bottomAnchor()),
            stack->topAnchor().constraintEqualTo(scroll->contentLayoutGuide().topAnchor(), 22),
            stack->bottomAnchor().constraintEqualTo(scroll->contentLayoutGuide().bottomAnchor(), -22),
            stack->leadingAnchor().constraintEqualTo(scroll->frameLayoutGuide().leadingAnchor(), 18),
            stack->trailingAnchor().constraintEqualTo(scroll->frameLayoutGuide().trailingAnchor(), -18),
        });
    }
};

class GtkLayoutTest : public ::testing::Test {
protected:
    // Runs before each test body, so the renderer exists before the first view is built.
    void SetUp() override { test::gtkRenderer(); }
};

}

TEST_F(GtkLayoutTest, ButtonMadeWithHeight52IsAllocated52PixelsHighAcrossTheColumn)
{
    Column column;
    auto heading = makeLabel("🤖  Thiết bị Robot", 0);
    auto scan = makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::accent, 52);
    auto manual = makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52);
    column.stack->addArrangedSubview(heading);
    column.stack->addArrangedSubview(scan);
    column.stack->addArrangedSubview(manual);
    auto window = test::showWindow(column.controller, 390, 844);
    GtkWidget* layers = test::hostOf(*window).layers();

    GtkWidget* button = test::findButton(layers, "🔍  Tìm robot trong WiFi");
    ASSERT_NE(button, nullptr);
    // Found by its title in the real widget tree, and it must be the very widget that the model's
    // button stands for.
    EXPECT_EQ(button, widgetOf(*scan));
    auto bounds = boundsIn(button, layers);
    EXPECT_EQ(bounds.size.height, 52);
    EXPECT_EQ(bounds.size.width, 390 - 2 * 18);
    EXPECT_EQ(bounds.origin.x, 18);
    EXPECT_EQ(scan->frame().height, 52) << "the model hears the frame too";
    auto second = boundsIn(widgetOf(*manual), layers);
    // One button's height and one gap: the second button starts 62 points below the first.
    EXPECT_EQ(second.origin.y, bounds.origin.y + 52 + 10) << "stack spacing";
    // 22 is the column's top margin and 20 a lower bound for the heading, whose exact height
    // depends on the fonts installed.
    EXPECT_GE(bounds.origin.y, 22 + 20) << "below the heading";

    auto image = test::keepScreenshot(layers, "layout-column");
    ASSERT_TRUE(image);
    // The button is 354 wide and 52 high, so 340 across and 26 down is half height, 14 points from
    // the right edge: inside the fill, clear of both the border and the centred title.
    int x = static_cast<int>(bounds.origin.x);
    int y = static_cast<int>(bounds.origin.y);
    // Background inside, the 1-point line border at the edge, and the
    // window's bg outside the 13-point rounded corner.
    EXPECT_EQ(image->pixel(x + 340, y + 26), ZEL_Nivra::accent);
    // The button's first row of pixels near the middle of its width, where the top edge is
    // straight and the line is not bent by a corner.
    EXPECT_EQ(image->pixel(x + 170, y), ZEL_Nivra::line);
    // The corner's arc has its centre at (13, 13). The point (1, 1) is about 17 away from it, more
    // than the radius of 13, so the background has to show through.
    EXPECT_EQ(image->pixel(x + 1, y + 1), ZEL_Nivra::bg);
}

TEST_F(GtkLayoutTest, ScrollContentIsTheColumnWithItsMarginsAndScrollsWhenTaller)
{
    Column column;
    std::vector<std::shared_ptr<ui::Button>> buttons;
    for (int i = 0; i < 20; ++i) {
        buttons.push_back(makeButton("Robot " + std::to_string(i), ZEL_Nivra::card, 52));
        column.stack->addArrangedSubview(buttons.back());
    }
    // A window of 600 is less than half the height of the content, so the column is bound to
    // scroll.
    auto window = test::showWindow(column.controller, 390, 600);
    GtkWidget* content = gtkui::ViewPeer::of(*column.scroll)->subviewContainer();
    GtkWidget* scrolled = gtk_widget_get_parent(content);
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled));
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    // 20 buttons of 52 and the 19 gaps of 10 between them: 1040 + 190 = 1230. With the margins of
    // 22 above and below, the scrollable height is 1274.
    const double stackHeight = 20 * 52 + 19 * 10;
    EXPECT_EQ(column.stack->frame().height, stackHeight);
    EXPECT_EQ(gtk_adjustment_get_upper(vertical), stackHeight + 44);
    EXPECT_EQ(gtk_adjustment_get_page_size(vertical), 600);

    // Scrolled to the end, the last button sits 22 points above the bottom.
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_upper(vertical) - 600);
    // The largest scroll value is the content height less the page: 1274 - 600 = 674. The
    // adjustment holds it at once, but the widgets move with the next layout, so a frame has to
    // pass before they are measured.
    ASSERT_TRUE(test::waitForFrame(*window));
    // Measured against the window's layers, so the scroll offset is included. frame() would give
    // the place within the stack, which scrolling does not change.
    auto last = boundsIn(widgetOf(*buttons.back()), test::hostOf(*window).layers());
    EXPECT_EQ(last.origin.y + last.size.height, 600 - 22);
}

TEST_F(GtkLayoutTest, ConstraintsLayOutAgainWhenTheWindowIsResized)
{
    // The web tab's frame: a bar whose height comes from its stack, and a
    // container from the bar's bottom to the safe area's bottom.
    auto controller = std::make_shared<ui::ViewController>();
    auto& root = controller->view();
    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(ZEL_Nivra::card);
    auto back = makePill("◀");
    auto reload = makePill("⟳");
    // The one flexible view in the row. Its text may wrap over any number of lines, so it takes up
    // the change in width while the pills keep theirs.
    auto title = makeLabel("Một dòng chữ dài sẽ xuống dòng khi thanh hẹp lại, như trên điện thoại.", 0);
    // No axis is set, so the stack keeps its default and lays the three views out in a row.
    auto stack = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<ui::View>> { back, title, reload });
    stack->setSpacing(8);
    stack->setAlignment(ui::StackAlignment::Center);
    auto container = std::make_shared<ui::View>();
    container->setBackgroundColor(ZEL_Nivra::bg);
    for (auto& view : std::vector<std::shared_ptr<ui::View>> { bar, stack, container })
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    bar->addSubview(stack);
    root->addSubview(container);
    auto& safe = root->safeAreaLayoutGuide();
    // The bar has no height constraint of its own. It is held by the stack inside it, 6 points
    // from the top and 6 from the bottom, so a taller label makes a taller bar and pushes the
    // container down.
    ui::Constraint::activate({
        bar->topAnchor().constraintEqualTo(root->topAnchor()),
        bar->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        bar->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        stack->topAnchor().constraintEqualTo(safe.topAnchor(), 6),
        stack->leadingAnchor().constraintEqualTo(bar->leadingAnchor(), 8),
        stack->trailingAnchor().constraintEqualTo(bar->trailingAnchor(), -8),
        stack->bottomAnchor().constraintEqualTo(bar->bottomAnchor(), -6),
        container->topAnchor().constraintEqualTo(bar->bottomAnchor()),
        container->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        container->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        container->bottomAnchor().constraintEqualTo(safe.bottomAnchor()),
    });

    auto window = test::showWindow(controller, 600, 700);
    test::keepScreenshot(test::hostOf(*window).layers(), "layout-wide");
    // auto makes a copy here, so the wide height is still at hand to compare with after the
    // resize.
    auto wideBar = bar->frame();
    EXPECT_EQ(wideBar.width, 600);
    // Frames are relative to the superview: the stack's x counts from the bar's edge, and the
    // pills' from the stack's.
    EXPECT_EQ(stack->frame().x, 8);
    EXPECT_EQ(stack->frame().width, 600 - 16);
    // The margins of 6 above and below. The sum works because the safe area starts at the very top
    // of this window.
    EXPECT_EQ(wideBar.height, stack->frame().height + 12);
    EXPECT_EQ(container->frame().y, wideBar.height);
    // The container takes exactly what the bar leaves, so the two always add up to the window's
    // height.
    EXPECT_EQ(container->frame().height, 700 - wideBar.height);
    EXPECT_EQ(reload->frame().x + reload->frame().width, 600 - 16) << "the reload pill ends the row";

    ASSERT_TRUE(test::resizeWindow(*window, 320, 500));
    test::keepScreenshot(test::hostOf(*window).layers(), "layout-narrow");
    EXPECT_EQ(bar->frame().width, 320);
    EXPECT_EQ(stack->frame().width, 320 - 16);
    EXPECT_GT(bar->frame().height, wideBar.height) << "the label wraps, so the bar grows";
    EXPECT_EQ(reload->frame().x + reload->frame().width, 320 - 16) << "the pills keep their room";
    // The row has to close up without a gap or overlap: pill, 8, title, 8, pill. In the narrow
    // window it is 304 wide, so the title gets 304 less both pills and 16.
    EXPECT_EQ(title->frame().x, back->frame().width + 8);
    EXPECT_EQ(title->frame().x + title->frame().width + 8, reload->frame().x);
    EXPECT_EQ(container->frame().y, bar->frame().height);
    EXPECT_EQ(container->frame().height, 500 - bar->frame().height);
    // The frames above are the model's. This checks that the real widget went to the same place
    // when the window changed.
    auto containerBounds = boundsIn(widgetOf(*container), test::hostOf(*window).layers());
    EXPECT_EQ(containerBounds.size.width, 320);
    EXPECT_EQ(containerBounds.origin.y, bar->frame().height);
}

TEST_F(GtkLayoutTest, HiddenArrangedViewsTakeNoRoomAndCustomSpacingFollowsItsView)
{
    Column column;
    auto first = makeButton("Một", ZEL_Nivra::card, 44);
    auto second = makeButton("Hai", ZEL_Nivra::card, 44);
    auto third = makeButton("Ba", ZEL_Nivra::card, 44);
    column.stack->addArrangedSubview(first);
    column.stack->addArrangedSubview(second);
    column.stack->addArrangedSubview(third);
    // Sets the gap after first to 16 in place of the stack's 10. It belongs to first, not to
    // whichever view comes next.
    column.stack->setCustomSpacing(16, *first);
    second->setHidden(true);
    auto window = test::showWindow(column.controller);
    EXPECT_FALSE(gtk_widget_get_visible(widgetOf(*second)));
    // first ends at 44 and its gap of 16 follows. The hidden button adds neither its 44 nor a gap
    // of 10, so third starts at 60.
    EXPECT_EQ(third->frame().y, 44 + 16);

    second->setHidden(false);
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_EQ(second->frame().y, 44 + 16);
    // second now fills 60 to 104 and has no gap of its own, so the ordinary 10 follows and third
    // starts at 114.
    EXPECT_EQ(third->frame().y, 44 + 16 + 44 + 10);

    // Moved to the end, it follows the others; taken out, it is gone.
    column.stack->addArrangedSubview(second);
    // Adding a view that is already in the stack moves it instead of listing it twice. The order
    // is now first, third, second.
    ASSERT_TRUE(test::waitForFrame(*window));
    // third has moved up to 60 and ends at 104, so second starts at 114. The gap of 16 has stayed
    // behind first.
    EXPECT_EQ(second->frame().y, third->frame().y + 44 + 10);
    second->removeFromSuperview();
    ASSERT_TRUE(test::waitForFrame(*window));
    // The test still holds the view, so its widget can be asked for, but it must no longer hang in
    // any parent.
    EXPECT_EQ(gtk_widget_get_parent(widgetOf(*second)), nullptr);
    // Two buttons and the gap after first make 104. No gap follows the last view.
    EXPECT_EQ(column.stack->frame().height, 44 + 16 + 44);
}

TEST_F(GtkLayoutTest, AHiddenViewsSubviewsAreLaidOutOnceItIsShown)
{
    // The robot tab's page view: a bar's pill over the screen, hidden until
    // a page opens.
    auto controller = std::make_shared<ui::ViewController>();
    auto& root = controller->view();
    auto page = std::make_shared<ui::View>();
    auto pill = makePill("◀  Robot");
    // Hidden before the window is shown, so the page goes through its first layout without ever
    // having been visible.
    page->setHidden(true);
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    pill->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(page);
    page->addSubview(pill);
    ui::Constraint::activate({
        page->topAnchor().constraintEqualTo(root->topAnchor()),
        page->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        page->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        page->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
        pill->topAnchor().constraintEqualTo(page->topAnchor(), 4),
        pill->leadingAnchor().constraintEqualTo(page->leadingAnchor(), 6),
    });
    auto window = test::showWindow(controller, 400, 300);
    EXPECT_EQ(page->frame(), (ui::Rect { 0, 0, 400, 300 })) << "the hidden view itself is placed";
    EXPECT_EQ(pill->frame(), ui::Rect {}) << "nothing inside it is measured while it is hidden";

    page->setHidden(false);
    ASSERT_TRUE(test::waitForFrame(*window));
    // The pill is pinned at its top and leading edge only, so its size is the natural one. GTK is
    // asked for it, since a text's size depends on the fonts.
    GtkRequisition natural;
    gtk_widget_get_preferred_size(widgetOf(*pill), nullptr, &natural);
    EXPECT_GT(natural.width, 0);
    // The offsets are the constants of its two constraints, counted from the page, which starts at
    // the window's corner.
    EXPECT_EQ(pill->frame(), (ui::Rect { 6, 4, double(natural.width), double(natural.height) }));
    EXPECT_EQ(boundsIn(widgetOf(*pill), test::hostOf(*window).layers()).origin.x, 6) << "and drawn where it is placed";
}

TEST_F(GtkLayoutTest, CentredViewKeepsItsNaturalSizeInTheMiddle)
{
    auto controller = std::make_shared<ui::ViewController>();
    auto& root = controller->view();
    auto label = makeLabel("Ở giữa", 1);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto badge = std::make_shared<ui::View>();
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(label);
    root->addSubview(badge);
    // The label is fixed by its centre and has no size given. The badge hangs on the label for all
    // but its height, so it can be placed only once the label's size and place are known. Being 10
    // wider and starting 5 to the left, it sticks out by 5 on each side.
    ui::Constraint::activate({
        label->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        label->centerYAnchor().constraintEqualTo(root->centerYAnchor()),
        badge->topAnchor().constraintEqualTo(label->bottomAnchor(), 4),
        badge->widthAnchor().constraintEqualTo(label->widthAnchor(), 10),
        badge->heightAnchor().constraintEqualToConstant(6),
        badge->leadingAnchor().constraintEqualTo(label->leadingAnchor(), -5),
    });
    auto window = test::showWindow(controller, 400, 300);
    auto frame = label->frame();
    GtkRequisition natural;
    gtk_widget_get_preferred_size(widgetOf(*label), nullptr, &natural);
    EXPECT_EQ(frame.width, natural.width);
    // One point of tolerance, because the exact middle may fall between pixels: a label 51 wide in
    // a window of 400 would have to start at 174.5.
    EXPECT_NEAR(frame.x + frame.width / 2, 200, 1);
    EXPECT_NEAR(frame.y + frame.height / 2, 150, 1);
    EXPECT_EQ(badge->frame().width, frame.width + 10);
    EXPECT_EQ(badge->frame().x, frame.x - 5);
    EXPECT_EQ(badge->frame().y, frame.y + frame.height + 4);
    EXPECT_EQ(badge->frame().height, 6);
}

namespace {

// Long enough to need several lines at a width of 200. Both labels in the comparison use it, so a
// difference in height comes from the layout and not from the text.
constexpr const char* wrappingText = "Chưa tìm thấy robot nào trong mạng WiFi này. Hãy bật robot, chờ đèn xanh "
                                     "rồi bấm tìm lại; robot mới cần được nối vào WiFi trước.";

// The height GTK gives the label when asked for the width it now has.
int heightForItsWidth(GtkWidget* label)
{
    // Passing the present width makes GTK answer for that width; -1 would ask for a height with no
    // width in mind. The label must already have been laid out, as its width is 0 until then.
    int minimum = 0, natural = 0;
    gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(label), &minimum, &natural, nullptr,
                       nullptr);
    return natural;
}

// Builds target = 1 × source + constant as a required constraint. A null source stands for the
// widget that the layout manages, so its edges need no pointer.
GtkConstraint* equal(GtkWidget* target, GtkConstraintAttribute attribute, GtkWidget* source,
                     GtkConstraintAttribute sourceAttribute, double constant = 0)
{
    return gtk_constraint_new(target, attribute, GTK_CONSTRAINT_RELATION_EQ, source, sourceAttribute, 1, constant,
                              GTK_CONSTRAINT_STRENGTH_REQUIRED);
}

}

// Why the renderer solves constraints itself: GTK's own constraint layout
// measures each child with no width given, so wrapped text gets the height of
// some other width and whatever is constrained below it lands elsewhere.
// The same screen in both: a wrapping label across the top, a button 8
// points below it.
TEST_F(GtkLayoutTest, WrappedTextGetsItsHeightForItsWidthWhereGtksConstraintLayoutGivesAnother)
{
    auto controller = std::make_shared<ui::ViewController>();
    auto& root = controller->view();
    auto label = makeLabel(wrappingText, 0);
    auto next = makeButton("Tiếp", ZEL_Nivra::card, 40);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    next->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(label);
    root->addSubview(next);
    ui::Constraint::activate({
        label->topAnchor().constraintEqualTo(root->topAnchor()),
        label->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        label->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
        next->topAnchor().constraintEqualTo(label->bottomAnchor(), 8),
        next->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
    });
    auto window = test::showWindow(controller, 200, 400);
    GtkWidget* ours = widgetOf(*label);
    // Checked first, because the expected height is worked out from this width: a label of the
    // wrong width could still agree with itself.
    EXPECT_EQ(gtk_widget_get_width(ours), 200);
    EXPECT_EQ(gtk_widget_get_height(ours), heightForItsWidth(ours));
    // The button follows the label's real height: with a label of 80 it would start at 88.
    EXPECT_EQ(next->frame().y, gtk_widget_get_height(ours) + 8);

    GtkWidget* gtkWindow = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* layout = GTK_CONSTRAINT_LAYOUT(gtk_constraint_layout_new());
    // Takes the place of the box's own layout manager, so the children are placed by the
    // constraints and not in the order they are packed. They are attached with
    // gtk_widget_set_parent() for the same reason.
    gtk_widget_set_layout_manager(box, GTK_LAYOUT_MANAGER(layout));
    GtkWidget* theirs = gtk_label_new(wrappingText);
    gtk_label_set_wrap(GTK_LABEL(theirs), TRUE);
    GtkWidget* button = gtk_button_new_with_label("Tiếp");
    gtk_widget_set_parent(theirs, box);
    gtk_widget_set_parent(button, box);
    // The same five relations as in the first half, with the box in the part of the root view. The
    // layout takes ownership of each constraint, so none is released here.
    for (auto* constraint : { equal(theirs, GTK_CONSTRAINT_ATTRIBUTE_TOP, nullptr, GTK_CONSTRAINT_ATTRIBUTE_TOP),
                              equal(theirs, GTK_CONSTRAINT_ATTRIBUTE_START, nullptr, GTK_CONSTRAINT_ATTRIBUTE_START),
                              equal(theirs, GTK_CONSTRAINT_ATTRIBUTE_END, nullptr, GTK_CONSTRAINT_ATTRIBUTE_END),
                              equal(button, GTK_CONSTRAINT_ATTRIBUTE_TOP, theirs, GTK_CONSTRAINT_ATTRIBUTE_BOTTOM, 8),
                              equal(button, GTK_CONSTRAINT_ATTRIBUTE_START, nullptr, GTK_CONSTRAINT_ATTRIBUTE_START) })
        gtk_constraint_layout_add_constraint(layout, constraint);
    // No scrolling sideways means the box gets the window's width of 200, while scrolling down
    // lets it be as tall as its constraints ask. The window's 400 then has no say in the label's
    // height.
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), box);
    gtk_window_set_child(GTK_WINDOW(gtkWindow), scrolled);
    gtk_window_set_default_size(GTK_WINDOW(gtkWindow), 200, 400);
    gtk_window_present(GTK_WINDOW(gtkWindow));
    // The window gets its size while the main loop runs. A width of 200 is the sign that the label
    // has been laid out and its height can be compared.
    ASSERT_TRUE(test::runUntil([&] { return gtk_widget_get_width(theirs) == 200; }));
    // Inequality is what is expected here: the height given must not be the one that fits the
    // width given.
    EXPECT_NE(gtk_widget_get_height(theirs), heightForItsWidth(theirs))
        << "GTK's constraint layout now measures for the width it gives: it could place the screens";
    // GTK keeps its own reference to a top-level window, so it stays until it is destroyed
    // explicitly.
    gtk_window_destroy(GTK_WINDOW(gtkWindow));
}
