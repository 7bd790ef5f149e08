#pragma once

#include "ConstraintSolver.h"
#include "ContainerLayout.h"

namespace ui {
class View;
}

namespace gtkui {

// Places the subviews of a plain view, or the content of a scroll view, by
// the app's constraints (see ConstraintSolver). The view at the top of a
// layout domain solves the whole domain when it is allocated and writes every
// view's frame back into the model (View::setFrame); plain views inside the
// domain then place their children at those frames. GTK allocates parents
// before children, so the frames are always fresh.
//
// A scroll view's content is a domain of its own: its size comes from the
// constraints to the content guide, and the frame guide is the visible part.
//
// Owned by the view's widget; the view's peer drops it before the view goes.
class ConstraintLayout final : public ContainerLayout {
public:
    enum class Mode { Plain, ScrollContent };

    ConstraintLayout(ui::View& view, Mode mode) : view_(view), mode_(mode) { }

    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;

private:
    bool startsDomain() const;
    ConstraintSolver::Solution solve(std::optional<double> width, std::optional<double> height) const;
    void placeChildren(GtkWidget* container, double offsetX, double offsetY) const;

    ui::View& view_;
    Mode mode_;
};

}
