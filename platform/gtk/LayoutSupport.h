#pragma once

#include "platform/ui/LayoutItem.h"

#include <gtk/gtk.h>

#include <optional>

namespace ui {
class View;
}

namespace gtkui {

// What the layouts share about measuring and placing the widgets of views.
class LayoutSupport {
public:
    struct Size {
        int minimum = 0;
        int natural = 0;
    };

    // The size a view's own constant equality fixes, if it has one along the
    // axis; the last activated wins.
    static std::optional<double> constantSize(const ui::View& view, ui::LayoutAxis axis);

    // The widget's size along `orientation`, given the size across (-1 when
    // unknown); a constant size of the view wins over what the widget asks,
    // and its bounds (a largest, a smallest size) hold it.
    static Size measure(const ui::View& view, GtkWidget* widget, GtkOrientation orientation, int forSize);

    // The natural size the constraint solver gives a view nothing else sizes:
    // text and controls have one, plain views, scroll views and foreign
    // widgets (a web view) have none.
    static std::optional<double> naturalSize(ui::View& view, ui::LayoutAxis axis, double across);

    // Whether the view's subviews are placed by constraints in the same
    // domain as the view (plain views). Not those of a hidden view: GTK
    // places nothing inside a widget it does not show, and showing it lays
    // the window out again, so a screen kept hidden behind another (the robot
    // page over the robot tab's home) has its texts shaped and its fonts
    // loaded when it is first shown, not for the window's first frame. While
    // it is hidden, a constraint between its subviews and a view outside it
    // holds nothing.
    static bool placesSubviews(const ui::View& view);
    // Whether the view's subviews are placed by constraints at all (plain
    // and scroll views); a view inside one is not a layout root.
    static bool constrainsSubviews(const ui::View& view);

    // Measures the child, as GTK requires before placing it, and places it.
    static void place(GtkWidget* child, int x, int y, int width, int height);
    static GtkOrientation orientation(ui::LayoutAxis axis);
};

}
