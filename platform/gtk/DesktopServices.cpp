/*
 * Opens URLs and holds the session's idle inhibitor for the app. openURL() lets plan() choose
 * between a program, the default handler and nothing, then carries the choice out; the answer
 * comes back through the main queue or from GIO's asynchronous launch. The inhibitor is a single
 * cookie, whose being non-zero is the whole record of whether idling is held off.
 */
#include "DesktopServices.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Application.h"

#include <memory>
#include <utility>

namespace gtkui {

namespace {

struct Free {
    void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, Free>;

bool inSearchPath(const std::string& program)
{
    return GString(g_find_program_in_path(program.c_str())) != nullptr;
}

using Opened = platform::OnceCallback<void(bool opened)>;

// Even an outcome known at once is posted, so the caller never sees its completion run inside
// openURL().
void report(Opened completion, bool opened)
{
    platform::MainQueue::shared().async([completion = std::move(completion), opened]() mutable { completion(opened); });
}

// Takes back ownership of the completion that openURL() allocated, so it is freed here after its
// one call.
void launched(GObject*, GAsyncResult* result, gpointer data) noexcept
{
    std::unique_ptr<Opened> completion(static_cast<Opened*>(data));
    // The error says only that no handler took the scheme; the app says so
    // in its own words.
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri_finish(result, &error);
    g_clear_error(&error);
    (*completion)(opened);
}

bool spawn(const std::vector<std::string>& arguments)
{
    // Holds only pointers into `arguments`, which outlives the call; GIO finds the end of the list
    // by the null added last.
    std::vector<const char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The subprocess object reaps the child when it exits, even once we
    // have dropped our reference.
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    g_clear_error(&error);
    if (process)
        g_object_unref(process);
    // True means the program started; how it later exits is not looked at.
    return process != nullptr;
}

}

DesktopServices::DesktopServices(GtkApplication* application, std::string keepAwakeReason)
    : application_(GTK_APPLICATION(g_object_ref(application)))
    , keepAwakeReason_(std::move(keepAwakeReason))
{
}

DesktopServices::~DesktopServices()
{
    if (cookie_)
        gtk_application_uninhibit(application_, cookie_);
    g_object_unref(application_);
}

// Decides without launching, so a caller can pass its own `findProgram` and check the choice. A
// "mailto:" URL gives DefaultHandler, while plain "notes" has no scheme and gives Nothing.
DesktopServices::Launch DesktopServices::plan(const std::string& url,
                                              const std::function<bool(const std::string&)>& findProgram)
{
    auto installed = findProgram ? findProgram : inSearchPath;
    Launch launch;
    // Tested before the scheme, since this URL has one too and would otherwise go to a default
    // handler. With neither program installed the launch stays Nothing.
    if (url == ui::Application::openSettingsURLString) {
        if (installed("gnome-control-center"))
            launch = { Launch::Kind::Program, { "gnome-control-center", "wifi" } };
        else if (installed("nm-connection-editor"))
            launch = { Launch::Kind::Program, { "nm-connection-editor" } };
        return launch;
    }
    if (GString(g_uri_parse_scheme(url.c_str())))
        launch.kind = Launch::Kind::DefaultHandler;
    return launch;
}

void DesktopServices::openURL(const std::string& url, GtkWindow* parent, Opened completion)
{
    auto launch = plan(url);
    switch (launch.kind) {
    case Launch::Kind::Nothing:
        return report(std::move(completion), false);
    case Launch::Kind::Program:
        return report(std::move(completion), spawn(launch.argv));
    case Launch::Kind::DefaultHandler: {
        // The parent's display is preferred, so that the handler opens where the user is; with no
        // display at all the launch goes on without a context.
        GdkDisplay* display = parent ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
        GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
        g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, launched,
                                                new Opened(std::move(completion)));
        if (context)
            g_object_unref(context);
        return;
    }
    }
}

void DesktopServices::setIdleInhibited(bool inhibited, GtkWindow* window)
{
    // Asking again for the present state does nothing, so a held cookie is never overwritten and
    // lost. After an inhibit that returned 0, another request to inhibit tries again.
    if (inhibited == (cookie_ != 0))
        return;
    if (inhibited) {
        cookie_ = gtk_application_inhibit(application_, window, GTK_APPLICATION_INHIBIT_IDLE, keepAwakeReason_.c_str());
        // Zero means no session manager took it; the app goes on without.
        return;
    }
    gtk_application_uninhibit(application_, cookie_);
    cookie_ = 0;
}

}
