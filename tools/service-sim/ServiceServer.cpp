#include "ServiceServer.h"

#include "BuildSettings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sim {

namespace {

constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* jsonType = "application/json";
constexpr std::size_t sendChunk = 64 * 1024;

void jsonError(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(nlohmann::json { { "error", text } }.dump(), jsonType);
}

// A stop() that came before the server loop had started would be lost, so
// the loop must be running before start() returns. The socket is already
// bound, so this takes a moment at most.
void waitUntilRunning(const httplib::Server& server)
{
    while (!server.is_running())
        std::this_thread::yield();
}

}

ServiceServer::ServiceServer(const ServiceOptions& options, LinePrinter& printer)
    : options_(options)
    , printer_(printer)
    , pages_(std::string(build::externalHosts[1]))
{
}

ServiceServer::~ServiceServer()
{
    stop();
}

std::unique_ptr<httplib::Server> ServiceServer::makeServer(std::string& error) const
{
    if (!options_.https)
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(options_.certPath.c_str(), options_.keyPath.c_str());
    if (!server->is_valid()) {
        error = "cannot use the certificate " + options_.certPath + " with the key " + options_.keyPath;
        return nullptr;
    }
    return server;
}

bool ServiceServer::bind(httplib::Server& server, const Endpoint& endpoint, std::string& url, std::string& error)
{
    int port = endpoint.port;
    if (port == 0)
        port = server.bind_to_any_port(endpoint.host);
    else if (!server.bind_to_port(endpoint.host, port))
        port = -1;
    if (port <= 0) {
        error = "cannot listen on " + endpoint.host + ":" + std::to_string(endpoint.port);
        return false;
    }
    url = std::string(options_.https ? "https://" : "http://") + endpoint.host + ":" + std::to_string(port);
    return true;
}

void ServiceServer::serve(std::unique_ptr<httplib::Server> server)
{
    // Pages that do not exist get the site's own page rather than an empty
    // body; answers that carry a body of their own keep it.
    server->set_error_handler([this](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(pages_.notFound(), htmlType);
    });
    Listener& listener = listeners_.emplace_back();
    listener.server = std::move(server);
    listener.thread = std::thread([server = listener.server.get()] { server->listen_after_bind(); });
    waitUntilRunning(*listener.server);
}

bool ServiceServer::start(std::string& error)
{
    std::string keyError;
    auto signingKey = Ed25519Key::loadPrivate(options_.signingKeyPath, keyError);
    if (!signingKey) {
        error = keyError;
        return false;
    }

    // The catalogue needs the site's final port for its links, and the site
    // must not serve a manifest before the catalogue exists: bind first,
    // serve after.
    auto site = makeServer(error);
    if (!site || !bind(*site, options_.site, siteUrl_, error))
        return false;
    addSiteRoutes(*site);
    addFirmwareRoutes(*site);
    baseUrl_ = options_.baseUrl.empty() ? siteUrl_ : options_.baseUrl;
    catalog_ = std::make_unique<FirmwareCatalog>(options_, std::move(*signingKey), baseUrl_);
    for (const auto& [name, line] : options_.lines) {
        auto image = catalog_->image(name);
        printer_.print("FIRMWARE " + name + " version=" + line.version + " size=" + std::to_string(image->bytes.size())
            + " sha256=" + image->sha256);
    }
    serve(std::move(site));

    if (options_.console) {
        auto console = makeServer(error);
        if (!console || !bind(*console, *options_.console, consoleUrl_, error))
            return false;
        addConsoleRoutes(*console);
        serve(std::move(console));
    }
    if (options_.assistant) {
        auto assistant = makeServer(error);
        if (!assistant || !bind(*assistant, *options_.assistant, assistantUrl_, error))
            return false;
        addAssistantRoutes(*assistant);
        serve(std::move(assistant));
    }
    return true;
}

void ServiceServer::stop()
{
    for (Listener& listener : listeners_)
        listener.server->stop();
    for (Listener& listener : listeners_) {
        if (listener.thread.joinable())
            listener.thread.join();
    }
}

void ServiceServer::addSiteRoutes(httplib::Server& server)
{
    auto html = [](std::string text) {
        return [text = std::move(text)](const httplib::Request&, httplib::Response& response) {
            response.set_content(text, htmlType);
        };
    };
    server.Get("/", html(pages_.website()));
    server.Get("/san-pham", html(pages_.productPage()));
    server.Get("/popup", html(pages_.popupPage()));
    server.Get("/app/", html(pages_.supportPage()));
    server.Get("/app/huong-dan", html(pages_.guidePage()));
}

void ServiceServer::addFirmwareRoutes(httplib::Server& server)
{
    server.Get(R"(/firmware/([^/]+)/version\.json)", [this](const httplib::Request& request, httplib::Response& response) {
        std::string line = request.matches[1];
        if (!ServiceOptions::isLineName(line))
            return jsonError(response, 404, "Không có dòng máy này");
        FirmwareLine settings = options_.line(line);
        printer_.print("MANIFEST " + line + " t=" + request.get_param_value("t"));
        if (settings.faults.contains(ServiceFault::Manifest404))
            return jsonError(response, 404, "Chưa có firmware cho dòng máy này");
        if (settings.faults.contains(ServiceFault::NotJson)) {
            response.set_content("<!doctype html><html lang=\"vi\"><body><h1>Đang bảo trì</h1></body></html>", htmlType);
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(catalog_->manifest(line), jsonType);
    });

    server.Get(R"(/firmware/([^/]+)/([^/]+\.bin))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string line = request.matches[1];
        if (!ServiceOptions::isLineName(line))
            return jsonError(response, 404, "Không có dòng máy này");
        FirmwareLine settings = options_.line(line);
        auto image = catalog_->image(line);
        if (request.matches[2] != image->name || settings.faults.contains(ServiceFault::Image404))
            return jsonError(response, 404, "Không có file firmware này");

        auto bytes = std::shared_ptr<const std::string>(image, &image->bytes);
        if (settings.faults.contains(ServiceFault::BadImage)) {
            // Same length, one byte changed: only the hash can tell.
            auto damaged = std::make_shared<std::string>(image->bytes);
            (*damaged)[damaged->size() / 2] ^= 0x5a;
            bytes = damaged;
        }
        // A truncated download announces the full length and stops half-way,
        // as when a mobile proxy or a flaky link drops the connection.
        std::size_t stopAt = settings.faults.contains(ServiceFault::Truncated) ? bytes->size() / 2 : bytes->size();
        printer_.print("DOWNLOAD " + line + " " + image->name + " bytes=" + std::to_string(stopAt));
        response.set_content_provider(bytes->size(), "application/octet-stream",
            [bytes, stopAt](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= stopAt)
                    return false;
                std::size_t count = std::min({ length, stopAt - offset, sendChunk });
                return sink.write(bytes->data() + offset, count);
            });
    });
}

void ServiceServer::addConsoleRoutes(httplib::Server& server)
{
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(pages_.console(), htmlType);
    });
    server.Get("/may-chu/vn-hcm-1", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(pages_.serverPage(), htmlType);
    });
}

void ServiceServer::addAssistantRoutes(httplib::Server& server)
{
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(pages_.assistant(), htmlType);
    });
    server.Get("/chat/moi", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(pages_.chatPage(), htmlType);
    });
}

}
