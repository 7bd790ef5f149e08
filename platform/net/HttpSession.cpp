#include "HttpSession.h"

#include "BodyCap.h"
#include "CurlHandle.h"
#include "ProgressReports.h"
#include "RedirectRule.h"
#include "TransferPacing.h"
#include "Url.h"

#include "platform/base/Trimmed.h"

#include <gio/gio.h>

#include <sys/socket.h>

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = TransportError::Kind;

// How long the worker sleeps in curl_multi_poll with nothing due; new work
// and shutdown wake it at once.
constexpr auto idleWait = std::chrono::milliseconds(60'000);

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return std::move(contents).str();
}

// A field name as RFC 9110 has it: one token, nothing a peer could read as
// the end of the name or of the line.
bool isHeaderName(std::string_view name)
{
    constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || symbols.find(c) != std::string_view::npos;
    });
}

bool isContentLength(std::string_view name)
{
    constexpr std::string_view wanted = "content-length";
    return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool carriesBody(std::string_view method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
}

// A header line as curl gives it, without the line break that ends it.
std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// The proxy GLib's resolver names for the URL, as libcurl takes it; empty
// for none ("direct://"), and when the resolver cannot say. It may ask the
// desktop's settings service or run a configuration script, so it is asked
// on the worker, never on a caller's thread.
std::string systemProxyFor(const std::string& url)
{
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
    g_clear_error(&error);
    std::string proxy = proxies && proxies[0] ? proxies[0] : "";
    g_strfreev(proxies);
    if (proxy.starts_with("direct://"))
        return {};
    // GLib's "socks" is SOCKS 5, which libcurl spells out.
    if (proxy.starts_with("socks://"))
        proxy = "socks5://" + proxy.substr(std::string_view("socks://").size());
    return proxy;
}

void deliver(Queue& queue, OnceCallback<void(HttpResult)> completion, HttpResult result)
{
    queue.async([completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
    });
}

void deliverError(Queue& queue, OnceCallback<void(HttpResult)> completion, TransportError error)
{
    HttpResult result;
    result.error = std::move(error);
    deliver(queue, std::move(completion), std::move(result));
}

}

// One request from start() to its completion. Made on the caller's thread,
// then owned by the worker, which alone touches it from then on (libcurl
// runs the callbacks below inside curl_multi_perform, on the worker).
struct HttpSession::Transfer {
    TaskId id = 0;
    TransferKind kind = TransferKind::Data;
    State* state = nullptr;
    HttpRequest request;
    std::string url;
    bool secure = false;
    bool hasBody = false;
    // Owned by request.body or by uploadBody; never copied as a whole.
    std::shared_ptr<const std::vector<std::uint8_t>> uploadBody;
    const std::uint8_t* sendData = nullptr;
    std::size_t sendSize = 0;
    std::size_t sendOffset = 0;

    std::shared_ptr<std::function<void(Progress)>> onProgress;
    OnceCallback<void(HttpResult)> completion;

    // Made by start() from the request, before the worker sees the transfer.
    std::optional<TransferPacing> pacing;
    RedirectRule redirects;
    std::optional<BodyCap> cap;
    ProgressReports reports;

    // The handle points into the header list: the list is declared first so
    // that it is freed after the handle.
    curl::Slist headerList;
    curl::Easy easy;
    HttpResult result;
};

struct HttpSession::State {
    State(Configuration configuration, std::weak_ptr<HttpSessionDelegate> delegate, Queue& queue)
        : configuration(std::move(configuration))
        , delegate(std::move(delegate))
        , queue(queue)
    {
    }

    const Configuration configuration;
    const std::weak_ptr<HttpSessionDelegate> delegate;
    Queue& queue;
    curl::Multi multi;
    // The system's bundle followed by the extra CA, when one is configured.
    std::string caBundle;
    bool caBundleUnreadable = false;

    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<TaskId> cancelled;
    TaskId nextId = 1;
    bool invalidated = false;
    bool stopping = false;
};

// libcurl callbacks must not throw: no exception crosses into C.
namespace {

template <typename T>
T& from(void* user)
{
    return *static_cast<T*>(user);
}

void markActivity(auto& transfer)
{
    transfer.pacing->markActivity(Clock::now());
}

}

// The worker thread's loop and the libcurl callbacks it runs.
struct HttpSession::Worker {
    static size_t onBody(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto& transfer = from<Transfer>(user);
        size_t length = size * count;
        if (!transfer.cap->takeBody(transfer.result.body.size(), length))
            return 0;
        try {
            transfer.result.body.insert(transfer.result.body.end(), data, data + length);
        } catch (...) {
            return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR.
        }
        markActivity(transfer);
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto& transfer = from<Transfer>(user);
        size_t length = size * count;
        std::string_view line = withoutLineEnd(std::string_view(data, length));
        markActivity(transfer);
        if (!transfer.cap->takeHeader(length))
            return 0;
        try {
            if (line.starts_with("HTTP/")) {
                // A new response (after a redirect or an interim 1xx): only
                // the final one's fields and body are kept.
                transfer.result.headers.clear();
                transfer.result.body.clear();
            } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
                auto& [name, value] = transfer.result.headers.emplace_back(std::string(platform::trimmed(line.substr(0, colon))),
                    std::string(platform::trimmed(line.substr(colon + 1))));
                if (auto reservation = isContentLength(name) ? transfer.cap->reservation(value) : std::nullopt)
                    transfer.result.body.reserve(*reservation);
            }
        } catch (...) {
            return 0;
        }
        return length;
    }

    static size_t onSend(char* buffer, size_t size, size_t count, void* user) noexcept
    {
        auto& transfer = from<Transfer>(user);
        size_t length = std::min(size * count, transfer.sendSize - transfer.sendOffset);
        if (length > 0)
            std::memcpy(buffer, transfer.sendData + transfer.sendOffset, length);
        transfer.sendOffset += length;
        markActivity(transfer);
        return length;
    }

    // libcurl rewinds the body to send it again on a new connection.
    static int onSeek(void* user, curl_off_t offset, int origin) noexcept
    {
        auto& transfer = from<Transfer>(user);
        if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > transfer.sendSize)
            return CURL_SEEKFUNC_FAIL;
        transfer.sendOffset = static_cast<size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    static int onSocket(void* user, curl_socket_t socket, curlsocktype) noexcept
    {
        int bytes = from<const int>(user);
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        return CURL_SOCKOPT_OK;
    }

    static int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept
    {
        auto& transfer = from<Transfer>(user);
        auto now = Clock::now();
        transfer.pacing->noteCounts(now, downloaded, uploaded);
        if (transfer.kind == TransferKind::Download && transfer.onProgress && downloadTotal > 0) {
            long status = 0;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
            if (status < 300 || status >= 400) {
                if (auto received = transfer.reports.received(now, downloaded, downloadTotal))
                    reportReceived(transfer, *received);
            }
        }
        if (transfer.kind == TransferKind::Upload) {
            if (auto sent = transfer.reports.sent(now, uploaded, static_cast<std::int64_t>(transfer.sendSize)))
                reportSent(transfer, *sent);
        }
        return 0;
    }

    static void reportReceived(Transfer& transfer, Progress received)
    {
        transfer.state->queue.async([onProgress = transfer.onProgress, received] { (*onProgress)(received); });
    }

    static void reportSent(Transfer& transfer, Progress progress)
    {
        if (transfer.state->delegate.expired())
            return;
        transfer.state->queue.async([delegate = transfer.state->delegate, id = transfer.id, progress] {
            if (auto strong = delegate.lock())
                strong->didSendBodyData(id, progress);
        });
    }

    // Sets up the easy handle, or says why the transfer cannot start.
    static std::optional<TransportError> configure(State& state, Transfer& transfer)
    {
        if (transfer.secure && state.caBundleUnreadable)
            return TransportError::fromCurl(CURLE_SSL_CACERT_BADFILE);
        transfer.easy.reset(curl_easy_init());
        CURL* easy = transfer.easy.get();
        if (!easy)
            return TransportError::make(Kind::Other);

        bool ok = true;
        auto set = [&](CURLoption option, auto value) { ok &= curl_easy_setopt(easy, option, value) == CURLE_OK; };
        set(CURLOPT_URL, transfer.url.c_str());
        set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
        set(CURLOPT_NOSIGNAL, 1L);
        // Nothing read from or written to disk: no .netrc, no cookie engine
        // (never switched on), no cache.
        set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, not by libcurl, which would send the
        // request's header fields to whatever host the peer names.
        set(CURLOPT_FOLLOWLOCATION, 0L);
        // Refuses a body announced longer than the limit before it comes;
        // onBody counts the bytes of one that is not announced.
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.cap->maxBodyBytes()));
        // An empty proxy is none at all, whatever the environment says; an
        // empty no-proxy list leaves the exceptions to the resolver alone.
        std::string proxy = transfer.request.proxy == HttpRequest::Proxy::System ? systemProxyFor(transfer.url) : "";
        set(CURLOPT_PROXY, proxy.c_str());
        set(CURLOPT_NOPROXY, "");
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!state.caBundle.empty()) {
            // The session keeps the bundle alive for all of its transfers.
            curl_blob blob { state.caBundle.data(), state.caBundle.size(), CURL_BLOB_NOCOPY };
            set(CURLOPT_CAINFO_BLOB, &blob);
        }
        set(CURLOPT_WRITEFUNCTION, &onBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_HEADERFUNCTION, &onHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &onProgress);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
        if (state.configuration.sendBufferBytes > 0) {
            set(CURLOPT_SOCKOPTFUNCTION, &onSocket);
            set(CURLOPT_SOCKOPTDATA, const_cast<void*>(static_cast<const void*>(&state.configuration.sendBufferBytes)));
        }

        const std::string& method = transfer.request.method;
        curl_slist* headers = nullptr;
        auto append = [&](const std::string& line) {
            curl_slist* longer = curl_slist_append(headers, line.c_str());
            if (!longer)
                ok = false;
            else
                headers = longer;
        };
        for (const auto& [name, value] : transfer.request.headers)
            append(value.empty() ? name + ";" : name + ": " + value);
        if (transfer.hasBody) {
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.sendSize));
            set(CURLOPT_READFUNCTION, &onSend);
            set(CURLOPT_READDATA, static_cast<void*>(&transfer));
            set(CURLOPT_SEEKFUNCTION, &onSeek);
            set(CURLOPT_SEEKDATA, static_cast<void*>(&transfer));
            if (method != "POST")
                set(CURLOPT_CUSTOMREQUEST, method.c_str());
            // The body goes at once instead of after a wait for "100 Continue".
            append("Expect:");
        } else if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method != "GET") {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        transfer.headerList.reset(headers);
        set(CURLOPT_HTTPHEADER, headers);
        if (!ok)
            return TransportError::make(Kind::Other);
        return std::nullopt;
    }

    // Sends the completion (and the last progress report) to the queue.
    // The transfer is no longer in the multi handle.
    static void finish(State& state, Transfer& transfer, std::optional<TransportError> error)
    {
        if (transfer.easy) {
            long status = 0;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
            // 1xx answers are interim, never the response.
            if (status >= 200)
                transfer.result.status = static_cast<int>(status);
            if (transfer.kind == TransferKind::Upload) {
                curl_off_t sent = 0;
                curl_easy_getinfo(transfer.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
                auto total = static_cast<std::int64_t>(transfer.sendSize);
                if (auto last = transfer.reports.lastSent(Clock::now(), sent, total))
                    reportSent(transfer, *last);
            }
            if (transfer.kind == TransferKind::Download && transfer.onProgress && !error) {
                auto held = static_cast<std::int64_t>(transfer.result.body.size());
                if (auto last = transfer.reports.lastReceived(Clock::now(), held))
                    reportReceived(transfer, *last);
            }
        }
        transfer.result.error = std::move(error);
        deliver(state.queue, std::move(transfer.completion), std::move(transfer.result));
    }

    // Where a redirect answer sends the request, if the request follows it.
    static std::optional<Url> redirectTarget(const Transfer& transfer, CURLcode code)
    {
        if (code != CURLE_OK || !transfer.redirects.mayFollow())
            return std::nullopt;
        // libcurl works the absolute target out of a 3xx's Location without
        // following it.
        char* location = nullptr;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_REDIRECT_URL, &location);
        if (!location)
            return std::nullopt;
        return transfer.redirects.target(location);
    }

    // Bytes sent and received so far by the transfer's current response,
    // as libcurl counts them.
    static TransferPacing::Moved movedByCurrent(const Transfer& transfer)
    {
        curl_off_t received = 0;
        curl_off_t sent = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
        return { static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0)),
                 static_cast<std::uint64_t>(std::max<curl_off_t>(received, 0)) };
    }

    // Sends the request again to the redirect's target, as a new response.
    static std::optional<TransportError> follow(State& state, Transfer& transfer, const Url& next)
    {
        transfer.redirects.followed();
        transfer.pacing->nextResponse(movedByCurrent(transfer));
        transfer.cap->nextResponse();
        transfer.url = next.text();
        transfer.result = {};
        transfer.reports.nextResponse();
        if (auto error = configure(state, transfer))
            return error;
        if (curl_multi_add_handle(state.multi.get(), transfer.easy.get()) != CURLM_OK)
            return TransportError::make(Kind::Other);
        return std::nullopt;
    }

    static void finishWithCurlCode(State& state, Transfer& transfer, CURLcode code)
    {
        std::optional<TransportError> error;
        if (transfer.cap->exceeded()) {
            error = TransportError::make(Kind::TooLarge);
        } else if (code != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
            error = TransportError::fromCurl(code, osErrno);
        }
        finish(state, transfer, std::move(error));
    }

    static void run(State& state)
    {
        std::map<HttpSession::TaskId, std::unique_ptr<Transfer>> active;
        auto drop = [&](auto it, std::optional<TransportError> error) {
            curl_multi_remove_handle(state.multi.get(), it->second->easy.get());
            finish(state, *it->second, std::move(error));
            return active.erase(it);
        };

        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<HttpSession::TaskId> cancelled;
            bool invalidated;
            bool stopping;
            {
                std::lock_guard lock(state.mutex);
                incoming.swap(state.incoming);
                cancelled.swap(state.cancelled);
                invalidated = state.invalidated;
                stopping = state.stopping;
            }

            if (invalidated) {
                for (auto& transfer : incoming)
                    finish(state, *transfer, TransportError::make(Kind::Cancelled));
                for (auto it = active.begin(); it != active.end();)
                    it = drop(it, TransportError::make(Kind::Cancelled));
                if (stopping)
                    return;
                incoming.clear();
            }

            for (auto id : cancelled) {
                if (auto it = active.find(id); it != active.end()) {
                    drop(it, TransportError::make(Kind::Cancelled));
                    continue;
                }
                auto waiting = std::find_if(incoming.begin(), incoming.end(), [id](const auto& t) { return t->id == id; });
                if (waiting != incoming.end()) {
                    finish(state, **waiting, TransportError::make(Kind::Cancelled));
                    incoming.erase(waiting);
                }
            }

            auto now = Clock::now();
            for (auto& transfer : incoming) {
                if (auto error = configure(state, *transfer)) {
                    finish(state, *transfer, std::move(error));
                    continue;
                }
                transfer->pacing->start(now);
                if (curl_multi_add_handle(state.multi.get(), transfer->easy.get()) != CURLM_OK) {
                    finish(state, *transfer, TransportError::make(Kind::Other));
                    continue;
                }
                auto id = transfer->id;
                active.emplace(id, std::move(transfer));
            }

            int running = 0;
            curl_multi_perform(state.multi.get(), &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(state.multi.get(), &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                void* user = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
                CURLcode code = message->data.result;
                auto it = active.find(static_cast<Transfer*>(user)->id);
                assert(it != active.end());
                Transfer& transfer = *it->second;
                curl_multi_remove_handle(state.multi.get(), transfer.easy.get());
                if (auto next = redirectTarget(transfer, code)) {
                    if (auto error = follow(state, transfer, *next)) {
                        finish(state, transfer, std::move(error));
                        active.erase(it);
                    }
                    continue;
                }
                finishWithCurlCode(state, transfer, code);
                active.erase(it);
            }

            now = Clock::now();
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(idleWait);
            for (auto it = active.begin(); it != active.end();) {
                auto deadline = it->second->pacing->deadline(now, movedByCurrent(*it->second));
                if (now >= deadline) {
                    it = drop(it, TransportError::make(Kind::TimedOut));
                    continue;
                }
                auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
                wait = std::min(wait, left);
                ++it;
            }
            // libcurl shortens the wait to its own timers, and
            // curl_multi_wakeup ends it when another thread adds work.
            curl_multi_poll(state.multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }
};

HttpSession::HttpSession(Configuration configuration, std::weak_ptr<HttpSessionDelegate> delegate)
    : queue_(configuration.name)
{
    curl::initializeOnce();
    state_ = std::make_unique<State>(std::move(configuration), std::move(delegate), queue_);
    State& state = *state_;
    state.multi.reset(curl_multi_init());
    if (state.configuration.maxConnectionsPerHost > 0)
        curl_multi_setopt(state.multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
            static_cast<long>(state.configuration.maxConnectionsPerHost));

    if (!state.configuration.extraCaFile.empty()) {
        auto extra = readFile(state.configuration.extraCaFile);
        if (!extra) {
            state.caBundleUnreadable = true;
        } else {
            // libcurl takes either its default bundle file or a blob, so the
            // blob carries the system's bundle too.
            curl::Easy probe(curl_easy_init());
            char* systemPath = nullptr;
            if (probe)
                curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &systemPath);
            if (systemPath) {
                if (auto system = readFile(systemPath))
                    state.caBundle = std::move(*system) + "\n";
            }
            state.caBundle += *extra;
        }
    }

    std::string threadName = state.configuration.name.substr(0, 12) + ".io";
    if (!state.multi)
        return; // Out of memory: every task will fail with Other.
    worker_ = std::thread([&state, threadName] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        Worker::run(state);
    });
}

HttpSession::~HttpSession()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->invalidated = true;
        state_->stopping = true;
    }
    if (!worker_.joinable())
        return;
    curl_multi_wakeup(state_->multi.get());
    worker_.join();
}

template <typename Change>
void HttpSession::handOver(Change change)
{
    // Once the change is made, the worker may end a transfer and its
    // completion may drop the session's last owner before this returns: the
    // state, with the multi handle the worker waits on, is reached through a
    // copy, never through this, and outlives the wakeup.
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        change(*state);
    }
    curl_multi_wakeup(state->multi.get());
}

HttpSession::TaskId HttpSession::dataTask(HttpRequest request, OnceCallback<void(HttpResult)> completion)
{
    return start(TransferKind::Data, std::move(request), nullptr, nullptr, std::move(completion));
}

HttpSession::TaskId HttpSession::download(HttpRequest request, std::function<void(Progress)> onProgress,
    OnceCallback<void(HttpResult)> completion)
{
    return start(TransferKind::Download, std::move(request), nullptr, std::move(onProgress), std::move(completion));
}

HttpSession::TaskId HttpSession::upload(HttpRequest request, std::shared_ptr<const std::vector<std::uint8_t>> body,
    OnceCallback<void(HttpResult)> completion)
{
    if (!body)
        body = std::make_shared<const std::vector<std::uint8_t>>();
    if (request.method == "GET")
        request.method = "POST";
    request.body.clear();
    return start(TransferKind::Upload, std::move(request), std::move(body), nullptr, std::move(completion));
}

HttpSession::TaskId HttpSession::start(TransferKind kind, HttpRequest request,
    std::shared_ptr<const std::vector<std::uint8_t>> uploadBody, std::function<void(Progress)> onProgress,
    OnceCallback<void(HttpResult)> completion)
{
    assert(completion);
    auto transfer = std::make_unique<Transfer>();
    transfer->kind = kind;
    transfer->state = state_.get();
    transfer->completion = std::move(completion);
    transfer->cap.emplace(request.maxBodyBytes.value_or(state_->configuration.maxBodyBytes));
    if (onProgress)
        transfer->onProgress = std::make_shared<std::function<void(Progress)>>(std::move(onProgress));
    transfer->request = std::move(request);

    // Without libcurl no URL parses either: the library is the reason.
    std::optional<TransportError> refusal = unavailable();
    auto url = Url::parse(transfer->request.url);
    if (!refusal && (!url || (url->scheme() != "http" && url->scheme() != "https")))
        refusal = TransportError::make(Kind::BadUrl);
    for (const auto& [name, value] : transfer->request.headers) {
        if (!refusal && (!isHeaderName(name) || !HttpRequest::isHeaderValue(value)))
            refusal = TransportError::make(Kind::BadHeader);
    }
    if (kind == TransferKind::Upload) {
        transfer->uploadBody = std::move(uploadBody);
        transfer->sendData = transfer->uploadBody->data();
        transfer->sendSize = transfer->uploadBody->size();
        transfer->hasBody = true;
    } else {
        transfer->sendData = transfer->request.body.data();
        transfer->sendSize = transfer->request.body.size();
        transfer->hasBody = !transfer->request.body.empty() || carriesBody(transfer->request.method);
    }
    auto timeout = transfer->request.timeout.value_or(state_->configuration.requestTimeout);
    transfer->pacing.emplace(transfer->request, timeout,
        transfer->hasBody ? std::optional(transfer->sendSize) : std::nullopt);
    if (url) {
        transfer->url = url->text();
        transfer->secure = url->scheme() == "https";
        transfer->redirects = RedirectRule(transfer->request.redirects, std::move(transfer->request.mayRedirectTo),
            *url, transfer->hasBody);
    }

    TaskId id;
    handOver([&](State& state) {
        id = state.nextId++;
        transfer->id = id;
        if (state.invalidated)
            refusal = TransportError::make(Kind::Cancelled);
        else if (!state.multi && !refusal)
            refusal = TransportError::make(Kind::Other);
        if (!refusal)
            state.incoming.push_back(std::move(transfer));
    });
    // A refused transfer was never handed over, so nothing of this call can
    // have ended the session yet.
    if (refusal)
        deliverError(queue_, std::move(transfer->completion), std::move(*refusal));
    return id;
}

std::optional<TransportError> HttpSession::unavailable()
{
    if (curl::isAvailable())
        return std::nullopt;
    return TransportError::missingLibrary(curl::libraryName);
}

void HttpSession::cancel(TaskId task)
{
    handOver([task](State& state) { state.cancelled.push_back(task); });
}

void HttpSession::invalidateAndCancel()
{
    handOver([](State& state) { state.invalidated = true; });
}

}
