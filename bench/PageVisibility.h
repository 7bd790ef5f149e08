#pragma once

#include <gtk/gtk.h>

// How the web benchmarks keep the pages not shown: unmapped (`hide`, what
// the app does) or mapped in one place, transparent and untouchable
// (`cover`). Shared by WebKitSwitchBench and its floor probe, so both keep
// pages the same way.
inline void showPage(GtkWidget* widget, bool shown, bool cover)
{
    if (!cover) {
        gtk_widget_set_visible(widget, shown);
        return;
    }
    gtk_widget_set_opacity(widget, shown ? 1 : 0);
    gtk_widget_set_can_target(widget, shown);
}
