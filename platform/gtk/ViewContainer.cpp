/*
 * A GtkWidget subclass that leaves measuring and placing its children to a ContainerLayout it
 * owns, with the gtkui::ViewContainer functions as its C++ face. It implements GtkScrollable, so a
 * scrolled window can give it adjustments: a change of their value queues an allocation,
 * scrollOffset() reads the position, and setScrollExtent() writes the ranges back. The layout may
 * be missing, before create() sets it or after dispose, so the widget's functions check for it.
 */
#include "ViewContainer.h"

#include "ContainerLayout.h"

#include <algorithm>
#include <utility>

// The GObject behind gtkui::ViewContainer. The layout lives in a plain
// pointer because GObject instances are not C++ objects: nothing constructs
// or destroys their members; dispose deletes it.
struct _ZelViewContainer {
    // Must stay the first member: GObject casts between a pointer to the instance and one to its
    // parent type.
    GtkWidget parent_instance;
    // Owned. Replaced by setLayout() and deleted in dispose.
    gtkui::ContainerLayout* layout;
    gboolean passThrough;
    // Index 0 is horizontal and 1 vertical in all three arrays. The widget holds a reference to
    // each adjustment, and a handler id counts only while its adjustment is set.
    GtkAdjustment* adjustments[2];
    gulong adjustmentHandlers[2];
    GtkScrollablePolicy policies[2];
};

// Declares the ZEL_VIEW_CONTAINER cast and the ZEL_IS_VIEW_CONTAINER test used below; the struct's
// name has to match the one this macro expects.
G_DECLARE_FINAL_TYPE(ZelViewContainer, zel_view_container, ZEL, VIEW_CONTAINER, GtkWidget)
G_DEFINE_FINAL_TYPE_WITH_CODE(ZelViewContainer, zel_view_container, GTK_TYPE_WIDGET,
                              G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

namespace {

// Starts at 1 because GObject reserves the property id 0.
enum Property { PropHAdjustment = 1, PropVAdjustment, PropHScrollPolicy, PropVScrollPolicy };

void queueAllocate(GtkAdjustment*, gpointer container) noexcept
{
    // Scrolling moves the children but leaves the sizes as they were, so a new allocation is
    // enough and nothing is measured again.
    gtk_widget_queue_allocate(GTK_WIDGET(container));
}

void setAdjustment(ZelViewContainer* self, int axis, GtkAdjustment* adjustment)
{
    // Null does not stop here even when nothing is set yet, since it asks for a fresh adjustment.
    if (self->adjustments[axis] == adjustment && adjustment)
        return;
    if (self->adjustments[axis]) {
        // The adjustment may live on with a scroll bar, and its handler holds a bare pointer to
        // this widget, so it is disconnected before the reference goes.
        g_signal_handler_disconnect(self->adjustments[axis], self->adjustmentHandlers[axis]);
        g_clear_object(&self->adjustments[axis]);
    }
    // GtkScrollable hands NULL to ask for a private adjustment.
    if (!adjustment)
        adjustment = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
    // Sinks the floating reference of a new adjustment or adds one to an adjustment owned
    // elsewhere; either way exactly one is ours to release.
    self->adjustments[axis] = GTK_ADJUSTMENT(g_object_ref_sink(adjustment));
    self->adjustmentHandlers[axis] = g_signal_connect(adjustment, "value-changed", G_CALLBACK(queueAllocate), self);
    gtk_widget_queue_allocate(GTK_WIDGET(self));
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(object);
    switch (id) {
    case PropHAdjustment:
    case PropVAdjustment:
        setAdjustment(self, id == PropHAdjustment ? 0 : 1, GTK_ADJUSTMENT(g_value_get_object(value)));
        break;
    case PropHScrollPolicy:
    case PropVScrollPolicy:
        self->policies[id == PropHScrollPolicy ? 0 : 1] = static_cast<GtkScrollablePolicy>(g_value_get_enum(value));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* param) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(object);
    switch (id) {
    case PropHAdjustment:
    case PropVAdjustment:
        g_value_set_object(value, self->adjustments[id == PropHAdjustment ? 0 : 1]);
        break;
    case PropHScrollPolicy:
    case PropVScrollPolicy:
        g_value_set_enum(value, self->policies[id == PropHScrollPolicy ? 0 : 1]);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

void dispose(GObject* object) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(object);
    // GTK expects a widget to unparent its children in dispose. Dispose can run more than once, so
    // each step here leaves a state in which a second run finds nothing to do.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)))
        gtk_widget_unparent(child);
    delete std::exchange(self->layout, nullptr);
    for (int axis = 0; axis < 2; ++axis) {
        if (self->adjustments[axis]) {
            g_signal_handler_disconnect(self->adjustments[axis], self->adjustmentHandlers[axis]);
            g_clear_object(&self->adjustments[axis]);
        }
    }
    G_OBJECT_CLASS(zel_view_container_parent_class)->dispose(object);
}

GtkSizeRequestMode requestMode(GtkWidget* widget) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(widget);
    return self->layout ? self->layout->requestMode() : GTK_SIZE_REQUEST_CONSTANT_SIZE;
}

void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
             int* minimumBaseline, int* naturalBaseline) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(widget);
    int min = 0;
    int nat = 0;
    // The answer is then raised to what GTK accepts, at least 0 and natural no smaller than
    // minimum: 50 and 30 become 50 and 50. A baseline of -1 means there is none.
    if (self->layout)
        self->layout->measure(widget, orientation, forSize, min, nat);
    *minimum = std::max(0, min);
    *natural = std::max(*minimum, nat);
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

void sizeAllocate(GtkWidget* widget, int width, int height, int) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(widget);
    if (self->layout)
        self->layout->allocate(widget, width, height);
    // A popover has a surface of its own that the layout does not place; GTK relies on the parent
    // to present it again on each allocation, so that it follows the parent.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child))
            gtk_popover_present(GTK_POPOVER(child));
    }
}

// Tab and Shift+Tab from the focused child (or the first or last one) to the
// next child that takes the focus.
gboolean focusInChildOrder(GtkWidget* widget, GtkDirectionType direction)
{
    bool forward = direction == GTK_DIR_TAB_FORWARD;
    // The search begins with the child that has the focus, not the one after it, so the focus
    // first moves on inside that child. With A, B and C and the focus in B, Tab asks B, then C.
    GtkWidget* child = gtk_widget_get_focus_child(widget);
    if (!child)
        child = forward ? gtk_widget_get_first_child(widget) : gtk_widget_get_last_child(widget);
    for (; child; child = forward ? gtk_widget_get_next_sibling(child) : gtk_widget_get_prev_sibling(child)) {
        if (gtk_widget_is_drawable(child) && gtk_widget_child_focus(child, direction))
            return TRUE;
    }
    // Tells GTK that the focus leaves this container, and the search goes on outside it.
    return FALSE;
}

gboolean focus(GtkWidget* widget, GtkDirectionType direction) noexcept
{
    auto* self = ZEL_VIEW_CONTAINER(widget);
    bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
    // Arrow keys, and containers that can take the focus themselves, keep GTK's own handling.
    if (tab && self->layout && self->layout->tabsInChildOrder() && !gtk_widget_get_focusable(widget))
        return focusInChildOrder(widget, direction);
    return GTK_WIDGET_CLASS(zel_view_container_parent_class)->focus(widget, direction);
}

gboolean contains(GtkWidget* widget, double x, double y) noexcept
{
    // GTK tries the children before it asks the widget itself, so they still get their clicks;
    // only the empty space between them lets the pointer through to what lies behind.
    if (ZEL_VIEW_CONTAINER(widget)->passThrough)
        return FALSE;
    return GTK_WIDGET_CLASS(zel_view_container_parent_class)->contains(widget, x, y);
}

}

static void zel_view_container_class_init(ZelViewContainerClass* klass)
{
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->dispose = dispose;
    // GtkScrollable requires these four properties of a class that implements it; overriding ties
    // them to the ids that setProperty and getProperty switch on.
    g_object_class_override_property(objectClass, PropHAdjustment, "hadjustment");
    g_object_class_override_property(objectClass, PropVAdjustment, "vadjustment");
    g_object_class_override_property(objectClass, PropHScrollPolicy, "hscroll-policy");
    g_object_class_override_property(objectClass, PropVScrollPolicy, "vscroll-policy");

    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->get_request_mode = requestMode;
    widgetClass->measure = measure;
    widgetClass->size_allocate = sizeAllocate;
    widgetClass->contains = contains;
    widgetClass->focus = focus;
    gtk_widget_class_set_css_name(widgetClass, "zelview");
}

// Nothing to set: GObject hands out zeroed memory, so the layout and adjustments are null and
// passThrough is off.
static void zel_view_container_init(ZelViewContainer*) { }

namespace gtkui {

GtkWidget* ViewContainer::create(std::unique_ptr<ContainerLayout> layout, GtkAccessibleRole role)
{
    auto* self = ZEL_VIEW_CONTAINER(g_object_new(zel_view_container_get_type(), "accessible-role", role, nullptr));
    // The widget owns the layout from here on. The returned widget has a floating reference, which
    // the parent it is put into takes over.
    self->layout = layout.release();
    return GTK_WIDGET(self);
}

bool ViewContainer::is(GtkWidget* widget)
{
    return widget && ZEL_IS_VIEW_CONTAINER(widget);
}

ContainerLayout* ViewContainer::layout(GtkWidget* container)
{
    // Borrowed: the pointer is good until setLayout() or the widget's dispose.
    return is(container) ? ZEL_VIEW_CONTAINER(container)->layout : nullptr;
}

void ViewContainer::setLayout(GtkWidget* container, std::unique_ptr<ContainerLayout> layout)
{
    // The layout passed in is still owned by the parameter here, so it is deleted on return.
    if (!is(container))
        return;
    auto* self = ZEL_VIEW_CONTAINER(container);
    // Deletes the old layout at once, so this must not be called from within that layout's own
    // measure or allocate. A full resize follows, since the new one may ask for other sizes.
    delete std::exchange(self->layout, layout.release());
    gtk_widget_queue_resize(container);
}

void ViewContainer::setPassThrough(GtkWidget* container, bool passThrough)
{
    if (is(container))
        ZEL_VIEW_CONTAINER(container)->passThrough = passThrough;
}

graphene_point_t ViewContainer::scrollOffset(GtkWidget* container)
{
    graphene_point_t offset = GRAPHENE_POINT_INIT(0, 0);
    if (!is(container))
        return offset;
    auto* self = ZEL_VIEW_CONTAINER(container);
    if (self->adjustments[0])
        offset.x = static_cast<float>(gtk_adjustment_get_value(self->adjustments[0]));
    if (self->adjustments[1])
        offset.y = static_cast<float>(gtk_adjustment_get_value(self->adjustments[1]));
    return offset;
}

void ViewContainer::setScrollExtent(GtkWidget* container, double contentWidth, double contentHeight,
                                    double viewportWidth, double viewportHeight)
{
    if (!is(container))
        return;
    auto* self = ZEL_VIEW_CONTAINER(container);
    // Content counts as at least as large as the viewport, so the upper bound of the clamp below
    // is never negative: content of 500 in a viewport of 800 gives a range of 800 and leaves 0 as
    // the only position.
    const double content[2] = { std::max(contentWidth, viewportWidth), std::max(contentHeight, viewportHeight) };
    const double viewport[2] = { viewportWidth, viewportHeight };
    for (int axis = 0; axis < 2; ++axis) {
        GtkAdjustment* adjustment = self->adjustments[axis];
        if (!adjustment)
            continue;
        // Pulls the position back when the content has shrunk: at 1500, with content of 2000 and a
        // viewport of 800, it becomes 1200. The step is then 80 and the page step 720.
        double value = std::clamp(gtk_adjustment_get_value(adjustment), 0.0, content[axis] - viewport[axis]);
        // Configuring emits value-changed only if the value moved, which
        // queues another allocation; blocking it keeps this one the last.
        g_signal_handler_block(adjustment, self->adjustmentHandlers[axis]);
        gtk_adjustment_configure(adjustment, value, 0, content[axis], viewport[axis] * 0.1, viewport[axis] * 0.9,
                                 viewport[axis]);
        // Only this widget's handler was blocked; a scroll bar on the same adjustment still hears
        // of the change. As no allocation follows a corrected position, read scrollOffset() after
        // this call, not before, to place children.
        g_signal_handler_unblock(adjustment, self->adjustmentHandlers[axis]);
    }
}

}
