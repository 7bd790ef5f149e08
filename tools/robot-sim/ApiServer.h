#pragma once

#include "HttpMessage.h"
#include "LinePrinter.h"
#include "Robot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// The robots' HTTP API: one listening socket per robot on its own address,
// one accept thread for all of them and one thread per connection. It is
// written on plain sockets rather than a server library because the faults it
// plays need control over the wire: holding a connection without answering,
// resetting an upload half-way, replies whose framing lies, and closing the
// listener during a restart.
class ApiServer {
public:
    ApiServer(std::vector<Robot*> robots, int port, LinePrinter& printer);
    ~ApiServer();

    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds every robot's listener and starts serving. False, with `error`
    // set, when an address cannot be bound. Called once, from main.
    bool start(std::string& error);

    // Closes every socket and joins every thread. Called from main; idempotent.
    void stop();

private:
    struct Listener {
        Robot* robot = nullptr;
        int fd = -1;
        // Set while the robot restarts: when it comes back.
        std::optional<std::chrono::steady_clock::time_point> backAt;
        bool restartRequested = false;
    };
    struct Connection {
        Robot* robot = nullptr;
        int fd = -1;
        std::thread thread;
        bool done = false;
    };

    bool bindListener(Listener& listener, std::string& error);
    void acceptLoop();
    void handleRestarts();
    void reapConnections(bool all);
    void serve(Connection& connection);
    void requestRestart(Robot& robot);
    void closeConnection(Connection& connection, bool reset);

    // Reading and writing that give up as soon as the server stops.
    // Returns bytes read, 0 at end of stream, -1 on error, stop or timeout.
    long readSome(int fd, char* buffer, std::size_t size, int timeoutMs);
    // rateKiB, when above 0, paces the reading of a body to that many KiB
    // per second.
    bool readExactly(int fd, std::string& buffer, std::size_t size, std::string& out, int rateKiB = 0);
    bool readLine(int fd, std::string& buffer, std::string& line);
    bool writeAll(int fd, std::string_view data);
    // Writes the reply as its delivery says. True when the connection can
    // carry another request.
    bool deliver(int fd, const ApiReply& reply, bool headRequest, bool keepAlive);
    // Takes whatever the client sends and answers nothing, until the client
    // closes or the server stops.
    void holdUntilClosed(int fd);
    bool waitForStop(int timeoutMs);
    std::optional<std::string> readChunkedBody(int fd, std::string& buffer, int rateKiB);

    const int port_;
    LinePrinter& printer_;
    // stopFd_ becomes readable once, at stop, and stays so; wakeFd_ wakes the accept loop.
    int stopFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_ { false };
    std::thread acceptThread_;

    std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::list<Connection> connections_;
};

}
