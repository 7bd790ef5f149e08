#include "WebKitTestSupport.h"

#include "support/RunLoop.h"

#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using namespace webtest;

// The WebKit web processes this test program has started, by the parent ids
// in /proc.
std::set<pid_t> webProcesses()
{
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, std::string> names;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto open = text.find('(');
        auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        children.emplace(parent, pid);
        names[pid] = text.substr(open + 1, close - open - 1);
    }
    std::set<pid_t> found;
    std::vector<pid_t> pending { ::getpid() };
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        if (names[pid].starts_with("WebKitWebProces"))
            found.insert(pid);
        auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it)
            pending.push_back(it->second);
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
    EXPECT_EQ(started.size(), 2u) << "one for the two sites, one for the robot's page";
    EXPECT_TRUE(views[0].first->configuration().sharesWebProcess);
    EXPECT_FALSE(views[2].first->configuration().sharesWebProcess);
}

}
