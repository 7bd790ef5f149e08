#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace test {

using namespace std::chrono_literals;

// A plain TCP client socket for tests that need to see the wire itself: a
// connection refused, a server that never answers, a reply cut short, an
// interim "100 Continue". Every wait has a deadline and ends early as soon as
// its condition holds.
class LoopbackSocket {
public:
    LoopbackSocket(const std::string& address, int port, std::chrono::milliseconds timeout = 2s);
    ~LoopbackSocket();

    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    // errno of a failed connect (ECONNREFUSED when nothing listens), 0 otherwise.
    int connectError() const { return connectError_; }

    bool send(std::string_view data, std::chrono::milliseconds timeout = 5s);

    // Reads until `marker` has been received, the peer closes, or the timeout
    // passes, and returns everything received so far (also by earlier reads
    // that went past their marker).
    std::string readUntil(std::string_view marker, std::chrono::milliseconds timeout = 5s);

    // Reads until the peer closes or the timeout passes; closed() tells which.
    std::string readToEnd(std::chrono::milliseconds timeout = 5s);

    // True once the peer has closed or reset the connection.
    bool closed() const { return closed_; }

private:
    // Reads once, waiting until `deadline` at most; false when nothing came.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    int connectError_ = 0;
    bool closed_ = false;
    std::string received_;
};

}
