/*
 * Connects the app's interface objects to GTK. run() or start() makes the GtkApplication; its
 * startup signal builds the style sheet, widgets, presenter and desktop services, and its first
 * activation runs the app's launch task. From then on the change notifications are handed to those
 * objects, with each window's WindowHost kept as the window's peer and looked up there.
 * Notifications that come before startup find null members and are dropped.
 */
#include "GtkRenderer.h"

#include "DesktopServices.h"
#include "Presenter.h"
#include "StyleSheet.h"
#include "TabBarHost.h"
#include "ViewWidgets.h"
#include "WindowHost.h"

#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <glib-unix.h>

#include <csignal>

namespace gtkui {

GtkRenderer::GtkRenderer(Options options) : options_(std::move(options)) { }

GtkRenderer::GtkRenderer() : GtkRenderer(Options {}) { }

// Taken down in the reverse order of startup(), as the presenter refers to the widgets and the
// widgets to the style sheet. The signal handlers hold a bare `this`, so they are disconnected in
// case something else still keeps the application alive.
GtkRenderer::~GtkRenderer()
{
    presenter_.reset();
    widgets_.reset();
    desktop_.reset();
    styles_.reset();
    if (application_) {
        g_signal_handlers_disconnect_by_data(application_, this);
        g_object_unref(application_);
    }
}

void GtkRenderer::makeApplication()
{
    // Drawing in software (no GPU, as under Xvfb) leaves GDK's OpenGL
    // unused, but GDK would still load the GL stack at start to choose a
    // visual: with Mesa's software rasteriser that is LLVM, a good part of
    // the start-up time. Web views then draw without GL too.
    const char* renderer = g_getenv("GSK_RENDERER");
    // Done before the application exists because GDK reads the variable when it starts. A
    // GDK_DEBUG the user has set is left alone, even if it says nothing about GL.
    if (renderer && g_str_equal(renderer, "cairo") && !g_getenv("GDK_DEBUG"))
        g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    // Without singleInstance each launch is a process of its own; with it, a second launch
    // activates the one already running.
    auto flags = options_.singleInstance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    application_ = gtk_application_new(options_.applicationId.c_str(), flags);
    // Connected before registration, which is what emits startup.
    g_signal_connect(application_, "startup", G_CALLBACK(startup), this);
    g_signal_connect(application_, "activate", G_CALLBACK(activate), this);
    addCommandLine();
}

void GtkRenderer::addCommandLine()
{
    auto* application = G_APPLICATION(application_);
    // With no version text neither the option nor its handler is added, and --version is then
    // refused as unknown.
    if (!options_.version.empty()) {
        g_application_add_main_option(application, "version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                      "Print the name and version and exit", nullptr);
        g_signal_connect(application_, "handle-local-options", G_CALLBACK(handleLocalOptions), this);
    }
    if (!options_.helpSummary.empty())
        g_application_set_option_context_summary(application, options_.helpSummary.c_str());
    if (!options_.helpDescription.empty())
        g_application_set_option_context_description(application, options_.helpDescription.c_str());
}

// Runs in the launched process before it registers, so --version answers without startup() and
// without disturbing a running app. Returning 0 or more ends the process with that status.
gint GtkRenderer::handleLocalOptions(GApplication*, GVariantDict* options, gpointer data) noexcept
{
    auto& self = *static_cast<GtkRenderer*>(data);
    if (!g_variant_dict_contains(options, "version"))
        return -1; // go on: register, then start or hand over to the running app
    g_print("%s\n", self.options_.version.c_str());
    return 0;
}

// Blocks until the application quits. The launch task is only stored here; activate() runs it.
int GtkRenderer::run(int argc, char** argv, platform::Task didLaunch)
{
    didLaunch_ = std::move(didLaunch);
    makeApplication();
    // GLib calls terminate() from the main loop and not inside the signal handler itself, so it
    // may run ordinary code.
    guint interrupt = g_unix_signal_add(SIGINT, terminate, this);
    guint termination = g_unix_signal_add(SIGTERM, terminate, this);
    int status = g_application_run(G_APPLICATION(application_), argc, argv);
    // terminate() keeps its source installed, so both are still there to remove; left behind, they
    // would hold a pointer to this renderer.
    g_source_remove(interrupt);
    g_source_remove(termination);
    // A failure reported by GApplication comes first. If it gives 0 and the app called quit(3),
    // the result is 3.
    return status != 0 ? status : status_;
}

// Registers and activates but runs no main loop: that is left to the caller, as is handling of
// SIGINT and SIGTERM.
void GtkRenderer::start(platform::Task didLaunch)
{
    didLaunch_ = std::move(didLaunch);
    makeApplication();
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        g_warning("cannot register the application: %s", error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    g_application_activate(G_APPLICATION(application_));
}

void GtkRenderer::quit(int status)
{
    // Kept for run(), because g_application_quit() takes no status.
    status_ = status;
    // The window goes without a close request: a resize still settling is
    // the last one the user made.
    if (WindowHost* host = keyHost())
        host->settleGeometry();
    if (application_)
        g_application_quit(G_APPLICATION(application_));
}

// Goes through the app's own termination, without asking shouldTerminate() as the Quit shortcut
// does. The source has to stay, since run() removes it by its id.
gboolean GtkRenderer::terminate(gpointer) noexcept
{
    ui::Application::shared().terminate(0);
    return G_SOURCE_CONTINUE;
}

// These objects need an open display, which GTK has by the time of this signal, so they cannot be
// made in the constructor. Each is built from ones made before it, which fixes the order.
void GtkRenderer::startup(GApplication*, gpointer data) noexcept
{
    auto& self = *static_cast<GtkRenderer*>(data);
    // The installed icon (app/data) is named after the application.
    gtk_window_set_default_icon_name(self.options_.applicationId.c_str());
    if (!self.options_.iconFolder.empty())
        gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                       self.options_.iconFolder.c_str());
    self.styles_ = std::make_unique<StyleSheet>(gdk_display_get_default());
    self.widgets_ = std::make_unique<ViewWidgets>(*self.styles_);
    // The presenter gets a function and not a host, as the key window may change between two
    // presentations.
    self.presenter_ = std::make_unique<Presenter>(*self.widgets_, [&self] { return self.keyHost(); });
    self.desktop_ = std::make_unique<DesktopServices>(self.application_, self.options_.texts.keepAwakeReason);
    ui::Application::shared().setURLOpener([&self](const std::string& url, ui::Application::URLOpened completion) {
        WindowHost* host = self.keyHost();
        self.desktop_->openURL(url, host ? host->window() : nullptr, std::move(completion));
    });
}

void GtkRenderer::activate(GApplication*, gpointer data) noexcept
{
    auto& self = *static_cast<GtkRenderer*>(data);
    // A task still held marks the first activation. It is moved out before it runs, and the test
    // relies on a moved-from task being empty, so any later activation takes the path below.
    if (self.didLaunch_) {
        // The first activation launches the app; a window keeps the
        // application running from then on.
        auto launch = std::move(self.didLaunch_);
        launch();
        return;
    }
    // Another launch of the app: show the one that runs.
    if (WindowHost* host = self.keyHost())
        host->present();
}

// Null when there is no key window, or when that window has not been given its host yet; callers
// must check.
WindowHost* GtkRenderer::keyHost() const
{
    auto window = ui::Application::shared().keyWindow();
    return window ? hostOf(*window) : nullptr;
}

// Returns whether the key was used. The actions that concern the window or the app return from the
// switch, and only the three tab actions reach the code after it.
bool GtkRenderer::runShortcut(WindowHost& host, ui::Window& window, const WindowShortcut& shortcut)
{
    using Action = WindowShortcut::Action;
    switch (shortcut.action) {
    case Action::Cancel:
        return presenter_->escape(host);
    // The key counts as used even when the app declines to quit.
    case Action::Quit:
        if (ui::Application::shared().shouldTerminate())
            ui::Application::shared().terminate(0);
        return true;
    case Action::CloseWindow:
        // Sends a close request, as the title bar's button does, so whatever handles that request
        // still has its say; quit() goes without one.
        gtk_window_close(host.window());
        return true;
    case Action::ShowShortcuts:
        WindowShortcut::showAll(host.window(), options_.texts.shortcuts);
        return true;
    case Action::SelectTab:
    case Action::NextTab:
    case Action::PreviousTab:
        break;
    }
    // Tabs change only on the screen itself, never under an alert or a sheet.
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window.rootViewController());
    if (!tabs || host.isCovered())
        return false;
    int count = static_cast<int>(tabs->viewControllers().size());
    int index = shortcut.tab;
    if (shortcut.action != Action::SelectTab) {
        int step = shortcut.action == Action::NextTab ? 1 : -1;
        // Wraps round at both ends. With 4 tabs, next from 3 gives (3 + 1 + 4) % 4 = 0 and
        // previous from 0 gives (0 - 1 + 4) % 4 = 3; count is added because % of a negative number
        // is negative in C++. No tabs gives 0, which the next test turns away.
        index = count > 0 ? (tabs->selectedIndex() + step + count) % count : 0;
    }
    // Reached when the shortcut names a tab the app does not have, such as index 5 of 4, or when
    // there are no tabs.
    if (index >= count)
        return false;
    // The tab shown already: the key is used, and the focus stays where the
    // user has it.
    if (index == tabs->selectedIndex())
        return true;
    // As a click on the tab bar does, so the choice is remembered the same way.
    if (!ui::UserInput::selectTab(*tabs, index))
        return false;
    // The focus goes with the keys to the tab chosen, never to the bar or to
    // a control of the tab left, now hidden.
    if (auto* bar = dynamic_cast<TabBarHost*>(tabs->peer()))
        bar->focusSelectedPage();
    return true;
}

WindowHost* GtkRenderer::hostOf(const ui::Window& window)
{
    return dynamic_cast<WindowHost*>(window.peer());
}

// Brings the GTK window in line with the app's window: makes the host at the first call, then sets
// theme and content and presents it. Every later call goes through the same steps on the same
// host.
void GtkRenderer::windowChanged(ui::Window& window)
{
    if (!widgets_)
        return;
    WindowHost* host = hostOf(window);
    if (!host) {
        // The window's own geometry wins; the size in the options serves only a window that has
        // none.
        auto geometry = window.geometry().value_or(ui::WindowGeometry { options_.width, options_.height });
        auto made = std::make_unique<WindowHost>(application_, geometry);
        host = made.get();
        // The host goes with the window's peer, so neither outlives the other.
        host->setShortcutHandler([this, host, &window](const WindowShortcut& shortcut) {
            return runShortcut(*host, window, shortcut);
        });
        // Holds the window weakly, so a placement reported after the window is gone is dropped and
        // the handler does not keep the window alive.
        host->setGeometryHandler([weak = window.weak_from_this()](const ui::WindowGeometry& placed) {
            if (auto shown = weak.lock())
                ui::UserInput::placeWindow(*shown, placed);
        });
        // Ownership passes to the window here; `host` remains a plain pointer to the same object,
        // used below.
        window.setPeer(std::move(made));
    }
    // These settings belong to the display and not to one window, so a style set for one window
    // changes the theme of all of them. Unspecified writes nothing.
    GtkSettings* settings = gtk_settings_get_default();
    switch (window.overrideUserInterfaceStyle()) {
    case ui::UserInterfaceStyle::Dark:
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
        break;
    case ui::UserInterfaceStyle::Light:
        g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
        break;
    case ui::UserInterfaceStyle::Unspecified:
        break;
    }
    GtkWidget* content = nullptr;
    if (auto& root = window.rootViewController()) {
        // A tab controller is drawn by its own host, which adds the bar; any other root is just
        // its view's widget. Without a root the content stays null and the host is given that.
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root))
            content = TabBarHost::of(*tabs, *widgets_, *styles_).widget();
        else
            content = widgets_->widgetFor(*root->view());
    }
    // Set before presenting, so the first frame already shows the content.
    host->setRoot(content);
    host->present();
    // Asked once in the renderer's life, for the first window shown while a callback is set; later
    // windows and later calls do not ask again.
    if (firstFrame_ && !firstFrameAsked_) {
        firstFrameAsked_ = true;
        host->whenFirstFrameDrawn([this, weak = window.weak_from_this()] {
            auto shown = weak.lock();
            // Checked again because the frame comes later: by then the window may be gone, have
            // lost its host, or the callback may have been cleared.
            if (shown && hostOf(*shown) && firstFrame_)
                firstFrame_(*shown);
        });
    }
}

// There are no widgets before startup() or once the destructor has reset them, hence the test here
// and in the notifications that follow.
void GtkRenderer::viewChanged(ui::View& view, ui::ViewProperty property)
{
    if (widgets_)
        widgets_->viewChanged(view, property);
}

void GtkRenderer::subviewsChanged(ui::View& parent)
{
    if (widgets_)
        widgets_->subviewsChanged(parent);
}

void GtkRenderer::constraintsActivated(const std::vector<std::shared_ptr<ui::Constraint>>& constraints)
{
    if (widgets_)
        widgets_->constraintsChanged(constraints);
}

// Makes the same call as activation: the widgets are told which constraints changed, not in which
// direction.
void GtkRenderer::constraintsDeactivated(const std::vector<std::shared_ptr<ui::Constraint>>& constraints)
{
    if (widgets_)
        widgets_->constraintsChanged(constraints);
}

// A presentation or dismissal reaches the presenter in two steps, one before it and one after. The
// closing steps need only the presented controller.
void GtkRenderer::presentationWillBegin(ui::ViewController& presenter, ui::ViewController& presented,
                                        ui::Animated animated)
{
    if (presenter_)
        presenter_->willPresent(presenter, presented, animated);
}

void GtkRenderer::presentationDidEnd(ui::ViewController&, ui::ViewController& presented)
{
    if (presenter_)
        presenter_->didPresent(presented);
}

void GtkRenderer::dismissalWillBegin(ui::ViewController&, ui::ViewController& presented, ui::Animated animated)
{
    if (presenter_)
        presenter_->willDismiss(presented, animated);
}

void GtkRenderer::dismissalDidEnd(ui::ViewController&, ui::ViewController& presented)
{
    if (presenter_)
        presenter_->didDismiss(presented);
}

void GtkRenderer::controllerChanged(ui::ViewController& controller)
{
    if (presenter_)
        presenter_->contentChanged(controller);
}

// Only updates a host that exists. A controller not yet shown has no TabBarHost as its peer and is
// skipped; windowChanged() asks for one when it becomes a window's root.
void GtkRenderer::tabBarChanged(ui::TabBarController& controller)
{
    if (auto* host = dynamic_cast<TabBarHost*>(controller.peer()))
        host->update();
}

void GtkRenderer::idleTimerChanged(bool disabled)
{
    if (!desktop_)
        return;
    WindowHost* host = keyHost();
    // A disabled idle timer means the screen is to stay on, so the flag is passed on unchanged.
    // With no key window the request is still made, just not tied to a window.
    desktop_->setIdleInhibited(disabled, host ? host->window() : nullptr);
}

}
