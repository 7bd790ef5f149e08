// The robot tab's page view opened on a robot's page and left for the home
// screen, again and again, as a user visits robot after robot: the app's own
// process's anonymous memory (RssAnon, where its heap lives) before the first
// visit, after it and after every tenth. A page left should give its memory
// back, so the figures stay within a few MiB of the one after the first. The page comes from a
// local server in the page view's own host (a robot's control page over
// HTTPS is trusted only on a private address, which loopback is not; the
// view, its host and its process are the same).
//
// Needs a display (run it the way the README says, under Xvfb) and no
// network beyond 127.0.0.1.

#include "platform/gtk/GtkRenderer.h"
#include "platform/gtk/web/WebKitEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "robots/RobotTabController.h"
#include "support/RunLoop.h"
#include "support/TempFolder.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A page of a robot's size: a heading, a few controls, some text.
std::string robotPage()
{
    std::string html = "<!doctype html><meta name=viewport content='width=device-width'><title>Robot</title>"
                       "<body style='background:#10131a;color:#e8ecf4;font:16px sans-serif'><h1>Robot</h1>";
    for (int i = 0; i < 40; ++i)
        html += "<p><button>Điều khiển " + std::to_string(i) + "</button> Trạng thái của robot, dòng " + std::to_string(i) + "</p>";
    return html;
}

long anonymousKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("RssAnon:"))
            return std::atol(line.c_str() + std::strlen("RssAnon:"));
    }
    return -1;
}

bool loaded(RobotTabController& tab, const std::string& url)
{
    auto* engine = gtkui::WebKitEngine::of(*tab.webView());
    return engine && tab.webView()->url() == url && !webkit_web_view_is_loading(engine->webView());
}

}

int main(int argc, char** argv)
{
    int visits = argc > 1 ? std::atoi(argv[1]) : 50;
    httplib::Server server;
    const std::string page = robotPage();
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) { response.set_content(page, "text/html; charset=utf-8"); });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    test::TempFolder folder { "zel-visit-bench" };
    gtkui::GtkRenderer::Options options;
    options.applicationId = "vn.zelnivra.VisitBench";
    options.singleInstance = false;
    auto renderer = std::make_unique<gtkui::GtkRenderer>(options);
    auto& gtk = *renderer;
    ui::Application::shared().setRenderer(std::move(renderer));
    gtk.start([] {});
    gtkui::WebKitEngine::install({ .folders = { (folder / "data").string(), (folder / "cache").string() }, .captureQuestion = {} });

    auto tab = std::make_shared<RobotTabController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(tab);
    window->makeKeyAndVisible();

    std::printf("visits  RssAnon MiB  change MiB\n");
    long first = 0;
    int status = 0;
    for (int visit = 0; visit <= visits; ++visit) {
        // The first visit starts what every later one uses (the web
        // process's connection, fonts, the engine's caches): the figures
        // are held against the one after it.
        if (visit % 10 == 0 || visit == 1) {
            long now = anonymousKiB();
            if (visit <= 1)
                first = now;
            std::printf("%6d  %11.1f  %+10.1f\n", visit, now / 1024.0, (now - first) / 1024.0);
            std::fflush(stdout);
        }
        if (visit == visits)
            break;
        tab->openPage(url, "Robot · 127.0.0.1");
        bool shown = test::runUntil([&] { return loaded(*tab, url); }, 20s);
        // The user looks at the page for a moment before leaving it: part
        // of the workload, not a wait for something to happen.
        test::runUntil([] { return false; }, 100ms);
        tab->showHome();
        bool left = test::runUntil([&] { return loaded(*tab, "about:blank"); }, 20s);
        if (!shown || !left) {
            std::printf("visit %d: the page did not %s\n", visit + 1, shown ? "leave" : "load");
            status = 1;
            break;
        }
    }
    long growth = anonymousKiB() - first;
    std::printf("Goal: within 8 MiB of the figure after the first visit after %d visits: %s (%+.1f MiB)\n", visits,
                growth <= 8 * 1024 ? "met" : "NOT met", growth / 1024.0);
    server.stop();
    serving.join();
    return status;
}
