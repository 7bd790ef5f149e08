#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ui {
class AlertAction;
class AlertController;
}

namespace gtkui {

class PacedDescription;
class ViewWidgets;

// The widgets of an alert controller, in one of two forms:
//   Dialog  a card with the title, the message, the text fields and a row
//           of buttons (the cancel action first, at the left, as GNOME
//           places it; with three or more actions a column, cancel last);
//           views the app added to the alert's own view (a progress bar)
//           are drawn over the card's text, placed by their constraints.
//   Menu    the content of a popover: title and message as a heading, then
//           one button per action, cancel last.
// A click on a button is the user choosing that action (UserInput). The card
// follows every change of the alert while it shows (update()).
//
// Owned by the alert's presentation peer. Main thread.
class AlertCard {
public:
    enum class Form { Dialog, Menu };

    AlertCard(ui::AlertController& alert, Form form, ViewWidgets& widgets);
    ~AlertCard();
    AlertCard(const AlertCard&) = delete;
    AlertCard& operator=(const AlertCard&) = delete;

    GtkWidget* widget() const { return widget_; }

    // Brings title, message, fields and actions in step with the alert.
    void update();
    // Puts the keyboard focus in the first field, or on the first button.
    void focus();
    // Chooses the cancel action, as Escape or a click outside does, or, for
    // an alert without one, its one default action (a destructive action
    // beside it is never chosen so); false when the alert has neither or
    // cannot take the choice now.
    bool cancel();

    // The button of an action, for tests; null when it is not shown.
    GtkWidget* buttonFor(const ui::AlertAction& action) const;

private:
    static void buttonClicked(GtkButton* button, gpointer self) noexcept;
    static void fieldActivated(GtkEntry* entry, gpointer self) noexcept;
    bool choose(ui::AlertAction& action);
    // The alert's one action of the default style; null with none or several.
    ui::AlertAction* onlyPlainAction() const;
    void syncFields();
    void syncActions();

    ui::AlertController& alert_;
    Form form_;
    ViewWidgets& widgets_;
    GtkWidget* widget_;
    GtkWidget* content_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* message_ = nullptr;
    GtkWidget* buttons_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    std::vector<GtkWidget*> fields_;
    std::vector<std::shared_ptr<ui::AlertAction>> shownActions_;
    std::unique_ptr<PacedDescription> description_;
};

}
