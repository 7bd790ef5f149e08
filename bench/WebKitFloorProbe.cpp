// WebKit's own floor under the web tab: WebKitGTK alone, through its C API
// and nothing of the app, showing the pages WebKitSwitchBench shows in the
// same process model: one web context, one network session on disk with its
// cookie file, the first view starting the web process and the others
// related to it so that all four share it (as WebViewConfiguration::
// sharesWebProcess has it), WebKit's sandbox as it comes, in a window of
// the same size with the pages not shown hidden (or, with `cover`, made
// transparent).
//
//   WebKitFloorProbe hide|cover DATA_FOLDER URL...
//
// Loads the URLs one after the other, each shown while it loads, gives the
// pages the same 2 s to settle, prints "settled" and runs until SIGTERM.
// WebKitSwitchBench runs it and measures its process tree beside its own; on
// its own it is of no use.

#include "PageVisibility.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool loaded(WebKitWebView* view)
{
    return !webkit_web_view_is_loading(view) && webkit_web_view_get_title(view);
}

// Runs the main loop, sleeping in it, until the view has loaded its page.
bool runUntilLoaded(WebKitWebView* view)
{
    bool timedOut = false;
    guint timer = g_timeout_add_seconds(30, +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &timedOut);
    while (!loaded(view) && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    if (!timedOut)
        g_source_remove(timer);
    return loaded(view);
}

void runFor(guint milliseconds)
{
    bool over = false;
    g_timeout_add(milliseconds, +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &over);
    while (!over)
        g_main_context_iteration(nullptr, TRUE);
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s hide|cover DATA_FOLDER URL...\n", argv[0]);
        return 2;
    }
    bool cover = std::strcmp(argv[1], "cover") == 0;
    std::string data = std::string(argv[2]) + "/data";
    std::string cache = std::string(argv[2]) + "/cache";
    gtk_init();

    WebKitWebContext* context = webkit_web_context_new();
    WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
    g_mkdir_with_parents(data.c_str(), 0700);
    std::string cookies = data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    GtkWidget* grid = gtk_grid_new();
    gtk_window_set_child(GTK_WINDOW(window), grid);
    gtk_window_present(GTK_WINDOW(window));

    std::vector<GtkWidget*> views;
    for (int i = 3; i < argc; ++i) {
        GtkWidget* view = views.empty()
            ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, nullptr))
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views.front(), nullptr));
        gtk_widget_set_hexpand(view, TRUE);
        gtk_widget_set_vexpand(view, TRUE);
        gtk_grid_attach(GTK_GRID(grid), view, 0, 0, 1, 1);
        views.push_back(view);
        for (GtkWidget* other : views)
            showPage(other, other == view, cover);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[i]);
        if (!runUntilLoaded(WEBKIT_WEB_VIEW(view))) {
            std::fprintf(stderr, "%s did not load\n", argv[i]);
            return 1;
        }
    }
    runFor(2000);
    std::printf("settled\n");
    std::fflush(stdout);
    while (true)
        g_main_context_iteration(nullptr, TRUE);
}
