#include "ServiceServer.h"

#include "BuildSettings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <sys/socket.h>

namespace sim {

namespace {

constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* jsonType = "application/json";
constexpr std::size_t sendChunk = 64 * 1024;
constexpr int trickleIntervalMs = 500;

void jsonError(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(nlohmann::json { { "error", text } }.dump(), jsonType);
}

// Sends `start`, then spaces until the client goes away or the service stops.
// Without a length, only the end of the connection could end the body.
void streamEndlessly(httplib::Response& response, std::shared_ptr<const std::string> start, const char* type)
{
    response.set_content_provider(type, [start](std::size_t offset, httplib::DataSink& sink) {
        static const std::string filler(sendChunk, ' ');
        if (offset >= start->size())
            return sink.write(filler.data(), filler.size());
        return sink.write(start->data() + offset, std::min(start->size() - offset, sendChunk));
    });
}

// httplib gives no handle on its connections, and a worker sending to a
// client that has stopped reading sees the server stop only when its write
// timeout (5 s) runs out. Shutting down every connected TCP socket of the
// process ends such sends at once, as a server going down does.
void dropOpenConnections()
{
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failure)) {
        int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.ss_family == AF_INET)
            ::shutdown(fd, SHUT_RDWR);
    }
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
    dropOpenConnections();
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
        if (settings.faults.contains(ServiceFault::ManifestEndless)) {
            // The object never closes.
            auto start = std::make_shared<std::string>(catalog_->manifest(line));
            start->pop_back();
            return streamEndlessly(response, std::move(start), jsonType);
        }
        response.set_content(catalog_->manifest(line), jsonType);
    });

    // Where image-redirect-outside sends the image: the same bytes, outside
    // the firmware folder.
    server.Get(R"(/mirror/([^/]+)/([^/]+\.bin))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string line = request.matches[1];
        if (!ServiceOptions::isLineName(line))
            return jsonError(response, 404, "Không có dòng máy này");
        auto image = catalog_->image(line);
        if (request.matches[2] != image->name)
            return jsonError(response, 404, "Không có file firmware này");
        printer_.print("MIRROR " + line + " " + image->name);
        response.set_content(image->bytes, "application/octet-stream");
    });

    server.Get(R"(/firmware/([^/]+)/([^/]+\.bin))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string line = request.matches[1];
        if (!ServiceOptions::isLineName(line))
            return jsonError(response, 404, "Không có dòng máy này");
        FirmwareLine settings = options_.line(line);
        auto image = catalog_->image(line);
        if (request.matches[2] != image->name || settings.faults.contains(ServiceFault::Image404))
            return jsonError(response, 404, "Không có file firmware này");
        if (settings.faults.contains(ServiceFault::ImageRedirectHttp))
            return redirect(response, request.path, "http", options_.site.host);
        if (settings.faults.contains(ServiceFault::ImageRedirectForeign))
            return redirect(response, request.path, options_.https ? "https" : "http", "127.0.0.2");
        if (settings.faults.contains(ServiceFault::ImageRedirectOutside)) {
            return redirect(response, request.path, options_.https ? "https" : "http", options_.site.host,
                "/mirror/" + line + "/" + image->name);
        }

        auto bytes = std::shared_ptr<const std::string>(image, &image->bytes);
        if (settings.faults.contains(ServiceFault::BadImage)) {
            // Same length, one byte changed: only the hash can tell.
            auto damaged = std::make_shared<std::string>(image->bytes);
            (*damaged)[damaged->size() / 2] ^= 0x5a;
            bytes = damaged;
        }
        if (settings.faults.contains(ServiceFault::ImageEndless)) {
            printer_.print("DOWNLOAD " + line + " " + image->name + " bytes=endless");
            return streamEndlessly(response, bytes, "application/octet-stream");
        }
        if (settings.faults.contains(ServiceFault::ImageTrickle)) {
            // Never silent for long, yet hours for an image: only a floor on
            // the pace ends it. The service's stop breaks the next write.
            printer_.print("DOWNLOAD " + line + " " + image->name + " bytes=trickle");
            return response.set_content_provider(bytes->size(), "application/octet-stream",
                [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(trickleIntervalMs));
                    return sink.write(bytes->data() + offset, 1);
                });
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

void ServiceServer::redirect(httplib::Response& response, const std::string& path, std::string_view scheme,
    std::string_view host, const std::string& target) const
{
    printer_.print("REDIRECT " + path);
    std::string port = siteUrl_.substr(siteUrl_.rfind(':'));
    response.set_redirect(std::string(scheme) + "://" + std::string(host) + port + (target.empty() ? path : target), 302);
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
