// The layout equations on their own, without widgets: natural sizes come
// from a table instead of GTK.
#include "platform/gtk/ConstraintSolver.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

namespace {

using Solver = gtkui::ConstraintSolver;

// Builds a small view tree, activates constraints and compares the solved frames with rectangles
// worked out by hand. Tests put natural sizes into the table before they solve; a view without an
// entry has none.
class ConstraintSolverTest : public ::testing::Test {
protected:
    // A width or height of nullopt leaves that axis open, and the solution then reports the size
    // the content needs.
    Solver::Solution solve(ui::View& root, std::optional<double> width, std::optional<double> height,
                           Solver::Kind kind = Solver::Kind::Plain)
    {
        Solver::Hooks hooks;
        // typeid compares the exact dynamic type, so a label or progress view, though derived from
        // ui::View, does not count as a view that places its subviews.
        hooks.placesSubviews = [](ui::View& view) { return typeid(view) == typeid(ui::View); };
        // The table is read at solve time, so a test may change an entry between two solves. The
        // last argument is ignored: natural sizes here do not depend on it.
        hooks.naturalSize = [this](ui::View& view, ui::LayoutAxis axis, double) -> std::optional<double> {
            auto it = natural.find(&view);
            if (it == natural.end())
                return std::nullopt;
            return axis == ui::LayoutAxis::Horizontal ? it->second.first : it->second.second;
        };
        return Solver::solve({ &root, kind, width, height }, hooks);
    }

    static ui::Rect frameOf(const Solver::Solution& solution, const ui::View& view)
    {
        for (auto& [member, frame] : solution.frames) {
            if (member == &view)
                return frame;
        }
        // Records the failure and returns an empty rectangle, so the test goes on to its other
        // checks.
        ADD_FAILURE() << "not in the solution";
        return {};
    }

    template <typename T = ui::View>
    std::shared_ptr<T> add(ui::View& parent)
    {
        auto view = std::make_shared<T>();
        // Leaves the view's position to the constraints that the test activates.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent.addSubview(view);
        return view;
    }

    // Width first, then height, keyed by the view's address.
    std::map<const ui::View*, std::pair<double, double>> natural;
    std::shared_ptr<ui::View> root = std::make_shared<ui::View>();
};

}

TEST_F(ConstraintSolverTest, EdgesPinnedToTheSafeAreaAndASiblingChain)
{
    auto bar = add(*root);
    auto body = add(*root);
    auto& safe = root->safeAreaLayoutGuide();
    ui::Constraint::activate({
        bar->topAnchor().constraintEqualTo(safe.topAnchor(), 5),
        bar->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 10),
        bar->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -10),
        bar->heightAnchor().constraintEqualToConstant(40),
        body->topAnchor().constraintEqualTo(bar->bottomAnchor(), 8),
        body->leadingAnchor().constraintEqualTo(bar->leadingAnchor()),
        body->widthAnchor().constraintEqualTo(bar->widthAnchor(), -20),
        body->bottomAnchor().constraintEqualTo(safe.bottomAnchor()),
    });
    // The bar is 300 - 10 - 10 = 280 wide. The body starts at 5 + 40 + 8 = 53, is 280 - 20 = 260
    // wide and fills the remaining 600 - 53 = 547. The safe area has no insets here.
    auto solution = solve(*root, 300, 600);
    EXPECT_EQ(frameOf(solution, *bar), (ui::Rect { 10, 5, 280, 40 }));
    EXPECT_EQ(frameOf(solution, *body), (ui::Rect { 10, 53, 260, 547 }));
}

TEST_F(ConstraintSolverTest, AnOptionalWidthGivesWayToItsBoundAndTheViewStaysCentred)
{
    auto column = add(*root);
    auto fill = column->widthAnchor().constraintEqualTo(root->widthAnchor(), -36);
    // Below required, so the solver may break it where it meets the bound: at a root width of 1100
    // it asks for 1064, but 600 is the limit.
    fill->setPriority(ui::layoutPriorityDefaultHigh);
    ui::Constraint::activate({
        column->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        column->widthAnchor().constraintLessThanOrEqualToConstant(600),
        fill,
        column->topAnchor().constraintEqualTo(root->topAnchor()),
    });
    natural[column.get()] = { 900, 50 };
    // At 390 the column takes 390 - 36 = 354 despite its natural 900, with 18 on each side. At 636
    // the fill and the bound both give 600. At 1100 the bound holds, and centring leaves (1100 -
    // 600) / 2 = 250.
    const struct {
        double width;
        ui::Rect expected;
    } cases[] = {
        { 390, { 18, 0, 354, 50 } },
        { 636, { 18, 0, 600, 50 } },
        { 1100, { 250, 0, 600, 50 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameOf(solve(*root, c.width, 400), *column), c.expected) << c.width;
    // With the width open, the natural 900 is cut to 600 by the bound, and the fill's 36 is added
    // for the root.
    EXPECT_EQ(solve(*root, std::nullopt, std::nullopt).width, 636) << "a natural size within the bound, and margins";
}

TEST_F(ConstraintSolverTest, ASizeOfAtLeastAConstantGrowsWithItsNaturalSize)
{
    auto button = add(*root);
    ui::Constraint::activate({ button->heightAnchor().constraintGreaterThanOrEqualToConstant(52) });
    // A natural 22 is raised to the minimum of 52, while 70 already satisfies it and stays.
    for (auto [natural, expected] : { std::pair { 22.0, 52.0 }, std::pair { 70.0, 70.0 } }) {
        // The loop variable hides the fixture's table of the same name, hence this->.
        this->natural[button.get()] = { 100, natural };
        EXPECT_EQ(frameOf(solve(*root, 300, 300), *button).height, expected) << natural;
    }
}

TEST_F(ConstraintSolverTest, NaturalSizesFillWhatTheConstraintsLeaveOpen)
{
    auto label = add<ui::Label>(*root);
    natural[label.get()] = { 120, 20 };
    auto under = add(*root);
    ui::Constraint::activate({
        label->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
        label->centerYAnchor().constraintEqualTo(root->centerYAnchor(), -10),
        under->topAnchor().constraintEqualTo(label->bottomAnchor()),
        under->centerXAnchor().constraintEqualTo(label->centerXAnchor()),
        under->widthAnchor().constraintEqualTo(label->widthAnchor()),
    });
    // The label is centred at x = 200 and y = 150 - 10 = 140, so its corner is at 200 - 60 = 140
    // and 140 - 10 = 130. The view under it starts at 130 + 20 = 150 and copies its width.
    auto solution = solve(*root, 400, 300);
    EXPECT_EQ(frameOf(solution, *label), (ui::Rect { 140, 130, 120, 20 }));
    EXPECT_EQ(frameOf(solution, *under), (ui::Rect { 140, 150, 120, 0 })) << "a plain view has no natural height";
}

TEST_F(ConstraintSolverTest, ContradictionsAndViewsOutsideTheDomainAreIgnored)
{
    auto box = add(*root);
    // Never added to the root, so the height tied to it is skipped and the constant 30 decides.
    auto outsider = std::make_shared<ui::View>();
    ui::Constraint::activate({
        box->topAnchor().constraintEqualTo(root->topAnchor()),
        box->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
        box->widthAnchor().constraintEqualToConstant(50),
        box->widthAnchor().constraintEqualToConstant(70),
        box->heightAnchor().constraintEqualTo(outsider->heightAnchor()),
        box->heightAnchor().constraintEqualToConstant(30),
    });
    // The two required widths cannot both hold: the 50 activated first stays and the 70 is
    // dropped.
    auto solution = solve(*root, 200, 200);
    EXPECT_EQ(frameOf(solution, *box), (ui::Rect { 0, 0, 50, 30 }));
}

TEST_F(ConstraintSolverTest, NestedPlainViewsShareTheDomainAndFramesAreRelative)
{
    auto card = add(*root);
    auto title = add<ui::Label>(*card);
    natural[title.get()] = { 80, 18 };
    ui::Constraint::activate({
        card->topAnchor().constraintEqualTo(root->topAnchor(), 100),
        card->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20),
        card->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20),
        // The card's height follows from its content, across two levels.
        title->topAnchor().constraintEqualTo(card->topAnchor(), 12),
        title->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 32),
        card->bottomAnchor().constraintEqualTo(title->bottomAnchor(), 12),
    });
    // The card is 360 - 20 - 20 = 320 wide and 12 + 18 + 12 = 42 high. The title is pinned at 32
    // from the root's edge, which is 32 - 20 = 12 inside the card.
    auto solution = solve(*root, 360, 640);
    EXPECT_EQ(frameOf(solution, *card), (ui::Rect { 20, 100, 320, 42 }));
    EXPECT_EQ(frameOf(solution, *title), (ui::Rect { 12, 12, 80, 18 })) << "in the card's coordinates";
}

TEST_F(ConstraintSolverTest, MeasuringGivesTheRootTheSizeItsContentNeeds)
{
    auto bar = add<ui::ProgressView>(*root);
    natural[bar.get()] = { 100, 4 };
    ui::Constraint::activate({
        bar->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20),
        bar->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20),
        bar->bottomAnchor().constraintEqualTo(root->bottomAnchor(), -22),
    });
    // No constraint ties the bar's top to the root, yet the measured height must still contain it:
    // 4 for the bar plus 22 below, with the bar at y = 0.
    auto measured = solve(*root, 300, std::nullopt);
    EXPECT_EQ(measured.height, 4 + 22);
    EXPECT_EQ(frameOf(measured, *bar), (ui::Rect { 20, 0, 260, 4 }));
    // With the height given, the same constraints push the bar down to 120 - 22 - 4 = 94.
    auto placed = solve(*root, 300, 120);
    EXPECT_EQ(frameOf(placed, *bar), (ui::Rect { 20, 94, 260, 4 }));
}

TEST_F(ConstraintSolverTest, ScrollContentIsSizedByItsGuideAndTheFrameGuideIsTheViewport)
{
    auto scroll = std::make_shared<ui::ScrollView>();
    auto column = add<ui::Label>(*scroll);
    natural[column.get()] = { 500, 900 };
    ui::Constraint::activate({
        column->topAnchor().constraintEqualTo(scroll->contentLayoutGuide().topAnchor(), 22),
        column->bottomAnchor().constraintEqualTo(scroll->contentLayoutGuide().bottomAnchor(), -22),
        column->leadingAnchor().constraintEqualTo(scroll->frameLayoutGuide().leadingAnchor(), 18),
        column->trailingAnchor().constraintEqualTo(scroll->frameLayoutGuide().trailingAnchor(), -18),
        scroll->heightAnchor().constraintEqualToConstant(300),
    });
    // The scroll view is the root here. The frame guide is the 390 wide viewport, so the column
    // gets 390 - 36 = 354 instead of its natural 500. The content guide grows to 22 + 900 + 22 =
    // 944, past the viewport's 600, and the scroll view's own height of 300 does not limit it.
    auto solution = solve(*scroll, 390, 600, Solver::Kind::ScrollContent);
    EXPECT_EQ(frameOf(solution, *column), (ui::Rect { 18, 22, 354, 900 }));
    EXPECT_EQ(solution.height, 944);
    EXPECT_EQ(solution.width, 0) << "nothing ties the content's width: it scrolls only up and down";
}
