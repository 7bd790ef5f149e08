#pragma once

#include "FirmwareCatalog.h"
#include "LinePrinter.h"
#include "ServiceOptions.h"
#include "ServicePages.h"

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Response;
}

namespace sim {

// The product web service's listeners: the web site with the firmware
// manifests and images, and the two console sites.
class ServiceServer {
public:
    ServiceServer(const ServiceOptions& options, LinePrinter& printer);
    ~ServiceServer();

    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Binds the listeners, makes the images of the lines given on the command
    // line and starts serving. False, with `error` set, on failure. Called
    // once, from main.
    bool start(std::string& error);

    // Stops every listener and joins its thread; idempotent.
    void stop();

    // The URLs the listeners ended up on (ports chosen by the system included),
    // and the base URL of the firmware links. Valid after start().
    const std::string& siteUrl() const { return siteUrl_; }
    const std::string& consoleUrl() const { return consoleUrl_; }
    const std::string& assistantUrl() const { return assistantUrl_; }
    const std::string& baseUrl() const { return baseUrl_; }

private:
    struct Listener {
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
    };

    std::unique_ptr<httplib::Server> makeServer(std::string& error) const;
    bool bind(httplib::Server& server, const Endpoint& endpoint, std::string& url, std::string& error);
    void serve(std::unique_ptr<httplib::Server> server);
    void addSiteRoutes(httplib::Server& server);
    void addFirmwareRoutes(httplib::Server& server);
    // Answers 302 with `target` (the request's own path when empty) on the
    // site's port under the given scheme and host, and prints the REDIRECT
    // line.
    void redirect(httplib::Response& response, const std::string& path, std::string_view scheme,
        std::string_view host, const std::string& target = {}) const;
    void addConsoleRoutes(httplib::Server& server);
    void addAssistantRoutes(httplib::Server& server);

    const ServiceOptions& options_;
    LinePrinter& printer_;
    ServicePages pages_;
    std::unique_ptr<FirmwareCatalog> catalog_;
    std::vector<Listener> listeners_;
    std::string siteUrl_;
    std::string consoleUrl_ = "off";
    std::string assistantUrl_ = "off";
    std::string baseUrl_;
};

}
