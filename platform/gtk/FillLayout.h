#pragma once

#include "ContainerLayout.h"

namespace gtkui {

// Every child covers the whole container, later children above earlier ones:
// the window's layers, tab pages, the frame of a dialog's content. With a
// width, the container asks for that width (or less, down to what its
// children need) whatever its children would like: a dialog of wrapping text.
class FillLayout final : public ContainerLayout {
public:
    FillLayout() = default;
    explicit FillLayout(int width) : width_(width) { }

    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;

private:
    int width_ = -1;
};

}
