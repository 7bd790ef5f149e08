#pragma once

#include "WindowShortcut.h"

#include "platform/dispatch/OnceCallback.h"
#include "platform/ui/Peer.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace gtkui {

// The GTK window of one model window, kept in its peer slot. Its content is
// a stack of layers: the root screen at the bottom, then one layer per
// presented controller (an alert, a sheet), each modal over those below it:
// only the top layer takes pointer and keyboard focus. Popovers are parented
// to the layer stack too.
//
// The peer destroys the window when the model window goes. Main thread.
class WindowHost final : public ui::Peer {
public:
    WindowHost(GtkApplication* application, int width, int height);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // The host whose window holds the widget, or null.
    static WindowHost* containing(GtkWidget* widget);

    GtkWindow* window() const { return window_; }
    // The layer stack: the root screen and the presented layers.
    GtkWidget* layers() const { return layers_; }

    // Shows the widget as the root screen, replacing any earlier one.
    void setRoot(GtkWidget* content);
    // Adds a layer above all others, or takes one away.
    void pushLayer(GtkWidget* layer);
    void removeLayer(GtkWidget* layer);

    void present();
    // Runs once the window has drawn its first frame (at once, on the main
    // queue, when it already has).
    void whenFirstFrameDrawn(platform::Task task);
    bool hasDrawn() const { return drawn_; }
    // Runs once the window has drawn a frame after this call; asks for one.
    void whenNextFrameDrawn(platform::Task task);

    // Expires when the host goes, for what may outlive it (a presentation
    // whose controller is released after the window).
    std::weak_ptr<void> lifetime() const { return lifetime_; }

    // Asked when the user presses the keys of a shortcut; returns whether it
    // was used (an unused key goes on to the focused widget).
    void setShortcutHandler(std::function<bool(const WindowShortcut&)> handler) { shortcut_ = std::move(handler); }
    // Whether a presented layer (an alert, a sheet) covers the root screen.
    bool isCovered() const;

private:
    static void afterPaint(GdkFrameClock* clock, gpointer self) noexcept;
    static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self) noexcept;
    void restack();

    GtkWindow* window_;
    GtkWidget* layers_;
    GtkWidget* root_ = nullptr;
    // Owned by the window.
    GtkEventController* keys_ = nullptr;
    GdkFrameClock* clock_ = nullptr;
    gulong paintHandler_ = 0;
    bool drawn_ = false;
    std::vector<platform::Task> nextFrame_;
    std::function<bool(const WindowShortcut&)> shortcut_;
    std::shared_ptr<void> lifetime_ = std::make_shared<int>(0);
};

}
