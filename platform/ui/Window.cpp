/*
 * Holds the root controller and works out whether a view can be seen in the window. Until
 * makeKeyAndVisible() runs, changes are only stored; that call loads the root view and then tells
 * the renderer.
 */
#include "Window.h"

#include "Application.h"
#include "TabBarController.h"
#include "View.h"
#include "ViewController.h"

#include "platform/dispatch/MainQueue.h"

namespace ui {

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    ASSERT_MAIN_QUEUE();
    root_ = std::move(controller);
    // The view is loaded before changed(), so the renderer meets a root that already has one.
    if (visible_ && root_)
        root_->view();
    changed();
}

void Window::setOverrideUserInterfaceStyle(UserInterfaceStyle style)
{
    style_ = style;
    changed();
}

void Window::makeKeyAndVisible()
{
    ASSERT_MAIN_QUEUE();
    visible_ = true;
    if (root_)
        root_->view();
    Application::shared().setKeyWindow(weak_from_this());
    changed();
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

namespace {

// The hidden test comes before the root test, so a hidden root shows nothing.
bool isShownWithin(const View& view, const View& root)
{
    for (const View* step = &view; step; step = step->superview()) {
        if (step->isHidden())
            return false;
        if (step == &root)
            return true;
    }
    return false;
}

// Searches the controller's own view, then what it presents, then its selected tab. A view covered
// by a presented controller still counts as shown; one in a leaving controller doesn't.
bool showsWithin(const ViewController& controller, const View& view)
{
    if (auto& root = controller.viewIfLoaded(); root && isShownWithin(view, *root))
        return true;
    auto presented = controller.presentedViewController();
    if (presented && !presented->isBeingDismissed() && showsWithin(*presented, view))
        return true;
    auto* tabs = dynamic_cast<const TabBarController*>(&controller);
    auto selected = tabs ? tabs->selectedViewController() : nullptr;
    return selected && showsWithin(*selected, view);
}

}

bool Window::isShowing(const View& view) const
{
    return visible_ && root_ && showsWithin(*root_, view);
}

void Window::changed()
{
    ASSERT_MAIN_QUEUE();
    if (!visible_)
        return;
    if (auto* renderer = Application::shared().renderer())
        renderer->windowChanged(*this);
}

}
