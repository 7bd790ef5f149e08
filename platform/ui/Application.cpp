/*
 * Runs the process's main loop and passes requests between the app, its delegate and an optional
 * renderer. applicationMain installs the delegate first, then lets the renderer run the loop or,
 * headless, runs a GLib loop itself; terminate ends whichever is in use. openURL turns local paths
 * away before the opener sees them.
 */
#include "Application.h"

#include "platform/dispatch/MainQueue.h"

#include <glib.h>

#include <utility>

namespace ui {

Application& Application::shared()
{
    // Never destroyed: views and controllers may still reach it while static
    // objects go away at exit.
    static Application* application = new Application;
    return *application;
}

void Application::openURL(const std::string& url, URLOpened completion)
{
    ASSERT_MAIN_QUEUE();
    // Whatever the opener does, the answer comes later, on the main queue.
    URLOpened later = [completion = std::move(completion)](bool opened) mutable {
        platform::MainQueue::shared().async([completion = std::move(completion), opened]() mutable {
            if (completion)
                completion(opened);
        });
    };
    if (opener_ && !namesLocalPath(url))
        return opener_(url, std::move(later));
    later(false);
}

bool Application::namesLocalPath(std::string_view url)
{
    // GLib reads a C string only up to its first NUL, so the text is cut there and both checks
    // below judge the same characters.
    std::string text(url.substr(0, url.find('\0')));
    char* parsed = g_uri_parse_scheme(text.c_str());
    if (!parsed)
        return false;
    std::string scheme = parsed;
    g_free(parsed);
    if (g_ascii_strcasecmp(scheme.c_str(), "file") == 0)
        return true;
    std::string_view rest = std::string_view(text).substr(scheme.size() + 1);
    return (rest.starts_with('/') && !rest.starts_with("//")) || rest.starts_with("///");
}

bool Application::shouldTerminate()
{
    ASSERT_MAIN_QUEUE();
    return !delegate_ || delegate_->applicationShouldTerminate(*this);
}

Application::URLOpener Application::setURLOpener(URLOpener opener)
{
    return std::exchange(opener_, std::move(opener));
}

void Application::setIdleTimerDisabled(bool disabled)
{
    ASSERT_MAIN_QUEUE();
    idleTimerDisabled_ = disabled;
    if (renderer_)
        renderer_->idleTimerChanged(disabled);
}

void Application::terminate(int status)
{
    exitStatus_ = status;
    if (renderer_)
        renderer_->quit(status);
    else if (headlessLoop_)
        g_main_loop_quit(static_cast<GMainLoop*>(headlessLoop_));
}

int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate)
{
    ASSERT_MAIN_QUEUE();
    auto& application = Application::shared();
    application.setDelegate(makeDelegate());
    auto launch = [&application] {
        if (auto* delegate = application.delegate())
            delegate->didFinishLaunching(application, LaunchOptions {});
    };
    if (auto* renderer = application.renderer())
        return renderer->run(argc, argv, launch);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    application.headlessLoop_ = loop;
    // Queued, not called: a terminate() from didFinishLaunching must find the loop running, since
    // a quit before g_main_loop_run would be lost.
    platform::MainQueue::shared().async(launch);
    g_main_loop_run(loop);
    application.headlessLoop_ = nullptr;
    g_main_loop_unref(loop);
    return application.exitStatus_;
}

}
