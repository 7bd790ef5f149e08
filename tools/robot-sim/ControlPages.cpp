/*
 * Serves a robot's two browser pages through httplib: a control page over HTTPS and a Wi-Fi setup
 * form over plain HTTP. Starting a page sets up its server, registers its routes, binds it to the
 * robot's address and then runs the accept loop on its own thread. The route handlers run on
 * httplib's worker threads and build each page as a string from the robot's data, passing outside
 * text through the HTML escaper. Both servers share the robot and the printer by reference, so
 * those must outlive this object. Stopping ends the loops first and joins the threads afterwards.
 */
#include "ControlPages.h"

#include <httplib.h>

namespace sim {

namespace {

// Works in a single pass, so the ampersand of an entity just written is never escaped again. Bytes
// of multi-byte UTF-8 characters match none of the cases and are copied unchanged, which keeps
// Vietnamese text intact.
std::string escapeHtml(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

constexpr const char* pageStyle = R"(
body{margin:0;font-family:system-ui,sans-serif;background:#0f1115;color:#e8eaf0}
main{max-width:560px;margin:0 auto;padding:24px}
h1{font-size:22px;margin:0 0 4px}
.muted{color:#8b93a7;font-size:14px}
.card{background:#181b22;border:1px solid #262a33;border-radius:14px;padding:16px;margin-top:16px}
.pad{display:grid;grid-template-columns:repeat(3,72px);gap:10px;justify-content:center;margin-top:8px}
button,input[type=submit]{background:#2b6cff;color:#fff;border:0;border-radius:10px;padding:12px;font-size:16px}
button.alt{background:#262a33}
label{display:block;margin:12px 0 4px;color:#8b93a7;font-size:14px}
input[type=text],input[type=password]{width:100%;box-sizing:border-box;padding:12px;border-radius:10px;border:1px solid #262a33;background:#0f1115;color:#e8eaf0;font-size:16px}
)";

// Small robot pages use a light template: a head with the title and style, and the body.
std::string page(const std::string& title, const std::string& body)
{
    // The title is escaped here but the body goes in as markup, so callers pass a raw title and
    // must escape outside text in the body themselves. Escaping a title beforehand would show A&B
    // with a visible entity in it.
    return "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
           "<title>"
        + escapeHtml(title) + "</title><style>" + pageStyle + "</style></head><body><main>" + body + "</main></body></html>";
}

// The server calls this factory when it begins to listen and takes ownership of the pool, so it
// has to be set before the listening thread starts.
void useSmallPool(httplib::Server& server)
{
    // Two workers are plenty for one person's browser, and keep a process
    // with many robots from starting hundreds of threads.
    server.new_task_queue = [] { return new httplib::ThreadPool(2); };
}

// A stop() that came before the server loop had started would be lost and
// leave the loop running, so start() returns only once the loop runs. The
// socket is already bound, so this takes a moment at most.
void waitUntilRunning(const httplib::Server& server)
{
    while (!server.is_running())
        std::this_thread::yield();
}

}

ControlPages::ControlPages(Robot& robot, LinePrinter& printer)
    : robot_(robot)
    , printer_(printer)
{
}

ControlPages::~ControlPages()
{
    // Destroying a std::thread that is still joinable terminates the process, so the threads must
    // be joined before the members go away.
    stop();
}

bool ControlPages::start(int httpsPort, const std::string& certPath, const std::string& keyPath, int setupPort, std::string& error)
{
    if (httpsPort != 0) {
        // Held in a local until the port is bound: an early return then destroys the server and
        // leaves https_ empty, with no thread started.
        auto https = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
        // A certificate or key that cannot be loaded shows up here, which gives it a message of
        // its own instead of a misleading bind error.
        if (!https->is_valid()) {
            error = "cannot use the certificate " + certPath + " with the key " + keyPath;
            return false;
        }
        useSmallPool(*https);
        addControlRoutes(*https);
        // Binding to the robot's own address rather than to all interfaces lets several robots use
        // the same port number.
        if (!https->bind_to_port(robot_.address(), httpsPort)) {
            error = "cannot listen on " + robot_.address() + ":" + std::to_string(httpsPort);
            return false;
        }
        https_ = std::move(https);
        // The thread captures the bare pointer while https_ keeps ownership, so the server must
        // not be reset before this thread is joined.
        httpsThread_ = std::thread([server = https_.get()] { server->listen_after_bind(); });
        waitUntilRunning(*https_);
    }
    if (setupPort != 0) {
        auto setup = std::make_unique<httplib::Server>();
        useSmallPool(*setup);
        addSetupRoutes(*setup);
        // A failure here leaves an HTTPS server started above still running; stop() or the
        // destructor ends it.
        if (!setup->bind_to_port(robot_.address(), setupPort)) {
            error = "cannot listen on " + robot_.address() + ":" + std::to_string(setupPort);
            return false;
        }
        setup_ = std::move(setup);
        setupThread_ = std::thread([server = setup_.get()] { server->listen_after_bind(); });
        waitUntilRunning(*setup_);
    }
    return true;
}

void ControlPages::stop()
{
    // Both loops are told to stop before either thread is joined, so the two shut down side by
    // side. After the joins the threads are no longer joinable, which lets a second call pass
    // through harmlessly.
    if (https_)
        https_->stop();
    if (setup_)
        setup_->stop();
    if (httpsThread_.joinable())
        httpsThread_.join();
    if (setupThread_.joinable())
        setupThread_.join();
}

void ControlPages::addControlRoutes(httplib::Server& server)
{
    // The handler captures this and runs on a worker thread, so the object has to stay in place
    // until stop() has joined the server's thread.
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        std::string id = escapeHtml(robot_.id());
        std::string body = "<h1>Robot " + id + "</h1>"
            "<div class=\"muted\">" + escapeHtml(robot_.name()) + " · firmware " + escapeHtml(robot_.version()) + "</div>"
            "<div class=\"card\"><b>Điều khiển</b><div class=\"pad\">"
            "<span></span><button>Tiến</button><span></span>"
            "<button>Trái</button><button class=\"alt\">Dừng</button><button>Phải</button>"
            "<span></span><button>Lùi</button><span></span></div></div>"
            "<div class=\"card\"><b>Giọng nói</b><p class=\"muted\">Gọi “Nivra ơi” rồi nói lệnh. "
            "Âm lượng hiện tại: 70%.</p><button class=\"alt\">Thử loa</button></div>"
            "<div class=\"card\"><b>Cập nhật</b><p class=\"muted\">Mở app trên điện thoại để nạp firmware mới qua WiFi.</p></div>";
        // The title takes the raw id, not the escaped copy used in the body, because page()
        // escapes it.
        response.set_content(page("Robot " + robot_.id(), body), "text/html; charset=utf-8");
    });
}

void ControlPages::addSetupRoutes(httplib::Server& server)
{
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        std::string body = "<h1>Cài đặt WiFi cho robot</h1>"
            "<div class=\"muted\">Robot " + escapeHtml(robot_.id()) + " chưa vào mạng nhà bạn.</div>"
            "<form class=\"card\" method=\"post\" action=\"/\">"
            "<label for=\"ssid\">Tên WiFi (SSID)</label><input type=\"text\" id=\"ssid\" name=\"ssid\" required>"
            "<label for=\"password\">Mật khẩu WiFi</label><input type=\"password\" id=\"password\" name=\"password\">"
            "<p><input type=\"submit\" value=\"Lưu và kết nối\"></p></form>";
        response.set_content(page("Cài đặt WiFi", body), "text/html; charset=utf-8");
    });
    server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
        // A missing field also yields an empty string, so leaving it out and submitting it blank
        // both end in the 400 page. The browser's required attribute does not bind other clients.
        std::string ssid = request.get_param_value("ssid");
        if (ssid.empty()) {
            response.status = 400;
            response.set_content(page("Cài đặt WiFi", "<h1>Thiếu tên WiFi</h1><p><a href=\"/\">Nhập lại</a></p>"),
                "text/html; charset=utf-8");
            return;
        }
        // The name is printed as submitted, since the console is not HTML; the copy put into the
        // page below is escaped. The password field is not read.
        printer_.print("WIFI " + robot_.address() + " ssid=" + ssid);
        std::string body = "<h1>Đã lưu</h1><div class=\"card\">Robot sẽ khởi động lại và vào mạng <b>"
            + escapeHtml(ssid) + "</b>. Hãy cho điện thoại về lại WiFi nhà rồi tìm robot trong app.</div>";
        response.set_content(page("Cài đặt WiFi", body), "text/html; charset=utf-8");
    });
}

}
