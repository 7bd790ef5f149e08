#include "AlertCard.h"

#include "FillLayout.h"
#include "MessageScrollLayout.h"
#include "PacedDescription.h"
#include "ViewContainer.h"
#include "ViewPeer.h"
#include "ViewWidgets.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace gtkui {

namespace {

// Key under which a button stores its action as a raw pointer; shownActions_ holds the owning
// reference while the button is shown.
constexpr const char* actionKey = "gtkui-alert-action";
// The card's width, as a dialog on a phone-sized window.
constexpr int dialogWidth = 300;
// A sheet's heading wraps at a line length that reads well, however wide
// the window lets the sheet grow; in characters, so it follows the text size.
constexpr int sheetLineCharacters = 60;

GtkWidget* makeLabel(const char* cssClass, float xalign)
{
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaking inside a word when needed keeps one long word, such as a file path, from forcing
    // the card wider.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    gtk_label_set_justify(GTK_LABEL(label), xalign == 0.5f ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
    gtk_widget_add_css_class(label, cssClass);
    return label;
}

// An absent text and an empty one both hide the label; a GtkBox gives no room or spacing to a
// hidden child, so the heading closes up.
void setText(GtkWidget* label, const std::optional<std::string>& text)
{
    bool shown = text && !text->empty();
    gtk_label_set_text(GTK_LABEL(label), shown ? text->c_str() : "");
    gtk_widget_set_visible(label, shown);
}

}

AlertCard::AlertCard(ui::AlertController& alert, Form form, ViewWidgets& widgets)
    : alert_(alert), form_(form), widgets_(widgets)
{
    if (form_ == Form::Dialog) {
        // The card is as wide as a dialog on a phone; its text wraps to it.
        // A dialog of text fields asks; any other card tells or asks to go
        // ahead: an alert dialog, modal either way.
        widget_ = ViewContainer::create(std::make_unique<FillLayout>(dialogWidth),
                                        alert_.textFields().empty() ? GTK_ACCESSIBLE_ROLE_ALERT_DIALOG
                                                                    : GTK_ACCESSIBLE_ROLE_DIALOG);
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget_), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
        gtk_widget_add_css_class(widget_, "zel-alert");
        gtk_widget_set_overflow(widget_, GTK_OVERFLOW_HIDDEN);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_parent(column, widget_);
        content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_widget_add_css_class(content_, "zel-alert-content");
        title_ = makeLabel("zel-alert-title", 0.5f);
        message_ = makeLabel("zel-alert-message", 0.5f);
        gtk_box_append(GTK_BOX(content_), title_);
        gtk_box_append(GTK_BOX(content_), message_);
        overlay_ = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(overlay_), content_);
        // A long message scrolls inside the card instead of growing it (and
        // the window) past the screen: the buttons below stay in reach. A
        // message that fits is shown whole; one that scrolls shows its bar.
        GtkWidget* scroller = gtk_scrolled_window_new();
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), overlay_);
        gtk_accessible_update_relation(GTK_ACCESSIBLE(scroller), GTK_ACCESSIBLE_RELATION_LABELLED_BY, title_, nullptr, -1);
        GtkWidget* message = ViewContainer::create(std::make_unique<MessageScrollLayout>(overlay_));
        gtk_widget_set_vexpand(message, TRUE);
        gtk_widget_set_parent(scroller, message);
        // The alert's own view covers the text, as on the phone, and lets
        // clicks through to the fields below it.
        GtkWidget* root = widgets_.widgetFor(*alert_.view());
        ViewPeer::detach(root);
        ViewContainer::setPassThrough(root, true);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), root);
        buttons_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(buttons_, "zel-alert-buttons");
        gtk_box_append(GTK_BOX(column), message);
        gtk_box_append(GTK_BOX(column), buttons_);
    } else {
        // A long press's choices: a menu of items, as GTK's own menus are.
        widget_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                          GTK_ACCESSIBLE_ROLE_MENU, nullptr));
        content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_add_css_class(content_, "zel-sheet-heading");
        title_ = makeLabel("heading", 0.0f);
        message_ = makeLabel("zel-sheet-message", 0.0f);
        gtk_label_set_max_width_chars(GTK_LABEL(title_), sheetLineCharacters);
        gtk_label_set_max_width_chars(GTK_LABEL(message_), sheetLineCharacters);
        gtk_box_append(GTK_BOX(content_), title_);
        gtk_box_append(GTK_BOX(content_), message_);
        buttons_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_add_css_class(buttons_, "zel-sheet-actions");
        gtk_box_append(GTK_BOX(widget_), content_);
        gtk_box_append(GTK_BOX(widget_), buttons_);
    }
    g_object_ref_sink(widget_);
    description_ = std::make_unique<PacedDescription>(GTK_ACCESSIBLE(widget_));
    // Named by its title and described by its message, as they are shown.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(widget_), GTK_ACCESSIBLE_RELATION_LABELLED_BY, title_, nullptr,
                                   GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, message_, nullptr, -1);
    update();
}

AlertCard::~AlertCard()
{
    for (GtkWidget* button = gtk_widget_get_first_child(buttons_); button; button = gtk_widget_get_next_sibling(button))
        g_signal_handlers_disconnect_by_data(button, this);
    for (GtkWidget* field : fields_) {
        g_signal_handlers_disconnect_by_data(field, this);
        ViewPeer::detach(field);
    }
    // The alert's view and fields are the alert's; they leave the card, the
    // rest goes with it.
    if (overlay_) {
        if (auto& root = alert_.viewIfLoaded()) {
            if (GtkWidget* widget = ViewPeer::widgetOf(*root); widget && gtk_widget_get_parent(widget) == overlay_)
                gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), widget);
        }
    }
    description_.reset();
    ViewPeer::detach(widget_);
    g_object_unref(widget_);
}

void AlertCard::update()
{
    setText(title_, alert_.title());
    setText(message_, alert_.message());
    // Said again as it changes (a progress card's steps), not only when the
    // card is first met, at the pace of speech.
    description_->set(alert_.message().value_or(""));
    gtk_widget_set_visible(content_, gtk_widget_get_visible(title_) || gtk_widget_get_visible(message_)
                                         || !alert_.textFields().empty());
    syncFields();
    syncActions();
}

void AlertCard::syncFields()
{
    if (form_ != Form::Dialog)
        return;
    auto& fields = alert_.textFields();
    for (std::size_t i = fields_.size(); i < fields.size(); ++i) {
        GtkWidget* entry = widgets_.widgetFor(*fields[i]);
        ViewPeer::detach(entry);
        gtk_widget_set_margin_top(entry, i == 0 ? 10 : 0);
        gtk_box_append(GTK_BOX(content_), entry);
        g_signal_connect(entry, "activate", G_CALLBACK(fieldActivated), this);
        // Named by what the dialog asks: its title, or its message when it
        // has none (a page's prompt).
        GtkWidget* asks = alert_.title() && !alert_.title()->empty() ? title_ : message_;
        gtk_accessible_update_relation(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_RELATION_LABELLED_BY, asks, nullptr, -1);
        fields_.push_back(entry);
    }
}

void AlertCard::syncActions()
{
    auto& actions = alert_.actions();
    // Cancel goes first in a row (GNOME's order) and last in a column.
    std::vector<std::shared_ptr<ui::AlertAction>> order(actions.begin(), actions.end());
    bool row = form_ == Form::Dialog && order.size() <= 2;
    auto isCancel = [](auto& action) { return action->style() == ui::AlertActionStyle::Cancel; };
    if (row)
        std::stable_partition(order.begin(), order.end(), isCancel);
    else
        std::stable_partition(order.begin(), order.end(), [&](auto& action) { return !isCancel(action); });

    if (order != shownActions_) {
        while (GtkWidget* button = gtk_widget_get_first_child(buttons_)) {
            g_signal_handlers_disconnect_by_data(button, this);
            gtk_box_remove(GTK_BOX(buttons_), button);
        }
        for (auto& action : order) {
            GtkWidget* button = GTK_WIDGET(g_object_new(
                GTK_TYPE_BUTTON, "label", action->title().c_str(), "accessible-role",
                form_ == Form::Menu ? GTK_ACCESSIBLE_ROLE_MENU_ITEM : GTK_ACCESSIBLE_ROLE_BUTTON, nullptr));
            gtk_widget_set_hexpand(button, TRUE);
            if (form_ == Form::Menu)
                gtk_label_set_xalign(GTK_LABEL(gtk_button_get_child(GTK_BUTTON(button))), 0.0f);
            if (action->style() == ui::AlertActionStyle::Cancel)
                gtk_widget_add_css_class(button, "cancel");
            else if (action->style() == ui::AlertActionStyle::Destructive)
                gtk_widget_add_css_class(button, "destructive");
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           action->title().c_str(), -1);
            g_object_set_data(G_OBJECT(button), actionKey, action.get());
            g_signal_connect(button, "clicked", G_CALLBACK(buttonClicked), this);
            gtk_box_append(GTK_BOX(buttons_), button);
        }
        shownActions_ = order;
    }
    gtk_orientable_set_orientation(GTK_ORIENTABLE(buttons_), row ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    gtk_box_set_homogeneous(GTK_BOX(buttons_), row);
    gtk_widget_remove_css_class(buttons_, row ? "vertical" : "horizontal");
    gtk_widget_add_css_class(buttons_, row ? "horizontal" : "vertical");
    gtk_widget_set_visible(buttons_, !order.empty());
}

// Matches by the action's address, so another action with the same title does not count.
GtkWidget* AlertCard::buttonFor(const ui::AlertAction& action) const
{
    for (GtkWidget* button = gtk_widget_get_first_child(buttons_); button; button = gtk_widget_get_next_sibling(button)) {
        if (g_object_get_data(G_OBJECT(button), actionKey) == &action)
            return button;
    }
    return nullptr;
}

void AlertCard::focus()
{
    if (!fields_.empty()) {
        gtk_widget_grab_focus(fields_.front());
        return;
    }
    GtkWidget* preferred = nullptr;
    if (auto action = alert_.preferredAction())
        preferred = buttonFor(*action);
    if (GtkWidget* button = preferred ? preferred : gtk_widget_get_last_child(buttons_)) {
        gtk_widget_grab_focus(button);
        return;
    }
    // A card without buttons (a run's progress) takes the focus itself, so
    // that a screen reader follows it and no key reaches the screen behind.
    gtk_widget_set_focusable(widget_, TRUE);
    gtk_widget_grab_focus(widget_);
}

bool AlertCard::choose(ui::AlertAction& action)
{
    // The alert and the action live at least until the choice is made.
    auto keep = alert_.shared_from_this();
    // The action may have left the alert since its button was made; such a choice is refused here.
    auto it = std::find_if(alert_.actions().begin(), alert_.actions().end(),
                           [&](auto& candidate) { return candidate.get() == &action; });
    if (it == alert_.actions().end())
        return false;
    // A copy of the shared pointer, since making the choice may change the alert's list and
    // invalidate the iterator.
    auto chosen = *it;
    return ui::UserInput::chooseAlertAction(alert_, *chosen);
}

bool AlertCard::cancel()
{
    auto& actions = alert_.actions();
    for (auto& action : actions) {
        if (action->style() == ui::AlertActionStyle::Cancel)
            return choose(*action);
    }
    // An alert that only tells something is dismissed by its one plain
    // action; a destructive one beside it is never Escape's.
    if (auto* plain = onlyPlainAction())
        return choose(*plain);
    return false;
}

void AlertCard::buttonClicked(GtkButton* button, gpointer data) noexcept
{
    auto* action = static_cast<ui::AlertAction*>(g_object_get_data(G_OBJECT(button), actionKey));
    if (action)
        static_cast<AlertCard*>(data)->choose(*action);
}

ui::AlertAction* AlertCard::onlyPlainAction() const
{
    ui::AlertAction* only = nullptr;
    for (auto& action : alert_.actions()) {
        if (action->style() != ui::AlertActionStyle::Default)
            continue;
        if (only)
            return nullptr;
        only = action.get();
    }
    return only;
}

// Enter in a field picks the one plain action, when there is exactly one
// (the "Mở" of an address prompt).
void AlertCard::fieldActivated(GtkEntry*, gpointer data) noexcept
{
    auto& self = *static_cast<AlertCard*>(data);
    if (auto* plain = self.onlyPlainAction())
        self.choose(*plain);
}

}
