/*
 * Checks the selection rules of a segmented control with three segments and a counter on its
 * ValueChanged event. Selections are made in two ways, by the app through the setter and by the
 * user through UserInput, and the counter tells them apart.
 */
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/UserInput.h"

#include <gtest/gtest.h>

using ui::SegmentedControl;

namespace {

// The action keeps a reference to the caller's counter, so the counter has to outlive the control.
std::shared_ptr<SegmentedControl> threeSites(int& changes)
{
    auto control = std::make_shared<SegmentedControl>();
    for (int i = 0; i < 3; ++i)
        control->insertSegment(std::vector<std::string> { "Website", "ZEL Server", "Assistant.test" }[i], i,
                               ui::Animated::No);
    control->addAction(ui::ControlEvent::ValueChanged, [&changes] { ++changes; });
    return control;
}

}

TEST(SegmentedControlTest, ValueChangedIsSentOnlyWhenTheUserChooses)
{
    int changes = 0;
    auto control = threeSites(changes);
    // Inserting segments selects none of them.
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::noSegment);

    control->setSelectedSegmentIndex(2);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, 0) << "the app's own selection is silent";

    EXPECT_TRUE(ui::UserInput::chooseSegment(*control, 1));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);

    // A refused choice returns false, sends no event and leaves the selection alone. Valid indexes
    // are 0 to 2, so 3 and -1 lie just outside.
    EXPECT_FALSE(ui::UserInput::chooseSegment(*control, 1)) << "the selected segment again";
    EXPECT_FALSE(ui::UserInput::chooseSegment(*control, 3));
    EXPECT_FALSE(ui::UserInput::chooseSegment(*control, -1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
}

TEST(SegmentedControlTest, SegmentsInsertAtClampedIndexesAndKeepTheSelection)
{
    int changes = 0;
    auto control = threeSites(changes);
    control->setSelectedSegmentIndex(1);
    // -5 becomes 0 and pushes the selected "ZEL Server" from index 1 to 2; 99 becomes 4, the end.
    // The selection follows the segment and not the number.
    control->insertSegment("first", -5, ui::Animated::No);
    control->insertSegment("last", 99, ui::Animated::Yes);
    ASSERT_EQ(control->numberOfSegments(), 5);
    EXPECT_EQ(control->titleForSegment(0), "first");
    EXPECT_EQ(control->titleForSegment(4), "last");
    EXPECT_EQ(control->titleForSegment(control->selectedSegmentIndex()), "ZEL Server");
    // With five segments the last valid index is 4.
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->titleForSegment(control->selectedSegmentIndex()), "ZEL Server") << "out of range is ignored";
}

TEST(SegmentedControlTest, TitleAttributesAreKeptPerState)
{
    SegmentedControl control;
    control.setTitleTextAttributes({ ui::Color::white(), ui::Font::boldSystemFont(14) }, ui::ControlState::Selected);
    control.setTitleTextAttributes({ ui::Color(141, 155, 183), ui::Font::boldSystemFont(14) }, ui::ControlState::Normal);
    // Normal was set after Selected, so this would fail if the two states shared one entry.
    EXPECT_EQ(control.titleTextAttributes(ui::ControlState::Selected)->foregroundColor, ui::Color::white());
    EXPECT_EQ(control.titleTextAttributes(ui::ControlState::Normal)->foregroundColor, ui::Color(141, 155, 183));
}
