#pragma once

#include "platform/ui/LayoutItem.h"
#include "platform/ui/Rect.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
class View;
}

namespace gtkui {

// Why not GTK's own GtkConstraintLayout: it measures every child with no
// width given (for_size -1) and never asks again once the width is solved,
// so wrapped text, which most screens have, gets the height of some other
// width. The case: a wrapping label held to both sides of a box 200 pixels
// wide, a button 8 pixels below it. GTK 4.8 gave the label 473 pixels of
// height where its text needs 91 at that width (its height at its narrowest
// width), and put the button at y 481 instead of 99.
// GtkLayoutTest.WrappedTextGetsItsHeightForItsWidthWhereGtksConstraintLayoutGivesAnother
// keeps that case beside ours, and fails once GTK measures for the width.
//
// Solves the layout equations of one layout domain: a view placed by
// something else (a window, a stack, a dialog) and every view below it whose
// superview lets constraints place its subviews (plain views). Scroll views
// start a domain of their own for their content.
//
// The app's constraints are equalities, and bounds on a size, so the solver
// propagates known edges and sizes through the required equalities, axis by
// axis (horizontal first, so text can wrap to its width before heights are
// known). When nothing more follows, the strongest optional equality that
// gives a new value holds, a size kept within its bounds; then the first view
// with a natural size (labels, buttons, stacks, controls) gets that size,
// within its bounds, in tree order, and the solver goes on; views still
// unplaced then sit at their superview's origin, and views without a natural
// size get none. A constraint that contradicts what is already known, or
// that names a view outside the domain, is ignored.
//
// The safe area of every view is its whole bounds: on the desktop nothing
// covers the content (the tab bar sits below it, not over it).
class ConstraintSolver {
public:
    struct Hooks {
        // True for views whose subviews join the domain (plain views).
        std::function<bool(ui::View&)> placesSubviews;
        // The view's natural size along the axis, given its size across
        // (negative when unknown); nullopt for views without one.
        std::function<std::optional<double>(ui::View&, ui::LayoutAxis, double across)> naturalSize;
    };

    enum class Kind {
        // The root is a plain view of a given (or, when measuring, unknown) size.
        Plain,
        // The root is a scroll view: its subviews are placed in its content,
        // whose size follows from the constraints to its content guide; its
        // frame guide is the visible viewport.
        ScrollContent,
    };

    struct Problem {
        ui::View* root = nullptr;
        Kind kind = Kind::Plain;
        // Plain: the root's size, unknown while measuring. ScrollContent:
        // the viewport's.
        std::optional<double> width;
        std::optional<double> height;
    };

    struct Solution {
        // Every view of the domain but the root, with its frame in its
        // superview's coordinates (ScrollContent: the content's), rounded to
        // whole pixels.
        std::vector<std::pair<ui::View*, ui::Rect>> frames;
        // Plain: the root's size. ScrollContent: the content's size.
        double width = 0;
        double height = 0;
    };

    static Solution solve(const Problem& problem, const Hooks& hooks);
};

}
