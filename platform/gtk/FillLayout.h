#pragma once

#include "ContainerLayout.h"

namespace gtkui {

// Every child covers the whole container, later children above earlier ones:
// the window's layers, tab pages, the frame of a dialog's content.
class FillLayout final : public ContainerLayout {
public:
    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;
};

}
