#pragma once

// Support for tests that show the UI model in real GTK windows (under Xvfb):
// one GtkRenderer for the whole test program, windows of the size asked for,
// waiting for frames, finding widgets as the user sees them, and keeping
// screenshots as artefacts.

#include "platform/gtk/GtkRenderer.h"
#include "platform/gtk/Screenshot.h"
#include "platform/gtk/WindowHost.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ViewController;
class Window;
}

namespace test {

// GTK's test accessibility backend, chosen before GTK first reads it: it
// keeps what each widget tells a screen reader (role, properties, relations,
// states) for the tests to read, and talks to no bus.
void useTestAccessibility();

// The renderer, installed in the application and started on first use, in
// the app's words. Its application id is its own and not unique, so test
// programs can run side by side.
gtkui::GtkRenderer& gtkRenderer();

// A new visible window showing the controller, at this size; waits for its
// first frame. The test owns the window; dropping it closes the GTK window.
std::shared_ptr<ui::Window> showWindow(std::shared_ptr<ui::ViewController> root, int width = 390, int height = 844);
gtkui::WindowHost& hostOf(const ui::Window& window);
GtkWidget* windowWidget(const ui::Window& window);

// Runs the main loop until the window has drawn a frame after this call.
bool waitForFrame(const ui::Window& window);
// Gives the window a new size and waits until its content has it.
bool resizeWindow(const ui::Window& window, int width, int height);

// Widgets below `root` that are shown (mapped), in tree order.
std::vector<GtkWidget*> findAll(GtkWidget* root, GType type);
// The same, of those a screen reader is told have this role.
std::vector<GtkWidget*> withRole(GtkWidget* root, GtkAccessibleRole role);
// The shown button whose label (its own or a label inside it) is `title`.
GtkWidget* findButton(GtkWidget* root, std::string_view title);
// The shown label with exactly this text.
GtkWidget* findLabel(GtkWidget* root, std::string_view text);
// Activates the button as a click or the keyboard does (GTK emits "clicked"
// a moment later, once it has shown the button pressed) and waits for it.
bool click(GtkWidget* button);
// A key pressed as GTK delivers it to the widget's key handlers (a window's
// handlers see every key first); whether one used it.
bool pressKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0));
// The widget's rectangle (its border box) in `relativeTo`'s coordinates.
graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* relativeTo);
// The height a label's text needs at the label's width.
int textHeight(GtkWidget* label);

// The desktop's text scaling (1 is the default size), as its settings give
// it to GTK; a fixture that sets it restores it in its TearDown.
void setTextScaling(double scaling);
void restoreTextScaling();

// Where screenshots of tests go: $ZEL_ARTIFACTS, else <build>/artifacts.
std::filesystem::path artifactsFolder();
// Saves the widget as <artifacts>/<name>.png and returns the picture.
std::optional<gtkui::Screenshot::Image> keepScreenshot(GtkWidget* widget, const std::string& name);

}
