/*
 * Opens listening sockets and forks child processes that speak just enough HTTP to serve a client
 * under test. listenOn runs first, since the sockets must exist before the fork for the child to
 * inherit them. The factory functions then fork: the child enters a loop that never returns, while
 * the parent closes its copies of the sockets and keeps only the pid. One loop multiplexes many
 * connections with epoll, the other blocks on a single connection and swallows request bodies. The
 * ChildServer object owns the pid and ends and reaps the child when destroyed.
 */
#include "NetBenchPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace netbench {

namespace {

// Returns 0 in the child and the child's pid in the parent, like fork. The parent's pid is taken
// before the fork so the child can compare it later.
pid_t forkServer()
{
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, in which case no signal would ever
        // come. A changed parent pid reveals that.
        if (getppid() != parent)
            _exit(0);
    }
    return pid;
}

bool sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return. Without it SIGPIPE
        // would end the whole server.
        ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

[[noreturn]] void runAnswering(const std::vector<Listener>& listeners, const std::string& response)
{
    int poller = epoll_create1(0);
    std::map<int, bool> isListener;
    for (const auto& listener : listeners) {
        // Accepting drains each listener until it would block.
        fcntl(listener.socket, F_SETFL, fcntl(listener.socket, F_GETFL) | O_NONBLOCK);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = listener.socket;
        epoll_ctl(poller, EPOLL_CTL_ADD, listener.socket, &event);
        isListener[listener.socket] = true;
    }
    std::map<int, std::string> pending;
    epoll_event events[512];
    char chunk[16384];
    for (;;) {
        int ready = epoll_wait(poller, events, 512, -1);
        for (int i = 0; i < ready; ++i) {
            int fd = events[i].data.fd;
            if (isListener.count(fd)) {
                int connection;
                while ((connection = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    epoll_event event {};
                    event.events = EPOLLIN;
                    event.data.fd = connection;
                    epoll_ctl(poller, EPOLL_CTL_ADD, connection, &event);
                    pending[connection].clear();
                }
                continue;
            }
            bool closed = false;
            for (;;) {
                ssize_t got = recv(fd, chunk, sizeof chunk, 0);
                if (got > 0) {
                    pending[fd].append(chunk, static_cast<std::size_t>(got));
                    continue;
                }
                // Zero means the peer finished sending. A would-block error only means the socket
                // is drained for now, so the connection stays open.
                closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            std::string& buffer = pending[fd];
            std::size_t end;
            // Requests are counted by their blank line alone, so they must carry no body. Two
            // pipelined requests in one read get two responses, and a partial head stays in the
            // buffer for the next event.
            while ((end = buffer.find("\r\n\r\n")) != std::string::npos) {
                buffer.erase(0, end + 4);
                sendAll(fd, response.data(), response.size());
            }
            if (closed) {
                // Erased only after the loop above has answered what was buffered, because buffer
                // refers into this map.
                pending.erase(fd);
                close(fd);
            }
        }
    }
}

// Gives 0 when neither spelling is present, which runSink treats as no body.
std::size_t contentLength(const std::string& head)
{
    for (const char* name : { "\r\nContent-Length:", "\r\ncontent-length:" }) {
        auto at = head.find(name);
        if (at != std::string::npos)
            return std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    return 0;
}

[[noreturn]] void runSink(int listener)
{
    // Static, so that 1 MiB does not sit on the stack.
    static char scratch[1 << 20];
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    for (;;) {
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string buffer;
        for (bool open = true; open;) {
            std::size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                ssize_t got = recv(connection, scratch, sizeof scratch, 0);
                if (got <= 0) {
                    open = false;
                    break;
                }
                buffer.append(scratch, static_cast<std::size_t>(got));
            }
            if (!open)
                break;
            // Keeps the line break that ends the last header, and drops the blank line.
            std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            // The client may hold its body back until this arrives, so it goes out before the body
            // is read.
            if (head.find("100-continue") != std::string::npos) {
                const char* goOn = "HTTP/1.1 100 Continue\r\n\r\n";
                sendAll(connection, goOn, std::strlen(goOn));
            }
            std::size_t left = contentLength(head);
            // Part of the body may have arrived with the head. With a length of 10 and 4 bytes
            // buffered, 6 are left to receive; with 15 buffered, 5 remain as the start of the next
            // request.
            std::size_t fromBuffer = std::min(left, buffer.size());
            buffer.erase(0, fromBuffer);
            left -= fromBuffer;
            while (left > 0) {
                ssize_t got = recv(connection, scratch, std::min(left, sizeof scratch), 0);
                if (got <= 0) {
                    open = false;
                    break;
                }
                left -= static_cast<std::size_t>(got);
            }
            if (open)
                open = sendAll(connection, reply.data(), reply.size());
        }
        close(connection);
    }
}

}

std::vector<Listener> listenOn(const std::vector<std::string>& addresses, int backlog)
{
    std::vector<Listener> listeners;
    for (const auto& address : addresses) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in socketAddress {};
        socketAddress.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 || listen(fd, backlog) != 0)
            throw std::runtime_error("cannot listen on " + address);
        // The port was left at 0 for bind, so the chosen one has to be read back.
        socklen_t length = sizeof socketAddress;
        getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length);
        listeners.push_back({ address, ntohs(socketAddress.sin_port), fd });
    }
    return listeners;
}

void closeAll(std::vector<Listener>& listeners)
{
    for (auto& listener : listeners) {
        if (listener.socket >= 0)
            close(listener.socket);
        // Marks the socket as closed, so a second call skips it.
        listener.socket = -1;
    }
}

std::vector<std::string> loopbackHosts(int count)
{
    std::vector<std::string> hosts;
    for (int n = 1; n <= count; ++n)
        hosts.push_back("127.0.0." + std::to_string(n));
    return hosts;
}

ChildServer ChildServer::answering(std::vector<Listener>& listeners, std::string body)
{
    std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    pid_t pid = forkServer();
    if (pid == 0)
        runAnswering(listeners, response);
    // The child holds its own copies. If the parent kept these, the ports would go on listening
    // after the child ended.
    closeAll(listeners);
    return ChildServer(pid);
}

ChildServer ChildServer::sink(Listener& listener)
{
    pid_t pid = forkServer();
    if (pid == 0)
        runSink(listener.socket);
    close(listener.socket);
    listener.socket = -1;
    return ChildServer(pid);
}

ChildServer::ChildServer(ChildServer&& other) noexcept
    : pid_(other.pid_)
{
    // Leaves the moved-from object without a child, so only one destructor signals it.
    other.pid_ = -1;
}

ChildServer::~ChildServer()
{
    // kill with 0 or -1 would signal a whole group of processes instead of one child.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}
