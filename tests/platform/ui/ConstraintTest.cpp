/*
 * Builds constraints from anchors and checks who holds them, what they refer to and what the
 * renderer is told. A constraint starts inactive; activating it adds it to the view of its first
 * item and reports the newly activated ones as one batch. That view then owns the constraint,
 * while the item on the other side is not kept alive by it. The recorder stores batch sizes, so an
 * expected { 4 } means one batch of four, not four batches.
 */
#include "RecordingRenderer.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using ui::Constraint;
using ui::LayoutAttribute;
using ui::View;

TEST(ConstraintTest, AnchorsMakeInactiveConstraintsThatActivateInOneBatch)
{
    test::RendererScope renderer;
    auto root = std::make_shared<View>();
    auto bar = std::make_shared<View>();
    root->addSubview(bar);

    auto top = bar->topAnchor().constraintEqualTo(root->safeAreaLayoutGuide().topAnchor(), 8);
    auto leading = bar->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 8);
    // The constant is negative because it is an offset from the root's trailing edge: -8 moves the
    // bar's edge inwards, matching the +8 on the leading side.
    auto trailing = bar->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -8);
    auto height = bar->heightAnchor().constraintEqualToConstant(38);
    EXPECT_FALSE(top->isActive());
    EXPECT_TRUE(bar->constraints().empty());

    Constraint::activate({ top, leading, trailing, height });
    EXPECT_TRUE(top->isActive() && leading->isActive() && trailing->isActive() && height->isActive());
    // The bar is the first item of all four constraints, so it holds them all, including the three
    // that also refer to the root.
    EXPECT_EQ(bar->constraints().size(), 4u);
    EXPECT_EQ(renderer->activatedBatches, std::vector<std::size_t> { 4 });

    EXPECT_EQ(top->firstItem().get(), bar.get());
    EXPECT_EQ(top->firstAttribute(), LayoutAttribute::Top);
    EXPECT_EQ(top->secondItem().get(), &root->safeAreaLayoutGuide());
    EXPECT_EQ(top->secondAttribute(), LayoutAttribute::Top);
    EXPECT_EQ(top->constant(), 8);
    EXPECT_EQ(trailing->constant(), -8);
    // A size set to a constant has no other side, so there is no second item to ask for.
    EXPECT_FALSE(height->hasSecondItem());
    EXPECT_EQ(height->firstAttribute(), LayoutAttribute::Height);
    EXPECT_EQ(height->constant(), 38);
}

TEST(ConstraintTest, ActivatingTwiceAddsNothingAndDeactivationRemoves)
{
    test::RendererScope renderer;
    auto view = std::make_shared<View>();
    auto width = view->widthAnchor().constraintEqualToConstant(10);
    Constraint::activate({ width });
    // The width is already active, so this call neither adds a duplicate to the view nor sends the
    // renderer another batch.
    Constraint::activate({ width });
    EXPECT_EQ(view->constraints().size(), 1u);
    EXPECT_EQ(renderer->activatedBatches, std::vector<std::size_t> { 1 });

    // Changing a single constraint goes through the batch report too, as a batch of one.
    width->setActive(false);
    EXPECT_FALSE(width->isActive());
    EXPECT_TRUE(view->constraints().empty());
    EXPECT_EQ(renderer->deactivatedBatches, std::vector<std::size_t> { 1 });
}

TEST(ConstraintTest, GuideConstraintsLiveOnTheGuidesViewAndKnowTheGuideKind)
{
    auto scroll = std::make_shared<ui::ScrollView>();
    auto stack = std::make_shared<View>();
    scroll->addSubview(stack);
    // The first item here is a guide, which holds no constraints itself, so the scroll view that
    // owns the guide gets this one. The next starts from the stack, so each view ends up with one.
    auto c = scroll->contentLayoutGuide().topAnchor().constraintEqualTo(stack->topAnchor(), -22);
    auto f = stack->leadingAnchor().constraintEqualTo(scroll->frameLayoutGuide().leadingAnchor(), 18);
    Constraint::activate({ c, f });
    EXPECT_EQ(scroll->constraints().size(), 1u);
    EXPECT_EQ(stack->constraints().size(), 1u);
    // The second item comes back as a general item pointer; the cast yields null if it is not a
    // layout guide, hence the assertion before its kind is read.
    auto guide = std::dynamic_pointer_cast<ui::LayoutGuide>(f->secondItem());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->kind(), ui::LayoutGuide::Kind::ScrollFrame);
    EXPECT_EQ(guide->owningView(), scroll.get());
}

TEST(ConstraintTest, ConstraintsDieWithTheirViewAndDoNotKeepOtherItemsAlive)
{
    auto root = std::make_shared<View>();
    std::weak_ptr<Constraint> weakConstraint;
    {
        // The child is never added to the root, so the end of this block releases its last owner,
        // and its active constraint with it.
        auto child = std::make_shared<View>();
        auto c = child->topAnchor().constraintEqualTo(root->topAnchor());
        Constraint::activate({ c });
        weakConstraint = c;
    }
    EXPECT_TRUE(weakConstraint.expired()) << "only the child's view held it";
    EXPECT_EQ(root.use_count(), 1) << "the constraint held the root weakly";
}
