#include "PresentationPeer.h"

#include "AlertCard.h"
#include "FillLayout.h"
#include "Presenter.h"
#include "ViewContainer.h"
#include "ViewPeer.h"
#include "ViewWidgets.h"
#include "WindowHost.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace gtkui {

namespace {

// How far a sheet's grabber must be dragged down to close the sheet.
constexpr double closeDistance = 60;
// The room left above a page sheet, so the screen below shows it is a sheet.
constexpr int sheetTopMargin = 24;
constexpr int alertMargin = 24;

// GTK's animation takes as long as the model's own transition; 0 makes the revealers jump to their
// end state.
unsigned transitionMilliseconds(bool animated)
{
    return animated ? static_cast<unsigned>(ui::ViewController::transitionDuration.count()) : 0;
}

}

// Exactly one of layer_ and popover_ is set, and the other methods branch on that. The host's
// lifetime token is kept because the window can go before this peer does.
PresentationPeer::PresentationPeer(Presenter& presenter, ui::ViewController& presented, WindowHost& host,
                                   ViewWidgets& widgets)
    : presenter_(presenter), presented_(presented), host_(host), hostAlive_(host.lifetime()), widgets_(widgets)
{
    auto* alert = dynamic_cast<ui::AlertController*>(&presented_);
    if (alert && alert->preferredStyle() == ui::AlertStyle::ActionSheet) {
        buildPopover();
        return;
    }
    layer_ = ViewContainer::create(std::make_unique<FillLayout>());
    // Our own reference keeps the layer alive whether or not it is in the window; the destructor
    // drops it.
    g_object_ref_sink(layer_);
    gtk_widget_add_css_class(layer_, "zel-layer");
    if (alert) {
        buildAlert();
        return;
    }
    buildSheet();
}

// The presenter forgets the controller first, so its list holds no entry for a peer being torn
// down. Signal handlers go before the widgets they belong to, and the focus returns last, once the
// surface is gone.
PresentationPeer::~PresentationPeer()
{
    presenter_.forget(presented_);
    if (drag_)
        g_signal_handlers_disconnect_by_data(drag_, this);
    card_.reset();
    if (screen_)
        ViewPeer::detach(screen_);
    if (popover_) {
        // Disconnected before unparenting, so that a "closed" signal during the teardown can't
        // call into this half-destroyed object.
        g_signal_handlers_disconnect_by_data(popover_, this);
        if (gtk_widget_get_parent(popover_))
            gtk_widget_unparent(popover_);
        g_object_unref(popover_);
    }
    if (layer_) {
        // A window that went first has let go of its layers already.
        if (!hostAlive_.expired())
            host_.removeLayer(layer_);
        g_object_unref(layer_);
    }
    restoreFocus();
    g_weak_ref_clear(focusBefore_.get());
}

void PresentationPeer::restoreFocus()
{
    // Null when nothing had the focus or that widget has since been destroyed. Otherwise this is a
    // strong reference, released at the end.
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(focusBefore_.get()));
    if (!widget)
        return;
    // Only to a widget still on the same window's screen: a view the
    // presentation's choice removed (a robot taken off the list) gets nothing.
    if (!hostAlive_.expired() && gtk_widget_get_root(widget) == GTK_ROOT(host_.window()))
        gtk_widget_grab_focus(widget);
    g_object_unref(widget);
}

PresentationPeer* PresentationPeer::of(ui::ViewController& controller)
{
    return dynamic_cast<PresentationPeer*>(controller.peer());
}

// Each revealer is added as the layer's last child, so later ones are drawn above earlier ones:
// the scrim must be added first. show() and hide() cast every direct child of the layer to
// GtkRevealer, so nothing else may be parented to it.
GtkWidget* PresentationPeer::addRevealer(GtkWidget* child, GtkRevealerTransitionType transition)
{
    GtkWidget* revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), transition);
    gtk_revealer_set_child(GTK_REVEALER(revealer), child);
    gtk_widget_set_parent(revealer, layer_);
    return revealer;
}

void PresentationPeer::buildAlert()
{
    auto& alert = static_cast<ui::AlertController&>(presented_);
    GtkWidget* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(scrim, "zel-scrim");
    addRevealer(scrim, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
    card_ = std::make_unique<AlertCard>(alert, AlertCard::Form::Dialog, widgets_);
    GtkWidget* revealer = addRevealer(card_->widget(), GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
    gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(revealer, GTK_ALIGN_CENTER);
    // A card of long text still shows the screen above and below it.
    gtk_widget_set_margin_top(revealer, alertMargin);
    gtk_widget_set_margin_bottom(revealer, alertMargin);
}

void PresentationPeer::buildSheet()
{
    GtkWidget* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(scrim, "zel-scrim");
    addRevealer(scrim, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);

    GtkWidget* sheet = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(sheet, "zel-page-sheet");
    gtk_widget_set_margin_top(sheet, sheetTopMargin);
    GtkWidget* grabber = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(grabber, "zel-sheet-grabber");
    gtk_widget_set_halign(grabber, GTK_ALIGN_CENTER);
    GtkWidget* handle = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(handle), grabber);
    // The gesture sits on the full-width handle, so a drag may also start beside the small
    // grabber. The handle takes ownership of it; drag_ is borrowed and stays valid while the layer
    // lives.
    drag_ = gtk_gesture_drag_new();
    g_signal_connect(drag_, "drag-end", G_CALLBACK(grabberDragged), this);
    gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(drag_));
    gtk_box_append(GTK_BOX(sheet), handle);
    GtkWidget* frame = ViewContainer::create(std::make_unique<FillLayout>());
    gtk_widget_set_vexpand(frame, TRUE);
    gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
    screen_ = widgets_.widgetFor(*presented_.view());
    // The view's widget may still have a parent from an earlier showing, and GTK refuses to parent
    // a widget that already has one.
    ViewPeer::detach(screen_);
    gtk_widget_set_parent(screen_, frame);
    gtk_box_append(GTK_BOX(sheet), frame);
    addRevealer(sheet, GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
}

void PresentationPeer::buildPopover()
{
    auto& alert = static_cast<ui::AlertController&>(presented_);
    card_ = std::make_unique<AlertCard>(alert, AlertCard::Form::Menu, widgets_);
    popover_ = gtk_popover_new();
    g_object_ref_sink(popover_);
    gtk_widget_add_css_class(popover_, "zel-action-sheet");
    gtk_popover_set_child(GTK_POPOVER(popover_), card_->widget());
    g_signal_connect(popover_, "closed", G_CALLBACK(popoverClosed), this);

    // The popover's parent is the layers widget, so the rectangle it points at must be in that
    // widget's coordinates.
    GtkWidget* layers = host_.layers();
    gtk_widget_set_parent(popover_, layers);
    // Point at the source: its rectangle in the source view, the whole view,
    // or the middle of the window when there is none.
    GdkRectangle target { gtk_widget_get_width(layers) / 2, gtk_widget_get_height(layers) / 2, 1, 1 };
    if (auto* popover = presented_.popoverPresentationController()) {
        GtkWidget* widget = sourceWidget();
        graphene_rect_t bounds;
        if (widget && gtk_widget_compute_bounds(widget, layers, &bounds)) {
            target = { static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                       static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height) };
            // The source rectangle is relative to the source view. With the view at (100, 200), a
            // rectangle at (10, 5) of size 0 by 0 gives (110, 205), widened to 1 by 1.
            if (auto rect = popover->sourceRect()) {
                target.x += static_cast<int>(rect->x);
                target.y += static_cast<int>(rect->y);
                target.width = std::max(1, static_cast<int>(rect->width));
                target.height = std::max(1, static_cast<int>(rect->height));
            }
        }
    }
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &target);
}

GtkWidget* PresentationPeer::sourceWidget() const
{
    auto* popover = presented_.popoverPresentationController();
    auto source = popover ? popover->sourceView() : nullptr;
    return source ? ViewPeer::widgetOf(*source) : nullptr;
}

void PresentationPeer::show(bool animated)
{
    // Recorded before anything is shown, since the popover or the card will take the focus.
    g_weak_ref_set(focusBefore_.get(), gtk_root_get_focus(GTK_ROOT(host_.window())));
    if (popover_) {
        // The press that opened the sheet ends inside it, as the popover
        // takes the pointer: GTK would never take the pressed look off the
        // source and its ancestors.
        for (GtkWidget* widget = sourceWidget(); widget; widget = gtk_widget_get_parent(widget))
            gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_ACTIVE);
        gtk_popover_popup(GTK_POPOVER(popover_));
        return;
    }
    // The layer enters the window before its revealers open, because GtkRevealer animates only
    // while it is mapped.
    host_.pushLayer(layer_);
    for (GtkWidget* revealer = gtk_widget_get_first_child(layer_); revealer;
         revealer = gtk_widget_get_next_sibling(revealer)) {
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), transitionMilliseconds(animated));
        gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), TRUE);
    }
}

// Moves the keyboard focus into the new surface: to the card of an alert or action sheet, or to
// the first widget of a sheet's screen that takes it.
void PresentationPeer::shown()
{
    if (card_) {
        card_->focus();
        return;
    }
    if (screen_)
        gtk_widget_child_focus(screen_, GTK_DIR_TAB_FORWARD);
}

void PresentationPeer::hide(bool animated)
{
    leaving_ = true;
    if (popover_) {
        // Back on the source before the menu goes: a menu leaving with the
        // focus would have GTK give it to the window's first control first.
        restoreFocus();
        gtk_popover_popdown(GTK_POPOVER(popover_));
        return;
    }
    for (GtkWidget* revealer = gtk_widget_get_first_child(layer_); revealer;
         revealer = gtk_widget_get_next_sibling(revealer)) {
        gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), transitionMilliseconds(animated));
        gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), FALSE);
    }
    // A leaving layer takes no more input.
    gtk_widget_set_can_target(layer_, FALSE);
}

bool PresentationPeer::escape()
{
    if (leaving_)
        return false;
    if (card_)
        return card_->cancel();
    // Closing may drop the last other reference to the controller, so this one holds it until the
    // call returns.
    auto keep = presented_.shared_from_this();
    return ui::UserInput::closeSheet(presented_);
}

void PresentationPeer::popoverClosed(GtkPopover*, gpointer data) noexcept
{
    // Runs for every closing of the popover. One the user caused, such as a press outside, counts
    // as cancelling the alert.
    auto& self = *static_cast<PresentationPeer*>(data);
    if (self.leaving_ || (self.card_ && self.card_->cancel()))
        return;
    // The choice could not be taken (no cancel action, or the sheet is still
    // coming): the sheet stays until the user picks an action.
    platform::MainQueue::shared().async([weak = self.presented_.weak_from_this()] {
        // By the time this runs the controller may be gone or have another peer, so both are
        // looked up again, and a dismissal begun meanwhile is respected.
        auto controller = weak.lock();
        auto* peer = controller ? PresentationPeer::of(*controller) : nullptr;
        if (peer && peer->popover_ && !peer->leaving_)
            gtk_popover_popup(GTK_POPOVER(peer->popover_));
    });
}

void PresentationPeer::grabberDragged(GtkGestureDrag*, double, double y, gpointer data) noexcept
{
    auto& self = *static_cast<PresentationPeer*>(data);
    // The offset is measured from where the drag began and grows downwards: 59 leaves the sheet
    // open, 60 closes it, and an upward drag is negative.
    if (y < closeDistance)
        return;
    auto keep = self.presented_.shared_from_this();
    ui::UserInput::closeSheet(self.presented_);
}

}
