#pragma once

#include "WindowShortcut.h"

#include "platform/dispatch/OnceCallback.h"
#include "platform/ui/Peer.h"
#include "platform/ui/WindowGeometry.h"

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
// The window opens with the geometry it is given and reports the one the
// user gives it once it has stayed put for a moment (a drag of its edge is
// one change, not one per pixel), and when it is asked to close.
//
// The peer destroys the window when the model window goes. Main thread.
class WindowHost final : public ui::Peer {
public:
    WindowHost(GtkApplication* application, const ui::WindowGeometry& geometry);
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

    // Hears the window's geometry as described above.
    void setGeometryHandler(std::function<void(const ui::WindowGeometry&)> handler) { geometry_ = std::move(handler); }
    // Reports the geometry now, without waiting for it to settle (the app is
    // quitting, the window closing).
    void settleGeometry();

private:
    static void afterPaint(GdkFrameClock* clock, gpointer self) noexcept;
    static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self) noexcept;
    static void geometryNotified(GObject*, GParamSpec*, gpointer self) noexcept;
    static gboolean geometrySettled(gpointer self) noexcept;
    static gboolean closeRequested(GtkWindow*, gpointer self) noexcept;
    static void focusMoved(GObject*, GParamSpec*, gpointer self) noexcept;
    void restack();
    void focusAgain();

    GtkWindow* window_;
    GtkWidget* layers_;
    GtkWidget* root_ = nullptr;
    // Owned by the window.
    GtkEventController* keys_ = nullptr;
    GdkFrameClock* clock_ = nullptr;
    gulong paintHandler_ = 0;
    bool drawn_ = false;
    bool maximizeWhenDrawn_ = false;
    // Watches the focus from the first frame until it is given again.
    gulong focusWatch_ = 0;
    std::vector<platform::Task> nextFrame_;
    std::function<bool(const WindowShortcut&)> shortcut_;
    std::function<void(const ui::WindowGeometry&)> geometry_;
    guint settling_ = 0;
    std::shared_ptr<void> lifetime_ = std::make_shared<int>(0);
};

}
