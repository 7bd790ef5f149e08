/*
 * Ties a widget's signals and layout to the life of its model view. connect records a weak
 * reference and a handler id for each signal, so the destructor and disconnect can undo those
 * still in place, even when an instance has already gone. The destructor works in a fixed order,
 * signals, then layouts, then detach, so that taking the widget out of its parent calls back into
 * neither.
 */
#include "ViewPeer.h"

#include "ContainerLayout.h"
#include "ViewContainer.h"

#include "platform/ui/View.h"

namespace gtkui {

ViewPeer::ViewPeer(ui::View& view, Kind kind, GtkWidget* widget)
    : WidgetPeer(widget), view_(view), kind_(kind)
{
    if (kind == Kind::Plain || kind == Kind::Stack)
        subviewContainer_ = widget;
}

ViewPeer::~ViewPeer()
{
    for (auto& connection : connections_) {
        // g_weak_ref_get gives a strong reference or null, so the instance cannot vanish between
        // the check and the disconnect; the unref below pairs with it.
        if (gpointer instance = g_weak_ref_get(&connection->instance)) {
            if (g_signal_handler_is_connected(instance, connection->handler))
                g_signal_handler_disconnect(instance, connection->handler);
            g_object_unref(instance);
        }
        g_weak_ref_clear(&connection->instance);
    }
    ViewContainer::setLayout(widget(), nullptr);
    if (subviewContainer_ && subviewContainer_ != widget())
        ViewContainer::setLayout(subviewContainer_, nullptr);
    detach(widget());
}

ViewPeer* ViewPeer::of(const ui::View& view)
{
    return dynamic_cast<ViewPeer*>(view.peer());
}

GtkWidget* ViewPeer::widgetOf(const ui::View& view)
{
    auto* peer = dynamic_cast<WidgetPeer*>(view.peer());
    return peer ? peer->widget() : nullptr;
}

void ViewPeer::connect(gpointer instance, const char* signal, GCallback callback)
{
    auto connection = std::make_unique<Connection>();
    g_weak_ref_init(&connection->instance, instance);
    connection->handler = g_signal_connect(instance, signal, callback, this);
    connections_.push_back(std::move(connection));
}

void ViewPeer::disconnect(gpointer instance)
{
    // Entries whose instance has already gone are swept out on the way. The weak reference is
    // cleared before its entry is freed, since GLib holds its address.
    std::erase_if(connections_, [instance](std::unique_ptr<Connection>& connection) {
        gpointer held = g_weak_ref_get(&connection->instance);
        bool match = held == instance;
        if (held) {
            if (match && g_signal_handler_is_connected(held, connection->handler))
                g_signal_handler_disconnect(held, connection->handler);
            g_object_unref(held);
        }
        if (match || !held)
            g_weak_ref_clear(&connection->instance);
        return match || !held;
    });
}

void ViewPeer::setStyleClass(GtkWidget* widget, const std::string& styleClass)
{
    static const char* const key = "gtkui-style-class";
    auto* current = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), key));
    if (current && styleClass == current)
        return;
    if (current)
        gtk_widget_remove_css_class(widget, current);
    if (!styleClass.empty())
        gtk_widget_add_css_class(widget, styleClass.c_str());
    // This comes last because it frees the old string, which current points to.
    g_object_set_data_full(G_OBJECT(widget), key, styleClass.empty() ? nullptr : g_strdup(styleClass.c_str()), g_free);
}

void ViewPeer::detach(GtkWidget* widget)
{
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent)
        return;
    // These GTK parents keep their own record of their children, so each must let go through its
    // own function; a bare unparent would bypass that record. An overlay needs two, as its main
    // child and its overlays are held apart.
    if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) != widget)
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    else if (GTK_IS_OVERLAY(parent))
        gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else if (GTK_IS_REVEALER(parent))
        gtk_revealer_set_child(GTK_REVEALER(parent), nullptr);
    else if (GTK_IS_SCROLLED_WINDOW(parent))
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
    else if (ViewContainer::is(parent))
        gtk_widget_unparent(widget);
}

}
