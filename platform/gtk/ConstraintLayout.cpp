/*
 * Turns the solver's frames into GTK sizes and positions for one view's children. Measuring solves
 * the domain to report its natural size; allocating solves it at the given size, writes the frames
 * into the views and then places the child widgets. A view inside another's domain skips the
 * solving and relies on frames its domain's top has already written.
 */
#include "ConstraintLayout.h"

#include "LayoutSupport.h"
#include "ViewContainer.h"
#include "ViewPeer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace gtkui {

bool ConstraintLayout::startsDomain() const
{
    if (mode_ == Mode::ScrollContent)
        return true;
    // A view also starts a domain when it has no superview, or when its superview does not lay out
    // subviews by constraints.
    ui::View* superview = view_.superview();
    return !superview || !LayoutSupport::constrainsSubviews(*superview);
}

// A dimension left empty is for the solver to find, as measure() does with the one it is asked
// for.
ConstraintSolver::Solution ConstraintLayout::solve(std::optional<double> width, std::optional<double> height) const
{
    ConstraintSolver::Problem problem;
    problem.root = &view_;
    problem.kind = mode_ == Mode::ScrollContent ? ConstraintSolver::Kind::ScrollContent : ConstraintSolver::Kind::Plain;
    problem.width = width;
    problem.height = height;
    ConstraintSolver::Hooks hooks;
    hooks.placesSubviews = [](ui::View& view) { return LayoutSupport::placesSubviews(view); };
    hooks.naturalSize = [](ui::View& view, ui::LayoutAxis axis, double across) {
        return LayoutSupport::naturalSize(view, axis, across);
    };
    return ConstraintSolver::solve(problem, hooks);
}

void ConstraintLayout::measure(GtkWidget*, GtkOrientation orientation, int forSize, int& minimum,
                               int& natural) noexcept
{
    // Only a domain's top has a size of its own to offer (a plain view in a
    // stack); a scroll view's content is as large as the scroll view makes
    // it. Nothing asks for room it must have, so a window can always shrink.
    minimum = 0;
    natural = 0;
    if (mode_ == Mode::ScrollContent || !startsDomain())
        return;
    // GTK passes -1 when the other dimension is open; otherwise forSize is a height for a
    // horizontal request and a width for a vertical one.
    std::optional<double> given;
    if (forSize >= 0)
        given = forSize;
    if (orientation == GTK_ORIENTATION_HORIZONTAL)
        natural = static_cast<int>(solve(std::nullopt, given).width);
    else
        natural = static_cast<int>(solve(given, std::nullopt).height);
}

void ConstraintLayout::allocate(GtkWidget* container, int width, int height) noexcept
{
    if (!startsDomain()) {
        placeChildren(container, 0, 0);
        return;
    }
    auto solution = solve(width, height);
    for (auto& [view, frame] : solution.frames)
        view->setFrame(frame);
    if (mode_ == Mode::Plain) {
        // With a superview, this view's own frame belongs to whatever lays that superview out.
        if (!view_.superview())
            view_.setFrame({ 0, 0, double(width), double(height) });
        placeChildren(container, 0, 0);
        return;
    }
    ViewContainer::setScrollExtent(container, solution.width, solution.height, width, height);
    auto offset = ViewContainer::scrollOffset(container);
    placeChildren(container, offset.x, offset.y);
}

void ConstraintLayout::placeChildren(GtkWidget* container, double offsetX, double offsetY) const
{
    for (auto& subview : view_.subviews()) {
        GtkWidget* widget = ViewPeer::widgetOf(*subview);
        // A subview's widget may not exist or may sit in another container, and then it is not
        // placed here.
        if (!widget || gtk_widget_get_parent(widget) != container)
            continue;
        auto frame = subview->frame();
        // Subtracting the offset scrolls the content: a frame at y 120 with an offset of 50.4
        // gives 69.6, placed at 70.
        LayoutSupport::place(widget, static_cast<int>(std::lround(frame.x - offsetX)),
                             static_cast<int>(std::lround(frame.y - offsetY)), static_cast<int>(frame.width),
                             static_cast<int>(frame.height));
    }
}

}
