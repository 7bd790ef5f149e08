#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace gtkui {

class ContainerLayout;

// The GTK widget of every view that holds other views: plain views, stack
// views, the content of scroll views, the window's layers. Its children are
// placed by a ContainerLayout; popovers parented to it are presented by it.
// It is also a GtkScrollable, so a GtkScrolledWindow shows it without a
// viewport and its layout reads the scroll offset itself.
//
// Main thread only, as all of GTK.
class ViewContainer {
public:
    // A new floating widget with this layout (none places nothing). The CSS
    // name is "zelview".
    // The role is what a screen reader is told the container is; GTK takes
    // it only when the widget is made.
    static GtkWidget* create(std::unique_ptr<ContainerLayout> layout,
                             GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_GENERIC);
    static bool is(GtkWidget* widget);

    // Null for a widget that is not a container or has no layout.
    static ContainerLayout* layout(GtkWidget* container);
    // Replaces the layout; a peer drops it when its view goes, so GTK never
    // calls into a layout whose view is gone.
    static void setLayout(GtkWidget* container, std::unique_ptr<ContainerLayout> layout);

    // Points that fall on no child go through to what lies below the
    // container (an overlay that must not swallow clicks).
    static void setPassThrough(GtkWidget* container, bool passThrough);

    // The scroll position the scrolled window set, (0, 0) when not scrolled.
    static graphene_point_t scrollOffset(GtkWidget* container);
    // Tells the scrolled window how large the content is and how much of it
    // shows; the offset is clamped to what remains.
    static void setScrollExtent(GtkWidget* container, double contentWidth, double contentHeight,
                                double viewportWidth, double viewportHeight);
};

}
