#include "WindowHost.h"

#include "FillLayout.h"
#include "ViewContainer.h"
#include "ViewPeer.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Application.h"

#include <gdk/wayland/gdkwayland.h>

#include <utility>

namespace gtkui {

namespace {

constexpr const char* hostKey = "gtkui-window-host";

// How long after its first frame the window can be read by a screen reader.
constexpr std::chrono::milliseconds readableAfter { 500 };

// How long the window's geometry must stay put before it is reported.
constexpr guint settleMilliseconds = 400;

}

WindowHost::WindowHost(GtkApplication* application, const ui::WindowGeometry& geometry)
    : window_(GTK_WINDOW(gtk_application_window_new(application)))
    , layers_(ViewContainer::create(std::make_unique<FillLayout>()))
{
    g_object_ref(window_);
    g_object_set_data(G_OBJECT(window_), hostKey, this);
    gtk_window_set_title(window_, "Zel Nivra");
    gtk_widget_add_css_class(GTK_WIDGET(window_), "zel-window");
    // The default size is the size the window has when not maximised: GTK
    // keeps it up to date as the user resizes the window.
    gtk_window_set_default_size(window_, geometry.width, geometry.height);
    // A Wayland window maximised before its first configure ends the
    // connection (GTK 4.8 sends the request too early); there it is
    // maximised once it has been shown and configured, as its first frame
    // is drawn. Elsewhere it opens maximised.
    if (geometry.maximized && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_))))
        maximizeWhenDrawn_ = true;
    else if (geometry.maximized)
        gtk_window_maximize(window_);
    gtk_window_set_child(window_, layers_);
    for (const char* property : { "notify::default-width", "notify::default-height", "notify::maximized" })
        g_signal_connect(window_, property, G_CALLBACK(geometryNotified), this);
    g_signal_connect(window_, "close-request", G_CALLBACK(closeRequested), this);
    keys_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
    g_signal_connect(keys_, "key-pressed", G_CALLBACK(keyPressed), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), keys_);
}

WindowHost::~WindowHost()
{
    if (clock_) {
        g_signal_handler_disconnect(clock_, paintHandler_);
        g_object_unref(clock_);
    }
    g_signal_handlers_disconnect_by_data(keys_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    if (settling_)
        g_source_remove(settling_);
    g_object_set_data(G_OBJECT(window_), hostKey, nullptr);
    // Screens belong to their views: take them out before the window goes,
    // so their widgets survive it for another window.
    while (GtkWidget* child = gtk_widget_get_first_child(layers_))
        gtk_widget_unparent(child);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

WindowHost* WindowHost::containing(GtkWidget* widget)
{
    if (!widget)
        return nullptr;
    // A popover is a native surface but not a root, so a widget inside one also leads to the
    // window. The result is null for a widget in no window.
    GtkRoot* root = gtk_widget_get_root(widget);
    return root ? static_cast<WindowHost*>(g_object_get_data(G_OBJECT(root), hostKey)) : nullptr;
}

void WindowHost::setRoot(GtkWidget* content)
{
    if (content == root_)
        return;
    if (root_ && gtk_widget_get_parent(root_) == layers_)
        gtk_widget_unparent(root_);
    root_ = content;
    if (root_) {
        ViewPeer::detach(root_);
        // With no sibling to follow, the widget becomes the first child, below layers already on
        // show.
        gtk_widget_insert_after(root_, layers_, nullptr);
    }
    restack();
}

void WindowHost::pushLayer(GtkWidget* layer)
{
    ViewPeer::detach(layer);
    // Above every layer, below nothing; popovers are separate surfaces, so
    // their place among the children does not matter.
    gtk_widget_insert_before(layer, layers_, nullptr);
    restack();
}

void WindowHost::removeLayer(GtkWidget* layer)
{
    if (gtk_widget_get_parent(layer) == layers_)
        gtk_widget_unparent(layer);
    restack();
}

// Popovers are passed over when looking for the top. With the children root, sheet, popover, the
// sheet takes input and the root does not; once the sheet is removed, the root takes input again
// although the popover comes after it.
void WindowHost::restack()
{
    GtkWidget* top = nullptr;
    for (GtkWidget* child = gtk_widget_get_last_child(layers_); child; child = gtk_widget_get_prev_sibling(child)) {
        if (!GTK_IS_NATIVE(child)) {
            top = child;
            break;
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(layers_); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_NATIVE(child))
            continue;
        gtk_widget_set_can_target(child, child == top);
        gtk_widget_set_can_focus(child, child == top);
    }
}

void WindowHost::present()
{
    gtk_window_present(window_);
    if (clock_ || drawn_)
        return;
    // The frame clock exists only once the window is realized, which presenting it does.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_))) {
        clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
        paintHandler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(afterPaint), this);
    }
}

void WindowHost::whenFirstFrameDrawn(platform::Task task)
{
    if (drawn_) {
        platform::MainQueue::shared().async(std::move(task));
        return;
    }
    nextFrame_.push_back(std::move(task));
}

void WindowHost::whenNextFrameDrawn(platform::Task task)
{
    nextFrame_.push_back(std::move(task));
    // An idle window paints nothing, so the task could otherwise wait indefinitely.
    gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void WindowHost::afterPaint(GdkFrameClock*, gpointer data) noexcept
{
    auto& self = *static_cast<WindowHost*>(data);
    if (std::exchange(self.maximizeWhenDrawn_, false))
        gtk_window_maximize(self.window_);
    if (!self.drawn_) {
        self.focusWatch_ = g_signal_connect(self.window_, "notify::focus-widget", G_CALLBACK(focusMoved), &self);
        platform::MainQueue::shared().asyncAfter(readableAfter, [host = &self, alive = std::weak_ptr<void>(self.lifetime_)] {
            if (!alive.expired())
                host->focusAgain();
        });
    }
    self.drawn_ = true;
    // Run after this frame is done, so what they draw is this frame.
    auto tasks = std::move(self.nextFrame_);
    self.nextFrame_.clear();
    for (auto& task : tasks)
        platform::MainQueue::shared().async(std::move(task));
}

// GTK joins the accessibility bus as the window is realised, and a screen
// reader can read the app only once it has; the window's first focus comes
// before that, and is told to no one. GTK 4.8 says nowhere when it has
// joined (it takes some tens of milliseconds, about when the first frame is
// drawn), so the focus is given again a moment after that frame.
// Only a focus the user has not moved yet: one the user moved was heard.
void WindowHost::focusAgain()
{
    if (!focusWatch_)
        return;
    g_signal_handler_disconnect(window_, std::exchange(focusWatch_, 0));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
    if (!focus)
        return;
    g_object_ref(focus);
    gtk_root_set_focus(GTK_ROOT(window_), nullptr);
    gtk_widget_grab_focus(focus);
    g_object_unref(focus);
}

void WindowHost::focusMoved(GObject*, GParamSpec*, gpointer data) noexcept
{
    auto& self = *static_cast<WindowHost*>(data);
    g_signal_handler_disconnect(self.window_, std::exchange(self.focusWatch_, 0));
}

bool WindowHost::isCovered() const
{
    for (GtkWidget* child = gtk_widget_get_last_child(layers_); child; child = gtk_widget_get_prev_sibling(child)) {
        if (child != root_ && !GTK_IS_NATIVE(child))
            return true;
    }
    return false;
}

void WindowHost::settleGeometry()
{
    if (settling_) {
        g_source_remove(settling_);
        settling_ = 0;
    }
    if (!geometry_)
        return;
    ui::WindowGeometry geometry;
    gtk_window_get_default_size(window_, &geometry.width, &geometry.height);
    geometry.maximized = gtk_window_is_maximized(window_);
    geometry_(geometry);
}

void WindowHost::geometryNotified(GObject*, GParamSpec*, gpointer data) noexcept
{
    auto& self = *static_cast<WindowHost*>(data);
    // Each change starts the wait anew: changes at 0, 100 and 250 ms give one report, at about 650
    // ms.
    if (self.settling_)
        g_source_remove(self.settling_);
    self.settling_ = g_timeout_add(settleMilliseconds, geometrySettled, &self);
}

gboolean WindowHost::geometrySettled(gpointer data) noexcept
{
    auto& self = *static_cast<WindowHost*>(data);
    // GLib drops this source on return, so its id is forgotten first and settleGeometry does not
    // try to remove it.
    self.settling_ = 0;
    self.settleGeometry();
    return G_SOURCE_REMOVE;
}

gboolean WindowHost::closeRequested(GtkWindow*, gpointer data) noexcept
{
    // The app's only window: closing it quits, which the app may hold back.
    if (!ui::Application::shared().shouldTerminate())
        return TRUE;
    static_cast<WindowHost*>(data)->settleGeometry();
    return FALSE;
}

gboolean WindowHost::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) noexcept
{
    auto& self = *static_cast<WindowHost*>(data);
    auto shortcut = WindowShortcut::forKey(keyval, state);
    if (!shortcut || !self.shortcut_)
        return FALSE;
    return self.shortcut_(*shortcut) ? TRUE : FALSE;
}

}
