#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

// An HTTP proxy on 127.0.0.1 and a port of its own that takes notes: it
// records the request line of every request it gets (a CONNECT for a
// tunnel, an absolute URI otherwise) and its header block, refuses every
// tunnel (403), passes a request for a loopback origin (127.0.0.0/8) on to
// it and refuses any other (502), so that nothing it is sent leaves the
// machine. One request per connection, without a body. Answers from a
// thread of its own until destroyed.
class RecordingProxy {
public:
    RecordingProxy();
    ~RecordingProxy();

    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    // "http://127.0.0.1:<port>", for the proxy variables.
    std::string url() const;
    // The request lines received so far, in order ("CONNECT 10.77.0.9:443
    // HTTP/1.1", "GET http://127.0.0.1:8600/firmware/… HTTP/1.1").
    std::vector<std::string> requestLines() const;
    // The header blocks received so far, in the order of requestLines().
    std::vector<std::string> headerBlocks() const;

private:
    void serve();
    void answer(int connection);


    int listener_ = -1;
    int wake_[2] = { -1, -1 };
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> headers_;
    std::thread thread_;
};

// Sets the usual proxy variables (http_proxy, https_proxy, HTTP_PROXY,
// HTTPS_PROXY, ALL_PROXY, all_proxy) to a proxy, with no exceptions
// (no_proxy, NO_PROXY unset), and puts back what was there when it goes.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxyUrl);
    ~ProxyEnvironment();

    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}
