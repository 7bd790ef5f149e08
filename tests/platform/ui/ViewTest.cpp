/*
 * Checks the view tree and what hangs on it: who owns whom, how moves and removals keep the lists
 * in step, and which changes reach the renderer. A superview owns its subviews by shared pointers,
 * while the links back up are non-owning and read as null once the target is gone. Stack views add
 * a second list, the arrangement, whose members are also subviews. The last tests pin starting
 * values and the equality of colours and fonts.
 */
#include "RecordingRenderer.h"

#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using ui::View;

TEST(ViewTest, AddingASubviewMovesItFromItsFormerSuperview)
{
    auto first = std::make_shared<View>();
    auto second = std::make_shared<View>();
    auto child = std::make_shared<View>();
    first->addSubview(child);
    // No removal is asked for first, so adding has to take the child out of the old list itself;
    // otherwise two parents would own it.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    ASSERT_EQ(second->subviews().size(), 1u);
    EXPECT_EQ(second->subviews()[0], child);
    EXPECT_EQ(child->superview(), second.get());
    EXPECT_TRUE(child->isDescendantOf(*second));
    EXPECT_FALSE(child->isDescendantOf(*first));
}

TEST(ViewTest, ReAddingASubviewBringsItToTheTopWithoutDuplicating)
{
    auto parent = std::make_shared<View>();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->addSubview(a);
    // The list runs from bottom to top: a, b becomes b, a, because the second add moves a to the
    // end.
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>> { b, a }));
}

TEST(ViewTest, SuperviewOwnsSubviewsAndSubviewsDoNotKeepTheirSuperview)
{
    std::weak_ptr<View> weakChild;
    std::weak_ptr<View> weakParent;
    // Owned outside the inner scope, so it outlives its parent, while the other child does not.
    auto survivor = std::make_shared<View>();
    {
        auto parent = std::make_shared<View>();
        auto child = std::make_shared<View>();
        parent->addSubview(child);
        parent->addSubview(survivor);
        weakChild = child;
        weakParent = parent;
        // From here on the parent is the child's sole owner.
        child.reset();
        EXPECT_FALSE(weakChild.expired()) << "the superview keeps its subview";
    }
    // Had the children owned their parent in return, the cycle would have kept all of them alive
    // past the scope.
    EXPECT_TRUE(weakParent.expired());
    EXPECT_TRUE(weakChild.expired());
    EXPECT_EQ(survivor->superview(), nullptr) << "a subview kept elsewhere forgets its dead superview";
}

TEST(ViewTest, RemovingTheLastOwnerOfAViewFromItsSuperviewIsSafe)
{
    auto parent = std::make_shared<View>();
    std::weak_ptr<View> weakChild;
    {
        auto child = std::make_shared<View>();
        weakChild = child;
        parent->addSubview(child);
    }
    // The pointer from lock() lives to the end of this statement, so the view survives its own
    // removal from the parent's list and is destroyed just after.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired());
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(ViewTest, RemovingAnArrangedSubviewFromItsSuperviewTakesItOutOfTheStack)
{
    auto first = std::make_shared<View>();
    auto second = std::make_shared<ui::Label>("x");
    auto stack = std::make_shared<ui::StackView>(std::vector<std::shared_ptr<View>> { first, second });
    // Custom spacing is stored per view, which gives the stack a third record to clear.
    stack->setCustomSpacing(16, *first);
    ASSERT_EQ(stack->arrangedSubviews().size(), 2u);
    ASSERT_EQ(stack->customSpacing(*first), 16.0);

    // The generic removal knows nothing of stacks at the call, yet the arrangement, the subview
    // list and the spacing must all lose the view.
    first->removeFromSuperview();
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>> { second }));
    EXPECT_EQ(stack->subviews(), (std::vector<std::shared_ptr<View>> { second }));
    EXPECT_FALSE(stack->customSpacing(*first).has_value());
}

TEST(ViewTest, StackArrangementAndTreeStayInStep)
{
    auto stack = std::make_shared<ui::StackView>();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    stack->addArrangedSubview(a);
    // Arranging a again moves it behind b in the arrangement.
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>> { b, a }));
    EXPECT_EQ(stack->subviews().size(), 2u) << "a re-arranged view is not added twice";

    stack->removeArrangedSubview(*b);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>> { a }));
    // The two removals are not symmetric: leaving the arrangement keeps the view in the tree,
    // while leaving the tree also ends the arrangement.
    EXPECT_EQ(b->superview(), stack.get()) << "out of the arrangement, still a subview";
}

TEST(ViewTest, GestureRecognizerKnowsItsViewUntilTheViewGoes)
{
    // Held by the test, so it outlives the view and its link must turn null instead of dangling.
    auto recognizer = std::make_shared<ui::LongPressGestureRecognizer>();
    {
        auto view = std::make_shared<View>();
        view->addGestureRecognizer(recognizer);
        EXPECT_EQ(recognizer->view(), view.get());
    }
    EXPECT_EQ(recognizer->view(), nullptr);
}

TEST(ViewTest, EveryChangeReachesTheRenderer)
{
    test::RendererScope renderer;
    auto parent = std::make_shared<View>();
    auto label = std::make_shared<ui::Label>();
    parent->addSubview(label);
    label->setHidden(true);
    label->setText("Xin chào");
    label->setTextColor(ui::Color::white());
    label->layer().setCornerRadius(10);
    parent->setBackgroundColor(ui::Color(7, 15, 32));
    label->removeFromSuperview();

    EXPECT_TRUE(renderer->changed(*label, ui::ViewProperty::Hidden));
    EXPECT_TRUE(renderer->changed(*label, ui::ViewProperty::Text));
    EXPECT_TRUE(renderer->changed(*label, ui::ViewProperty::TextColor));
    // The corner radius is set on the layer, but the change is reported for the view that has the
    // layer.
    EXPECT_TRUE(renderer->changed(*label, ui::ViewProperty::Layer));
    EXPECT_TRUE(renderer->changed(*parent, ui::ViewProperty::BackgroundColor));
    // The parent appears twice, once for the add and once for the removal.
    EXPECT_EQ(renderer->subviewParents, (std::vector<const View*> { parent.get(), parent.get() }));
}

TEST(ViewTest, ViewClassesStartWithThePlatformDefaults)
{
    auto view = std::make_shared<View>();
    auto label = std::make_shared<ui::Label>();
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(view->isHidden());
    EXPECT_FALSE(view->backgroundColor().has_value());
    EXPECT_FALSE(view->accessibilityIdentifier().has_value());
    EXPECT_EQ(view->contentHuggingPriority(ui::LayoutAxis::Horizontal), 250);
    // A label starts one step above a plain view, so when both compete for spare room the plain
    // view stretches first.
    EXPECT_EQ(label->contentHuggingPriority(ui::LayoutAxis::Horizontal), 251);
    EXPECT_EQ(label->numberOfLines(), 1);
    label->setContentHuggingPriority(250, ui::LayoutAxis::Horizontal);
    EXPECT_EQ(label->contentHuggingPriority(ui::LayoutAxis::Horizontal), 250);
    // Priorities are kept per axis: lowering the horizontal one to 250 leaves the vertical one at
    // 251.
    EXPECT_EQ(label->contentHuggingPriority(ui::LayoutAxis::Vertical), 251);
}

TEST(ColorTest, ColoursCompareByComponentAndGiveFractions)
{
    constexpr ui::Color accent(103, 52, 216);
    // Compared at compile time, which needs the constructor and the equality to be constexpr. It
    // also pins 255 as the alpha used when none is given.
    static_assert(accent == ui::Color(103, 52, 216, 255));
    EXPECT_NE(accent, ui::Color(103, 52, 217));
    EXPECT_NE(ui::Color(0, 0, 0, 255), ui::Color::clear());
    EXPECT_EQ(ui::Color::white(), ui::Color(255, 255, 255));
    // Components run from 0 to 255 and the fraction divides by 255, so 103 gives about 0.404 and
    // the default alpha gives 1.
    EXPECT_DOUBLE_EQ(accent.redFraction(), 103 / 255.0);
    EXPECT_DOUBLE_EQ(accent.alphaFraction(), 1.0);
    EXPECT_EQ(ui::Font::boldSystemFont(14), ui::Font::boldSystemFont(14));
    // Equal size is not enough; the weight takes part in the comparison.
    EXPECT_NE(ui::Font::boldSystemFont(14), ui::Font::systemFont(14));
}
