/*
 * Lays children over one another: the container measures as its largest visible child, and
 * allocation gives the full area to each child that is not a GtkNative, such as a popover.
 */
#include "FillLayout.h"

#include "LayoutSupport.h"

#include <algorithm>

namespace gtkui {

void FillLayout::measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                         int& natural) noexcept
{
    minimum = 0;
    natural = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(container); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_NATIVE(child) || !gtk_widget_get_visible(child))
            continue;
        int childMinimum = 0;
        int childNatural = 0;
        gtk_widget_measure(child, orientation, forSize, &childMinimum, &childNatural, nullptr, nullptr);
        minimum = std::max(minimum, childMinimum);
        natural = std::max(natural, childNatural);
    }
    // Minimum 120, natural 500 and width_ 300 give 300; width_ 80 gives 120, as natural may not
    // fall below minimum.
    if (width_ >= 0 && orientation == GTK_ORIENTATION_HORIZONTAL)
        natural = std::max(minimum, width_);
}

void FillLayout::allocate(GtkWidget* container, int width, int height) noexcept
{
    for (GtkWidget* child = gtk_widget_get_first_child(container); child; child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_NATIVE(child))
            LayoutSupport::place(child, 0, 0, width, height);
    }
}

}
