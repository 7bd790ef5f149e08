/*
 * Loads two pages through a host made with false and one through a host made with true, and counts
 * the web processes that appear meanwhile. The count is a difference between two snapshots of the
 * process tree, so processes left over from earlier tests do not disturb it.
 */
#include "WebKitTestSupport.h"

#include "platform/process/ProcessReader.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace {

using namespace webtest;

// The WebKit web processes this test program has started.
std::set<pid_t> webProcesses()
{
    std::set<pid_t> found;
    for (const auto& process : platform::processTree(::getpid())) {
        // The prefix is 15 characters long, which is where Linux cuts a process's short name; it
        // matches the full name too.
        if (process.name.starts_with("WebKitWebProces"))
            found.insert(process.pid);
    }
    return found;
}

using WebKitProcessTest = WebKitTest;

TEST_F(WebKitProcessTest, TheAppsOwnSitesShareOneWebProcessAndARobotPageKeepsItsOwn)
{
    PageServer server;
    for (const char* name : { "a", "b", "robot" })
        server.page(std::string("/") + name, std::string("<title>") + name + "</title>");
    server.start();
    const auto before = webProcesses();

    auto owner = std::make_shared<ui::ViewController>();
    auto sites = std::make_shared<WebHost>(owner, false);
    auto robots = std::make_shared<WebHost>(owner, true);
    // The vector holds all three views until the processes are counted, since a process may end
    // with its view.
    std::vector<std::pair<std::shared_ptr<ui::WebView>, std::string>> views {
        { sites->makeWebView(), "a" }, { sites->makeWebView(), "b" }, { robots->makeWebView(), "robot" } };
    for (auto& [view, name] : views) {
        view->load({ server.url("/" + name) });
        ASSERT_TRUE(waitForTitle(pageOf(*view), name));
    }

    std::set<pid_t> started;
    for (pid_t pid : webProcesses()) {
        if (!before.contains(pid))
            started.insert(pid);
    }
    // Pages a and b together add one process and the robot page adds another, so 2 of the three
    // possible.
    EXPECT_EQ(started.size(), 2u) << "one for the two sites, one for the robot's page";
    EXPECT_TRUE(views[0].first->configuration().sharesWebProcess);
    EXPECT_FALSE(views[2].first->configuration().sharesWebProcess);
}

}
