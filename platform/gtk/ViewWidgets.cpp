/*
 * Builds GTK widgets for model views on demand, keeps them in step with the model and turns GTK
 * input into calls on the model. Asking for a view's widget makes it when missing, stores its peer
 * in the view, writes the view's state into the widget and then does the same for its subviews, so
 * one request builds a whole tree. Later model changes arrive as notifications and update just the
 * part concerned, or the whole widget where no narrower step is listed. Input runs the other way:
 * signal handlers get the peer as their data, find the model view through it and report to
 * UserInput. Text and segment handlers ignore signals while the peer is marked as updating, which
 * keeps the model's own writes from coming back as the user's.
 */
#include "ViewWidgets.h"

#include "ConstraintLayout.h"
#include "StackLayout.h"
#include "StyleSheet.h"
#include "ViewContainer.h"
#include "ViewPeer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UserInput.h"

#include <algorithm>
#include <string>

namespace gtkui {

namespace {

constexpr const char* scrolledKey = "gtkui-scrolled-window";
constexpr const char* segmentKey = "gtkui-segment";
// Used on two kinds of object with two meanings. On a widget it says the press controllers are
// installed (syncGestures); on a long-press gesture it says Began was reported and its end is
// still due.
constexpr const char* pressKey = "gtkui-long-press";
constexpr const char* pullKey = "gtkui-pull";
// Wheel steps (or touchpad units) pulled past the top that start a refresh.
constexpr double pullThreshold = 3;

// Valid just for handlers connected through ViewPeer::connect, which passes the peer as the data;
// with other data the cast would be undefined behaviour.
ViewPeer& peerOf(gpointer data)
{
    return *static_cast<ViewPeer*>(data);
}

// The model object stays alive while the app reacts to the input, even if
// the reaction takes it out of its screen.
std::shared_ptr<ui::LayoutItem> keepAlive(ui::View& view)
{
    // The view must already be owned by a shared_ptr, or this throws std::bad_weak_ref. The signal
    // handlers are noexcept, so that would end the program.
    return view.shared_from_this();
}

// Like the other handlers here it is noexcept: GTK calls it from C code, through which a C++
// exception must not unwind.
void buttonClicked(GtkButton*, gpointer data) noexcept
{
    auto& peer = peerOf(data);
    if (auto* button = dynamic_cast<ui::Button*>(&peer.view())) {
        auto keep = keepAlive(*button);
        ui::UserInput::tap(*button);
    }
}

void entryChanged(GtkEditable* editable, gpointer data) noexcept
{
    auto& peer = peerOf(data);
    auto* field = dynamic_cast<ui::TextField*>(&peer.view());
    // syncTextField writes the model's text under an Updating guard, and the entry emits "changed"
    // for that too. Without this test the model would be told that the user typed its own text.
    if (!field || peer.isUpdating())
        return;
    auto keep = keepAlive(*field);
    ui::UserInput::typeText(*field, gtk_editable_get_text(editable));
}

void segmentClicked(GtkButton* toggle, gpointer data) noexcept;

void longPressPressed(GtkGestureLongPress* gesture, double, double, gpointer data) noexcept
{
    auto& peer = peerOf(data);
    auto keep = keepAlive(peer.view());
    // Set before the model hears of the press, so a move or end that arrives while it reacts is
    // already matched to this Began.
    g_object_set_data(G_OBJECT(gesture), pressKey, GINT_TO_POINTER(1));
    // The press is ours now: the button under it must not also see a tap.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    ui::UserInput::longPress(peer.view(), ui::GestureState::Began);
}

void longPressMoved(GtkGesture* gesture, GdkEventSequence*, gpointer data) noexcept
{
    // "update" also fires while the finger is down but the press has not yet lasted long enough.
    // Without the mark the model would get Changed before any Began.
    if (!g_object_get_data(G_OBJECT(gesture), pressKey))
        return;
    auto& peer = peerOf(data);
    auto keep = keepAlive(peer.view());
    ui::UserInput::longPress(peer.view(), ui::GestureState::Changed);
}

void longPressEnded(GtkGesture* gesture, GdkEventSequence*, gpointer data) noexcept
{
    if (!g_object_get_data(G_OBJECT(gesture), pressKey))
        return;
    // Cleared before the model is called. Of "end" and "cancel" the first to arrive takes the mark
    // and the other finds none, so one Began is closed by one Ended or Cancelled, not both.
    g_object_set_data(G_OBJECT(gesture), pressKey, nullptr);
    auto& peer = peerOf(data);
    auto keep = keepAlive(peer.view());
    ui::UserInput::longPress(peer.view(), ui::GestureState::Ended);
}

void longPressCancelled(GtkGesture* gesture, GdkEventSequence*, gpointer data) noexcept
{
    if (!g_object_get_data(G_OBJECT(gesture), pressKey))
        return;
    g_object_set_data(G_OBJECT(gesture), pressKey, nullptr);
    auto& peer = peerOf(data);
    auto keep = keepAlive(peer.view());
    ui::UserInput::longPress(peer.view(), ui::GestureState::Cancelled);
}

// A long press that begins and ends at once: what the desktop's ways of
// asking for a menu amount to.
void pressAtOnce(ViewPeer& peer)
{
    auto keep = keepAlive(peer.view());
    // Ended is sent only when the model took the Began; a view that refuses the press hears no
    // more of it.
    if (ui::UserInput::longPress(peer.view(), ui::GestureState::Began))
        ui::UserInput::longPress(peer.view(), ui::GestureState::Ended);
}

// A right click is the desktop's long press.
void secondaryClicked(GtkGestureClick* gesture, int, double, double, gpointer data) noexcept
{
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    pressAtOnce(peerOf(data));
}

// So is the context-menu key, or Shift+F10, on the focused widget.
gboolean menuKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) noexcept
{
    // Keeps just the modifiers that count for shortcuts, so Caps Lock or Num Lock being on does
    // not stop Shift+F10 from matching.
    auto modifiers = state & gtk_accelerator_get_default_mod_mask();
    bool menuKey = keyval == GDK_KEY_Menu && modifiers == 0;
    bool shiftF10 = keyval == GDK_KEY_F10 && modifiers == GDK_SHIFT_MASK;
    if (!menuKey && !shiftF10)
        return FALSE;
    pressAtOnce(peerOf(data));
    // The key is used up here; otherwise it would travel on and could open a menu of GTK's own as
    // well.
    return TRUE;
}

void pullToRefresh(ViewPeer& peer)
{
    if (auto* scrollView = dynamic_cast<ui::ScrollView*>(&peer.view())) {
        auto keep = keepAlive(*scrollView);
        ui::UserInput::pullToRefresh(*scrollView);
    }
}

void edgeOvershot(GtkScrolledWindow*, GtkPositionType position, gpointer data) noexcept
{
    // The signal comes for every edge of the scrolled window, and only the top one means a pull.
    if (position == GTK_POS_TOP)
        pullToRefresh(peerOf(data));
}

// Touchpads overshoot by themselves; a mouse wheel stops at the top, so a
// few steps up while at the top count as a pull.
gboolean wheelScrolled(GtkEventControllerScroll* controller, double, double dy, gpointer data) noexcept
{
    auto& peer = peerOf(data);
    auto* scrolled = GTK_SCROLLED_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
    // The running total lives on the controller, where make put it, so each scroll view counts its
    // own pull and the number goes when the controller does.
    auto* pulled = static_cast<double*>(g_object_get_data(G_OBJECT(controller), pullKey));
    if (!pulled)
        return FALSE;
    // Half a unit of slack, because a scroll position is a floating-point number and may rest just
    // off its lower bound.
    bool atTop = gtk_adjustment_get_value(vertical) <= gtk_adjustment_get_lower(vertical) + 0.5;
    // Steps up have a negative dy. Three steps of -1 at the top bring the total to 1, 2 and then
    // 3, which meets the threshold, starts the refresh and sets the total back to 0. A step down,
    // or a position away from the top, also starts the count again, so only an unbroken pull adds
    // up.
    if (!atTop || dy >= 0) {
        *pulled = 0;
        return FALSE;
    }
    *pulled -= dy;
    if (*pulled >= pullThreshold) {
        *pulled = 0;
        pullToRefresh(peer);
    }
    // FALSE in every case: the handler only watches in the capture phase, and the scrolled window
    // must still get the event to scroll.
    return FALSE;
}


// Natural is the left for Vietnamese text.
float alignmentFraction(ui::TextAlignment alignment)
{
    return alignment == ui::TextAlignment::Center ? 0.5f : 0.0f;
}

GtkInputPurpose inputPurpose(ui::KeyboardType type)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a keyboard type added later. Until it has a case, it gets free-form input.
    switch (type) {
    case ui::KeyboardType::NumberPad:
        return GTK_INPUT_PURPOSE_DIGITS;
    case ui::KeyboardType::DecimalPad:
        return GTK_INPUT_PURPOSE_NUMBER;
    case ui::KeyboardType::Default:
        break;
    }
    return GTK_INPUT_PURPOSE_FREE_FORM;
}

void setAccessibleName(GtkWidget* widget, const std::string& name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

// A segment's toggle on or off, and checked or not for a screen reader,
// which a radio's role reads from the checked state, not from pressed.
void setSegmentChosen(GtkWidget* toggle, bool chosen)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), chosen);
    gtk_accessible_update_state(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_STATE_CHECKED,
                                chosen ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

void syncLabel(ui::Label& label, GtkLabel* widget)
{
    // The text is written only when it differs, which spares GTK a new layout of the same text on
    // every sync.
    if (label.text() != gtk_label_get_text(widget))
        gtk_label_set_text(widget, label.text().c_str());
    // Zero lines means no limit: the text wraps and is never cut. One line does not wrap and ends
    // in an ellipsis when too long. With 3, the text wraps and is cut with an ellipsis in the
    // third line. GTK heeds the line limit only when wrapping and ellipsizing are both on, so
    // these calls belong together.
    int lines = label.numberOfLines();
    gtk_label_set_wrap(widget, lines != 1);
    gtk_label_set_wrap_mode(widget, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_lines(widget, lines > 1 ? lines : -1);
    gtk_label_set_ellipsize(widget, lines == 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(widget, lines == 1);
    gtk_label_set_xalign(widget, alignmentFraction(label.textAlignment()));
    bool centred = label.textAlignment() == ui::TextAlignment::Center;
    gtk_label_set_justify(widget, centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
}

void syncButton(ui::Button& button, GtkWidget* widget)
{
    // The child is the label make put into the button. Writing to it, rather than calling
    // gtk_button_set_label, keeps the wrapping set there.
    auto* label = GTK_LABEL(gtk_button_get_child(GTK_BUTTON(widget)));
    const std::string& title = button.title();
    if (title != gtk_label_get_text(label))
        gtk_label_set_text(label, title.c_str());
    setAccessibleName(widget, title);
    bool left = button.contentHorizontalAlignment() == ui::ContentHorizontalAlignment::Left;
    gtk_label_set_xalign(label, left ? 0.0f : 0.5f);
}

void syncTextField(ViewPeer& peer, ui::TextField& field, GtkWidget* widget)
{
    ViewPeer::Updating updating(peer);
    // While the user types, the model is told of each change and may sync back at once. Rewriting
    // a text that is already the same would move the cursor, so equal text is left alone.
    if (field.text() != gtk_editable_get_text(GTK_EDITABLE(widget)))
        gtk_editable_set_text(GTK_EDITABLE(widget), field.text().c_str());
    // A null placeholder takes away the one shown before.
    gtk_entry_set_placeholder_text(GTK_ENTRY(widget), field.placeholder() ? field.placeholder()->c_str() : nullptr);
    gtk_entry_set_input_purpose(GTK_ENTRY(widget), inputPurpose(field.keyboardType()));
    gtk_editable_set_alignment(GTK_EDITABLE(widget), alignmentFraction(field.textAlignment()));
    // A hint of what to type, not the field's name: what asks for the text
    // names it (an alert's title).
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER,
                                   field.placeholder().value_or(std::string()).c_str(), -1);
}

}

// A widget brought by a foreign peer is returned as it is; only a view with no widget at all gets
// one made.
GtkWidget* ViewWidgets::widgetFor(ui::View& view)
{
    if (GtkWidget* widget = ViewPeer::widgetOf(view))
        return widget;
    return make(view).widget();
}

ViewPeer& ViewWidgets::make(ui::View& view)
{
    // The batch spans the whole of make, including the subviews made from within it, so batches
    // nest as deep as the view tree.
    StyleSheet::Batch styles(styles_);
    std::unique_ptr<ViewPeer> peer;
    if (dynamic_cast<ui::Label*>(&view)) {
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, gtk_label_new(nullptr));
    } else if (dynamic_cast<ui::Button*>(&view)) {
        GtkWidget* widget = gtk_button_new();
        // A title that no longer fits on its line at a larger text size
        // wraps, and the button grows: cut, it would say something else.
        GtkWidget* title = gtk_label_new(nullptr);
        gtk_label_set_wrap(GTK_LABEL(title), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(title), PANGO_WRAP_WORD_CHAR);
        gtk_button_set_child(GTK_BUTTON(widget), title);
        gtk_widget_add_css_class(widget, "zel-button");
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, widget);
        peer->connect(widget, "clicked", G_CALLBACK(buttonClicked));
    } else if (dynamic_cast<ui::TextField*>(&view)) {
        GtkWidget* widget = gtk_entry_new();
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, widget);
        peer->connect(widget, "changed", G_CALLBACK(entryChanged));
    } else if (dynamic_cast<ui::ProgressView*>(&view)) {
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, gtk_progress_bar_new());
    } else if (dynamic_cast<ui::SegmentedControl*>(&view)) {
        // One choice of several: a group of radio buttons to a screen reader.
        GtkWidget* widget = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL,
                                                    "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
        gtk_widget_add_css_class(widget, "zel-segmented");
        gtk_widget_add_css_class(widget, "linked");
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, widget);
    } else if (dynamic_cast<ui::RefreshControl*>(&view)) {
        GtkWidget* spinner = gtk_spinner_new();
        gtk_widget_set_size_request(spinner, 22, 22);
        gtk_widget_set_margin_top(spinner, 10);
        gtk_widget_set_margin_bottom(spinner, 10);
        GtkWidget* revealer = gtk_revealer_new();
        gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
        gtk_revealer_set_child(GTK_REVEALER(revealer), spinner);
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Control, revealer);
    } else if (auto* stack = dynamic_cast<ui::StackView*>(&view)) {
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Stack,
                                          ViewContainer::create(std::make_unique<StackLayout>(*stack)));
    } else if (dynamic_cast<ui::ScrollView*>(&view)) {
        GtkWidget* content = ViewContainer::create(
            std::make_unique<ConstraintLayout>(view, ConstraintLayout::Mode::ScrollContent));
        GtkWidget* scrolled = gtk_scrolled_window_new();
        // The scrolled window takes all the height that the refresh control above it leaves free.
        gtk_widget_set_vexpand(scrolled, TRUE);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), content);
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(widget), scrolled);
        // syncRefreshControl needs this pointer to tell the scrolled window from the other
        // children of the box. It holds no reference: the box, as parent, keeps the scrolled
        // window alive.
        g_object_set_data(G_OBJECT(widget), scrolledKey, scrolled);
        peer = std::make_unique<ViewPeer>(view, ViewPeer::Kind::Scroll, widget);
        // The peer's widget is the outer box, but subviews belong in the scrolled content. Without
        // this syncSubviews would not reach it.
        peer->setSubviewContainer(content);
        peer->connect(scrolled, "edge-overshot", G_CALLBACK(edgeOvershot));
        GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
        // Capture runs from the outside in, so the wheel is seen here before the scrolled window
        // or a widget inside it can use the event up.
        gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
        g_object_set_data_full(G_OBJECT(wheel), pullKey, new double(0), [](gpointer p) { delete static_cast<double*>(p); });
        gtk_widget_add_controller(scrolled, wheel);
        peer->connect(wheel, "scroll", G_CALLBACK(wheelScrolled));
    } else {
        peer = std::make_unique<ViewPeer>(
            view, ViewPeer::Kind::Plain,
            ViewContainer::create(std::make_unique<ConstraintLayout>(view, ConstraintLayout::Mode::Plain)));
    }
    // Taken before the move, which leaves the local pointer empty.
    auto& made = *peer;
    // The peer has to be in its slot before the syncs below: both look it up through ViewPeer::of,
    // and without it syncAll would stop after the common part and syncSubviews would do nothing.
    view.setPeer(std::move(peer));
    syncAll(view, made.widget());
    // Calls widgetFor for each subview and so make again for those without a widget, until the
    // whole subtree exists.
    syncSubviews(view);
    return made;
}

namespace {

void syncHint(const ui::View& view, GtkWidget* widget)
{
    if (auto& hint = view.accessibilityHint())
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, hint->c_str(), -1);
    else
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
}

}

void ViewWidgets::syncAll(ui::View& view, GtkWidget* widget)
{
    gtk_widget_set_visible(widget, !view.isHidden());
    if (view.accessibilityIdentifier())
        gtk_widget_set_name(widget, view.accessibilityIdentifier()->c_str());
    // Only a hint that is there is written. One taken away later comes through viewChanged, where
    // syncHint resets the property.
    if (view.accessibilityHint())
        syncHint(view, widget);
    syncStyle(view, widget);
    syncGestures(view);
    auto* peer = ViewPeer::of(view);
    if (!peer)
        return;
    if (auto* label = dynamic_cast<ui::Label*>(&view))
        syncLabel(*label, GTK_LABEL(widget));
    else if (auto* button = dynamic_cast<ui::Button*>(&view))
        syncButton(*button, widget);
    else if (auto* field = dynamic_cast<ui::TextField*>(&view))
        syncTextField(*peer, *field, widget);
    else if (auto* progress = dynamic_cast<ui::ProgressView*>(&view))
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), progress->progress());
    else if (dynamic_cast<ui::SegmentedControl*>(&view))
        syncSegments(view);
    else if (auto* refresh = dynamic_cast<ui::RefreshControl*>(&view)) {
        // The revealer slides the spinner in and out and takes no height while closed, so the
        // scroll view gets the full space when nothing is refreshing.
        gtk_revealer_set_reveal_child(GTK_REVEALER(widget), refresh->isRefreshing());
        gtk_spinner_set_spinning(GTK_SPINNER(gtk_revealer_get_child(GTK_REVEALER(widget))), refresh->isRefreshing());
    } else if (dynamic_cast<ui::ScrollView*>(&view))
        syncRefreshControl(view);
    // Text, font or titles may have changed the natural size, and the layout of the containers
    // above depends on it.
    gtk_widget_queue_resize(widget);
}

void ViewWidgets::syncStyle(ui::View& view, GtkWidget* widget)
{
    // Rules for the widget itself collect in own and those for the buttons of a segmented control
    // in extra. At the end own is wrapped in "& {...}" and extra follows, already carrying its
    // selectors. A view with no looks gives an empty string, not an empty "& {}" block.
    std::string own;
    if (auto color = view.backgroundColor())
        own += "background-color: " + StyleSheet::color(*color) + ";";
    auto& layer = view.layer();
    if (layer.cornerRadius() > 0)
        own += "border-radius: " + std::to_string(layer.cornerRadius()) + "px;";
    if (layer.borderWidth() > 0) {
        own += "border: " + std::to_string(layer.borderWidth()) + "px solid "
            + StyleSheet::color(layer.borderColor().value_or(ui::Color(0, 0, 0))) + ";";
    }
    std::string extra;
    if (auto* label = dynamic_cast<ui::Label*>(&view)) {
        if (auto color = label->textColor())
            own += "color: " + StyleSheet::color(*color) + ";";
        own += StyleSheet::font(label->font());
    } else if (auto* button = dynamic_cast<ui::Button*>(&view)) {
        if (auto color = button->titleColor())
            own += "color: " + StyleSheet::color(*color) + ";";
        own += StyleSheet::font(button->font());
        auto insets = button->contentEdgeInsets();
        // CSS reads four paddings clockwise: top, right, bottom, left. Insets of 1 at the top, 2
        // right, 3 at the bottom and 4 left are therefore written in the order 1, 2, 3, 4.
        own += "padding: " + std::to_string(insets.top) + "px " + std::to_string(insets.right) + "px "
            + std::to_string(insets.bottom) + "px " + std::to_string(insets.left) + "px;";
    } else if (auto* field = dynamic_cast<ui::TextField*>(&view)) {
        own += StyleSheet::font(field->font());
    } else if (auto* control = dynamic_cast<ui::SegmentedControl*>(&view)) {
        auto normal = control->titleTextAttributes(ui::ControlState::Normal).value_or(ui::TextAttributes {});
        // Without attributes of its own the selected state takes the normal ones. If it has some
        // but lacks a colour or font, no rule is written for that part, and the normal button rule
        // still applies to the checked one.
        auto selected = control->titleTextAttributes(ui::ControlState::Selected).value_or(normal);
        std::string normalRules;
        if (normal.foregroundColor)
            normalRules += "color: " + StyleSheet::color(*normal.foregroundColor) + ";";
        if (normal.font)
            normalRules += StyleSheet::font(*normal.font);
        std::string selectedRules;
        if (auto tint = control->selectedSegmentTintColor())
            selectedRules += "background-color: " + StyleSheet::color(*tint) + ";";
        if (selected.foregroundColor)
            selectedRules += "color: " + StyleSheet::color(*selected.foregroundColor) + ";";
        if (selected.font)
            selectedRules += StyleSheet::font(*selected.font);
        if (!normalRules.empty())
            extra += "& > button {" + normalRules + "}";
        if (!selectedRules.empty())
            extra += "& > button:checked {" + selectedRules + "}";
        gtk_box_set_homogeneous(GTK_BOX(widget), !control->apportionsSegmentWidthsByContent());
    }
    std::string rules = own.empty() ? extra : "& {" + own + "}" + extra;
    ViewPeer::setStyleClass(widget, styles_.classFor(rules));
}

void ViewWidgets::syncGestures(ui::View& view)
{
    auto* peer = ViewPeer::of(view);
    // The mark stays for the widget's life, so repeated syncs do not add a second set of
    // controllers, which would report each press twice. Foreign widgets have no ViewPeer to
    // connect with and get none.
    if (!peer || g_object_get_data(G_OBJECT(peer->widget()), pressKey))
        return;
    auto& recognizers = view.gestureRecognizers();
    bool wantsLongPress = std::any_of(recognizers.begin(), recognizers.end(), [](auto& recognizer) {
        return dynamic_cast<ui::LongPressGestureRecognizer*>(recognizer.get()) != nullptr;
    });
    if (!wantsLongPress)
        return;
    // Installed once: a view that loses its recognisers makes UserInput
    // refuse the press, which is what the platform does.
    GtkWidget* widget = peer->widget();
    // This mark is on the widget; the one the press handlers set is on the gesture, so the two do
    // not meet.
    g_object_set_data(G_OBJECT(widget), pressKey, GINT_TO_POINTER(1));
    // The desktop's long-press time (0.5 s unless configured), as the
    // platform's default press duration.
    GtkGesture* press = gtk_gesture_long_press_new();
    // The widget takes over the controller and frees it when it goes; the peer only connects to
    // it.
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(press));
    peer->connect(press, "pressed", G_CALLBACK(longPressPressed));
    peer->connect(press, "update", G_CALLBACK(longPressMoved));
    peer->connect(press, "end", G_CALLBACK(longPressEnded));
    peer->connect(press, "cancel", G_CALLBACK(longPressCancelled));
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(secondary));
    peer->connect(secondary, "pressed", G_CALLBACK(secondaryClicked));
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_widget_add_controller(widget, keys);
    peer->connect(keys, "key-pressed", G_CALLBACK(menuKeyPressed));
}

void ViewWidgets::syncRefreshControl(ui::View& view)
{
    auto* peer = ViewPeer::of(view);
    auto* scrollView = dynamic_cast<ui::ScrollView*>(&view);
    if (!peer || !scrollView)
        return;
    GtkWidget* box = peer->widget();
    auto* scrolled = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), scrolledKey));
    GtkWidget* wanted = scrollView->refreshControl() ? widgetFor(*scrollView->refreshControl()) : nullptr;
    // The next sibling is read before the removal, since a removed child has no siblings and may
    // already be destroyed. What remains is the scrolled window and, if it is in place, the wanted
    // control.
    for (GtkWidget* child = gtk_widget_get_first_child(box); child;) {
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (child != scrolled && child != wanted)
            gtk_box_remove(GTK_BOX(box), child);
        child = next;
    }
    // A control already in the box is left alone. One held by another parent is detached first,
    // because GTK refuses to insert a widget that still has a parent; prepending puts it above the
    // scrolled content.
    if (wanted && gtk_widget_get_parent(wanted) != box) {
        ViewPeer::detach(wanted);
        gtk_box_prepend(GTK_BOX(box), wanted);
    }
}

namespace {

void segmentClicked(GtkButton* toggle, gpointer data) noexcept
{
    auto& peer = peerOf(data);
    auto* control = dynamic_cast<ui::SegmentedControl*>(&peer.view());
    // Clicks that arrive while the model's state is being written are not the user's choice.
    if (!control || peer.isUpdating())
        return;
    auto keep = keepAlive(*control);
    int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggle), segmentKey));
    ui::UserInput::chooseSegment(*control, index);
    // The toggle flipped itself; the model says which one is on.
    ViewPeer::Updating updating(peer);
    // Every toggle is set again from the model. With segment 0 on, a click on 2 leaves both on,
    // and the loop turns 0 off if the model took the choice, or 2 off if it did not. A click on
    // the segment already chosen has turned it off, and the loop turns it back on.
    int i = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(peer.widget()); child; child = gtk_widget_get_next_sibling(child))
        setSegmentChosen(child, i++ == control->selectedSegmentIndex());
}

}

void ViewWidgets::syncSegments(ui::View& view)
{
    auto* peer = ViewPeer::of(view);
    auto* control = dynamic_cast<ui::SegmentedControl*>(&view);
    if (!peer || !control)
        return;
    GtkWidget* box = peer->widget();
    ViewPeer::Updating updating(*peer);
    int count = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(box); child; child = gtk_widget_get_next_sibling(child))
        ++count;
    // Toggles are added and removed only at the end, so the index stored on each stays its
    // position. Going from 3 segments to 4 adds one with index 3; going to 2 drops the one with
    // index 2, and the others keep theirs.
    while (count < control->numberOfSegments()) {
        GtkWidget* toggle = GTK_WIDGET(g_object_new(GTK_TYPE_TOGGLE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr));
        g_object_set_data(G_OBJECT(toggle), segmentKey, GINT_TO_POINTER(count));
        gtk_box_append(GTK_BOX(box), toggle);
        peer->connect(toggle, "clicked", G_CALLBACK(segmentClicked));
        ++count;
    }
    int index = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(box); child;) {
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (index >= control->numberOfSegments()) {
            // Disconnected first, so the peer keeps no connection to a toggle that is about to go.
            peer->disconnect(child);
            gtk_box_remove(GTK_BOX(box), child);
        } else {
            std::string title = control->titleForSegment(index);
            // Must come before the label is looked up: a toggle made with g_object_new has no
            // child until its label is set.
            gtk_button_set_label(GTK_BUTTON(child), title.c_str());
            // A title that no longer fits at a larger text size wraps, and the
            // segment grows: cut to "Webs…", it would name no site.
            if (auto* label = GTK_LABEL(gtk_button_get_child(GTK_BUTTON(child))); GTK_IS_LABEL(label)) {
                gtk_label_set_wrap(label, TRUE);
                gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
                gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
            }
            setAccessibleName(child, title);
            setSegmentChosen(child, index == control->selectedSegmentIndex());
        }
        ++index;
        child = next;
    }
}

void ViewWidgets::syncSubviews(ui::View& parent)
{
    auto* peer = ViewPeer::of(parent);
    GtkWidget* container = peer ? peer->subviewContainer() : nullptr;
    if (!container)
        return;
    // The order of the model's subviews is the order wanted of the children. Collecting them first
    // also makes every missing widget before the container is touched.
    std::vector<GtkWidget*> wanted;
    for (auto& subview : parent.subviews())
        wanted.push_back(widgetFor(*subview));
    for (GtkWidget* child = gtk_widget_get_first_child(container); child;) {
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        // Natives are the popovers parented to the container. They are not subviews of the model,
        // so dropping them here would close them.
        if (!GTK_IS_NATIVE(child) && std::find(wanted.begin(), wanted.end(), child) == wanted.end())
            gtk_widget_unparent(child);
        child = next;
    }
    // Walks the wanted order and moves only what is out of place; a null previous inserts at the
    // front. With children A, B, C and C, A, B wanted, C has B before it and goes to the front,
    // after which A and B already follow the right sibling: one move in all.
    GtkWidget* previous = nullptr;
    for (GtkWidget* widget : wanted) {
        if (gtk_widget_get_parent(widget) != container) {
            ViewPeer::detach(widget);
            gtk_widget_insert_after(widget, container, previous);
        } else if (gtk_widget_get_prev_sibling(widget) != previous) {
            gtk_widget_insert_after(widget, container, previous);
        }
        previous = widget;
    }
    gtk_widget_queue_resize(container);
}

namespace {

constexpr const char* focusKey = "gtkui-focus-before-hiding";

void freeWeakRef(gpointer data)
{
    // GLib remembers the address of a weak reference to null it when its object dies, so it must
    // be cleared before the memory is given back.
    auto* reference = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(reference);
    delete reference;
}

// A screen hidden for another (the robot's page over the home screen) keeps
// where the focus was in it and gives it back when it is shown again, as a
// closed dialog gives it back to its opener; a screen shown where the focus
// was lost takes it to its first control. Without this GTK would leave the
// focus nowhere, or move it to another control of the window (a tab of the
// bar) before the next screen could take it.
void setShown(GtkWidget* widget, bool shown)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // gtk_widget_is_ancestor does not count a widget as its own ancestor, hence the separate test
    // for the widget itself.
    bool focusInside = focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    if (!shown && focusInside) {
        auto* reference = new GWeakRef;
        g_weak_ref_init(reference, focus);
        // Weak, so a control destroyed while the screen is hidden is not kept alive for this.
        // Storing again under the same key frees the reference left from an earlier hiding.
        g_object_set_data_full(G_OBJECT(widget), focusKey, reference, freeWeakRef);
        // Before the widget is hidden: hiding the focused widget first would let GTK pick the next
        // one itself.
        gtk_root_set_focus(root, nullptr);
    }
    gtk_widget_set_visible(widget, shown);
    if (!shown || !root)
        return;
    auto* reference = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(widget), focusKey));
    // g_weak_ref_get hands out a strong reference, or null when the control is gone, so both
    // branches below must release what it returned.
    auto* before = reference ? static_cast<GtkWidget*>(g_weak_ref_get(reference)) : nullptr;
    // The control may meanwhile have moved to another screen or no longer accept the focus. Then
    // the screen's first control gets it, but only if nothing else in the window has it.
    if (before && gtk_widget_is_ancestor(before, widget) && gtk_widget_grab_focus(before)) {
        g_object_unref(before);
    } else {
        if (before)
            g_object_unref(before);
        if (!gtk_root_get_focus(root))
            gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    }
    // Frees the weak reference through freeWeakRef; the place kept is good for one showing.
    g_object_set_data(G_OBJECT(widget), focusKey, nullptr);
}

}

void ViewWidgets::viewChanged(ui::View& view, ui::ViewProperty property)
{
    GtkWidget* widget = ViewPeer::widgetOf(view);
    // A view without a widget needs no update: make reads its whole state when the widget is first
    // asked for.
    if (!widget)
        return;
    switch (property) {
    case ui::ViewProperty::Hidden:
        setShown(widget, !view.isHidden());
        return;
    case ui::ViewProperty::AccessibilityIdentifier:
        gtk_widget_set_name(widget, view.accessibilityIdentifier().value_or(std::string()).c_str());
        return;
    case ui::ViewProperty::AccessibilityHint:
        syncHint(view, widget);
        return;
    case ui::ViewProperty::BackgroundColor:
    case ui::ViewProperty::Layer:
        syncStyle(view, widget);
        return;
    case ui::ViewProperty::AutoresizingMask:
    case ui::ViewProperty::ContentHugging:
    case ui::ViewProperty::StackLayout:
    case ui::ViewProperty::ArrangedSubviews:
        // These are matters for the layout, not for the widget's own state, so a new layout pass
        // is enough.
        gtk_widget_queue_resize(widget);
        return;
    case ui::ViewProperty::GestureRecognizers:
        syncGestures(view);
        return;
    default:
        break;
    }
    // The rest belongs to views of our own making: bring the whole widget
    // in step, which costs little and cannot miss a dependency.
    if (ViewPeer::of(view))
        syncAll(view, widget);
}

void ViewWidgets::subviewsChanged(ui::View& parent)
{
    // A parent with no container yet is passed over; make gathers its subviews when it is built.
    syncSubviews(parent);
}

void ViewWidgets::constraintsChanged(const std::vector<std::shared_ptr<ui::Constraint>>& constraints)
{
    for (auto& constraint : constraints) {
        for (auto item : { constraint->firstItem(), constraint->secondItem() }) {
            // Either side may be missing: a fixed width, for example, relates its first item to a
            // number alone.
            if (!item)
                continue;
            if (ui::View* view = item->owningView()) {
                // Queuing a resize also marks the ancestors, so the container that places the view
                // lays out again. Views without a widget are skipped, and asking twice for the
                // same widget costs little, as GTK joins the requests into one layout pass.
                if (GtkWidget* widget = ViewPeer::widgetOf(*view))
                    gtk_widget_queue_resize(widget);
            }
        }
    }
}

}
