#pragma once

#include "platform/ui/Animated.h"

#include <gtk/gtk.h>

#include <functional>
#include <vector>

namespace ui {
class AlertController;
class AlertAction;
class ViewController;
}

namespace gtkui {

class AlertCard;
class ViewWidgets;
class WindowHost;

// Shows modal presentations over the window of their presenter:
//   alerts         a card in the middle over a dimmed window (fades in);
//   action sheets  a popover pointing at the source view and rectangle;
//   other screens  a sheet rising from the bottom (page sheets, with a
//                  grabber to drag it down) or covering the window (full
//                  screen styles).
// The model times each transition (ViewController::transitionDuration); the
// widgets animate meanwhile and go when the model says the dismissal ended.
// Escape chooses the top alert's cancel action or closes the top sheet
// (UserInput), as does a click outside an action sheet's popover.
//
// What is shown lives in the presented controller's peer, so it goes with
// the controller. Main thread.
class Presenter {
public:
    // keyHost: the host of the key window, for presenters not on screen.
    Presenter(ViewWidgets& widgets, std::function<WindowHost*()> keyHost);
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void willPresent(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated animated);
    void didPresent(ui::ViewController& presented);
    // The presented controller and all above it start leaving.
    void willDismiss(ui::ViewController& presented, ui::Animated animated);
    void didDismiss(ui::ViewController& presented);
    void contentChanged(ui::ViewController& controller);

    // Escape in a window: the top presentation there handles it.
    bool escape(WindowHost& host);

    // What shows an alert, for tests; null when it is not shown.
    static AlertCard* cardOf(ui::AlertController& alert);
    // The layer or popover that shows a presented controller; null if none.
    static GtkWidget* surfaceOf(ui::ViewController& presented);

private:
    friend class PresentationPeer;

    WindowHost* hostFor(ui::ViewController& presenter) const;
    void forget(ui::ViewController& presented);

    ViewWidgets& widgets_;
    std::function<WindowHost*()> keyHost_;
    // Shown presentations, oldest first.
    std::vector<ui::ViewController*> shown_;
};

}
