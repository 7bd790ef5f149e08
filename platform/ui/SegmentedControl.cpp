/*
 * Keeps segment titles, the selected index and appearance settings, and announces each change
 * through propertyChanged() after storing it. Setters announce even an unchanged value, but a
 * rejected selection is neither stored nor announced.
 */
#include "SegmentedControl.h"

#include <algorithm>

namespace ui {

void SegmentedControl::insertSegment(std::string title, int index, Animated)
{
    // The upper bound is the count itself, so an index past the end appends.
    index = std::clamp(index, 0, numberOfSegments());
    titles_.insert(titles_.begin() + index, std::move(title));
    // Titles at or after the insertion point move up one, and the selection moves with its title:
    // with B selected at 1 in A, B, inserting at 1 makes it 2, while inserting at 2 leaves it.
    if (selected_ != noSegment && selected_ >= index)
        ++selected_;
    propertyChanged(ViewProperty::Segments);
}

std::string SegmentedControl::titleForSegment(int index) const
{
    if (index < 0 || index >= numberOfSegments())
        return {};
    return titles_[static_cast<std::size_t>(index)];
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index != noSegment && (index < 0 || index >= numberOfSegments()))
        return;
    selected_ = index;
    propertyChanged(ViewProperty::SelectedSegment);
}

void SegmentedControl::setSelectedSegmentTintColor(std::optional<Color> color)
{
    selectedTint_ = color;
    propertyChanged(ViewProperty::SegmentAppearance);
}

std::optional<TextAttributes> SegmentedControl::titleTextAttributes(ControlState state) const
{
    if (auto it = attributes_.find(state); it != attributes_.end())
        return it->second;
    return std::nullopt;
}

void SegmentedControl::setTitleTextAttributes(TextAttributes attributes, ControlState state)
{
    attributes_[state] = attributes;
    propertyChanged(ViewProperty::SegmentAppearance);
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool apportions)
{
    apportions_ = apportions;
    propertyChanged(ViewProperty::SegmentAppearance);
}

}
