#pragma once

#include "Animated.h"
#include "Control.h"
#include "TextAttributes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A row of titled segments, one of them selected. ValueChanged is sent only
// when the user chooses a segment, never when the app sets the selection.
class SegmentedControl : public Control {
public:
    static constexpr int noSegment = -1;

    // index is clamped to 0…numberOfSegments(); the selected segment stays
    // the same segment.
    void insertSegment(std::string title, int index, Animated animated);
    int numberOfSegments() const { return static_cast<int>(titles_.size()); }
    // Empty for an index out of range.
    std::string titleForSegment(int index) const;

    int selectedSegmentIndex() const { return selected_; }
    // noSegment or a segment's index; any other value is ignored.
    void setSelectedSegmentIndex(int index);

    std::optional<Color> selectedSegmentTintColor() const { return selectedTint_; }
    void setSelectedSegmentTintColor(std::optional<Color> color);

    // The title's colour and font in a state (Normal, Selected).
    std::optional<TextAttributes> titleTextAttributes(ControlState state) const;
    void setTitleTextAttributes(TextAttributes attributes, ControlState state);

    // On: each segment as wide as its title needs; off: all equally wide.
    bool apportionsSegmentWidthsByContent() const { return apportions_; }
    void setApportionsSegmentWidthsByContent(bool apportions);

private:
    std::vector<std::string> titles_;
    int selected_ = noSegment;
    std::optional<Color> selectedTint_;
    std::map<ControlState, TextAttributes> attributes_;
    bool apportions_ = false;
};

}
