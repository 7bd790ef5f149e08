#include "WebKitTestSupport.h"

#include "support/RunLoop.h"

#include "platform/web/WebView.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace webtest {

PageServer::PageServer()
    : server_(std::make_unique<httplib::Server>())
{
}

PageServer::PageServer(const std::string& certificate, const std::string& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str()))
    , https_(true)
{
}

PageServer::~PageServer()
{
    stop();
}

void PageServer::stop()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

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
    server_->set_read_timeout(1, 0);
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
    gtk_window_destroy(window_);
}

namespace {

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
        evaluation->json = json ? json : "undefined";
        g_free(json);
        g_object_unref(value);
    } else {
        g_error_free(error);
    }
    evaluation->done = true;
}

}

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
        const char* now = webkit_web_view_get_title(page);
        return now && title == now;
    }, timeout);
}

bool waitForLoaded(WebKitWebView* page, std::chrono::milliseconds timeout)
{
    return test::runUntil([&] { return !webkit_web_view_is_loading(page) && webkit_web_view_get_uri(page); }, timeout);
}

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

std::string artifactsDir()
{
    const char* configured = g_getenv("ZEL_ARTIFACTS");
    std::filesystem::path dir = configured && *configured ? configured : ZEL_BUILD_DIR "/artifacts";
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {

struct TextureUnref {
    void operator()(GdkTexture* texture) const { g_object_unref(texture); }
};
using TexturePtr = std::unique_ptr<GdkTexture, TextureUnref>;

// What the widget's window draws of it now, with the window's own renderer.
TexturePtr render(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return nullptr;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    TexturePtr texture(gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds));
    gsk_render_node_unref(node);
    return texture;
}

bool isOneColour(GdkTexture* texture)
{
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    std::vector<guint32> pixels(std::size_t(width) * height);
    gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), std::size_t(width) * 4);
    return std::all_of(pixels.begin(), pixels.end(), [&](guint32 pixel) { return pixel == pixels.front(); });
}

}

namespace {

// The widget as its window draws it, once laid out and (Drawn) once it shows
// more than one colour.
TexturePtr captureWhenReady(GtkWidget* widget, Content content)
{
    // A window's own paintable draws nothing of its frame; its content does.
    if (GTK_IS_WINDOW(widget) && gtk_window_get_child(GTK_WINDOW(widget)))
        widget = gtk_window_get_child(GTK_WINDOW(widget));
    if (!gtk_widget_get_native(widget)
        || !test::runUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; }, 5s))
        return nullptr;
    // Frames painted since, so that what is captured is laid out (and a page
    // has drawn something).
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    int painted = 0;
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    TexturePtr texture;
    test::runUntil([&] {
        if (painted == 0) {
            gtk_widget_queue_draw(widget);
            return false;
        }
        painted = 0;
        texture = render(widget);
        return texture && (content == Content::Any || !isOneColour(texture.get()));
    }, 10s);
    g_signal_handler_disconnect(clock, handler);
    if (texture && content == Content::Drawn && isOneColour(texture.get()))
        return nullptr;
    return texture;
}

}

bool waitForDrawn(GtkWidget* widget)
{
    return captureWhenReady(widget, Content::Drawn) != nullptr;
}

bool saveScreenshot(GtkWidget* widget, const std::string& name, Content content)
{
    auto texture = captureWhenReady(widget, content);
    std::string path = artifactsDir() + "/" + name;
    return texture && gdk_texture_save_to_png(texture.get(), path.c_str());
}

void WebKitTest::SetUp()
{
    gtk_init();
    char* root = g_dir_make_tmp("zel-webkit-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    root_ = root;
    g_free(root);
    folders_ = { root_ + "/data", root_ + "/cache" };
    reinstall();
}

void WebKitTest::reinstall()
{
    gtkui::WebKitEngine::install({ folders_, /*mockCaptureDevices=*/true });
}

void WebKitTest::TearDown()
{
    // Views let go of in the test release their widgets on the main queue.
    test::drainMainLoop();
    ui::WebView::setEngineFactory({});
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}
