/*
 * Runs a small HTTP proxy on one background thread and points the process's proxy variables at it.
 * The constructor has the socket listening before it starts the thread, which takes one connection
 * at a time, reads and records its header block, then refuses it or relays it to a loopback
 * origin. The accessors copy the records under the mutex the thread writes them with, so they can
 * be called while it runs. The destructor wakes the thread through a pipe and joins it before
 * closing the descriptors it uses.
 */
#include "RecordingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <cstring>

namespace test {

namespace {

constexpr const char* proxyVariables[] = { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" };
constexpr const char* exceptionVariables[] = { "no_proxy", "NO_PROXY" };

// Appends what the socket has to `into`, waiting ten seconds at most;
// false once it is closed or silent.
bool receive(int socket, std::string& into)
{
    char buffer[16384];
    pollfd ready { socket, POLLIN, 0 };
    if (::poll(&ready, 1, 10000) <= 0)
        return false;
    ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads a request's header block (up to its blank line), 64 KiB at most.
std::string readHead(int connection)
{
    std::string head;
    // The size is tested before each read, so a head of 65535 bytes can still grow by a full
    // buffer of 16384.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && receive(connection, head)) { }
    return head;
}

// The loopback origin of an absolute http URI ("http://127.0.0.5:8600/x")
// and the request line with its path alone; none for any other target.
struct Forward {
    sockaddr_in origin {};
    std::string line;
};

std::optional<Forward> forwardOf(const std::string& line)
{
    constexpr std::string_view scheme = "http://";
    auto space = line.find(' ');
    auto end = line.rfind(' ');
    if (space == std::string::npos || end <= space || line.compare(space + 1, scheme.size(), scheme) != 0)
        return std::nullopt;
    std::string target = line.substr(space + 1 + scheme.size(), end - space - 1 - scheme.size());
    auto slash = target.find('/');
    std::string authority = target.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : target.substr(slash);
    auto colon = authority.find(':');
    std::string host = authority.substr(0, colon);
    int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    Forward forward;
    forward.origin.sin_family = AF_INET;
    forward.origin.sin_port = htons(static_cast<std::uint16_t>(port));
    // Only a dotted IPv4 address converts, so a host name such as "localhost" is refused without a
    // lookup.
    if (::inet_pton(AF_INET, host.c_str(), &forward.origin.sin_addr) != 1 || (ntohl(forward.origin.sin_addr.s_addr) >> 24) != 127)
        return std::nullopt;
    // The rest from the last space keeps that space and the version: "GET /x HTTP/1.1".
    forward.line = line.substr(0, space + 1) + path + line.substr(end);
    return forward;
}

// The header fields after the request line, with the connection closed after
// one answer.
std::string forwardedFields(const std::string& head)
{
    std::string fields;
    std::size_t start = head.find("\r\n") + 2;
    while (start < head.size()) {
        std::size_t stop = head.find("\r\n", start);
        if (stop == std::string::npos || stop == start)
            break;
        std::string field = head.substr(start, stop - start);
        std::string lower = field;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // These fields concern the client's connection to the proxy; the "close" added below makes
        // the origin end its answer by closing, which ends the relay loop in answer().
        if (!lower.starts_with("connection:") && !lower.starts_with("proxy-connection:") && !lower.starts_with("keep-alive:"))
            fields += field + "\r\n";
        start = stop + 2;
    }
    return fields + "Connection: close\r\n\r\n";
}

void sendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE, which by default ends
        // the whole process. A send may also take only part of the data, hence the loop.
        ssize_t wrote = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += static_cast<std::size_t>(wrote);
    }
}

}

RecordingProxy::RecordingProxy()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 at bind, so the system picks a free one; getsockname then writes it into
    // the address.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0)
        std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RecordingProxy::~RecordingProxy()
{
    char stop = 0;
    (void)::write(wake_[1], &stop, 1);
    // A connection being answered is finished first, so this can wait for its timeouts.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string RecordingProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RecordingProxy::requestLines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingProxy::headerBlocks() const
{
    std::lock_guard lock(mutex_);
    return headers_;
}

void RecordingProxy::serve()
{
    for (;;) {
        pollfd ready[2] = { { listener_, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
        // The pipe is checked before accepting, so a stop wins over connections still waiting.
        if (::poll(ready, 2, -1) < 0 || ready[1].revents)
            return;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

void RecordingProxy::answer(int connection)
{
    std::string head = readHead(connection);
    if (head.empty())
        return;
    std::string line = head.substr(0, head.find("\r\n"));
    {
        // Recorded before any reply is sent, so a client that has its answer finds its request
        // listed. One lock for both keeps their indexes matched.
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        headers_.push_back(head);
    }
    if (line.starts_with("CONNECT ")) {
        sendAll(connection, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    auto forward = forwardOf(line);
    int origin = forward ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    // A valid socket implies that forward holds a value, so it is dereferenced only then.
    if (origin < 0 || ::connect(origin, reinterpret_cast<sockaddr*>(&forward->origin), sizeof forward->origin) != 0) {
        if (origin >= 0)
            ::close(origin);
        sendAll(connection, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    sendAll(origin, forward->line + "\r\n" + forwardedFields(head));
    // Each piece is passed on as it arrives, until the origin closes or stays silent for ten
    // seconds.
    for (std::string answer; receive(origin, answer); answer.clear())
        sendAll(connection, answer);
    ::close(origin);
}

ProxyEnvironment::ProxyEnvironment(const std::string& proxyUrl)
{
    // An unset variable is kept as nullopt, apart from an empty one, so that the destructor unsets
    // it again. The value is copied because a later setenv may invalidate getenv's pointer.
    auto save = [this](const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    for (const char* name : proxyVariables) {
        save(name);
        ::setenv(name, proxyUrl.c_str(), 1);
    }
    for (const char* name : exceptionVariables) {
        save(name);
        ::unsetenv(name);
    }
}

ProxyEnvironment::~ProxyEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

}
