#include "WindowShortcut.h"

#include <string_view>
#include <utility>
#include <vector>

namespace gtkui {

namespace {

// Built once from a description, as GTK 4 offers no other way to fill this
// window; the titles are the app's (titledObjects). The first two groups are
// this layer's; the last is the keys that views of the app answer on their
// own.
constexpr const char* shortcutsWindow = R"(<interface>
  <object class="GtkShortcutsWindow" id="shortcuts">
    <property name="modal">1</property>
    <child>
      <object class="GtkShortcutsSection" id="section">
        <property name="section-name">app</property>
        <child>
          <object class="GtkShortcutsGroup" id="windowGroup">
            <child><object class="GtkShortcutsShortcut" id="quit">
              <property name="accelerator">&lt;Primary&gt;q</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="closeWindow">
              <property name="accelerator">&lt;Primary&gt;w</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="closeDialog">
              <property name="accelerator">Escape</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="showShortcuts">
              <property name="accelerator">&lt;Primary&gt;question</property></object></child>
          </object>
        </child>
        <child>
          <object class="GtkShortcutsGroup" id="tabsGroup">
            <child><object class="GtkShortcutsShortcut" id="selectTab">
              <property name="accelerator">&lt;Alt&gt;1...&lt;Alt&gt;3</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="nextTab">
              <property name="accelerator">&lt;Primary&gt;Page_Down</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="previousTab">
              <property name="accelerator">&lt;Primary&gt;Page_Up</property></object></child>
          </object>
        </child>
        <child>
          <object class="GtkShortcutsGroup" id="pageGroup">
            <child><object class="GtkShortcutsShortcut" id="openMenu">
              <property name="accelerator">Menu &lt;Shift&gt;F10</property></object></child>
            <child><object class="GtkShortcutsShortcut" id="reloadPage">
              <property name="accelerator">&lt;Primary&gt;r F5</property></object></child>
          </object>
        </child>
      </object>
    </child>
  </object>
</interface>)";

// Each object of the description that has a title, by its id, and its title.
constexpr std::pair<const char*, std::string DesktopTexts::ShortcutTitles::*> titledObjects[] = {
    { "shortcuts", &DesktopTexts::ShortcutTitles::window },
    { "section", &DesktopTexts::ShortcutTitles::window },
    { "windowGroup", &DesktopTexts::ShortcutTitles::windowGroup },
    { "quit", &DesktopTexts::ShortcutTitles::quit },
    { "closeWindow", &DesktopTexts::ShortcutTitles::closeWindow },
    { "closeDialog", &DesktopTexts::ShortcutTitles::closeDialog },
    { "showShortcuts", &DesktopTexts::ShortcutTitles::showShortcuts },
    { "tabsGroup", &DesktopTexts::ShortcutTitles::tabsGroup },
    { "selectTab", &DesktopTexts::ShortcutTitles::selectTab },
    { "nextTab", &DesktopTexts::ShortcutTitles::nextTab },
    { "previousTab", &DesktopTexts::ShortcutTitles::previousTab },
    { "pageGroup", &DesktopTexts::ShortcutTitles::pageGroup },
    { "openMenu", &DesktopTexts::ShortcutTitles::openMenu },
    { "reloadPage", &DesktopTexts::ShortcutTitles::reloadPage },
};

void giveTitles(GtkBuilder* builder, const DesktopTexts::ShortcutTitles& titles)
{
    for (auto [id, title] : titledObjects)
        g_object_set(gtk_builder_get_object(builder, id), "title", (titles.*title).c_str(), nullptr);
}

// The key caps GTK labels with the key's raw name where its translations
// have no word for it (Vietnamese among them), and the name on the cap.
constexpr std::pair<const char*, const char*> keyCaps[] = {
    { "Page_Down", "Page Down" },
    { "Page_Up", "Page Up" },
    { "Escape", "Esc" },
};

void collectLabels(GtkWidget* widget, std::vector<GtkWidget*>& labels)
{
    if (GTK_IS_LABEL(widget))
        labels.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectLabels(child, labels);
}

std::vector<GtkWidget*> labelsUnder(GtkWidget* widget)
{
    std::vector<GtkWidget*> labels;
    if (widget)
        collectLabels(widget, labels);
    return labels;
}

void nameKeyCaps(GtkWindow* window)
{
    for (GtkWidget* label : labelsUnder(GTK_WIDGET(window))) {
        if (!gtk_widget_get_ancestor(label, GTK_TYPE_SHORTCUT_LABEL))
            continue;
        std::string_view text = gtk_label_get_text(GTK_LABEL(label));
        for (auto [raw, cap] : keyCaps) {
            if (text == raw)
                gtk_label_set_text(GTK_LABEL(label), cap);
        }
    }
}

// GTK heads the window with its own word for it, in English where its
// translations have none; the window's title is the app's.
void nameHeader(GtkWindow* window)
{
    GtkWidget* bar = gtk_window_get_titlebar(window);
    std::string_view own = g_dgettext("gtk40", "Shortcuts");
    for (GtkWidget* label : labelsUnder(bar)) {
        if (gtk_label_get_text(GTK_LABEL(label)) == own)
            gtk_label_set_text(GTK_LABEL(label), gtk_window_get_title(window));
    }
}

}

std::optional<WindowShortcut> WindowShortcut::forKey(guint keyval, GdkModifierType state)
{
    // Drops lock states such as Caps Lock, which would make the exact comparisons below fail:
    // Control+W with Caps Lock on still leaves just GDK_CONTROL_MASK.
    auto modifiers = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
    // Shift makes "?" on most layouts: it is part of that key, not a modifier
    // of the shortcut.
    if (keyval == GDK_KEY_question && (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK)
        return WindowShortcut { Action::ShowShortcuts };
    // Escape with a modifier held falls through to the end and gives no shortcut.
    if (modifiers == 0 && keyval == GDK_KEY_Escape)
        return WindowShortcut { Action::Cancel };
    // The digit keyvals are consecutive, so the difference is a tab index from zero: Alt+1 gives
    // 0, Alt+3 gives 2, Alt+9 gives 8. Whether such a tab exists is not checked here.
    if (modifiers == GDK_ALT_MASK && keyval >= GDK_KEY_1 && keyval <= GDK_KEY_9)
        return WindowShortcut { Action::SelectTab, static_cast<int>(keyval - GDK_KEY_1) };
    // Control must be the only modifier left, so Control+Shift+Q does not quit.
    if (modifiers != GDK_CONTROL_MASK)
        return std::nullopt;
    // Caps Lock was dropped from the modifiers, but the keyval still arrives as a capital letter;
    // folding it lets one case serve both. Keys that are not letters pass unchanged.
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_q:
        return WindowShortcut { Action::Quit };
    case GDK_KEY_w:
        return WindowShortcut { Action::CloseWindow };
    // The keypad's paging keys have keyvals of their own.
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return WindowShortcut { Action::NextTab };
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return WindowShortcut { Action::PreviousTab };
    default:
        return std::nullopt;
    }
}

void WindowShortcut::showAll(GtkWindow* parent, const DesktopTexts::ShortcutTitles& titles)
{
    GtkBuilder* builder = gtk_builder_new_from_string(shortcutsWindow, -1);
    giveTitles(builder, titles);
    auto* window = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
    nameKeyCaps(window);
    nameHeader(window);
    gtk_window_set_transient_for(window, parent);
    gtk_window_present(window);
    // The toplevel keeps itself until it is closed.
    g_object_unref(builder);
}

}
