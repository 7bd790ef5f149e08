#include "MessageScrollLayout.h"

#include "LayoutSupport.h"

#include <algorithm>

namespace gtkui {

namespace {

bool holdsFocusable(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (gtk_widget_get_visible(child) && (gtk_widget_get_focusable(child) || holdsFocusable(child)))
            return true;
    }
    return false;
}

}

void MessageScrollLayout::measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                                  int& natural) noexcept
{
    minimum = 0;
    natural = 0;
    GtkWidget* scroller = gtk_widget_get_first_child(container);
    if (!scroller)
        return;
    gtk_widget_measure(scroller, orientation, forSize, &minimum, &natural, nullptr, nullptr);
    if (orientation != GTK_ORIENTATION_VERTICAL)
        return;
    int contentMinimum = 0;
    int contentNatural = 0;
    gtk_widget_measure(content_, GTK_ORIENTATION_VERTICAL, forSize, &contentMinimum, &contentNatural, nullptr, nullptr);
    natural = std::max(minimum, contentNatural);
}

void MessageScrollLayout::allocate(GtkWidget* container, int width, int height) noexcept
{
    GtkWidget* scroller = gtk_widget_get_first_child(container);
    if (!scroller)
        return;
    // A Tab stop only where the keys have something to scroll: a message
    // shown whole is read with the dialog. Set before the scroller is
    // placed, as a change asks for a new layout of it.
    int contentHeight = 0;
    gtk_widget_measure(content_, GTK_ORIENTATION_VERTICAL, width, nullptr, &contentHeight, nullptr, nullptr);
    bool scrolls = contentHeight > height;
    if (gtk_widget_get_focusable(scroller) != scrolls)
        gtk_widget_set_focusable(scroller, scrolls);
    // GTK's scroller claims a Tab that none of its children takes whenever
    // it can focus, even when it is no Tab stop: the focus would go nowhere
    // and stay there. Out of the chain unless it scrolls or holds a field.
    bool inChain = scrolls || holdsFocusable(content_);
    if (gtk_widget_get_can_focus(scroller) != inChain)
        gtk_widget_set_can_focus(scroller, inChain);
    LayoutSupport::place(scroller, 0, 0, width, height);
}

}
