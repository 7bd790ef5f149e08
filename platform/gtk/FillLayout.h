#pragma once

#include "ContainerLayout.h"

namespace gtkui {

// Every child covers the whole container, later children above earlier ones:
// the window's layers, tab pages, the frame of a dialog's content. With a
// width, the container asks for that width (or less, down to what its
// children need) whatever its children would like: a dialog of wrapping text.
class FillLayout final : public ContainerLayout {
public:
    // Children whose least size is the same at every width (the tabs'
    // screens, which always let the window shrink) are measured without a
    // width. GTK asks a window for its least height at its least width
    // (90 px): the screens solved at that width, where GTK's box searches
    // the site switch's wrapping titles height by height, took 7 to 8 ms of
    // the Web tab's first frame for an answer that is 0 at any width.
    struct SameAtEveryWidth { };

    FillLayout() = default;
    explicit FillLayout(int width) : width_(width) { }
    explicit FillLayout(SameAtEveryWidth) : requestMode_(GTK_SIZE_REQUEST_CONSTANT_SIZE) { }

    GtkSizeRequestMode requestMode() const override { return requestMode_; }
    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;

private:
    int width_ = -1;
    GtkSizeRequestMode requestMode_ = GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
};

}
