/*
 * Checks the view builders makePill, makeButton and addPillBar through the properties, actions and
 * constraints of the views they return. Looks copies the visual properties of a button once, so a
 * test can hold them against expected values one by one or compare two buttons whole. Actions and
 * constraints are not part of Looks and are read from the button itself. The last test also checks
 * how the bar, its row and the screen are nested and tied together.
 */
#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/UserInput.h"

#include "support/ExpectedConstraint.h"

#include <gtest/gtest.h>

using ui::ControlEvent;

namespace {

// Everything a pill or full-width button looks like, for comparing two.
struct Looks {
    std::string title;
    std::optional<ui::Color> titleColor;
    ui::Font font;
    ui::EdgeInsets insets;
    ui::ContentHorizontalAlignment alignment;
    std::optional<ui::Color> background;
    double cornerRadius;
    double borderWidth;
    std::optional<ui::Color> borderColor;

    // Copies values out of the button, so a Looks keeps what the button showed at this moment,
    // whatever is changed on it later.
    explicit Looks(const ui::Button& b)
        : title(b.title())
        , titleColor(b.titleColor())
        , font(b.font())
        , insets(b.contentEdgeInsets())
        , alignment(b.contentHorizontalAlignment())
        , background(b.backgroundColor())
        , cornerRadius(b.layer().cornerRadius())
        , borderWidth(b.layer().borderWidth())
        , borderColor(b.layer().borderColor())
    {
    }
    // Compares member by member, so a field added above joins the comparison by itself as long as
    // its type has an equality of its own.
    friend bool operator==(const Looks&, const Looks&) = default;
};

}

TEST(ViewKitTest, PillHasTheKitLooks)
{
    auto pill = makePill("⟳");
    Looks looks(*pill);
    EXPECT_EQ(looks.title, "⟳");
    EXPECT_EQ(looks.titleColor, ZEL_Nivra::text);
    EXPECT_EQ(looks.font, ui::Font::boldSystemFont(14));
    EXPECT_EQ(looks.insets, (ui::EdgeInsets { 6, 12, 6, 12 }));
    EXPECT_EQ(looks.background, ZEL_Nivra::bg);
    EXPECT_EQ(looks.cornerRadius, 10);
    EXPECT_EQ(looks.borderWidth, 1);
    EXPECT_EQ(looks.borderColor, ZEL_Nivra::line);
    EXPECT_TRUE(pill->constraints().empty()) << "its size follows from title and insets";
}

TEST(ViewKitTest, TwoPillsAreDistinctLookAlikesThatIgnoreTapsUntilGivenAnAction)
{
    auto first = makePill("◀");
    auto second = makePill("◀");
    // Compares the pointers: two calls with the same title must give two views, not one shared
    // view.
    EXPECT_NE(first, second);
    EXPECT_TRUE(Looks(*first) == Looks(*second));
    for (auto& pill : { first, second }) {
        EXPECT_EQ(pill->actionCount(ControlEvent::TouchUpInside), 0u);
        EXPECT_EQ(pill->actionCount(ControlEvent::ValueChanged), 0u);
    }

    // The action sits on the first pill alone. Tapping the second one first must leave the count
    // at 0, and the tap on the first then brings it to 1, which shows that the 0 was not due to
    // taps having no effect.
    int taps = 0;
    first->addAction(ControlEvent::TouchUpInside, [&] { ++taps; });
    ui::UserInput::tap(*second);
    EXPECT_EQ(taps, 0) << "the other pill has its own actions";
    ui::UserInput::tap(*first);
    EXPECT_EQ(taps, 1);
}

TEST(ViewKitTest, FullWidthButtonIsLeftAlignedWhiteOnItsColourWithAnActiveHeight)
{
    auto button = makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::accent, 52);
    Looks looks(*button);
    EXPECT_EQ(looks.title, "🔍  Tìm robot trong WiFi");
    EXPECT_EQ(looks.titleColor, ui::Color::white());
    EXPECT_EQ(looks.font, ui::Font::boldSystemFont(16));
    EXPECT_EQ(looks.alignment, ui::ContentHorizontalAlignment::Left);
    EXPECT_EQ(looks.insets, (ui::EdgeInsets { 0, 16, 0, 16 }));
    EXPECT_EQ(looks.background, ZEL_Nivra::accent);
    EXPECT_EQ(looks.cornerRadius, 13);
    EXPECT_EQ(looks.borderWidth, 1);
    EXPECT_EQ(looks.borderColor, ZEL_Nivra::line);
    EXPECT_EQ(button->actionCount(ControlEvent::TouchUpInside), 0u);

    // Stops the test here if the count is wrong, because the next line indexes the first
    // constraint.
    ASSERT_EQ(button->constraints().size(), 1u);
    auto& height = *button->constraints()[0];
    EXPECT_TRUE(height.isActive());
    EXPECT_EQ(height.firstItem().get(), button.get());
    EXPECT_EQ(height.firstAttribute(), ui::LayoutAttribute::Height);
    EXPECT_FALSE(height.hasSecondItem());
    EXPECT_EQ(height.constant(), 52);
    EXPECT_EQ(height.relation(), ui::LayoutRelation::GreaterThanOrEqual) << "taller when large text needs it";
}

TEST(ViewKitTest, FullWidthButtonKeepsItsHeightWhenArrangedInAStack)
{
    auto stack = std::make_shared<ui::StackView>();
    auto button = makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52);
    stack->addArrangedSubview(button);
    // Still exactly one constraint after the stack has taken the button in: the stack neither adds
    // one to the button nor removes or switches off its height.
    ASSERT_EQ(button->constraints().size(), 1u);
    EXPECT_TRUE(button->constraints()[0]->isActive());
    EXPECT_EQ(button->backgroundColor(), ZEL_Nivra::card);
}

TEST(ViewKitTest, PillBarRowsItsItemsOnTheCardColourFromTheScreensTop)
{
    auto screen = std::make_shared<ui::View>();
    auto back = makePill("◀");
    auto reload = makePill("⟳");
    // The closing 4 is the space above and below the row. It comes back in the expected
    // constraints as 4 at the row's top and -4 at its bottom.
    auto [bar, row] = addPillBar(*screen, screen->safeAreaLayoutGuide().topAnchor(), { back, reload }, 4);

    ASSERT_EQ(screen->subviews().size(), 1u);
    EXPECT_EQ(screen->subviews()[0], bar);
    ASSERT_EQ(bar->subviews().size(), 1u);
    EXPECT_EQ(bar->subviews()[0], row);
    EXPECT_EQ(bar->backgroundColor(), ZEL_Nivra::card);
    EXPECT_FALSE(bar->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(row->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(row->arrangedSubviews(), (std::vector<std::shared_ptr<ui::View>> { back, reload }));
    EXPECT_EQ(row->spacing(), 8);
    EXPECT_EQ(row->alignment(), ui::StackAlignment::Center);

    using A = ui::LayoutAttribute;
    // The bottom constant is negative because y grows downwards: the row ends 4 above the bar's
    // end. The bar starts at the screen's own top while the row starts at the safe area, so the
    // card colour also fills the space above the safe area.
    const test::ExpectedConstraint expected[] = {
        { bar.get(), A::Top, screen.get(), A::Top, 0 },
        { bar.get(), A::Leading, screen.get(), A::Leading, 0 },
        { bar.get(), A::Trailing, screen.get(), A::Trailing, 0 },
        { row.get(), A::Top, &screen->safeAreaLayoutGuide(), A::Top, 4 },
        { row.get(), A::Bottom, bar.get(), A::Bottom, -4 },
    };
    test::expectConstraints(expected);
}
