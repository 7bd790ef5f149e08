/*
 * Drives real GTK windows for tests and reads back what they show. Showing a window first starts
 * the shared renderer, and the window's host then gives access to its GTK window, content and
 * frame callbacks. Drawing, resizing and clicks finish only while the main loop runs, so those
 * helpers wait through runUntil and report whether the result came. Widget searches share one walk
 * that skips whatever is not mapped, so a widget has to be on screen before it can be found.
 */
#include "GtkTestApp.h"

#include "support/RunLoop.h"

#include "app/AppDesktopTexts.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace test {

void useTestAccessibility()
{
    // TRUE replaces a value already in the environment, so the tests get this backend whatever the
    // desktop has set.
    g_setenv("GTK_A11Y", "test", TRUE);
}

gtkui::GtkRenderer& gtkRenderer()
{
    // A static local runs this setup once, on the first call. The accessibility choice comes
    // before the renderer is made and started. Ownership moves to the application, so the raw
    // pointer is taken beforehand and remains the way to reach the renderer.
    static gtkui::GtkRenderer* renderer = [] {
        useTestAccessibility();
        gtkui::GtkRenderer::Options options;
        options.applicationId = "vn.zelnivra.Tests";
        options.singleInstance = false;
        options.texts = appDesktopTexts();
        auto made = std::make_unique<gtkui::GtkRenderer>(options);
        auto* raw = made.get();
        ui::Application::shared().setRenderer(std::move(made));
        raw->start([] { });
        return raw;
    }();
    return *renderer;
}

std::shared_ptr<ui::Window> showWindow(std::shared_ptr<ui::ViewController> root, int width, int height)
{
    // Makes sure a renderer is installed before the window is built and shown.
    gtkRenderer();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::move(root));
    window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    window->makeKeyAndVisible();
    auto& host = hostOf(*window);
    gtk_window_set_default_size(host.window(), width, height);
    bool drawn = false;
    host.whenFirstFrameDrawn([&drawn] { drawn = true; });
    EXPECT_TRUE(runUntil([&] { return drawn; })) << "the window never drew";
    // The default size is only a request, so the content is brought to the exact size after the
    // first frame. A failure is recorded but the window is still returned.
    EXPECT_TRUE(resizeWindow(*window, width, height));
    return window;
}

gtkui::WindowHost& hostOf(const ui::Window& window)
{
    auto* host = gtkui::GtkRenderer::hostOf(window);
    // A reference cannot stand for a missing host, so a window that is not shown by the renderer
    // ends the test program here.
    if (!host)
        std::abort();
    return *host;
}

GtkWidget* windowWidget(const ui::Window& window)
{
    return GTK_WIDGET(hostOf(window).window());
}

bool waitForFrame(const ui::Window& window)
{
    bool drawn = false;
    hostOf(window).whenNextFrameDrawn([&drawn] { drawn = true; });
    return runUntil([&] { return drawn; });
}

bool resizeWindow(const ui::Window& window, int width, int height)
{
    GtkWidget* layers = hostOf(window).layers();
    gtk_window_set_default_size(hostOf(window).window(), width, height);
    // Compares the content's size, not the window's, so a test that asks for 390 by 844 gets that
    // much room for its views.
    bool sized = runUntil([&] {
        return gtk_widget_get_width(layers) == width && gtk_widget_get_height(layers) == height;
    });
    // A frame is awaited only once the size is right; false means that either wait ran out.
    return sized && waitForFrame(window);
}

namespace {

void collect(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted, std::vector<GtkWidget*>& found)
{
    // An unmapped widget ends the walk for its whole subtree. The starting widget is tested as
    // well, and parents come before their children.
    if (!gtk_widget_get_mapped(widget))
        return;
    if (wanted(widget))
        found.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect(child, wanted, found);
}

}

std::vector<GtkWidget*> findAll(GtkWidget* root, GType type)
{
    std::vector<GtkWidget*> found;
    // The type check accepts subclasses too, so asking for GTK_TYPE_BUTTON also finds widgets
    // derived from it.
    collect(root, [type](GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, type); }, found);
    return found;
}

std::vector<GtkWidget*> withRole(GtkWidget* root, GtkAccessibleRole role)
{
    std::vector<GtkWidget*> found;
    collect(root, [role](GtkWidget* widget) { return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == role; },
            found);
    return found;
}

GtkWidget* findLabel(GtkWidget* root, std::string_view text)
{
    for (GtkWidget* label : findAll(root, GTK_TYPE_LABEL)) {
        if (text == gtk_label_get_text(GTK_LABEL(label)))
            return label;
    }
    return nullptr;
}

GtkWidget* findButton(GtkWidget* root, std::string_view title)
{
    for (GtkWidget* button : findAll(root, GTK_TYPE_BUTTON)) {
        if (findLabel(button, title))
            return button;
    }
    return nullptr;
}

bool click(GtkWidget* button)
{
    bool clicked = false;
    // The swapped connection passes the address of clicked as the handler's first argument. That
    // is a local, so the handler is disconnected before returning, even when the wait fails.
    gulong handler = g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](bool* flag) { *flag = true; }), &clicked);
    gtk_widget_activate(button);
    bool done = runUntil([&] { return clicked; });
    g_signal_handler_disconnect(button, handler);
    return done;
}

bool pressKey(GtkWidget* widget, guint keyval, GdkModifierType state)
{
    // Emits the signal directly on the widget's own key controllers, without an event or a
    // hardware keycode, which is passed as 0. Every key controller is asked, even after one has
    // used the key, and the answers are combined. Both the list and each item are references to
    // release.
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        gboolean used = FALSE;
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &used);
        handled |= used;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* relativeTo)
{
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(-1, -1, 0, 0);
    // The failure is recorded without stopping the test, so the caller still receives a rectangle.
    if (!gtk_widget_compute_bounds(widget, relativeTo, &bounds))
        ADD_FAILURE() << "no common ancestor";
    return bounds;
}

int textHeight(GtkWidget* label)
{
    int natural = 0;
    // Measuring vertically for the current width counts wrapped lines, so the label must already
    // have been laid out.
    gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(label), nullptr, &natural, nullptr,
                       nullptr);
    return natural;
}

void setTextScaling(double scaling)
{
    // GTK takes this setting in 1024ths of a dot per inch, with 96 as the normal density: a
    // scaling of 1.5 gives 144 * 1024 = 147456.
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<int>(scaling * 96 * 1024), nullptr);
}

void restoreTextScaling()
{
    gtk_settings_reset_property(gtk_settings_get_default(), "gtk-xft-dpi");
}

std::filesystem::path artifactsFolder()
{
    const char* configured = std::getenv("ZEL_ARTIFACTS");
    // A variable that is set but empty counts as unset and falls back to the built-in folder.
    std::filesystem::path folder = configured && *configured ? configured : ZEL_TEST_ARTIFACTS;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::optional<gtkui::Screenshot::Image> keepScreenshot(GtkWidget* widget, const std::string& name)
{
    auto path = artifactsFolder() / (name + ".png");
    // A failed save is recorded against the test, yet the picture is still captured and returned
    // for the caller to examine.
    EXPECT_TRUE(gtkui::Screenshot::save(widget, path.string())) << path;
    return gtkui::Screenshot::capture(widget);
}

}
