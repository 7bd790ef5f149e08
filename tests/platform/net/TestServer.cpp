/*
 * One thread polls the listeners and a wake pipe, and starts a thread for each accepted socket,
 * which wraps it in an Exchange and runs the handler. An Exchange keeps bytes received past the
 * point it was reading to, so the start of a body that arrives with the head is not lost. The
 * counters, the set of open sockets and the stop flag are shared under one mutex, and a condition
 * variable wakes handlers that wait on them. Shutdown sets the flag first, then joins the
 * acceptor, then the connection threads.
 */
#include "TestServer.h"

#include "platform/dispatch/MainQueue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace nettest {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // std::tolower is undefined for negative values other than EOF, hence the casts to unsigned
    // char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The result points into the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Tests wait on the main loop; a change of the counters must wake it so
// that their conditions are looked at again.
void wakeMainLoop()
{
    platform::MainQueue::shared().async([] { });
}

sockaddr_in loopbackAddress(const std::string& address, int port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return socketAddress;
}

// Finds the port the system picked when the socket was bound to port 0.
int boundPort(int socket)
{
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

}

// When a field is repeated, the first one wins.
std::optional<std::string> Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::size_t Request::contentLength() const
{
    auto value = header("Content-Length");
    return value ? std::stoull(*value) : 0;
}

Exchange::Exchange(TestServer& server, int socket)
    : server_(server)
    , socket_(socket)
{
}

// Covers handlers that drop the connection without answering: their request must not stay counted
// as in flight.
Exchange::~Exchange()
{
    settle();
}

// Both respond and the destructor call this; counted_ lets only the first call after a counted
// head lower the counter. The flag needs no lock because the exchange is used by its own thread.
void Exchange::settle()
{
    if (!counted_)
        return;
    counted_ = false;
    std::lock_guard lock(server_.mutex_);
    --server_.inFlight_;
}

bool Exchange::fill()
{
    char chunk[65536];
    ssize_t got = recv(socket_, chunk, sizeof chunk, 0);
    // Zero means the peer closed or the socket was shut down, a negative value is an error; either
    // way reading ends.
    if (got <= 0)
        return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

bool Exchange::readHead(Request& request)
{
    std::size_t end;
    // The search covers the whole buffer each time, so a blank line split between two receives is
    // still found.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill())
            return false;
    }
    std::string head = buffer_.substr(0, end);
    // Skips the four bytes of the blank line; what remains in buffer_ is the beginning of the
    // body.
    buffer_.erase(0, end + 4);

    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = std::string_view(head).substr(0, lineEnd);
    // For "GET /ping HTTP/1.1" the spaces are at 3 and 9, so the target is the 9 - 3 - 1 = 5
    // characters from index 4.
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.headers.clear();
    // The head was cut before its final line break, so the last field finds no further one and
    // ends the loop. Lines without a colon are skipped.
    while (lineEnd != std::string::npos) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line = std::string_view(head).substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        auto colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }
    // A second head read before the answer does not count the exchange twice.
    if (!counted_) {
        counted_ = true;
        std::lock_guard lock(server_.mutex_);
        ++server_.inFlight_;
        server_.peakInFlight_ = std::max(server_.peakInFlight_, server_.inFlight_);
    }
    return true;
}

// The count is a target for the size of request.body, not an amount to add: with 100 bytes already
// there and a count of 150, 50 more are taken. On failure the body keeps what had arrived.
bool Exchange::readBodyBytes(Request& request, std::size_t count)
{
    while (request.body.size() < count) {
        if (buffer_.empty() && !fill())
            return false;
        std::size_t take = std::min(count - request.body.size(), buffer_.size());
        request.body.insert(request.body.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(take));
        buffer_.erase(0, take);
    }
    return true;
}

bool Exchange::readBody(Request& request, std::size_t chunk, std::chrono::milliseconds pauseBetween)
{
    std::size_t total = request.contentLength();
    if (chunk == 0)
        return readBodyBytes(request, total);
    // With 250 bytes announced and a chunk of 100, the targets are 100, 200 and 250, with a pause
    // after the first two and none after the last.
    while (request.body.size() < total) {
        if (!readBodyBytes(request, std::min(total, request.body.size() + chunk)))
            return false;
        if (request.body.size() < total && !pause(pauseBetween))
            return false;
    }
    return true;
}

bool Exchange::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process. A send may take only part of the bytes, hence the
        // loop.
        ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool Exchange::respond(int status, std::string_view body, const std::vector<std::pair<std::string, std::string>>& headers)
{
    // Must come before sending: a client may start its next request as soon as it sees the
    // response, and the old one would then still be counted and raise the peak.
    settle();
    std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    return send(head) && send(body);
}

bool Exchange::holdUntil(int count)
{
    std::unique_lock lock(server_.mutex_);
    ++server_.holding_;
    server_.peakHolding_ = std::max(server_.peakHolding_, server_.holding_);
    server_.changed_.notify_all();
    wakeMainLoop();
    // Waits on the peak because it never falls. With a count of 2, the first exchange to wake
    // lowers holding_ to 1, and the other would wait on if it tested that. It also means that once
    // a peak is reached, later calls with the same or a smaller count return at once.
    server_.changed_.wait(lock, [&] { return server_.stopping_ || server_.peakHolding_ >= count; });
    --server_.holding_;
    return !server_.stopping_;
}

void Exchange::holdForever()
{
    std::unique_lock lock(server_.mutex_);
    server_.changed_.wait(lock, [&] { return server_.stopping_; });
}

bool Exchange::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(server_.mutex_);
    // wait_for returns the predicate's final value, true when the server is stopping, so the
    // result is negated.
    return !server_.changed_.wait_for(lock, duration, [&] { return server_.stopping_; });
}

TestServer::TestServer(Handler handler, std::vector<std::string> addresses, int receiveBufferBytes)
    : handler_(std::move(handler))
    , addresses_(std::move(addresses))
{
    for (const auto& address : addresses_) {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (receiveBufferBytes > 0)
            setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        sockaddr_in socketAddress = loopbackAddress(address, 0);
        if (bind(listener, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0
            || listen(listener, 512) != 0) {
            close(listener);
            throw std::runtime_error("cannot listen on " + address + ": " + std::strerror(errno));
        }
        // addresses_, listeners_ and ports_ share one index, which url relies on.
        listeners_.push_back(listener);
        ports_.push_back(boundPort(listener));
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    // Started last, because acceptLoop reads the listeners and the pipe without a lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a handler between testing the flag and going to sleep cannot
        // miss the notification.
        stopping_ = true;
        // Unblocks handlers waiting in recv or send.
        for (int socket : open_)
            shutdown(socket, SHUT_RDWR);
    }
    changed_.notify_all();
    char wake = 1;
    [[maybe_unused]] auto written = write(wakeWrite_, &wake, 1);
    // After this join no new connection threads can appear, so the list taken below is complete.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // The threads are joined without holding the mutex, since serve needs it to finish.
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection.join();
    for (int listener : listeners_)
        close(listener);
    close(wakeRead_);
    close(wakeWrite_);
}

std::string TestServer::url(std::string_view path, std::size_t address) const
{
    return "http://" + addresses_.at(address) + ":" + std::to_string(ports_.at(address)) + std::string(path);
}

int TestServer::acceptedConnections() const
{
    std::lock_guard lock(mutex_);
    return accepted_;
}

int TestServer::peakRequestsInFlight() const
{
    std::lock_guard lock(mutex_);
    return peakInFlight_;
}

int TestServer::peakHolding() const
{
    std::lock_guard lock(mutex_);
    return peakHolding_;
}

void TestServer::acceptLoop()
{
    std::vector<pollfd> watched;
    for (int listener : listeners_)
        watched.push_back({ listener, POLLIN, 0 });
    // The wake pipe must stay last: the stop check reads back(), and the loop over listeners
    // leaves out the final entry.
    watched.push_back({ wakeRead_, POLLIN, 0 });
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            return;
        if (watched.back().revents)
            return;
        for (std::size_t i = 0; i + 1 < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN))
                continue;
            int socket = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            std::lock_guard lock(mutex_);
            // A socket accepted after the destructor went through open_ would never be shut down,
            // so it is closed here instead of being served.
            if (stopping_) {
                close(socket);
                return;
            }
            ++accepted_;
            open_.insert(socket);
            connections_.emplace_back([this, socket] { serve(socket); });
            wakeMainLoop();
        }
    }
}

void TestServer::serve(int socket)
{
    {
        Exchange exchange(*this, socket);
        handler_(exchange);
    }
    std::lock_guard lock(mutex_);
    // Removal and close share one lock, so the destructor cannot shut down a descriptor number
    // that has already been closed and reused.
    open_.erase(socket);
    close(socket);
}

RefusingPort::RefusingPort()
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in socketAddress = loopbackAddress("127.0.0.1", 0);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0)
        throw std::runtime_error("cannot bind");
    port_ = boundPort(socket_);
}

RefusingPort::~RefusingPort()
{
    close(socket_);
}

}
