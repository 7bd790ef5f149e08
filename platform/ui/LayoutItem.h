#pragma once

#include <memory>

namespace ui {

class View;

enum class LayoutAttribute { NotAnAttribute, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

enum class LayoutAxis { Horizontal, Vertical };

// Layout priorities on the platform's 1…1000 scale.
using LayoutPriority = float;
inline constexpr LayoutPriority layoutPriorityRequired = 1000;
inline constexpr LayoutPriority layoutPriorityDefaultHigh = 750;
inline constexpr LayoutPriority layoutPriorityDefaultLow = 250;

// The widest a column of text and buttons grows on a wide window, in points:
// wider, lines get too long to read and buttons too long to aim at.
inline constexpr double readableContentWidth = 600;

// Something constraints can tie an edge or a size of: a view or a layout
// guide. Items are always owned by shared_ptr, so anchors and constraints can
// refer to them weakly.
class LayoutItem : public std::enable_shared_from_this<LayoutItem> {
public:
    virtual ~LayoutItem() = default;

    // The view this item belongs to: the view itself, or the guide's view.
    // Null for a guide whose view is gone.
    virtual View* owningView() = 0;

protected:
    LayoutItem() = default;
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;
};

}
