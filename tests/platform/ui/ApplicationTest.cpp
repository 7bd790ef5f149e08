/*
 * Runs the application object from launch to exit, then checks its windows, its idle timer switch
 * and its URL opening. One delegate, which shows a window and terminates during launch, serves
 * both launch tests: without a renderer and with a recording one. The other tests mostly work on
 * the process-wide shared application, so what they set there outlasts the test unless it is put
 * back.
 */
#include "RecordingRenderer.h"

#include "support/RunLoop.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

// Terminates from inside its own launch callback, so applicationMain can return without an outside
// event. The launch count goes into an int of the test by reference, because the delegate itself
// is handed over as a unique_ptr.
class QuittingDelegate : public ui::ApplicationDelegate {
public:
    explicit QuittingDelegate(int& launches) : launches_(launches) { }
    bool didFinishLaunching(ui::Application& application, const ui::LaunchOptions&) override
    {
        ++launches_;
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        application.terminate(7);
        return true;
    }
    // Public, so that a test can compare it with keyWindow() once applicationMain has returned.
    std::shared_ptr<ui::Window> window;

private:
    int& launches_;
};

}

TEST(ApplicationTest, HeadlessMainLaunchesOnceAndReturnsTheStatusGivenToTerminate)
{
    int launches = 0;
    // A writable array, since argv holds char* and a string literal would not convert to that.
    char name[] = "zel";
    char* argv[] = { name, nullptr };
    int status = ui::applicationMain(1, argv, [&] { return std::make_unique<QuittingDelegate>(launches); });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(launches, 1);
    // The shared application still has the delegate after the run. The cast gives null for another
    // type, so the assertion has to come before the first use.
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
    // The 7 from terminate() arrives here, whereas the headless run gets it back as the return
    // value.
    EXPECT_EQ(renderer->quitStatus, 7);
    EXPECT_EQ(std::count(renderer->events.begin(), renderer->events.end(), "window"), 1);
}

TEST(ApplicationTest, IdleTimerSwitchReachesTheRenderer)
{
    test::RendererScope renderer;
    auto& application = ui::Application::shared();
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(application.isIdleTimerDisabled());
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
    window->setRootViewController(second);
    EXPECT_TRUE(second->isViewLoaded());
    EXPECT_EQ(window->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::Dark);
}

TEST(ApplicationTest, AURLNamingALocalPathIsNeverHandedToTheOpener)
{
    // The flag says whether the URL names a local path. Case and slashes do not matter, and "file"
    // later in an https URL does not count. The explicit length 7 keeps the zero byte, which a
    // plain literal would end at; the scheme is then five characters long and not "file".
    const std::pair<std::string, bool> cases[] = {
        { "file:///home/user/payload.jar", true },
        { "FILE:///tmp/x", true },
        // The desktop drops the host of a file URL and opens the path.
        { "file://apps.test/home/user/probe.desktop", true },
        { "file:relative", true },
        { "help:/usr/share/help/C/index.page", true },
        { "ghelp:///etc/passwd", true },
        { std::string("file\0:x", 7), false },
        { "https://apps.test/file", false },
        { "smb://share.example/pub", false },
        { "tel:+84901234567", false },
        { "mailto:hotro@example.com", false },
        { std::string(ui::Application::openSettingsURLString), false },
        { "no scheme /etc/passwd", false },
    };
    std::vector<std::string> handed;
    auto previous = ui::Application::shared().setURLOpener([&](const std::string& url, ui::Application::URLOpened done) {
        handed.push_back(url);
        done(true);
    });
    std::vector<std::string> expected;
    for (auto& [url, local] : cases) {
        EXPECT_EQ(ui::Application::namesLocalPath(url), local) << url;
        // Empty means no answer yet, so the wait also ends for a URL that is answered with false.
        std::optional<bool> opened;
        ui::Application::shared().openURL(url, [&](bool answer) { opened = answer; });
        ASSERT_TRUE(test::runUntil([&] { return opened.has_value(); }));
        EXPECT_EQ(*opened, !local) << url;
        if (!local)
            expected.push_back(url);
    }
    // Seven of the thirteen rows are marked false, and these must arrive in table order.
    EXPECT_EQ(handed, expected);
    // The test's opener refers to the local vector, so it must not stay in the shared application.
    ui::Application::shared().setURLOpener(std::move(previous));
}
