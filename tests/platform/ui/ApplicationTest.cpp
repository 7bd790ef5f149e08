/*
 * Runs the application's main entry with and without a renderer, and checks when windows load
 * their root controllers. The delegate terminates the application while it is still launching.
 * Headless, the status given to terminate becomes the return value; with a renderer it goes to
 * quit(), and the return value is whatever run() gives back. The application object is shared by
 * the tests, so a renderer is installed just for the scope of a test that needs one.
 */
#include "RecordingRenderer.h"

#include "support/RunLoop.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class QuittingDelegate : public ui::ApplicationDelegate {
public:
    explicit QuittingDelegate(int& launches) : launches_(launches) { }
    bool didFinishLaunching(ui::Application& application, const ui::LaunchOptions&) override
    {
        ++launches_;
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        // The value 7 differs from the 0 returned by the recorder's run() and from the -1 it
        // starts with, so a test can tell where a status came from.
        application.terminate(7);
        return true;
    }
    std::shared_ptr<ui::Window> window;

private:
    // Refers to a counter local to the test and is used only during the launch; the delegate
    // itself stays reachable through the shared application after applicationMain returns.
    int& launches_;
};

}

TEST(ApplicationTest, HeadlessMainLaunchesOnceAndReturnsTheStatusGivenToTerminate)
{
    int launches = 0;
    char name[] = "zel";
    char* argv[] = { name, nullptr };
    int status = ui::applicationMain(1, argv, [&] { return std::make_unique<QuittingDelegate>(launches); });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(launches, 1);
    auto* delegate = dynamic_cast<QuittingDelegate*>(ui::Application::shared().delegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(ui::Application::shared().keyWindow(), delegate->window);
    EXPECT_TRUE(delegate->window->isKeyWindow());
    EXPECT_TRUE(delegate->window->rootViewController()->isViewLoaded()) << "showing the window loads its root";
}

TEST(ApplicationTest, WithARendererItsLoopRunsTheLaunch)
{
    test::RendererScope renderer;
    int launches = 0;
    int status = ui::applicationMain(0, nullptr, [&] { return std::make_unique<QuittingDelegate>(launches); });
    EXPECT_EQ(status, 0) << "the renderer's run() decides the status";
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(renderer->quitStatus, 7);
    // Giving the hidden window its root and then showing it must add up to one report, not one for
    // each step.
    EXPECT_EQ(std::count(renderer->events.begin(), renderer->events.end(), "window"), 1);
}

TEST(ApplicationTest, IdleTimerSwitchReachesTheRenderer)
{
    test::RendererScope renderer;
    auto& application = ui::Application::shared();
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    // Switching back also leaves the shared application with its idle timer enabled for whichever
    // test runs next.
    application.setIdleTimerDisabled(false);
    EXPECT_FALSE(application.isIdleTimerDisabled());
    EXPECT_EQ(renderer->idleTimer, (std::vector<bool> { true, false }));
}

TEST(ApplicationTest, WindowKeepsItsStyleAndLoadsANewRootOnceVisible)
{
    auto window = std::make_shared<ui::Window>();
    window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    auto first = std::make_shared<ui::ViewController>();
    window->setRootViewController(first);
    EXPECT_FALSE(first->isViewLoaded()) << "not shown yet";
    window->makeKeyAndVisible();
    EXPECT_TRUE(first->isViewLoaded());
    auto second = std::make_shared<ui::ViewController>();
    // The window is already visible, so the new root loads during this call, unlike the first one,
    // which had to wait for makeKeyAndVisible().
    window->setRootViewController(second);
    EXPECT_TRUE(second->isViewLoaded());
    EXPECT_EQ(window->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::Dark);
}
