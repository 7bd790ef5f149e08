#pragma once

// Loopback peers for the HTTP session benchmarks. Servers run in a child
// process, so the benchmark's own CPU time and memory are the client's alone.
// A child ends when its owner is destroyed, or with the benchmark if that
// dies first.

#include <string>
#include <sys/types.h>
#include <vector>

namespace netbench {

struct Listener {
    std::string address;
    int port = 0;
    int socket = -1;
};

// Binds and listens on each address, with the port the system picks.
std::vector<Listener> listenOn(const std::vector<std::string>& addresses, int backlog = 512);
void closeAll(std::vector<Listener>& listeners);
// "127.0.0.1" to "127.0.0.<count>".
std::vector<std::string> loopbackHosts(int count);

class ChildServer {
public:
    // Answers every request on these listeners at once with 200 and body,
    // keeping connections open for more. The listeners are handed over.
    static ChildServer answering(std::vector<Listener>& listeners, std::string body);
    // Reads whole requests (Content-Length bodies, "100 Continue" when
    // asked) into a small scratch buffer and answers 200, one connection at
    // a time. The listener is handed over.
    static ChildServer sink(Listener& listener);

    ChildServer(ChildServer&& other) noexcept;
    ~ChildServer();

private:
    explicit ChildServer(pid_t pid)
        : pid_(pid)
    {
    }
    pid_t pid_ = -1;
};

}
