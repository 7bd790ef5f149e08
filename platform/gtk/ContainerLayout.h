#pragma once

#include <gtk/gtk.h>

namespace gtkui {

// How a ViewContainer measures and places its children. One per container,
// owned by it; called from GTK's layout phase on the main thread. Neither
// function may throw: both run inside GTK's C callbacks.
class ContainerLayout {
public:
    virtual ~ContainerLayout() = default;

    virtual GtkSizeRequestMode requestMode() const { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

    // Whether Tab goes through the children in their order, the order they
    // are drawn in, rather than by where GTK finds their middles: in a row
    // of controls of different heights GTK would go by the middles' height.
    virtual bool tabsInChildOrder() const { return false; }

    // The container's minimum and natural size along `orientation`, given
    // the other dimension (-1 when unknown).
    virtual void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                         int& natural) noexcept = 0;

    // Places every child that is not a popover (the container presents
    // those itself) in a container of this size.
    virtual void allocate(GtkWidget* container, int width, int height) noexcept = 0;
};

}
