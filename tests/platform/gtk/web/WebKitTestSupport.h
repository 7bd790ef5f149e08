#pragma once

#include "support/TempFolder.h"

#include "platform/gtk/web/WebKitEngine.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ui {
class WebView;
}

namespace webtest {

using namespace std::chrono_literals;

// An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1 and a port of
// its own, answering from a thread. Routes are added before start().
class PageServer {
public:
    PageServer();
    // HTTPS with this certificate and key (PEM files).
    PageServer(const std::string& certificate, const std::string& key);
    ~PageServer();

    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // A page of HTML; every GET of it is counted.
    void page(const std::string& path, std::string html, std::string cacheControl = "no-store");
    httplib::Server& server() { return *server_; }
    void start();

    // Stops answering; the port refuses connections from now on.
    void stop();

    std::string url(const std::string& path) const;
    int requests() const { return requests_; }

private:
    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int> requests_ { 0 };
};

// A plain GTK window that shows one widget, as the renderer would.
class TestWindow {
public:
    explicit TestWindow(GtkWidget* child, int width = 480, int height = 800);
    ~TestWindow();

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    GtkWindow* window() const { return window_; }

private:
    GtkWindow* window_;
};

// The page's answer to a script, as JSON text; none on an exception or when
// no answer came in time.
std::optional<std::string> evaluate(WebKitWebView* page, const std::string& script, std::chrono::milliseconds timeout = 10s);
// Runs the main loop until the page's title is `title`.
bool waitForTitle(WebKitWebView* page, const std::string& title, std::chrono::milliseconds timeout = 15s);
bool waitForLoaded(WebKitWebView* page, std::chrono::milliseconds timeout = 15s);

// The first controller of the type on the widget; null when it has none.
GtkEventController* controllerOf(GtkWidget* widget, GType type);

// The WebKit engine of a view made in a test.
WebKitWebView* pageOf(const ui::WebView& view);

// Once the widget's window has painted it, keeps a screenshot of it as
// <artifacts>/<name>.png (test::keepScreenshot); false when it could not.
// Drawn: waits (a while) for more than one colour, as a page that has
// painted.
enum class Content { Any, Drawn };
bool saveScreenshot(GtkWidget* widget, const std::string& name, Content content = Content::Any);
// Runs the main loop until the widget's window draws more than one colour
// for it (a page that has painted).
bool waitForDrawn(GtkWidget* widget);

// Every test of the WebKit engine: GTK up, the engine installed with data
// folders of the test's own (removed afterwards), and the headless engine
// back at the end.
class WebKitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the engine again on the same folders: views made from now on
    // get a new network session, as at the app's next launch.
    void reinstall();

    gtkui::WebDataFolders folders_;

private:
    test::TempFolder root_ { "zel-webkit" };
};

}
