/*
 * Drives a non-blocking IPv4 TCP socket with poll, so that connecting, sending and receiving each
 * wait no longer than the caller allows. Both public read methods go through readSome, which
 * appends to one buffer that is never cleared, so each returns the whole conversation received so
 * far. A failed connect leaves the descriptor at -1, and sends and reads then return at once.
 */
#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

namespace {

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    // Rounding up keeps a remainder of 0.4 ms at 1 rather than 0, which would make poll return
    // early and the callers spin. A passed deadline gives 0, since poll takes a negative timeout
    // as endless.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

}

LoopbackSocket::LoopbackSocket(const std::string& address, int port, std::chrono::milliseconds timeout)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        connectError_ = EINVAL;
        if (fd >= 0)
            ::close(fd);
        return;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            connectError_ = errno;
            ::close(fd);
            return;
        }
        // The connect goes on in the background; the socket turns writable once it has succeeded
        // or failed, and SO_ERROR tells which.
        pollfd writable { fd, POLLOUT, 0 };
        int ready = ::poll(&writable, 1, static_cast<int>(timeout.count()));
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (ready <= 0 || error != 0) {
            connectError_ = ready <= 0 ? ETIMEDOUT : error;
            ::close(fd);
            return;
        }
    }
    fd_ = fd;
}

LoopbackSocket::~LoopbackSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool LoopbackSocket::send(std::string_view data, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ >= 0 && !data.empty()) {
        pollfd writable { fd_, POLLOUT, 0 };
        if (::poll(&writable, 1, millisecondsUntil(deadline)) <= 0)
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test program. The kernel may take only part of the data, so
        // the loop sends the rest under the same deadline.
        ssize_t count = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return fd_ >= 0;
}

bool LoopbackSocket::readSome(std::chrono::steady_clock::time_point deadline)
{
    if (fd_ < 0 || closed_)
        return false;
    while (true) {
        pollfd readable { fd_, POLLIN, 0 };
        int ready = ::poll(&readable, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64 * 1024];
        ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero is an orderly close, a negative count a failure such as a reset; both end reading
        // for good.
        if (count <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
}

std::string LoopbackSocket::readUntil(std::string_view marker, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searching the whole buffer before each read finds a marker split over two receives, and
    // returns without waiting when an earlier read already brought it in.
    while (received_.find(marker) == std::string::npos && readSome(deadline)) { }
    return received_;
}

std::string LoopbackSocket::readToEnd(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) { }
    return received_;
}

}
