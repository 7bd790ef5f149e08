/*
 * Mirrors a tab bar controller into GTK widgets: a stack of pages above a row of toggle buttons.
 * update() is the one path from model to widgets; it makes or drops pages, matches the buttons to
 * the items, names the pages by their buttons and restyles the bar, in that order. A click goes
 * the other way, to the model first, and the buttons are then set again from what the model says.
 * The controller owns this host as its peer, while GTK's signal handlers hold a bare pointer to
 * it.
 */
#include "TabBarHost.h"

#include "FillLayout.h"
#include "StyleSheet.h"
#include "SymbolIcons.h"
#include "ViewContainer.h"
#include "ViewPeer.h"
#include "ViewWidgets.h"

#include "platform/ui/TabBarController.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace gtkui {

namespace {

// Each button carries its position under this key, so one click handler serves the whole bar.
constexpr const char* indexKey = "gtkui-tab-index";
// The size of tab icons, as on the phone's bar.
constexpr int iconSize = 24;

}

TabBarHost::TabBarHost(ui::TabBarController& controller, ViewWidgets& widgets, StyleSheet& styles)
    : WidgetPeer(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))
    , controller_(controller)
    , widgets_(widgets)
    , styles_(styles)
    , pages_(ViewContainer::create(std::make_unique<FillLayout>(FillLayout::SameAtEveryWidth {})))
    , bar_(GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "accessible-role",
                                   GTK_ACCESSIBLE_ROLE_TAB_LIST, nullptr)))
{
    // The pages take the height left over and the bar keeps its own; homogeneous gives the tabs
    // equal widths.
    gtk_widget_set_vexpand(pages_, TRUE);
    gtk_box_set_homogeneous(GTK_BOX(bar_), TRUE);
    gtk_widget_add_css_class(bar_, "zel-tabbar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Tab", -1);
    gtk_box_append(GTK_BOX(widget()), pages_);
    gtk_box_append(GTK_BOX(widget()), bar_);
}

TabBarHost::~TabBarHost()
{
    // The handlers carry a bare pointer to this host, and a button may outlive it if something
    // else holds a reference.
    for (GtkWidget* button = gtk_widget_get_first_child(bar_); button; button = gtk_widget_get_next_sibling(button))
        g_signal_handlers_disconnect_by_data(button, this);
    ViewPeer::detach(widget());
}

TabBarHost& TabBarHost::of(ui::TabBarController& controller, ViewWidgets& widgets, StyleSheet& styles)
{
    // A host that already exists is returned as it is; a caller that changed the model calls
    // update() itself.
    if (auto* host = dynamic_cast<TabBarHost*>(controller.peer()))
        return *host;
    auto host = std::make_unique<TabBarHost>(controller, widgets, styles);
    auto& made = *host;
    // The peer is set before the first update, so a lookup of the same controller during it finds
    // this host instead of making a second. Moving the unique_ptr leaves the object in place, so
    // made stays valid.
    controller.setPeer(std::move(host));
    made.update();
    return made;
}

GtkWidget* TabBarHost::itemButton(int index) const
{
    // The buttons stand in the bar in item order, so the place among the siblings is the index.
    // Past the last button the result is null, which callers check.
    GtkWidget* button = gtk_widget_get_first_child(bar_);
    for (int i = 0; button && i < index; ++i)
        button = gtk_widget_get_next_sibling(button);
    return button;
}

void TabBarHost::update()
{
    // Building screens can add style classes, and syncLooks() may add one more; the batch has them
    // parsed once, when this function returns.
    StyleSheet::Batch styles(styles_);
    syncPages();
    syncItems();
    // Needs both steps before it: the pages to name and the buttons to name them by.
    labelPages();
    syncLooks();
}

void TabBarHost::syncPages()
{
    auto& children = controller_.viewControllers();
    // Pages of controllers no longer among the tabs go.
    std::erase_if(pageOf_, [&](auto& entry) {
        // A controller that has been destroyed locks to null and counts as gone, like one taken
        // out of the tabs. The predicate also unparents the page, so widget and entry go together.
        auto child = entry.first.lock();
        if (child && std::find(children.begin(), children.end(), child) != children.end())
            return false;
        gtk_widget_unparent(entry.second);
        return true;
    });
    auto selected = controller_.selectedViewController();
    for (auto& child : children) {
        // Asking for the view here would load screens nobody has opened yet; such a tab gets its
        // page in an update after its view is loaded.
        if (!child->isViewLoaded())
            continue;
        auto it = std::find_if(pageOf_.begin(), pageOf_.end(), [&](auto& entry) { return entry.first.lock() == child; });
        GtkWidget* page = nullptr;
        if (it == pageOf_.end()) {
            page = ViewContainer::create(std::make_unique<FillLayout>(), GTK_ACCESSIBLE_ROLE_TAB_PANEL);
            GtkWidget* screen = widgets_.widgetFor(*child->view());
            // gtk_widget_set_parent takes only a widget without a parent, and the screen may still
            // sit in an earlier one.
            ViewPeer::detach(screen);
            gtk_widget_set_parent(screen, page);
            gtk_widget_set_parent(page, pages_);
            pageOf_.emplace_back(child, page);
        } else {
            page = it->second;
        }
        gtk_widget_set_visible(page, child == selected);
    }
}

void TabBarHost::focusSelectedPage()
{
    auto selected = controller_.selectedViewController();
    for (auto& [child, page] : pageOf_) {
        // gtk_widget_child_focus returns true only if something inside took the focus, so a page
        // without controls falls through to the tab button.
        if (child.lock() == selected && gtk_widget_get_visible(page) && gtk_widget_child_focus(page, GTK_DIR_TAB_FORWARD))
            return;
    }
    if (GtkWidget* tab = itemButton(controller_.selectedIndex()))
        gtk_widget_grab_focus(tab);
}

void TabBarHost::syncItems()
{
    auto items = controller_.tabBar().items();
    int count = 0;
    for (GtkWidget* button = gtk_widget_get_first_child(bar_); button; button = gtk_widget_get_next_sibling(button))
        ++count;
    // Only the missing buttons are made, at the end: with two buttons and four items, the new ones
    // get the indices 2 and 3. Surplus ones are removed from the end too, so a stored index stays
    // right for the life of its button.
    while (count < static_cast<int>(items.size())) {
        // A tab, named by its title; its icon is the tab's picture, not an
        // image of its own to a screen reader.
        GtkWidget* button = GTK_WIDGET(g_object_new(GTK_TYPE_TOGGLE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_TAB, nullptr));
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* icon = GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
        gtk_image_set_pixel_size(GTK_IMAGE(icon), iconSize);
        gtk_box_append(GTK_BOX(content), icon);
        gtk_box_append(GTK_BOX(content), gtk_label_new(nullptr));
        gtk_button_set_child(GTK_BUTTON(button), content);
        g_object_set_data(G_OBJECT(button), indexKey, GINT_TO_POINTER(count));
        g_signal_connect(button, "clicked", G_CALLBACK(itemClicked), this);
        gtk_box_append(GTK_BOX(bar_), button);
        ++count;
    }
    int index = 0;
    for (GtkWidget* button = gtk_widget_get_first_child(bar_); button;) {
        // Taken before the button may be removed, as a removed widget no longer has a sibling to
        // go on to.
        GtkWidget* next = gtk_widget_get_next_sibling(button);
        if (index >= static_cast<int>(items.size())) {
            g_signal_handlers_disconnect_by_data(button, this);
            gtk_box_remove(GTK_BOX(bar_), button);
        } else {
            auto& item = items[static_cast<std::size_t>(index)];
            GtkWidget* content = gtk_button_get_child(GTK_BUTTON(button));
            GtkWidget* icon = gtk_widget_get_first_child(content);
            GtkWidget* label = gtk_widget_get_next_sibling(icon);
            std::string title = item.title().value_or(std::string());
            gtk_label_set_text(GTK_LABEL(label), title.c_str());
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
            if (item.image())
                gtk_image_set_from_icon_name(GTK_IMAGE(icon), SymbolIcons::iconName(item.image()->systemName()).c_str());
            gtk_widget_set_visible(icon, item.image().has_value());
            // Setting the state emits "toggled" but not "clicked", so bringing the button in step
            // with the model does not come back as a user's choice.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), index == controller_.selectedIndex());
            gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_SELECTED,
                                        index == controller_.selectedIndex(), -1);
        }
        ++index;
        button = next;
    }
}

// Each page is named by its tab, so a screen reader entering it says which
// tab is shown.
void TabBarHost::labelPages()
{
    auto& children = controller_.viewControllers();
    for (auto& [child, page] : pageOf_) {
        // syncPages() has just dropped the pages of controllers that left, so the search finds
        // each child, and its distance from the start is the index of its button.
        auto it = std::find(children.begin(), children.end(), child.lock());
        if (GtkWidget* tab = itemButton(static_cast<int>(it - children.begin())))
            gtk_accessible_update_relation(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_RELATION_LABELLED_BY, tab, nullptr, -1);
    }
}

void TabBarHost::syncLooks()
{
    auto& bar = controller_.tabBar();
    // With no colours set, the result is "& {background-color: @theme_bg_color;}& > button:checked
    // { color: rgb(10, 132, 255); }". The :checked rule is more specific than the one for all
    // buttons, so the selected tab keeps its own tint.
    std::string rules = "& {";
    if (auto color = bar.backgroundColor())
        rules += "background-color: " + StyleSheet::color(*color) + ";";
    else
        rules += "background-color: @theme_bg_color;";
    rules += "}";
    if (auto tint = bar.unselectedItemTintColor())
        rules += "& > button { color: " + StyleSheet::color(*tint) + "; }";
    if (auto tint = bar.tintColor())
        rules += "& > button:checked { color: " + StyleSheet::color(*tint) + "; }";
    else
        rules += "& > button:checked { color: rgb(10, 132, 255); }";
    ViewPeer::setStyleClass(bar_, styles_.classFor(rules));
}

void TabBarHost::itemClicked(GtkButton* button, gpointer data) noexcept
{
    auto& self = *static_cast<TabBarHost*>(data);
    int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), indexKey));
    // Selecting a tab can run app code that lets go of the controller, and this host goes with it;
    // the extra reference keeps both until syncItems() is done.
    auto keep = self.controller_.shared_from_this();
    ui::UserInput::selectTab(self.controller_, index);
    // The toggle flipped itself; show the model's selection whatever it is.
    self.syncItems();
}

}
