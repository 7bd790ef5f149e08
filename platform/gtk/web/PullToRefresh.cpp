#include "PullToRefresh.h"

#include "GObjectPtr.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UserInput.h"
#include "platform/web/WebView.h"

namespace gtkui {

namespace {

// Scroll events further apart than this belong to two pulls.
constexpr std::int64_t gesturePause = 400'000;
// While the page is below its top, ask again at most this often.
constexpr std::int64_t askInterval = 150'000;

}

PullToRefresh::PullToRefresh(GtkOverlay* overlay, WebKitWebView* page, ui::WebView& view)
    : overlay_(overlay)
    , page_(page)
    , view_(view)
    , spinner_(gtk_spinner_new())
    , scroll_(gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL))
    , drag_(gtk_gesture_drag_new())
    , shortcuts_(gtk_shortcut_controller_new())
{
    gtk_widget_set_name(spinner_, "pull-to-refresh");
    gtk_widget_set_halign(spinner_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(spinner_, 16);
    gtk_widget_set_size_request(spinner_, 32, 32);
    gtk_widget_add_css_class(spinner_, "osd");
    gtk_widget_set_visible(spinner_, FALSE);
    gtk_widget_set_can_target(spinner_, FALSE);
    gtk_overlay_add_overlay(overlay_, spinner_);

    gtk_event_controller_set_propagation_phase(scroll_, GTK_PHASE_CAPTURE);
    g_signal_connect(scroll_, "scroll", G_CALLBACK(onScroll), this);
    gtk_widget_add_controller(GTK_WIDGET(overlay_), scroll_);

    gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(drag_), TRUE);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag_), GTK_PHASE_CAPTURE);
    g_signal_connect(drag_, "drag-begin", G_CALLBACK(onDragBegin), this);
    g_signal_connect(drag_, "drag-update", G_CALLBACK(onDragUpdate), this);
    gtk_widget_add_controller(GTK_WIDGET(overlay_), GTK_EVENT_CONTROLLER(drag_));

    // Capture phase: the page would take the keys first otherwise.
    gtk_event_controller_set_propagation_phase(shortcuts_, GTK_PHASE_CAPTURE);
    GtkShortcutTrigger* keys = gtk_alternative_trigger_new(gtk_keyval_trigger_new(GDK_KEY_r, GDK_CONTROL_MASK),
                                                           gtk_keyval_trigger_new(GDK_KEY_F5, GdkModifierType(0)));
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts_),
                                         gtk_shortcut_new(keys, gtk_callback_action_new(onShortcut, this, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(overlay_), shortcuts_);
}

PullToRefresh::~PullToRefresh()
{
    if (tick_)
        gtk_widget_remove_tick_callback(spinner_, tick_);
    // The overlay outlives this object (the view's peer holds it), and its
    // controllers would call into a destroyed object.
    gtk_widget_remove_controller(GTK_WIDGET(overlay_), scroll_);
    gtk_widget_remove_controller(GTK_WIDGET(overlay_), GTK_EVENT_CONTROLLER(drag_));
    gtk_widget_remove_controller(GTK_WIDGET(overlay_), shortcuts_);
    gtk_overlay_remove_overlay(overlay_, spinner_);
}

gboolean PullToRefresh::onScroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) noexcept
{
    auto& self = *static_cast<PullToRefresh*>(data);
    if (!self.view_.scrollView().refreshControl())
        return FALSE;
    std::int64_t now = g_get_monotonic_time();
    if (now - self.lastScroll_ > gesturePause || dy > 0)
        self.startGesture();
    self.lastScroll_ = now;
    if (dy < 0) {
        bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
        self.pulled(-dy * (wheel ? wheelStep : 1));
    }
    // The page scrolls as it would without a refresh control.
    return FALSE;
}

void PullToRefresh::onDragBegin(GtkGestureDrag*, double, double, gpointer data) noexcept
{
    auto& self = *static_cast<PullToRefresh*>(data);
    if (!self.view_.scrollView().refreshControl())
        return;
    self.startGesture();
    self.askWhetherAtTop();
}

void PullToRefresh::onDragUpdate(GtkGestureDrag*, double, double dy, gpointer data) noexcept
{
    auto& self = *static_cast<PullToRefresh*>(data);
    if (!self.view_.scrollView().refreshControl() || dy <= 0)
        return;
    // A drag reports the whole distance so far; count it once.
    self.pull_ = 0;
    self.pulled(dy);
}

gboolean PullToRefresh::onShortcut(GtkWidget*, GVariant*, gpointer data) noexcept
{
    auto& self = *static_cast<PullToRefresh*>(data);
    return self.refresh();
}

void PullToRefresh::startGesture()
{
    pull_ = 0;
    fired_ = false;
    top_ = Top::Unknown;
}

void PullToRefresh::askWhetherAtTop()
{
    if (top_ == Top::Asking)
        return;
    top_ = Top::Asking;
    askedAt_ = g_get_monotonic_time();
    webkit_web_view_evaluate_javascript(page_, "window.scrollY <= 0", -1, nullptr, nullptr, nullptr, onScrollPosition,
                                        new platform::WeakPtr<PullToRefresh>(weakFactory_.weakPtr()));
}

void PullToRefresh::onScrollPosition(GObject* page, GAsyncResult* result, gpointer token) noexcept
{
    std::unique_ptr<platform::WeakPtr<PullToRefresh>> weak(static_cast<platform::WeakPtr<PullToRefresh>*>(token));
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(page), result, &error));
    GErrorPtr owned(error);
    auto* self = weak->get();
    if (!self || self->top_ != Top::Asking)
        return;
    // A page that cannot answer (no document yet) counts as at its top.
    bool atTop = !value || !jsc_value_is_boolean(value.get()) || jsc_value_to_boolean(value.get());
    self->top_ = atTop ? Top::AtTop : Top::Below;
}

void PullToRefresh::pulled(double distance)
{
    if (fired_)
        return;
    if (top_ == Top::Unknown || (top_ == Top::Below && g_get_monotonic_time() - askedAt_ > askInterval))
        askWhetherAtTop();
    // Distance pulled before the page is known to be at its top scrolls the
    // page there; it does not count.
    if (top_ != Top::AtTop)
        return;
    pull_ += distance;
    if (pull_ < threshold)
        return;
    fired_ = true;
    refresh();
}

bool PullToRefresh::refresh()
{
    ASSERT_MAIN_QUEUE();
    auto& scrollView = view_.scrollView();
    auto control = scrollView.refreshControl();
    if (!control)
        return false;
    if (!ui::UserInput::pullToRefresh(scrollView))
        return true;
    // The app may end refreshing at once, in its action.
    if (!control->isRefreshing())
        return true;
    refreshing_ = control;
    gtk_widget_set_visible(spinner_, TRUE);
    gtk_spinner_start(GTK_SPINNER(spinner_));
    // The spinning spinner draws every frame anyway; checking the control on
    // each frame costs nothing more and needs no hook in the model.
    if (!tick_)
        tick_ = gtk_widget_add_tick_callback(spinner_, onTick, this, nullptr);
    return true;
}

gboolean PullToRefresh::onTick(GtkWidget*, GdkFrameClock*, gpointer data) noexcept
{
    auto& self = *static_cast<PullToRefresh*>(data);
    auto control = self.refreshing_.lock();
    if (control && control->isRefreshing())
        return G_SOURCE_CONTINUE;
    self.tick_ = 0;
    self.hideSpinner();
    return G_SOURCE_REMOVE;
}

void PullToRefresh::hideSpinner()
{
    gtk_spinner_stop(GTK_SPINNER(spinner_));
    gtk_widget_set_visible(spinner_, FALSE);
    refreshing_.reset();
}

}
