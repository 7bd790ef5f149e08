#pragma once

#include "HttpRequest.h"
#include "HttpResult.h"
#include "HttpSessionDelegate.h"
#include "Progress.h"

#include "platform/dispatch/OnceCallback.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A set of HTTP requests that share settings, connections and one serial
// queue for their completions.
//
// Threads: one worker thread drives every transfer of the session through
// libcurl's multi interface (hundreds of transfers at once, no thread per
// request). Completions and reports run on the session's own serial queue,
// queue(), never on the main queue and never on the worker; work for the
// screen must be sent on to the main queue by the caller.
//
// Every completion runs exactly once, on queue(), and never inside the call
// that started the task: on success, on a transport error, on timeout, on
// cancel(), and when the session is invalidated or destroyed (then with a
// Cancelled error). Destroying the session cancels what is outstanding; the
// completions already sent still run on the queue afterwards, so they must
// not capture the session or its owner raw.
//
// Nothing is persisted: no cookie engine, no cache (every request goes to the
// network), no .netrc. A request goes through a proxy only when it says so
// (HttpRequest::proxy), and then through the desktop's; libcurl's own
// reading of the proxy variables is never used. TLS peers are always
// verified against the system trust store (plus Configuration::extraCaFile).
//
// Every request is bounded as HttpRequest says (bytes held, idle timeout,
// whole-request deadline, speed floor, answer deadline, redirects) and
// refused before anything is sent when one of its header fields cannot go as
// it is.
//
// All operations may be called from any thread.
class HttpSession {
public:
    using TaskId = std::uint64_t;

    struct Configuration {
        // Names the session's threads.
        std::string name = "http";
        // The timeout of requests that give none: how long a request may go
        // without sending or receiving anything.
        std::chrono::milliseconds requestTimeout { 60'000 };
        // The most body bytes of requests that give no maxBodyBytes.
        std::size_t maxBodyBytes = 1 << 20;
        // At most this many connections to one host and port at a time;
        // further requests wait for one, and that wait counts against their
        // timeout. 0: no cap. Different hosts are never limited together (no
        // cap on the total), so a subnet scan runs all its requests at once.
        int maxConnectionsPerHost = 0;
        // Test only: a PEM file of one more CA trusted for https, added to the
        // system trust store. The session hands libcurl one in-memory bundle
        // of the system store's file and this file. If the file cannot be
        // read, https requests fail with TlsFailure. Empty: none.
        std::string extraCaFile;
        // SO_SNDBUF for the session's sockets, in bytes (tens of KiB), so that
        // an upload's progress follows what the peer has taken rather than
        // what the kernel has buffered. 0: the system's default.
        int sendBufferBytes = 0;
    };

    explicit HttpSession(Configuration configuration, std::weak_ptr<HttpSessionDelegate> delegate = {});
    // Cancels every outstanding task (their completions run with Cancelled)
    // and waits for the worker thread to end. May be called from the
    // session's queue, e.g. by a completion dropping the last owner.
    ~HttpSession();

    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request and collects the whole response. Completion on
    // queue(), exactly once.
    TaskId dataTask(HttpRequest request, OnceCallback<void(HttpResult)> completion);

    // A data task whose progress can be watched: onProgress gets the bytes
    // of the response body received of the length the response says (its
    // fraction() never going down, the last one 1 once every byte is in) on
    // queue(), throttled to a few reports a second plus the report of the
    // last byte; only when the response says its length, and never after
    // the completion. The body arrives in memory with the completion.
    TaskId download(HttpRequest request, std::function<void(Progress)> onProgress,
        OnceCallback<void(HttpResult)> completion);

    // Sends body as the request body ("POST" unless request.method says
    // otherwise) without copying it: the task keeps the buffer alive until it
    // ends. The delegate gets didSendBodyData reports for this task id.
    // request.body is ignored. Completion on queue(), exactly once.
    TaskId upload(HttpRequest request, std::shared_ptr<const std::vector<std::uint8_t>> body,
        OnceCallback<void(HttpResult)> completion);

    // Ends that task with a Cancelled error, if it has not ended yet.
    void cancel(TaskId task);

    // Why no request can be made at all, libcurl being missing; every task
    // then fails with this error. None when requests can be made.
    [[nodiscard]] static std::optional<TransportError> unavailable();

    // Cancels every outstanding task and refuses new ones: a task started
    // afterwards completes at once (asynchronously, on queue()) with
    // Cancelled. The session cannot be used again.
    void invalidateAndCancel();

    // The serial queue completions and reports run on. Callers may check
    // isCurrent() or send their own follow-up work to it.
    Queue& queue() { return queue_; }

private:
    struct Transfer;
    struct State;
    struct Worker;
    enum class TransferKind { Data, Download, Upload };

    TaskId start(TransferKind kind, HttpRequest request, std::shared_ptr<const std::vector<std::uint8_t>> uploadBody,
        std::function<void(Progress)> onProgress, OnceCallback<void(HttpResult)> completion);
    // Applies change to the worker's state under its lock, then wakes the worker.
    template <typename Change>
    void handOver(Change change);

    SerialQueue queue_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}
