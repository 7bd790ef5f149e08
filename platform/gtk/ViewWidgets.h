#pragma once

#include "platform/ui/Renderer.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ui {
class Constraint;
class View;
}

namespace gtkui {

class StyleSheet;
class ViewPeer;

// Makes the widget of each model view the first time the renderer meets it,
// keeps it in step with the view's properties and subviews, and turns what
// the user does with it into the model's input (UserInput):
//
//   Label            GtkLabel
//   Button           GtkButton (clicked: tap; long press and right click:
//                    the view's long-press recognisers)
//   TextField        GtkEntry (changed: typeText)
//   SegmentedControl a row of toggle buttons (clicked: chooseSegment)
//   ProgressView     GtkProgressBar
//   StackView        a ViewContainer with a StackLayout
//   ScrollView       a GtkScrolledWindow around a ViewContainer with a
//                    ConstraintLayout; its refresh control is a spinner that
//                    a pull past the top (overshoot, or the wheel) starts
//   any other view   a ViewContainer with a ConstraintLayout
//
// A view whose engine set a WidgetPeer already is shown with that widget.
// Every title and text is the accessible name of its widget. Main thread.
class ViewWidgets {
public:
    explicit ViewWidgets(StyleSheet& styles) : styles_(styles) { }
    ViewWidgets(const ViewWidgets&) = delete;
    ViewWidgets& operator=(const ViewWidgets&) = delete;

    // The view's widget, made with those of all its subviews when missing.
    GtkWidget* widgetFor(ui::View& view);

    void viewChanged(ui::View& view, ui::ViewProperty property);
    void subviewsChanged(ui::View& parent);
    void constraintsChanged(const std::vector<std::shared_ptr<ui::Constraint>>& constraints);

private:
    ViewPeer& make(ui::View& view);
    void syncAll(ui::View& view, GtkWidget* widget);
    void syncSubviews(ui::View& parent);
    void syncStyle(ui::View& view, GtkWidget* widget);
    void syncGestures(ui::View& view);
    void syncRefreshControl(ui::View& scrollView);
    void syncSegments(ui::View& control);

    StyleSheet& styles_;
};

}
