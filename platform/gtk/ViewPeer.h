#pragma once

#include "WidgetPeer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class View;
}

namespace gtkui {

// The widget the renderer made for one model view, kept in the view's peer
// slot, with what it needs to keep the widget in step with the view. Views
// whose engine brought their own widget (the web view) have a plain
// WidgetPeer instead and are shown as they are.
//
// When the view goes, its peer disconnects every signal it connected and
// drops the widget's layout, so no GTK callback reaches a dead view, and
// takes the widget out of its parent.
class ViewPeer : public WidgetPeer {
public:
    // How the widget takes part in layout.
    enum class Kind {
        Plain, // a container whose subviews constraints place
        Stack, // a container that arranges its subviews
        Scroll, // a scrolled window around a constraint-placed content
        Control, // a widget with a natural size and no subviews of its own
    };

    ViewPeer(ui::View& view, Kind kind, GtkWidget* widget);
    ~ViewPeer() override;

    // The renderer's peer of the view; null for none or a foreign one.
    static ViewPeer* of(const ui::View& view);
    // The widget showing the view, whoever made it; null when it has none.
    static GtkWidget* widgetOf(const ui::View& view);

    ui::View& view() const { return view_; }
    Kind kind() const { return kind_; }

    // Where the widgets of subviews go: the widget itself for plain views
    // and stacks, the content for scroll views, none for controls.
    GtkWidget* subviewContainer() const { return subviewContainer_; }
    void setSubviewContainer(GtkWidget* container) { subviewContainer_ = container; }

    // Connects a signal of the widget, a part of it or one of its event
    // controllers, with this peer as the data; disconnected with the peer.
    void connect(gpointer instance, const char* signal, GCallback callback);
    // Forgets what was connected to one instance (a part being replaced).
    void disconnect(gpointer instance);

    // True while the renderer writes the model's state into the widget, so
    // change signals it causes are not taken for the user's.
    bool isUpdating() const { return updating_ > 0; }
    class Updating {
    public:
        explicit Updating(ViewPeer& peer) : peer_(peer) { ++peer_.updating_; }
        ~Updating() { --peer_.updating_; }
        Updating(const Updating&) = delete;
        Updating& operator=(const Updating&) = delete;

    private:
        ViewPeer& peer_;
    };

    // Puts the generated CSS class of a view's looks (see StyleSheet) on the
    // widget, taking off the one it had; works on foreign widgets too.
    static void setStyleClass(GtkWidget* widget, const std::string& styleClass);

    // Takes a widget out of whatever parent holds it.
    static void detach(GtkWidget* widget);

private:
    // GLib keeps the address of a weak reference to clear it when the
    // instance goes, so a connection never moves: each has its own
    // allocation, which the vector only points to.
    struct Connection {
        GWeakRef instance;
        gulong handler;
    };

    ui::View& view_;
    Kind kind_;
    GtkWidget* subviewContainer_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
    int updating_ = 0;
};

}
