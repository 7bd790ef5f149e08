/*
 * Follows the model's presentations and gives each presented controller a PresentationPeer in its
 * peer slot. The slot owns the peer; the list here holds plain pointers in the order of
 * presentation, and the peer's destructor takes its entry out through forget(). A presentation
 * runs through willPresent, didPresent, willDismiss and didDismiss, and each step finds the peer
 * again through the controller.
 */
#include "Presenter.h"

#include "AlertCard.h"
#include "PresentationPeer.h"
#include "ViewPeer.h"
#include "WidgetPeer.h"
#include "WindowHost.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace gtkui {

Presenter::Presenter(ViewWidgets& widgets, std::function<WindowHost*()> keyHost)
    : widgets_(widgets), keyHost_(std::move(keyHost))
{
}

// Looks for the window through whatever widget the presenter has, including the surface of a
// presentation that presents another. A view not yet loaded is not loaded for this; the key
// window's host is used instead.
WindowHost* Presenter::hostFor(ui::ViewController& presenter) const
{
    GtkWidget* widget = nullptr;
    if (auto* peer = dynamic_cast<WidgetPeer*>(presenter.peer()))
        widget = peer->widget();
    else if (auto* presentation = PresentationPeer::of(presenter))
        widget = presentation->surface();
    else if (auto& view = presenter.viewIfLoaded())
        widget = ViewPeer::widgetOf(*view);
    if (WindowHost* host = WindowHost::containing(widget))
        return host;
    return keyHost_ ? keyHost_() : nullptr;
}

void Presenter::willPresent(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated animated)
{
    // A controller whose slot holds another kind of peer is left alone.
    if (presented.peer() && !PresentationPeer::of(presented))
        return;
    WindowHost* host = hostFor(presenter);
    if (!host)
        return;
    // An old peer must go before the new one is built: its destructor would otherwise detach the
    // view's widget from the new sheet and erase the new list entry.
    presented.setPeer(nullptr);
    auto peer = std::make_unique<PresentationPeer>(*this, presented, *host, widgets_);
    auto& made = *peer;
    presented.setPeer(std::move(peer));
    shown_.push_back(&presented);
    made.show(animated == ui::Animated::Yes);
}

void Presenter::didPresent(ui::ViewController& presented)
{
    if (auto* peer = PresentationPeer::of(presented))
        peer->shown();
}

void Presenter::willDismiss(ui::ViewController& presented, ui::Animated animated)
{
    // Whatever the controller presents in turn leaves with it.
    for (auto controller = presented.shared_from_this(); controller; controller = controller->presentedViewController()) {
        if (auto* peer = PresentationPeer::of(*controller))
            peer->hide(animated == ui::Animated::Yes);
    }
}

void Presenter::didDismiss(ui::ViewController& presented)
{
    if (PresentationPeer::of(presented))
        presented.setPeer(nullptr);
}

void Presenter::contentChanged(ui::ViewController& controller)
{
    auto* peer = PresentationPeer::of(controller);
    if (peer && peer->card())
        peer->card()->update();
}

bool Presenter::escape(WindowHost& host)
{
    // The newest presentation in this window that isn't leaving decides alone. If an alert over a
    // sheet can't be cancelled, the result is false and the sheet stays.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        auto* peer = PresentationPeer::of(**it);
        if (!peer || peer->host() != &host || (*it)->isBeingDismissed())
            continue;
        return peer->escape();
    }
    return false;
}

AlertCard* Presenter::cardOf(ui::AlertController& alert)
{
    auto* peer = PresentationPeer::of(alert);
    return peer ? peer->card() : nullptr;
}

GtkWidget* Presenter::surfaceOf(ui::ViewController& presented)
{
    auto* peer = PresentationPeer::of(presented);
    return peer ? peer->surface() : nullptr;
}

void Presenter::forget(ui::ViewController& presented)
{
    std::erase(shown_, &presented);
}

}
