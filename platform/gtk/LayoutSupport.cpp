/*
 * Works out widget sizes from GTK's own request and the constant size constraints a view has on
 * itself, and tells from a view's peer whether constraints place its subviews. measure() is the
 * centre: it completes the size across, asks GTK, then lets the constants override the answer.
 * naturalSize() passes controls and stacks through the same steps. Nothing is kept between calls,
 * so a changed constraint counts at the next one.
 */
#include "LayoutSupport.h"

#include "ViewPeer.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace gtkui {

namespace {

// The constant of the view's own size constraint of this relation along the
// axis; the last activated wins.
std::optional<double> sizeConstant(const ui::View& view, ui::LayoutAxis axis, ui::LayoutRelation relation)
{
    const auto attribute = axis == ui::LayoutAxis::Horizontal ? ui::LayoutAttribute::Width : ui::LayoutAttribute::Height;
    std::optional<double> size;
    for (auto& constraint : view.constraints()) {
        if (constraint->hasSecondItem() || constraint->firstAttribute() != attribute
            || constraint->relation() != relation)
            continue;
        auto first = constraint->firstItem();
        // Compared as LayoutItem pointers, since a base may lie at another address than the View.
        // A negative constant counts as 0.
        if (first.get() == static_cast<const ui::LayoutItem*>(&view))
            size = std::max(0.0, constraint->constant());
    }
    return size;
}

}

std::optional<double> LayoutSupport::constantSize(const ui::View& view, ui::LayoutAxis axis)
{
    return sizeConstant(view, axis, ui::LayoutRelation::Equal);
}

LayoutSupport::Size LayoutSupport::measure(const ui::View& view, GtkWidget* widget, GtkOrientation orientation,
                                           int forSize)
{
    const auto axis = orientation == GTK_ORIENTATION_HORIZONTAL ? ui::LayoutAxis::Horizontal : ui::LayoutAxis::Vertical;
    const auto across = axis == ui::LayoutAxis::Horizontal ? ui::LayoutAxis::Vertical : ui::LayoutAxis::Horizontal;
    Size size;
    // Text wraps by its width: with a fixed width of 200 and no size given across, the height is
    // asked for at 200, not for an unwrapped line.
    if (forSize < 0) {
        if (auto fixed = constantSize(view, across))
            forSize = static_cast<int>(std::lround(*fixed));
    }
    gtk_widget_measure(widget, orientation, forSize, &size.minimum, &size.natural, nullptr, nullptr);
    if (auto fixed = constantSize(view, axis)) {
        int length = static_cast<int>(std::lround(*fixed));
        size = { length, length };
    }
    if (auto most = sizeConstant(view, axis, ui::LayoutRelation::LessThanOrEqual)) {
        int length = static_cast<int>(std::lround(*most));
        size = { std::min(size.minimum, length), std::min(size.natural, length) };
    }
    // Applied last, so the smallest size wins over both the largest and a fixed one: a natural 120
    // with at most 80 and at least 100 becomes 80, then 100.
    if (auto least = sizeConstant(view, axis, ui::LayoutRelation::GreaterThanOrEqual)) {
        int length = static_cast<int>(std::lround(*least));
        size = { std::max(size.minimum, length), std::max(size.natural, length) };
    }
    return size;
}

std::optional<double> LayoutSupport::naturalSize(ui::View& view, ui::LayoutAxis axis, double across)
{
    auto* peer = ViewPeer::of(view);
    // Nullopt, unlike 0, tells the caller there is no natural size; a view without a peer has none
    // either.
    if (!peer || (peer->kind() != ViewPeer::Kind::Control && peer->kind() != ViewPeer::Kind::Stack))
        return std::nullopt;
    int forSize = across < 0 ? -1 : static_cast<int>(std::lround(across));
    return measure(view, peer->widget(), orientation(axis), forSize).natural;
}

bool LayoutSupport::placesSubviews(const ui::View& view)
{
    auto* peer = ViewPeer::of(view);
    return peer && peer->kind() == ViewPeer::Kind::Plain && !view.isHidden();
}

bool LayoutSupport::constrainsSubviews(const ui::View& view)
{
    auto* peer = ViewPeer::of(view);
    return peer && (peer->kind() == ViewPeer::Kind::Plain || peer->kind() == ViewPeer::Kind::Scroll);
}

void LayoutSupport::place(GtkWidget* child, int x, int y, int width, int height)
{
    if (!gtk_widget_get_visible(child))
        return;
    int minimum = 0;
    // The minimum is measured but not applied: the child is given the size passed in, with
    // negatives raised to 0.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    GtkAllocation allocation { x, y, std::max(0, width), std::max(0, height) };
    gtk_widget_size_allocate(child, &allocation, -1);
}

GtkOrientation LayoutSupport::orientation(ui::LayoutAxis axis)
{
    return axis == ui::LayoutAxis::Horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
}

}
