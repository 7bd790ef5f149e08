/*
 * Gives the WebKit tests a local page server, a window to show a widget in, and calls that turn
 * WebKit's asynchronous answers into plain results. These calls run the main loop until a
 * condition holds or a time limit passes. The server listens on a thread of its own, and its port,
 * and with it a usable url(), exists only after start(). The fixture installs the WebKit engine
 * for a test and the test engine again after it.
 */
#include "WebKitTestSupport.h"

#include "app/AppDesktopTexts.h"

#include "support/RunLoop.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/gtk/Screenshot.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace webtest {

PageServer::PageServer()
    : server_(std::make_unique<httplib::Server>())
{
}

// Certificate and key are paths of PEM files. https_ makes url() write the matching scheme.
PageServer::PageServer(const std::string& certificate, const std::string& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str()))
    , https_(true)
{
}

PageServer::~PageServer()
{
    stop();
}

// Stopping comes before joining, or the join would wait for a loop that does not end. The
// destructor calls this again; joinable() is false after a join, or if start() never ran, so that
// does no harm.
void PageServer::stop()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

// The handler keeps its own copy of the body and answers on a server thread. Only routes made here
// count in requests_; one added straight to the server does not.
void PageServer::page(const std::string& path, std::string html, std::string cacheControl)
{
    server_->Get(path, [this, html = std::move(html), cacheControl = std::move(cacheControl)](const httplib::Request&, httplib::Response& response) {
        ++requests_;
        response.set_header("Cache-Control", cacheControl);
        response.set_content(html, "text/html; charset=utf-8");
    });
}

void PageServer::start()
{
    // One request per connection: a kept-alive connection would hold the
    // server's thread (and its stop) for the keep-alive time.
    server_->set_keep_alive_max_count(1);
    // A connection that sends nothing holds a server thread for a second at most.
    server_->set_read_timeout(1, 0);
    // The system picks a free port. Binding happens here and not in the thread, so port_ is known
    // when start() returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string PageServer::url(const std::string& path) const
{
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

TestWindow::TestWindow(GtkWidget* child, int width, int height)
    : window_(GTK_WINDOW(gtk_window_new()))
{
    gtk_window_set_default_size(window_, width, height);
    gtk_window_set_child(window_, child);
    gtk_window_present(window_);
}

TestWindow::~TestWindow()
{
    // The child belongs to its view's peer, which outlives no test.
    gtk_window_set_child(window_, nullptr);
    // GTK holds a reference of its own to a toplevel window, so it goes away only when it is
    // destroyed explicitly.
    gtk_window_destroy(window_);
}

namespace {

// `done` is separate from `json` because a script that threw is done as well, but without a value.
struct Evaluation {
    bool done = false;
    std::optional<std::string> json;
};

void evaluated(GObject* page, GAsyncResult* result, gpointer data)
{
    auto* evaluation = static_cast<Evaluation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(page), result, &error);
    if (value) {
        char* json = jsc_value_to_json(value, 0);
        // Some values, such as undefined, have no JSON form and give null. The word "undefined"
        // keeps them apart from a script that threw, which leaves `json` empty.
        evaluation->json = json ? json : "undefined";
        g_free(json);
        g_object_unref(value);
    } else {
        g_error_free(error);
    }
    evaluation->done = true;
}

}

// Returns the script's result as JSON text, so the string a comes back as "a" with its quotes.
// There is no value if the script threw or the time ran out.
std::optional<std::string> evaluate(WebKitWebView* page, const std::string& script, std::chrono::milliseconds timeout)
{
    // On the heap: an answer that comes after the timeout must find it.
    auto* evaluation = new Evaluation;
    webkit_web_view_evaluate_javascript(page, script.c_str(), -1, nullptr, nullptr, nullptr, evaluated, evaluation);
    if (!test::runUntil([&] { return evaluation->done; }, timeout))
        return std::nullopt;
    auto json = evaluation->json;
    delete evaluation;
    return json;
}

bool waitForTitle(WebKitWebView* page, const std::string& title, std::chrono::milliseconds timeout)
{
    return test::runUntil([&] {
        // Null is possible as long as the page has no title.
        const char* now = webkit_web_view_get_title(page);
        return now && title == now;
    }, timeout);
}

bool waitForLoaded(WebKitWebView* page, std::chrono::milliseconds timeout)
{
    // A view that was never given anything to load is not loading either; asking for a URI keeps
    // it from passing as loaded.
    return test::runUntil([&] { return !webkit_web_view_is_loading(page) && webkit_web_view_get_uri(page); }, timeout);
}

// Returns the first controller of the type or of one derived from it, or null. The caller gets no
// reference, so the pointer is good only as long as the widget keeps the controller.
GtkEventController* controllerOf(GtkWidget* widget, GType type)
{
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type))
            found = controller;
        // The widget keeps it.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

WebKitWebView* pageOf(const ui::WebView& view)
{
    auto* engine = gtkui::WebKitEngine::of(view);
    return engine ? engine->webView() : nullptr;
}

namespace {

// Runs the main loop until the widget is laid out and its window has painted
// since (and, for Drawn, until it shows more than one colour); the widget to
// capture then, or null. A window's own paintable draws nothing of its frame;
// its content does.
GtkWidget* waitUntilCapturable(GtkWidget* widget, Content content)
{
    if (GTK_IS_WINDOW(widget) && gtk_window_get_child(GTK_WINDOW(widget)))
        widget = gtk_window_get_child(GTK_WINDOW(widget));
    // A widget outside any window would never be mapped, so it is turned away before the wait; the
    // frame clock below comes from the window too.
    if (!gtk_widget_get_native(widget)
        || !test::runUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; }, 5s))
        return nullptr;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    int painted = 0;
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    bool ready = test::runUntil([&] {
        // With no frame painted since the last look, a redraw is queued and the loop goes on.
        // Resetting the count after a paint means that a widget still in one colour is captured
        // again only after another frame.
        if (painted == 0) {
            gtk_widget_queue_draw(widget);
            return false;
        }
        painted = 0;
        if (content == Content::Any)
            return true;
        auto image = gtkui::Screenshot::capture(widget);
        return image && !image->isOneColour();
    }, 10s);
    // The handler writes to a local variable, so it has to go before the return, after a timeout
    // too.
    g_signal_handler_disconnect(clock, handler);
    return ready ? widget : nullptr;
}

}

bool waitForDrawn(GtkWidget* widget)
{
    return waitUntilCapturable(widget, Content::Drawn) != nullptr;
}

bool saveScreenshot(GtkWidget* widget, const std::string& name, Content content)
{
    GtkWidget* shown = waitUntilCapturable(widget, content);
    return shown && test::keepScreenshot(shown, name).has_value();
}

void WebKitTest::SetUp()
{
    test::useTestAccessibility();
    gtk_init();
    // Data and cache lie under the test's own root. The paths are kept, so that reinstall() can
    // set up the engine again on the same folders.
    folders_ = { (root_ / "data").string(), (root_ / "cache").string() };
    reinstall();
}

void WebKitTest::reinstall()
{
    gtkui::WebKitEngine::install({ .folders = folders_, .mockCaptureDevices = true, .captureQuestion = appDesktopTexts().capture });
}

void WebKitTest::TearDown()
{
    // Views let go of in the test release their widgets on the main queue.
    test::drainMainLoop();
    // Comes after the drain, so that the views finish while the WebKit engine is still the
    // installed one.
    ui::TestWebEngine::install();
}

}
