#pragma once

// A small HTTP/1.1 listener on loopback addresses for the session tests. Each
// accepted connection runs the test's handler on a thread of its own with
// plain blocking sockets, so a handler reads as a script: read the request,
// hold it, answer, trickle, or drop the connection half-way. The server owns
// its threads; destroying it unblocks and joins all of them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    std::optional<std::string> header(std::string_view name) const;
    std::size_t contentLength() const;
};

class TestServer;

// One accepted connection, used on its own thread by the handler.
class Exchange {
public:
    Exchange(TestServer& server, int socket);
    ~Exchange();

    // Reads the request line and header fields. False if the peer closed or
    // the server is stopping.
    bool readHead(Request& request);
    // Reads the whole body that Content-Length announces. With a chunk size,
    // reads at most that much at a time and pauses between reads, so that
    // the client can only send as fast as this peer takes it.
    bool readBody(Request& request, std::size_t chunk = 0, std::chrono::milliseconds pause = {});
    // Reads at most count bytes of the body.
    bool readBodyBytes(Request& request, std::size_t count);
    bool readRequest(Request& request) { return readHead(request) && readBody(request); }

    bool send(std::string_view bytes);
    // A complete response with Content-Length and "Connection: close". The
    // request counts as answered before the first byte goes out.
    bool respond(int status, std::string_view body,
        const std::vector<std::pair<std::string, std::string>>& headers = {});

    // Waits until `count` exchanges are holding at once (this one included),
    // or the server stops. False when it stopped first.
    bool holdUntil(int count);
    // Waits until the server stops.
    void holdForever();
    // Waits for that long, or less if the server stops. False when it stopped.
    bool pause(std::chrono::milliseconds duration);

private:
    bool fill();
    void settle();

    TestServer& server_;
    bool counted_ = false;
    int socket_;
    std::string buffer_;
};

class TestServer {
public:
    using Handler = std::function<void(Exchange&)>;

    // Listens on each address (port chosen by the system). A receive buffer
    // size, if given, is set before listening so accepted sockets inherit it
    // and the kernel cannot soak up a whole upload on the peer's behalf.
    explicit TestServer(Handler handler, std::vector<std::string> addresses = { "127.0.0.1" },
        int receiveBufferBytes = 0);
    ~TestServer();

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // "http://" + address + ":" + port + path.
    std::string url(std::string_view path, std::size_t address = 0) const;

    int acceptedConnections() const;
    int peakHolding() const;
    // The most requests read and not yet answered at one time.
    int peakRequestsInFlight() const;

private:
    friend class Exchange;
    void acceptLoop();
    void serve(int socket);

    Handler handler_;
    std::vector<std::string> addresses_;
    std::vector<int> listeners_;
    std::vector<int> ports_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::set<int> open_;
    std::vector<std::thread> connections_;
    int accepted_ = 0;
    int holding_ = 0;
    int peakHolding_ = 0;
    int inFlight_ = 0;
    int peakInFlight_ = 0;
    std::thread acceptor_;
};

// A loopback port that refuses connections: bound, never listening, kept
// until destroyed so no one else takes it.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}
