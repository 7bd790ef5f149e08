#pragma once

#include "DesktopTexts.h"

#include <gtk/gtk.h>

#include <optional>

namespace gtkui {

// The keys every window of the app answers, as on the rest of the desktop:
// Escape cancels, Ctrl+Q quits, Ctrl+W closes the window, Alt+1 to Alt+9 and
// Ctrl+Page Up/Down switch tabs, Ctrl+? lists them all.
struct WindowShortcut {
    enum class Action { Cancel, Quit, CloseWindow, SelectTab, NextTab, PreviousTab, ShowShortcuts };

    Action action = Action::Cancel;
    // The tab SelectTab chooses, from 0.
    int tab = 0;

    bool operator==(const WindowShortcut&) const = default;

    // The shortcut a key press with these modifiers is, if any. Lock keys
    // and modifiers that no shortcut uses are ignored.
    static std::optional<WindowShortcut> forKey(guint keyval, GdkModifierType state);

    // A window that lists the shortcuts under these titles, over `parent`;
    // it closes itself.
    static void showAll(GtkWindow* parent, const DesktopTexts::ShortcutTitles& titles);
};

}
