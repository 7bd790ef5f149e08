#pragma once

#include "platform/ui/Peer.h"

#include <gtk/gtk.h>

namespace gtkui {

// The GTK widget that shows one model view. The renderer puts one in the
// view's peer slot when it first meets the view; a view that brings its own
// native widget (the web view) gets its peer set by its engine beforehand,
// and the renderer then shows that widget as it is.
class WidgetPeer : public ui::Peer {
public:
    explicit WidgetPeer(GtkWidget* widget)
        : widget_(GTK_WIDGET(g_object_ref_sink(widget)))
    {
    }
    ~WidgetPeer() override { g_object_unref(widget_); }

    WidgetPeer(const WidgetPeer&) = delete;
    WidgetPeer& operator=(const WidgetPeer&) = delete;

    GtkWidget* widget() const { return widget_; }

private:
    GtkWidget* widget_;
};

}
