#pragma once

#include "WidgetPeer.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui {
class TabBarController;
class ViewController;
}

namespace gtkui {

class StyleSheet;
class ViewWidgets;

// Shows a tab bar controller: the selected tab's screen above a bar with one
// button per tab (its icon above its title) in the bar's colours. Screens of
// tabs are kept once shown, hidden while another tab is selected, so each
// keeps its state. A click on a tab is the user's choice (UserInput); the
// selection shown is always the model's.
//
// The peer of the tab bar controller; it goes with the controller.
class TabBarHost final : public WidgetPeer {
public:
    TabBarHost(ui::TabBarController& controller, ViewWidgets& widgets, StyleSheet& styles);
    ~TabBarHost() override;

    // The host of a controller, made when missing.
    static TabBarHost& of(ui::TabBarController& controller, ViewWidgets& widgets, StyleSheet& styles);

    // Brings pages, items, selection and colours in step with the model.
    void update();

    // The bar and its buttons, for tests and screenshots.
    GtkWidget* bar() const { return bar_; }
    // Moves the focus to the first control of the selected tab's page, as
    // after a tab is chosen by keyboard, or to its tab when it has none.
    void focusSelectedPage();
    GtkWidget* itemButton(int index) const;

private:
    static void itemClicked(GtkButton* button, gpointer self) noexcept;
    void syncPages();
    void labelPages();
    void syncItems();
    void syncLooks();

    ui::TabBarController& controller_;
    ViewWidgets& widgets_;
    StyleSheet& styles_;
    GtkWidget* pages_;
    GtkWidget* bar_;
    // The page shown for each tab screen made so far.
    std::vector<std::pair<std::weak_ptr<ui::ViewController>, GtkWidget*>> pageOf_;
};

}
