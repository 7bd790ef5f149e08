#pragma once

#include "Animated.h"

#include "platform/dispatch/OnceCallback.h"

#include <memory>
#include <vector>

namespace ui {

class Constraint;
class TabBarController;
class View;
class ViewController;
class Window;

// Which part of a view changed. The renderer reads the new value from the
// view itself; the enum only says where to look.
enum class ViewProperty {
    // Every view.
    Hidden,
    BackgroundColor,
    Layer,
    AutoresizingMask,
    AccessibilityIdentifier,
    AccessibilityHint,
    ContentHugging,
    GestureRecognizers,
    // Labels, buttons and text fields.
    Text,
    TextColor,
    Font,
    NumberOfLines,
    TextAlignment,
    Placeholder,
    KeyboardType,
    // Buttons and other controls.
    Title,
    TitleColor,
    ContentEdgeInsets,
    ContentHorizontalAlignment,
    // Stack views: axis, spacing, alignment, custom spacings.
    StackLayout,
    ArrangedSubviews,
    // Scroll views and refresh controls.
    RefreshControl,
    Refreshing,
    // Segmented controls.
    Segments,
    SelectedSegment,
    SegmentAppearance,
    // Progress views.
    Progress,
};

// The seam between the model and whatever shows it. The model is complete
// without one: headless, nothing is drawn and every transition still takes
// its time on the main queue. A toolkit backend implements this interface and
// installs it once, before applicationMain(), with
// Application::shared().setRenderer().
//
// Every call below is made on the main queue, synchronously, right after the
// model changed, and describes the model as it now is. The renderer reads
// state from the objects it is given and keeps its widgets in their peer()
// slots; it never changes the model in these calls. A view it has not met yet
// (no peer) can be ignored until it is attached under something it renders:
// subviewsChanged() and the presentation calls say when that happens.
//
// What the user does comes back through UserInput (tap, segment choice, long
// press, pull to refresh, tab choice, typing, alert action, closing a sheet),
// the same path the test driver takes. Layout results come back through
// View::setFrame().
class Renderer {
public:
    virtual ~Renderer() = default;

    // Called once by applicationMain(). Runs the toolkit and its main loop
    // (which must be the GLib default main context, the main queue) until
    // quit(); returns the process's exit status. Runs didLaunch exactly once,
    // on the main queue, when windows can be shown.
    virtual int run(int argc, char** argv, platform::Task didLaunch) = 0;
    // Ends run() with the status. Called by Application::terminate().
    virtual void quit(int status) = 0;

    // A window was made key and visible, or a visible window's root
    // controller or interface style changed. The root controller's view is
    // loaded.
    virtual void windowChanged(Window&) { }

    virtual void viewChanged(View&, ViewProperty) { }
    // A subview was added to or removed from the parent (also when a subview
    // moved to another parent, for both of them).
    virtual void subviewsChanged(View& /*parent*/) { }
    // One batch as the app activated it, in the app's order.
    virtual void constraintsActivated(const std::vector<std::shared_ptr<Constraint>>&) { }
    virtual void constraintsDeactivated(const std::vector<std::shared_ptr<Constraint>>&) { }

    // A modal presentation: the presented controller's view is loaded. The
    // model ends the transition by itself after its duration; the renderer may
    // animate meanwhile. presentingViewController() of the presented one is
    // the presenter from the start.
    virtual void presentationWillBegin(ViewController& /*presenter*/, ViewController& /*presented*/, Animated) { }
    virtual void presentationDidEnd(ViewController& /*presenter*/, ViewController& /*presented*/) { }
    // The presented controller leaves; it stays presented until the end. When
    // it has controllers presented above it, they leave with it: each gets its
    // own dismissalDidEnd, topmost first.
    virtual void dismissalWillBegin(ViewController& /*presenter*/, ViewController& /*presented*/, Animated) { }
    virtual void dismissalDidEnd(ViewController& /*presenter*/, ViewController& /*presented*/) { }

    // A controller's own content changed: its title, its tab item, an alert's
    // message, actions or text fields.
    virtual void controllerChanged(ViewController&) { }
    // A tab bar controller's children, selection or tab bar looks changed.
    virtual void tabBarChanged(TabBarController&) { }

    // True while the app asks the screen not to lock or blank.
    virtual void idleTimerChanged(bool /*disabled*/) { }
};

}
