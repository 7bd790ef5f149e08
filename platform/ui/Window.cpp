/*
 * Both setters here store their value first and then call changed(), which reports to the renderer
 * only while the window is visible, so earlier settings wait for makeKeyAndVisible().
 */
#include "Window.h"

#include "Application.h"
#include "ViewController.h"

#include "platform/dispatch/MainQueue.h"

namespace ui {

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    ASSERT_MAIN_QUEUE();
    root_ = std::move(controller);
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
    // Must come before changed(), which returns early while this is false and would not tell the
    // renderer.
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

void Window::changed()
{
    ASSERT_MAIN_QUEUE();
    if (!visible_)
        return;
    if (auto* renderer = Application::shared().renderer())
        renderer->windowChanged(*this);
}

}
