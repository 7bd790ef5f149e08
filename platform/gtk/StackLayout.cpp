/*
 * Measures and places a stack's views along one axis and across the other. Each pass builds its
 * own list of entries from the current children, so nothing is kept between GTK's calls. The order
 * within a pass matters: measureAlong() fills in the sizes along the axis, distribute() turns them
 * into starts and lengths, and only then can the size across be asked for at the final length.
 * Both measure() and allocate() follow this path, so a size reported for a given length comes from
 * the same sharing out of room.
 */
#include "StackLayout.h"

#include "ViewPeer.h"

#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gtkui {

namespace {

// Any line limit but 1 counts as wrapping, 0 included.
bool isWrappingText(const ui::View& view)
{
    auto* label = dynamic_cast<const ui::Label*>(&view);
    return label && label->numberOfLines() != 1;
}

bool alongIsHorizontal(const ui::StackView& stack)
{
    return stack.axis() == ui::LayoutAxis::Horizontal;
}

}

GtkOrientation StackLayout::alongOrientation() const
{
    return alongIsHorizontal(stack_) ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
}

GtkOrientation StackLayout::acrossOrientation() const
{
    return alongIsHorizontal(stack_) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
}

std::vector<StackLayout::Entry> StackLayout::entries(GtkWidget* container) const
{
    std::vector<Entry> result;
    for (auto& view : stack_.arrangedSubviews()) {
        GtkWidget* widget = ViewPeer::widgetOf(*view);
        if (!widget || gtk_widget_get_parent(widget) != container || !gtk_widget_get_visible(widget))
            continue;
        // A gap is set only once a following visible view turns up, so a hidden view takes its
        // spacing with it: with A, hidden B and C, only A's spacing separates A from C.
        if (!result.empty())
            result.back().gapAfter = stack_.customSpacing(*result.back().view).value_or(stack_.spacing());
        result.push_back({ view.get(), widget, 0, {}, 0, 0 });
    }
    if (!result.empty())
        result.back().gapAfter = 0;
    return result;
}

int StackLayout::acrossFor(const Entry& entry, int across, int length) const
{
    // A negative size means not known yet, as in GTK's measuring, and is passed on.
    if (across < 0)
        return -1;
    if (stack_.alignment() == ui::StackAlignment::Fill)
        return across;
    auto natural = LayoutSupport::measure(*entry.view, entry.widget, acrossOrientation(), length);
    // The stack's size wins over the view's minimum: across 100, minimum 120 and natural 150 give
    // 100. The inner min also keeps the lower bound from passing the upper one, which clamp
    // requires.
    return std::clamp(natural.natural, std::min(natural.minimum, across), across);
}

void StackLayout::measureAlong(std::vector<Entry>& entries, int across) const
{
    // Sizes trade height for width only: a row measures its views' widths
    // alone, a column their heights for the width it gives them.
    if (alongIsHorizontal(stack_))
        across = -1;
    for (auto& entry : entries) {
        // In a column that does not fill, this is the view's own natural width up to the stack's,
        // so its height is measured for that width.
        int acrossSize = acrossFor(entry, across, -1);
        entry.along = LayoutSupport::measure(*entry.view, entry.widget, alongOrientation(), acrossSize);
    }
}

void StackLayout::distribute(std::vector<Entry>& entries, double length) const
{
    if (entries.empty())
        return;
    const double gaps = std::accumulate(entries.begin(), entries.end(), 0.0,
                                        [](double sum, const Entry& e) { return sum + e.gapAfter; });
    // For a length of 300 with two gaps of 10 the room is 280. Naturals of 100, 80 and 60 leave 40
    // over, which go to one view; with a room of 200 the views give up 40 instead. Gaps never
    // shrink.
    const double room = std::max(0.0, length - gaps);
    double naturals = 0;
    for (auto& entry : entries) {
        entry.length = entry.along.natural;
        naturals += entry.along.natural;
    }
    if (room >= naturals)
        stretchLeastHugging(entries, room - naturals);
    else
        shrinkWrappingTextFirst(entries, naturals - room);

    // Positions stay fractional here; allocate() rounds them.
    double position = 0;
    for (auto& entry : entries) {
        entry.start = position;
        position += entry.length + entry.gapAfter;
    }
}

void StackLayout::stretchLeastHugging(std::vector<Entry>& entries, double extra) const
{
    const auto axis = stack_.axis();
    // Needs at least one entry, which distribute() has checked. When priority and natural size
    // both tie, the first view stretches.
    auto stretch = std::min_element(entries.begin(), entries.end(), [axis](const Entry& a, const Entry& b) {
        float hugA = a.view->contentHuggingPriority(axis);
        float hugB = b.view->contentHuggingPriority(axis);
        if (hugA != hugB)
            return hugA < hugB;
        return a.along.natural > b.along.natural;
    });
    stretch->length += extra;
}

// Text that can wrap gives way first, then everything else, each giving up
// the same share of what it could spare above its minimum.
void StackLayout::shrinkWrappingTextFirst(std::vector<Entry>& entries, double deficit)
{
    // A deficit of 90 with a label that can spare 60 takes all 60 in the first pass and leaves 30
    // for the second. If the other views can spare 40, each gives 30 / 40 of its own part. When
    // even the minimums do not fit, the views stay at their minimum and run past the end.
    for (bool wrapping : { true, false }) {
        double spare = 0;
        for (auto& entry : entries) {
            if (isWrappingText(*entry.view) == wrapping)
                spare += entry.length - entry.along.minimum;
        }
        const double share = spare > 0 ? std::min(1.0, deficit / spare) : 0;
        for (auto& entry : entries) {
            if (isWrappingText(*entry.view) != wrapping)
                continue;
            double given = (entry.length - entry.along.minimum) * share;
            entry.length -= given;
            deficit -= given;
        }
    }
}

void StackLayout::measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                          int& natural) noexcept
{
    auto list = entries(container);
    minimum = 0;
    natural = 0;
    if (list.empty())
        return;
    if (orientation == alongOrientation()) {
        measureAlong(list, forSize);
        for (auto& entry : list) {
            minimum += entry.along.minimum;
            natural += entry.along.natural;
            double gap = entry.gapAfter;
            // Gaps count in the minimum too, since distribute() takes them off before sharing out
            // room.
            minimum += static_cast<int>(std::lround(gap));
            natural += static_cast<int>(std::lround(gap));
        }
        return;
    }
    // Across the axis: as large as the largest view, each measured at the
    // length it gets along the axis when that is known.
    if (forSize >= 0) {
        // The size across is what is being asked for, so the views are measured along the axis
        // without it.
        measureAlong(list, -1);
        distribute(list, forSize);
    }
    for (auto& entry : list) {
        int length = forSize >= 0 ? static_cast<int>(std::lround(entry.length)) : -1;
        auto size = LayoutSupport::measure(*entry.view, entry.widget, orientation, length);
        minimum = std::max(minimum, size.minimum);
        natural = std::max(natural, size.natural);
    }
}

void StackLayout::allocate(GtkWidget* container, int width, int height) noexcept
{
    const bool horizontal = alongIsHorizontal(stack_);
    const int along = horizontal ? width : height;
    const int across = horizontal ? height : width;
    auto list = entries(container);
    measureAlong(list, across);
    distribute(list, along);

    for (auto& entry : list) {
        int start = static_cast<int>(std::lround(entry.start));
        // The end is rounded rather than the length, so neighbours without a gap meet exactly:
        // start 33.33 and length 33.33 give pixels 33 to 67, and the next view starts at 67.
        int length = static_cast<int>(std::lround(entry.start + entry.length)) - start;
        int size = acrossFor(entry, across, length);
        // A view that fills has size equal to across and so offset 0; one of 50 in 101 starts at
        // 25.
        int offset = (across - size) / 2;
        ui::Rect frame = horizontal ? ui::Rect { double(start), double(offset), double(length), double(size) }
                                    : ui::Rect { double(offset), double(start), double(size), double(length) };
        entry.view->setFrame(frame);
        LayoutSupport::place(entry.widget, int(frame.x), int(frame.y), int(frame.width), int(frame.height));
    }

    // Subviews outside the arrangement cover the stack.
    for (auto& view : stack_.subviews()) {
        GtkWidget* widget = ViewPeer::widgetOf(*view);
        if (!widget || gtk_widget_get_parent(widget) != container)
            continue;
        auto& arranged = stack_.arrangedSubviews();
        // This also passes over arranged views that are hidden; they keep the frame they had.
        if (std::find(arranged.begin(), arranged.end(), view) != arranged.end())
            continue;
        view->setFrame({ 0, 0, double(width), double(height) });
        LayoutSupport::place(widget, 0, 0, width, height);
    }
}

}
