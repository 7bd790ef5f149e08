#pragma once

#include "platform/dispatch/WeakPtrFactory.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>

namespace ui {
class RefreshControl;
class WebView;
}

namespace gtkui {

// Pull to refresh on a WebKit page. GTK has no refresh control, so this is
// one: pulling the page down past its top (scrolling up, or dragging down by
// touch, while the page is at its top), Ctrl+R or F5 fire the refresh control
// of the view's scroll view through ui::UserInput::pullToRefresh, and a
// spinner shows over the page until the app ends refreshing. A view whose
// scroll view has no refresh control is left alone: the scroll goes to the
// page as usual and the keys reach the page.
//
// Whether the page is at its top is asked of the page itself (window.scrollY)
// once at the start of a pull and again while it is not, so scrolling costs
// one script call per gesture, not one per event.
//
// Owned by the engine; its controllers sit on the overlay (capture phase, so
// they see input before the page does, and never consume a scroll) and go
// with it. Main queue only.
class PullToRefresh {
public:
    // How far a pull goes before it refreshes, in pixels; a wheel notch
    // counts as wheelStep pixels.
    static constexpr double threshold = 120;
    static constexpr double wheelStep = 40;

    PullToRefresh(GtkOverlay* overlay, WebKitWebView* page, ui::WebView& view);
    ~PullToRefresh();

    PullToRefresh(const PullToRefresh&) = delete;
    PullToRefresh& operator=(const PullToRefresh&) = delete;

    GtkWidget* spinner() const { return spinner_; }

private:
    enum class Top { Unknown, Asking, AtTop, Below };

    static gboolean onScroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer self) noexcept;
    static void onDragBegin(GtkGestureDrag* gesture, double x, double y, gpointer self) noexcept;
    static void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer self) noexcept;
    static gboolean onShortcut(GtkWidget* widget, GVariant* arguments, gpointer self) noexcept;
    static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self) noexcept;
    static void onScrollPosition(GObject* page, GAsyncResult* result, gpointer token) noexcept;

    // A pause or a change of direction ends a pull.
    void startGesture();
    void askWhetherAtTop();
    void pulled(double distance);
    // Fires the refresh control; true when there is one.
    bool refresh();
    void hideSpinner();

    GtkOverlay* overlay_;
    WebKitWebView* page_;
    ui::WebView& view_;
    GtkWidget* spinner_;
    GtkEventController* scroll_;
    GtkGesture* drag_;
    GtkEventController* shortcuts_;

    Top top_ = Top::Unknown;
    double pull_ = 0;
    bool fired_ = false;
    std::int64_t lastScroll_ = 0;
    std::int64_t askedAt_ = 0;
    // The control whose refreshing the spinner shows.
    std::weak_ptr<ui::RefreshControl> refreshing_;
    guint tick_ = 0;
    // Answers of the page come back only while this lives.
    platform::WeakPtrFactory<PullToRefresh> weakFactory_ { this };
};

}
