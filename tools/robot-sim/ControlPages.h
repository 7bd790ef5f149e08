#pragma once

#include "LinePrinter.h"
#include "Robot.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace sim {

// A robot's two web pages: the control page over HTTPS with its self-signed
// certificate, and the Wi-Fi setup form over plain HTTP, each on the robot's
// own address.
class ControlPages {
public:
    ControlPages(Robot& robot, LinePrinter& printer);
    ~ControlPages();

    ControlPages(const ControlPages&) = delete;
    ControlPages& operator=(const ControlPages&) = delete;

    // Binds the listeners whose port is not 0 and starts serving. False, with
    // `error` set, when a port cannot be bound. Called once, from main.
    bool start(int httpsPort, const std::string& certPath, const std::string& keyPath, int setupPort, std::string& error);

    // Stops both listeners and joins their threads; idempotent.
    void stop();

private:
    void addControlRoutes(httplib::Server& server);
    void addSetupRoutes(httplib::Server& server);

    Robot& robot_;
    LinePrinter& printer_;
    std::unique_ptr<httplib::Server> https_;
    std::unique_ptr<httplib::Server> setup_;
    std::thread httpsThread_;
    std::thread setupThread_;
};

}
