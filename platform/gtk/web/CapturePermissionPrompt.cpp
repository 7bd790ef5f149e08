/*
 * Asks in a small modal window whether an origin may capture media, and passes the reply to a
 * callback. The callback travels with the window as attached data: a button click looks it up
 * through the button's root and answers, while a window that goes without a click answers no from
 * the data's destroy function.
 */
#include "CapturePermissionPrompt.h"

#include "platform/dispatch/MainQueue.h"

#include <utility>

namespace gtkui {

namespace {

// What the window keeps until it is destroyed: the answer not yet given.
// Destroying the window unanswered (closed, or gone with its parent) denies.
struct Pending {
    CapturePermissionPrompt::Answer answer;

    // After a click this runs twice: first with the button's reply, then with false from
    // destroyPending. The caller hears one reply only if the answer tests empty once it has been
    // called.
    void give(bool allowed)
    {
        if (answer)
            answer(allowed);
    }
};

constexpr const char* pendingKey = "capture-permission-pending";

void destroyPending(gpointer data) noexcept
{
    auto* pending = static_cast<Pending*>(data);
    pending->give(false);
    delete pending;
}

void answerFromButton(GtkButton* button, bool allowed) noexcept
{
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(button)));
    // The reply has to be given before the window is destroyed, since destruction can free Pending
    // and would deny first.
    static_cast<Pending*>(g_object_get_data(G_OBJECT(window), pendingKey))->give(allowed);
    gtk_window_destroy(window);
}

void allowClicked(GtkButton* button, gpointer) noexcept
{
    answerFromButton(button, true);
}

void denyClicked(GtkButton* button, gpointer) noexcept
{
    answerFromButton(button, false);
}

}

void CapturePermissionPrompt::show(GtkWidget* over, const std::string& origin, ui::MediaCaptureType type,
                                   const DesktopTexts::CaptureQuestion& texts, Answer answer)
{
    ASSERT_MAIN_QUEUE();
    GtkWidget* window = gtk_window_new();
    gtk_widget_set_name(window, windowName);
    gtk_window_set_title(GTK_WINDOW(window), texts.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    // With a null widget, or one not yet in a window, the prompt opens without a parent.
    if (auto* parent = over ? GTK_WINDOW(gtk_widget_get_root(over)) : nullptr; parent && GTK_IS_WINDOW(parent))
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    // The window now owns Pending; destroyPending deletes it.
    g_object_set_data_full(G_OBJECT(window), pendingKey, new Pending { std::move(answer) }, destroyPending);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_top(box, 20);
    gtk_widget_set_margin_bottom(box, 20);
    gtk_widget_set_margin_start(box, 20);
    gtk_widget_set_margin_end(box, 20);
    GtkWidget* label = gtk_label_new(texts.message(origin, type).c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Limits the natural width to about 40 characters, so a longer message wraps onto more lines.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_box_append(GTK_BOX(box), label);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* deny = gtk_button_new_with_label(texts.deny.c_str());
    GtkWidget* allow = gtk_button_new_with_label(texts.allow.c_str());
    gtk_widget_add_css_class(allow, "suggested-action");
    g_signal_connect(deny, "clicked", G_CALLBACK(denyClicked), nullptr);
    g_signal_connect(allow, "clicked", G_CALLBACK(allowClicked), nullptr);
    gtk_box_append(GTK_BOX(buttons), deny);
    gtk_box_append(GTK_BOX(buttons), allow);
    gtk_box_append(GTK_BOX(box), buttons);

    gtk_window_set_child(GTK_WINDOW(window), box);
    // Enter denies unless the focused widget handles it, so allowing takes a deliberate choice.
    gtk_window_set_default_widget(GTK_WINDOW(window), deny);
    gtk_window_present(GTK_WINDOW(window));
}

}
