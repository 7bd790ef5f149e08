/*
 * Serves the HTTP interface of several simulated robots, each listening on its own address at a
 * shared port. One accept thread polls the listeners, starts a thread per connection, carries out
 * restarts and joins finished threads; a connection thread reads requests, passes them to its
 * robot and delivers the reply, faults included. The mutex guards the listener and connection
 * lists. Two event descriptors steer the threads: stopFd_ ends waits for good, while wakeFd_ makes
 * the accept loop look again.
 */
#include "ApiServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Tested before each further read, so a buffer can exceed it by one chunk. It also limits the
// lines of a chunked body.
constexpr std::size_t maxHeadBytes = 16 * 1024;
// Applies to a declared length and to the running sum of chunks alike.
constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;
// Limits each wait for more of a request head, and so also how long a kept-alive connection may
// sit unused.
constexpr int idleTimeoutMs = 30'000;
// Limits each single wait for data, not the whole transfer, so a slow but steady peer is not cut
// off.
constexpr int transferTimeoutMs = 30'000;
constexpr int trickleIntervalMs = 500;

// An eventfd takes writes of exactly eight bytes and adds them to its counter, so several signals
// before a read merge into one wake-up.
void signal(int eventFd)
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(eventFd, &one, sizeof one);
}

}

// The robots are not owned and must outlive the server. As they share one port, their addresses
// have to differ. A descriptor of -1 marks a listener that is not open.
ApiServer::ApiServer(std::vector<Robot*> robots, int port, LinePrinter& printer)
    : port_(port)
    , printer_(printer)
{
    for (Robot* robot : robots)
        listeners_.push_back(Listener { .robot = robot, .fd = -1, .backAt = std::nullopt, .restartRequested = false });
}

ApiServer::~ApiServer()
{
    stop();
}

// Sets listener.fd only on success; on failure the new socket is closed and the listener stays as
// it was. Used at the start and again after each restart.
bool ApiServer::bindListener(Listener& listener, std::string& error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Coming back from a restart must not wait for the old connections' TIME_WAIT.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A slow robot is a small one: with its buffers as small as its rate, the
    // sender's count of bytes sent follows what the robot has really taken.
    if (listener.robot->otaRateKiB() > 0) {
        // Set on the listening socket before listen, because accepted connections inherit the
        // buffer size from it.
        int receiveBuffer = 32 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::inet_pton(AF_INET, listener.robot->address().c_str(), &address.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 256) != 0) {
        // The message is built before the socket is closed, since close could change errno.
        error = "cannot listen on " + listener.robot->address() + ":" + std::to_string(port_) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    listener.fd = fd;
    return true;
}

// When a later listener fails, the earlier ones stay open until stop, which the destructor also
// calls.
bool ApiServer::start(std::string& error)
{
    // This descriptor is never read, so one signal keeps it readable and ends the waits of all
    // threads. The other is emptied by the accept loop after each wake-up.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || wakeFd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    for (Listener& listener : listeners_) {
        if (!bindListener(listener, error))
            return false;
    }
    // Started last, so a failed start leaves no thread behind.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void ApiServer::stop()
{
    // The exchange lets only the first call go on, and nothing is done when start never created
    // the descriptor. The flag is set before the signals, so a woken thread already sees it.
    if (stopFd_ < 0 || stopping_.exchange(true))
        return;
    signal(stopFd_);
    signal(wakeFd_);
    // Joined before the connections are visited, so that no new one can be added afterwards.
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        for (Listener& listener : listeners_) {
            if (listener.fd >= 0)
                ::close(listener.fd);
            listener.fd = -1;
        }
        // Connections are only shut down here; each thread closes its own descriptor.
        for (Connection& connection : connections_) {
            if (connection.fd >= 0)
                ::shutdown(connection.fd, SHUT_RDWR);
        }
    }
    // Runs without the lock, because ending threads take it in closeConnection. The event
    // descriptors are closed after this, as those threads still poll one and signal the other.
    reapConnections(true);
    ::close(stopFd_);
    ::close(wakeFd_);
}

// Each pass rebuilds the poll list, since restarts open and close listeners in between.
void ApiServer::acceptLoop()
{
    while (!stopping_) {
        // The wake descriptor has index 0, so polls[i] belongs to polled[i - 1].
        std::vector<pollfd> polls { { wakeFd_, POLLIN, 0 } };
        std::vector<Listener*> polled;
        // Waits without limit unless a robot is due back; then the nearest return time sets the
        // limit.
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex_);
            auto now = std::chrono::steady_clock::now();
            for (Listener& listener : listeners_) {
                if (listener.fd >= 0) {
                    polls.push_back({ listener.fd, POLLIN, 0 });
                    polled.push_back(&listener);
                }
                if (listener.backAt) {
                    // Rounded up, so that poll does not return a fraction of a millisecond early
                    // and spin.
                    auto left = std::chrono::ceil<std::chrono::milliseconds>(*listener.backAt - now).count();
                    int wait = static_cast<int>(std::max<long long>(0, left));
                    timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
                }
            }
        }
        if (::poll(polls.data(), polls.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        if (stopping_)
            break;
        // Reading resets the counter; otherwise every following poll would return at once.
        if (polls[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
        }
        for (std::size_t i = 1; i < polls.size(); ++i) {
            if (!(polls[i].revents & POLLIN))
                continue;
            // The sockets do not block, so a client that left since the poll only gives an error
            // here, not a stuck loop.
            int fd = ::accept4(polls[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            std::lock_guard lock(mutex_);
            // A restart may have closed this listener since the poll.
            if (polled[i - 1]->fd != polls[i].fd || polled[i - 1]->restartRequested) {
                ::close(fd);
                continue;
            }
            // connections_ is a std::list, so this reference stays valid for the thread while
            // other entries come and go. The lock is held until the thread is stored, so the entry
            // cannot be reaped half filled.
            Connection& connection = connections_.emplace_back();
            connection.robot = polled[i - 1]->robot;
            connection.fd = fd;
            connection.thread = std::thread([this, &connection] { serve(connection); });
        }
        handleRestarts();
        reapConnections(false);
    }
}

// Called from a connection's thread, it merely leaves a flag and wakes the accept loop, which is
// the one to close and reopen listeners while the server runs.
void ApiServer::requestRestart(Robot& robot)
{
    std::lock_guard lock(mutex_);
    for (Listener& listener : listeners_) {
        if (listener.robot == &robot)
            listener.restartRequested = true;
    }
    signal(wakeFd_);
}

// A restart takes two visits: the first closes everything and sets the return time, and a later
// one, once that time has passed, opens the listener again.
void ApiServer::handleRestarts()
{
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    for (Listener& listener : listeners_) {
        Robot& robot = *listener.robot;
        if (listener.restartRequested) {
            listener.restartRequested = false;
            // Closing the listener makes new connections fail at once, and
            // shutting down the open ones ends kept-alive sessions, as a reboot does.
            if (listener.fd >= 0)
                ::close(listener.fd);
            listener.fd = -1;
            for (Connection& connection : connections_) {
                // A shut-down connection makes its thread's read return zero; the thread then
                // closes the descriptor and marks itself done.
                if (connection.robot == &robot && connection.fd >= 0)
                    ::shutdown(connection.fd, SHUT_RDWR);
            }
            // The next pass of the accept loop turns this time into its poll limit, so no separate
            // timer is needed.
            listener.backAt = now + std::chrono::milliseconds(robot.restartMs());
            printer_.print("RESTARTING " + robot.address());
        } else if (listener.backAt && *listener.backAt <= now) {
            // Cleared before the attempt, so each restart tries to reopen the listener once.
            listener.backAt.reset();
            // The robot's own state finishes restarting, but its listener stays closed and new
            // connections keep failing.
            if (robot.has(RobotFault::BootNever)) {
                robot.finishRestart();
                continue;
            }
            std::string error;
            if (!bindListener(listener, error)) {
                printer_.print("ERROR " + error);
                continue;
            }
            robot.finishRestart();
        }
    }
}

// Finished entries are moved out under the lock and joined after it is released, since a thread
// asked to stop may still need the mutex.
void ApiServer::reapConnections(bool all)
{
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Taken before the splice, which carries the current node over to the other list.
            auto next = std::next(it);
            // Splicing moves the node itself, so a thread that still refers to its connection
            // keeps a valid reference.
            if (all || it->done)
                finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& connection : finished) {
        if (connection.thread.joinable())
            connection.thread.join();
    }
}

// Closing and clearing the descriptor happen under the lock, so stop and handleRestarts cannot
// shut down a number the system has since given to another socket. A second call finds -1 and
// closes nothing.
void ApiServer::closeConnection(Connection& connection, bool reset)
{
    std::lock_guard lock(mutex_);
    if (connection.fd >= 0) {
        if (reset) {
            // A zero linger turns close into a reset: the peer sees the
            // connection break, as when a device drops it mid-transfer.
            linger hard { 1, 0 };
            ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            ::shutdown(connection.fd, SHUT_WR);
        }
        ::close(connection.fd);
        connection.fd = -1;
    }
    // From here the accept loop may reap the entry, so the calling thread must not use the
    // connection afterwards.
    connection.done = true;
    signal(wakeFd_);
}

// Serves as a sleep that the server's stop cuts short; true means the server is stopping.
bool ApiServer::waitForStop(int timeoutMs)
{
    pollfd stop { stopFd_, POLLIN, 0 };
    return ::poll(&stop, 1, timeoutMs) > 0;
}

// Gives the number of bytes read, 0 when the peer has closed, and -1 on an error, a timeout or a
// stop. A timeout of -1 waits without limit.
long ApiServer::readSome(int fd, char* buffer, std::size_t size, int timeoutMs)
{
    while (true) {
        pollfd polls[2] = { { fd, POLLIN, 0 }, { stopFd_, POLLIN, 0 } };
        int ready = ::poll(polls, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (polls[1].revents & POLLIN))
            return -1;
        long count = ::recv(fd, buffer, size, MSG_DONTWAIT);
        // The socket may turn out to have nothing after all; the wait then begins again with its
        // full timeout.
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return count;
    }
}

// Sends the data in as many pieces as the socket takes. False covers a stop, a timeout and a
// broken connection alike.
bool ApiServer::writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        pollfd polls[2] = { { fd, POLLOUT, 0 }, { stopFd_, POLLIN, 0 } };
        int ready = ::poll(polls, 2, transferTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (polls[1].revents & POLLIN))
            return false;
        // MSG_NOSIGNAL turns writing to a closed connection into an error result instead of
        // SIGPIPE.
        long count = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Carries out the way of delivery the reply asks for. True means that the reply went out whole and
// the connection may be used further; false makes serve close it.
bool ApiServer::deliver(int fd, const ApiReply& reply, bool headRequest, bool keepAlive)
{
    // An answer to HEAD has no body to misbehave with.
    switch (headRequest ? Delivery::Whole : reply.delivery) {
    case Delivery::Whole:
        return writeAll(fd, formatReply(reply, headRequest, keepAlive));
    case Delivery::Endless: {
        static const std::string filler(64 * 1024, ' ');
        if (writeAll(fd, formatReply(reply, false, keepAlive))) {
            // Sends spaces after the reply until the client closes, stops reading for the whole
            // timeout, or the server stops.
            while (writeAll(fd, filler)) { }
        }
        return false;
    }
    case Delivery::Trickle:
        // The head goes out at once and the body one byte per interval, so a body of 20 bytes
        // takes 10 seconds.
        if (!writeAll(fd, formatHead(reply, keepAlive)))
            return false;
        for (char byte : reply.body) {
            if (waitForStop(trickleIntervalMs) || !writeAll(fd, std::string_view(&byte, 1)))
                return false;
        }
        return true;
    case Delivery::HeldOpen:
        // The client has what was sent but sees no end of the connection until it closes itself.
        if (writeAll(fd, formatReply(reply, false, keepAlive)))
            holdUntilClosed(fd);
        return false;
    case Delivery::Cut:
        writeAll(fd, formatReply(reply, false, keepAlive));
        return false;
    }
    return false;
}

// Reads and discards without a time limit. It returns when the peer closes, the connection breaks
// or the server stops.
void ApiServer::holdUntilClosed(int fd)
{
    char chunk[16 * 1024];
    while (readSome(fd, chunk, sizeof chunk, -1) > 0) { }
}

// Takes bytes that arrived with the head first, then reads the rest from the socket. On failure
// out keeps what was received so far, which the dropped upload counts. A rate of 0 means no
// pacing.
bool ApiServer::readExactly(int fd, std::string& buffer, std::size_t size, std::string& out, int rateKiB)
{
    std::size_t fromBuffer = std::min(size, buffer.size());
    out.append(buffer, 0, fromBuffer);
    // Bytes beyond the requested size stay in the buffer, as they belong to the next part or the
    // next request.
    buffer.erase(0, fromBuffer);
    std::size_t left = size - fromBuffer;
    char chunk[64 * 1024];
    // A paced read takes a tenth of a second's worth at a time, so the
    // sender sees its data leave steadily rather than in bursts.
    std::size_t step = rateKiB > 0 ? std::clamp<std::size_t>(rateKiB * 1024 / 10, 1024, sizeof chunk) : sizeof chunk;
    auto started = std::chrono::steady_clock::now();
    std::size_t taken = 0;
    while (left > 0) {
        long count = readSome(fd, chunk, std::min(left, step), transferTimeoutMs);
        if (count <= 0)
            return false;
        out.append(chunk, static_cast<std::size_t>(count));
        left -= static_cast<std::size_t>(count);
        taken += static_cast<std::size_t>(count);
        if (rateKiB > 0) {
            // Measured from the start, so small delays do not add up. At 100 KiB/s a step is 10240
            // bytes, due after 100 ms; if it came in 30 ms, the thread waits 70 ms more.
            auto due = started + std::chrono::milliseconds(taken * 1000 / (static_cast<std::size_t>(rateKiB) * 1024));
            auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (ahead.count() > 0 && waitForStop(static_cast<int>(ahead.count())))
                return false;
        }
    }
    return true;
}

// Hands over one line without its CRLF and leaves the bytes after it in the buffer for the next
// reader.
bool ApiServer::readLine(int fd, std::string& buffer, std::string& line)
{
    char chunk[4096];
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
        if (buffer.size() > maxHeadBytes)
            return false;
        long count = readSome(fd, chunk, sizeof chunk, transferTimeoutMs);
        if (count <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
}

std::optional<std::string> ApiServer::readChunkedBody(int fd, std::string& buffer, int rateKiB)
{
    std::string body;
    while (true) {
        std::string line;
        if (!readLine(fd, buffer, line))
            return std::nullopt;
        std::size_t size = 0;
        // Sizes are hexadecimal, and anything after a semicolon is an extension that is ignored:
        // "1a;x=y" means 26 bytes.
        auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
        if (error != std::errc() || (end != line.data() + line.size() && *end != ';'))
            return std::nullopt;
        if (size == 0)
            break;
        // A chunk's data must be followed directly by CRLF, which reads as an empty line; other
        // text there means the size was wrong.
        if (body.size() + size > maxBodyBytes || !readExactly(fd, buffer, size, body, rateKiB) || !readLine(fd, buffer, line)
            || !line.empty())
            return std::nullopt;
    }
    // Trailer fields, up to the blank line that ends the message.
    while (true) {
        std::string line;
        if (!readLine(fd, buffer, line))
            return std::nullopt;
        if (line.empty())
            return body;
    }
}

// Runs on the connection's own thread and handles its requests one after another. Each way out
// calls closeConnection, without which the entry would not be marked done for the accept loop to
// reap.
void ApiServer::serve(Connection& connection)
{
    Robot& robot = *connection.robot;
    int fd = connection.fd;
    // Lives across requests, because a client may send the next one before it has the answer to
    // the last.
    std::string buffer;
    char chunk[16 * 1024];

    // Answers with an error and always ends the connection, since the rest of a refused request
    // would be taken for a new one.
    auto refuse = [&](int status, const std::string& text) {
        writeAll(fd, formatReply(robot.refusal(status, text), false, false));
        closeConnection(connection, false);
    };

    while (!stopping_) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > maxHeadBytes)
                return refuse(400, "Yêu cầu quá dài");
            long count = readSome(fd, chunk, sizeof chunk, idleTimeoutMs);
            if (count <= 0)
                return closeConnection(connection, false);
            buffer.append(chunk, static_cast<std::size_t>(count));
        }

        // Checked only after a whole head has arrived, so the client gets its connection and sends
        // its request, but no answer follows.
        if (robot.has(RobotFault::Hang)) {
            holdUntilClosed(fd);
            return closeConnection(connection, false);
        }

        auto head = parseRequestHead(std::string_view(buffer).substr(0, headEnd));
        // Removes the head and the four characters of the blank line; what remains is the start of
        // the body.
        buffer.erase(0, headEnd + 4);
        if (!head)
            return refuse(400, "Yêu cầu không hợp lệ");

        ApiRequest request { head->method, head->path, head->query, head->headers, {} };
        if (auto early = robot.answerBeforeBody(request)) {
            // The body is never read: the answer goes out with the end of the
            // connection, and whatever the client still sends is dropped.
            writeAll(fd, formatReply(*early, head->method == "HEAD", false));
            ::shutdown(fd, SHUT_WR);
            // Closing with unread data in the socket could send a reset that destroys the answer
            // on its way, so the rest is drained until the client closes.
            holdUntilClosed(fd);
            return closeConnection(connection, false);
        }
        bool hasBody = head->chunked || head->contentLength.value_or(0) > 0;
        if (head->contentLength.value_or(0) > maxBodyBytes)
            return refuse(413, "Dữ liệu quá lớn");
        // Comes after the size check, so a client waiting for permission is not told to send a
        // body that would be refused.
        if (hasBody && head->expectContinue && !writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return closeConnection(connection, false);

        bool firmwareUpload = head->method == "POST" && head->path == "/api/ota";
        int rateKiB = firmwareUpload ? robot.otaRateKiB() : 0;
        if (firmwareUpload && robot.has(RobotFault::OtaDrop)) {
            // Without a declared length 64 KiB is assumed, so the connection breaks after 32 KiB.
            std::size_t half = head->contentLength.value_or(64 * 1024) / 2;
            std::string partial;
            // The result is not needed: if the client leaves early, the line printed below shows
            // the smaller count.
            readExactly(fd, buffer, half, partial, rateKiB);
            printer_.print("OTA " + robot.address() + " dropped bytes=" + std::to_string(partial.size()));
            return closeConnection(connection, true);
        }

        // A chunked body takes precedence over a declared length.
        if (head->chunked) {
            auto body = readChunkedBody(fd, buffer, rateKiB);
            if (!body)
                return closeConnection(connection, false);
            request.body = std::move(*body);
        } else if (head->contentLength && !readExactly(fd, buffer, *head->contentLength, request.body, rateKiB)) {
            return closeConnection(connection, false);
        }

        // The delay comes after the body and before the robot handles the request, so a stop
        // during the wait leaves the robot unchanged by it.
        if (robot.delayMs() > 0 && waitForStop(robot.delayMs()))
            return closeConnection(connection, false);

        ApiReply reply = robot.handle(request);
        // A body without a length ends only with the connection.
        bool keepAlive = head->keepAlive && !reply.restart && reply.delivery != Delivery::Endless;
        if (!deliver(fd, reply, head->method == "HEAD", keepAlive))
            return closeConnection(connection, false);
        if (reply.restart) {
            // The reply has gone out in full before the restart is requested, as a restart shuts
            // down the robot's connections. After closing, only the robot is used, because the
            // connection may already be reaped.
            closeConnection(connection, false);
            requestRestart(robot);
            return;
        }
        if (!keepAlive)
            return closeConnection(connection, false);
    }
    closeConnection(connection, false);
}

}
