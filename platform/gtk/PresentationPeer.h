#pragma once

#include "platform/ui/Animated.h"
#include "platform/ui/Peer.h"

#include <gtk/gtk.h>

#include <memory>

namespace ui {
class ViewController;
}

namespace gtkui {

class AlertCard;
class Presenter;
class ViewWidgets;
class WindowHost;

// What shows one presented controller, kept in its peer slot while it is
// presented: a layer of the window (an alert's card or a sheet) or a
// popover. Built when the presentation begins, taken away when the
// dismissal ends or when the controller goes, whichever is first.
class PresentationPeer final : public ui::Peer {
public:
    PresentationPeer(Presenter& presenter, ui::ViewController& presented, WindowHost& host, ViewWidgets& widgets);
    ~PresentationPeer() override;

    static PresentationPeer* of(ui::ViewController& controller);

    void show(bool animated);
    void shown();
    void hide(bool animated);

    // The window's host, or null once it has gone.
    WindowHost* host() const { return hostAlive_.expired() ? nullptr : &host_; }
    AlertCard* card() const { return card_.get(); }
    // The layer or the popover.
    GtkWidget* surface() const { return popover_ ? popover_ : layer_; }
    bool isPopover() const { return popover_ != nullptr; }
    // Escape: cancel an alert, close a sheet. False when not taken.
    bool escape();

private:
    void buildAlert();
    void buildSheet();
    void buildPopover();
    // Gives the focus back to where it was before the presentation.
    void restoreFocus();
    // The widget of the view an action sheet points at; null for none.
    GtkWidget* sourceWidget() const;
    GtkWidget* addRevealer(GtkWidget* child, GtkRevealerTransitionType transition);
    static void popoverClosed(GtkPopover* popover, gpointer self) noexcept;
    static void grabberDragged(GtkGestureDrag* gesture, double x, double y, gpointer self) noexcept;

    Presenter& presenter_;
    ui::ViewController& presented_;
    WindowHost& host_;
    std::weak_ptr<void> hostAlive_;
    ViewWidgets& widgets_;
    std::unique_ptr<AlertCard> card_;
    GtkWidget* layer_ = nullptr;
    GtkWidget* popover_ = nullptr;
    GtkWidget* screen_ = nullptr;
    GtkGesture* drag_ = nullptr;
    bool leaving_ = false;
    // Where the keyboard focus was when the presentation came, to go back
    // there when it goes. GLib clears it where it was made, so it never moves.
    std::unique_ptr<GWeakRef> focusBefore_ = std::make_unique<GWeakRef>();
};

}
