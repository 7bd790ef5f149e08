/*
 * Runs the HTTP session against real servers on loopback addresses, which answer, stall, trickle
 * or hang up as each test scripts them. A test hands the session requests with callbacks made by a
 * Recorder and runs the main loop until enough completions have been noted. The session calls back
 * on a queue of its own, so the Recorder guards its lists with a mutex, notes where each call
 * came, and numbers completions, progress and upload reports from one counter that shows their
 * order. Destroying the session lets its queue finish, so tests that do this before reading the
 * records see lists that no longer change.
 */
#include "platform/net/HttpSession.h"

#include "TestCertificates.h"
#include "TestServer.h"
#include "platform/dispatch/MainQueue.h"
#include "support/RecordingProxy.h"
#include "support/RunLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

using platform::HttpRequest;
using platform::HttpResult;
using platform::HttpSession;
using platform::HttpSessionDelegate;
using platform::TransportError;
using nettest::Exchange;
using nettest::Request;
using nettest::TestServer;
using Kind = TransportError::Kind;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Each char becomes the byte with the same bits, so 0xFF gives 255 even where char is signed.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

// Fills a body whose bytes differ from place to place, so that a lost, repeated or swapped piece
// shows in a comparison. The i / 7 term keeps it from repeating every 256 bytes. For i = 7: 917 +
// 1 = 918, and its low byte is 150.
std::vector<std::uint8_t> patterned(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 131 + i / 7) & 0xff);
    return data;
}

// Sets only the address and the timeout; callers change the rest afterwards. Uploads start from it
// too and still go out as POST. Without a timeout the session's own requestTimeout applies.
HttpRequest get(std::string url, std::optional<std::chrono::milliseconds> timeout = {})
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// Records, in order, everything a session hands to its queue: completions,
// download progress and the delegate's upload reports. Each record notes the
// thread it came on and wakes the main loop, where the test waits.
class Recorder : public HttpSessionDelegate {
public:
    // One finished request. The key is the test's own number for it, not the session's task id.
    struct Completion {
        int key;
        HttpResult result;
        bool onSessionQueue;
        bool onMainThread;
        // From the steady clock, so that it can be compared with a start time taken before the
        // request.
        Clock::time_point at;
        // From the counter shared by all three kinds of record: a lower number was recorded
        // earlier.
        int sequence;
    };
    struct Progress {
        int key;
        double fraction;
        bool onSessionQueue;
        int sequence;
    };
    // One upload report, under the task id that upload() returned, since the delegate is not told
    // the test's key.
    struct Report {
        std::uint64_t task;
        std::int64_t sent;
        std::int64_t expected;
        bool onSessionQueue;
        int sequence;
    };

    // Has to come before the session's first request: the pointer is read on the session's queue
    // without the lock, and without it each record would say it came on the wrong queue.
    void watch(HttpSession& session) { session_ = &session; }

    // Makes a callback that files its result under the key. It holds a plain pointer to this
    // recorder, which therefore has to outlive the session's callbacks. The time and the sequence
    // number are taken under the lock, so the order of the list and of the numbers agree.
    platform::OnceCallback<void(HttpResult)> completion(int key = 0)
    {
        return [this, key](HttpResult result) {
            std::lock_guard lock(mutex_);
            completions_.push_back({ key, std::move(result), onSessionQueue(), platform::MainQueue::shared().isCurrent(),
                Clock::now(), sequence_++ });
            wake();
        };
    }

    // Like completion(), for download progress. Both draw on the same counter, so a report that
    // came after its completion would carry the higher number.
    std::function<void(platform::Progress)> onProgress(int key = 0)
    {
        return [this, key](platform::Progress received) {
            std::lock_guard lock(mutex_);
            progress_.push_back({ key, received.fraction(), onSessionQueue(), sequence_++ });
            wake();
        };
    }

    void didSendBodyData(std::uint64_t task, platform::Progress sent) override
    {
        std::lock_guard lock(mutex_);
        reports_.push_back({ task, sent.done, sent.total, onSessionQueue(), sequence_++ });
        wake();
    }

    // Waits for at least this many. A test that must rule out a second completion compares the
    // count itself, once no more can come.
    bool waitForCompletions(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        return test::runUntil([&] { return completions().size() >= count; }, timeout);
    }

    // Returns a copy, so the caller can walk it while further completions arrive.
    std::vector<Completion> completions() const
    {
        std::lock_guard lock(mutex_);
        return completions_;
    }
    // For tests with a single request. The reference outlives the lock, so it is to be used when
    // no further completion can grow the list. With an empty list at() throws, which fails the
    // test.
    const Completion& only() const
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(completions_.size(), 1u);
        return completions_.at(0);
    }
    // Finds the first completion filed under the key. It does not notice a second one, so "exactly
    // once" has to be checked by counting. As with only(), the reference holds until the list
    // grows.
    const Completion& byKey(int key) const
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(completions_.begin(), completions_.end(), [key](const auto& c) { return c.key == key; });
        EXPECT_NE(it, completions_.end()) << "no completion " << key;
        return *it;
    }
    std::vector<Progress> progress() const
    {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<Report> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    // False as long as no session is being watched.
    bool onSessionQueue() const { return session_ && session_->queue().isCurrent(); }
    // Posts an empty task to the main queue, so that the main loop turns and the waiting test
    // looks at its condition again. It only posts, and so can be called while the mutex is held.
    static void wake()
    {
        platform::MainQueue::shared().async([] { });
    }

    HttpSession* session_ = nullptr;
    mutable std::mutex mutex_;
    int sequence_ = 0;
    std::vector<Completion> completions_;
    std::vector<Progress> progress_;
    std::vector<Report> reports_;
};

// A completion run inside the call that made the request would be on the main thread, and would
// fail here.
void expectOnSessionQueue(const Recorder::Completion& completion)
{
    EXPECT_TRUE(completion.onSessionQueue);
    EXPECT_FALSE(completion.onMainThread);
}

void expectError(const Recorder::Completion& completion, Kind kind)
{
    // Guards the reads of the error below. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(completion.result.error) << "status " << completion.result.status.value_or(-1);
    EXPECT_EQ(completion.result.error->kind, kind) << completion.result.error->curlCode << " "
                                                   << completion.result.error->detail;
}

// What a handler saw of the requests, for the test thread to read.
struct Seen {
    // Handlers run on the server's threads, several at once when requests overlap.
    std::mutex mutex;
    std::vector<Request> requests;

    void add(Request request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    // Returns a copy. An iterator into it is good only with that same copy, so tests keep the
    // result in a variable before searching it.
    std::vector<Request> all()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
};

class HttpSessionTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Completions were all sent before the session went; none may come
        // twice and none may be missing.
        test::drainMainLoop();
    }

    // Makes a session that reports to recorder_ and lets the recorder watch it before the caller
    // can send anything.
    std::unique_ptr<HttpSession> makeSession(HttpSession::Configuration configuration = {})
    {
        auto session = std::make_unique<HttpSession>(std::move(configuration), recorder_);
        recorder_->watch(*session);
        return session;
    }

    // Belongs to the fixture, and so outlives the sessions local to a test, whose callbacks point
    // to it.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(HttpSessionTest, ReturnsStatusHeadersAndABodyThatIsNotUtf8ByteExact)
{
    std::string body;
    for (int i = 0; i < 256; ++i)
        body += static_cast<char>(i);
    body += "\xff\xfe\xc3\x28\xa0\xa1\xe2\x28\xa1\x00tail";
    // Built with its length, because a plain literal would end at its first zero byte.
    body += std::string("\0\0", 2);
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (exchange.readRequest(request))
            exchange.respond(203, body, { { "X-Reply", "  yes  " } });
    });
    auto session = makeSession();
    session->dataTask(get(server.url("/ping")), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    // Ends the session before the result is read by reference, so that nothing can change the list
    // any more.
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    EXPECT_FALSE(done.result.error);
    EXPECT_EQ(done.result.status, 203);
    EXPECT_EQ(done.result.body, bytes(body));
    // Names are matched in any case, and the blanks around a value are gone: "  yes  " comes back
    // as "yes".
    EXPECT_EQ(done.result.header("x-reply"), "yes");
    EXPECT_EQ(done.result.header("CONTENT-LENGTH"), std::to_string(body.size()));
    EXPECT_FALSE(done.result.header("X-Missing"));
}

TEST_F(HttpSessionTest, SendsMethodHeadersAndBodyWithItsLengthAndWithoutExpect)
{
    struct Case {
        std::string method;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const std::vector<Case> cases = {
        { "GET", "", {} },
        { "POST", "{\"pin\":\"123456\"}", { { "Content-Type", "application/json" } } },
        { "POST", "{}", { { "Content-Type", "application/json" }, { "X-ZEL-Token", "t0k3n" } } },
        { "POST", "", {} },
        { "PUT", "raw", { { "Content-Type", "application/octet-stream" } } },
        { "DELETE", "", { { "X-Extra", "1" } } },
        { "HEAD", "", {} },
    };
    Seen seen;
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        // Copied out first, because the request is moved away on the next line.
        std::string target = request.target;
        seen.add(std::move(request));
        exchange.respond(200, "answer to " + target);
    });
    auto session = makeSession();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        HttpRequest request = get(server.url("/case/" + std::to_string(i)));
        request.method = cases[i].method;
        request.body = bytes(cases[i].body);
        request.headers = cases[i].headers;
        session->dataTask(std::move(request), recorder_->completion(static_cast<int>(i)));
    }
    ASSERT_TRUE(recorder_->waitForCompletions(cases.size()));
    session.reset();

    // The requests overlap and may arrive in any order, so each is found below by the path that
    // carries its number.
    auto requests = seen.all();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].method + " " + cases[i].body);
        const auto& done = recorder_->byKey(static_cast<int>(i));
        EXPECT_EQ(done.result.status, 200);
        // The server answers HEAD like the rest, but an answer to HEAD has no body for the client.
        std::string expectedBody = cases[i].method == "HEAD" ? "" : "answer to /case/" + std::to_string(i);
        EXPECT_EQ(done.result.bodyText(), expectedBody);

        auto request = std::find_if(requests.begin(), requests.end(),
            [&](const Request& r) { return r.target == "/case/" + std::to_string(i); });
        ASSERT_NE(request, requests.end());
        EXPECT_EQ(request->method, cases[i].method);
        EXPECT_EQ(request->body, bytes(cases[i].body));
        // With Expect: 100-continue a client holds its body back until the server agrees, and a
        // small server may never do so.
        EXPECT_FALSE(request->header("Expect"));
        // POST and PUT announce a length even with nothing to send: the empty POST has to say
        // Content-Length: 0.
        bool carriesBody = !cases[i].body.empty() || cases[i].method == "POST" || cases[i].method == "PUT";
        if (carriesBody) {
            EXPECT_EQ(request->header("Content-Length"), std::to_string(cases[i].body.size()));
        }
        for (const auto& [name, value] : cases[i].headers)
            EXPECT_EQ(request->header(name), value) << name;
    }
}

TEST_F(HttpSessionTest, TextsThatAreNotHttpUrlsCompleteWithBadUrlOnceOnTheSessionQueue)
{
    // Among them an address with no scheme, a port above 65535, schemes other than http, and a
    // blank inside the host.
    const std::vector<std::string> texts = { "", "not a url", "127.0.0.1:8080/ping", "http://127.0.0.1:99999/",
        "ftp://127.0.0.1/file", "mailto:robot@h.test", "http://exa mple.test/" };
    auto session = makeSession();
    for (std::size_t i = 0; i < texts.size(); ++i)
        session->dataTask(get(texts[i]), recorder_->completion(static_cast<int>(i)));
    ASSERT_TRUE(recorder_->waitForCompletions(texts.size()));
    session.reset();

    auto completions = recorder_->completions();
    EXPECT_EQ(completions.size(), texts.size()) << "exactly one completion each";
    for (const auto& done : completions) {
        SCOPED_TRACE(done.key);
        // Even an address that can be turned down at once is reported through the queue, so a
        // caller meets one order of events only.
        expectOnSessionQueue(done);
        expectError(done, Kind::BadUrl);
        EXPECT_FALSE(done.result.status);
    }
}

TEST_F(HttpSessionTest, RefusedConnectionFailsWithCannotConnect)
{
    // Keeps a port that refuses connections for as long as the test runs.
    nettest::RefusingPort refusing;
    auto session = makeSession();
    session->dataTask(get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/ping"), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    expectError(done, Kind::CannotConnect);
    // libcurl's code for "could not connect".
    EXPECT_EQ(done.result.error->curlCode, 7);
    EXPECT_FALSE(done.result.status);
}

TEST_F(HttpSessionTest, SessionMayBeReleasedFromTheCompletionOfItsOwnTask)
{
    nettest::RefusingPort refusing;
    // Made without the fixture, because the session itself is going to move into the callback.
    auto session = std::make_unique<HttpSession>(HttpSession::Configuration {});
    std::atomic<bool> released = false;
    // Since C++17 the session pointer before the arrow is read before the arguments are evaluated,
    // so moving it into the lambda does not spoil this call. From then on the callback is the
    // session's only owner.
    session->dataTask(get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/ping"),
        [&released, session = std::move(session)](HttpResult) mutable {
            // Destroys the session on its own queue, from inside one of its callbacks.
            session.reset();
            released = true;
        });
    // The session's queue is joined by the main queue, which TearDown drains.
    ASSERT_TRUE(test::runUntil([&] { return released.load(); }));
}

TEST_F(HttpSessionTest, ServerThatNeverAnswersTimesOutAfterTheRequestTimeout)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        exchange.readRequest(request);
        // Keeps the connection open in silence. Closing it would give a lost connection and not a
        // timeout.
        exchange.holdForever();
    });
    auto session = makeSession();
    auto started = Clock::now();
    session->dataTask(get(server.url("/ping"), 300ms), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    expectError(done, Kind::TimedOut);
    // libcurl's code for an operation that timed out.
    EXPECT_EQ(done.result.error->curlCode, 28);
    EXPECT_FALSE(done.result.status);
    // The clock was started before the request was made, so no correct timeout can measure less.
    EXPECT_GE(done.at - started, 300ms);
}

TEST_F(HttpSessionTest, TimeoutsOfRequestsAreHonouredIndependently)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        exchange.readRequest(request);
        exchange.holdForever();
    });
    HttpSession::Configuration configuration;
    // Applies to the /default request only, as the other two bring timeouts of their own.
    configuration.requestTimeout = 1400ms;
    auto session = makeSession(configuration);
    auto started = Clock::now();
    // Started longest first, so that only their own timeouts order them.
    session->dataTask(get(server.url("/default")), recorder_->completion(1400));
    session->dataTask(get(server.url("/long"), 700ms), recorder_->completion(700));
    session->dataTask(get(server.url("/short"), 200ms), recorder_->completion(200));
    ASSERT_TRUE(recorder_->waitForCompletions(3));
    session.reset();

    // Listed in the order they came in. Each key is the request's timeout in milliseconds, and so
    // gives both the expected order and the least time.
    auto completions = recorder_->completions();
    ASSERT_EQ(completions.size(), 3u);
    std::vector<int> order;
    for (const auto& done : completions) {
        SCOPED_TRACE(done.key);
        order.push_back(done.key);
        expectError(done, Kind::TimedOut);
        EXPECT_GE(done.at - started, std::chrono::milliseconds(done.key));
    }
    EXPECT_EQ(order, (std::vector<int> { 200, 700, 1400 }));
}

TEST_F(HttpSessionTest, ARequestThatKeepsReceivingOutlivesItsTimeout)
{
    // Ten pieces 100 ms apart: a second in all, but never 400 ms of silence.
    TestServer server([](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        // The head goes out at once and the ten body bytes follow one by one, so the request is
        // receiving all the way.
        exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 10; ++i) {
            // Either call fails when the connection or the server is going away, which ends the
            // handler early.
            if (!exchange.pause(100ms) || !exchange.send(std::to_string(i)))
                return;
        }
    });
    auto session = makeSession();
    auto started = Clock::now();
    session->dataTask(get(server.url("/slow"), 400ms), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    EXPECT_FALSE(done.result.error) << done.result.error->detail;
    EXPECT_EQ(done.result.status, 200);
    EXPECT_EQ(done.result.bodyText(), "0123456789");
    // Ten pauses of 100 ms make about a second; 900 ms leaves some slack and is still more than
    // twice the timeout.
    EXPECT_GE(done.at - started, 900ms);
}

TEST_F(HttpSessionTest, DownloadReportsRisingProgressEndingAtOneBeforeItsCompletion)
{
    // 16 pieces of 64 KiB make 1 MiB, sent 40 ms apart, so the body takes at least 640 ms and
    // leaves time for reports along the way.
    constexpr std::size_t pieces = 16;
    constexpr std::size_t pieceSize = 64 * 1024;
    auto image = patterned(pieces * pieceSize);
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        exchange.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(image.size()) + "\r\nConnection: close\r\n\r\n");
        for (std::size_t i = 0; i < pieces; ++i) {
            if (!exchange.pause(40ms))
                return;
            exchange.send({ reinterpret_cast<const char*>(image.data()) + i * pieceSize, pieceSize });
        }
    });
    auto session = makeSession();
    session->download(get(server.url("/firmware/image.bin")), recorder_->onProgress(), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    EXPECT_FALSE(done.result.error);
    EXPECT_EQ(done.result.status, 200);
    EXPECT_EQ(done.result.body, image);

    auto progress = recorder_->progress();
    ASSERT_GE(progress.size(), 3u) << "reports while the body arrives";
    // At most one report for each of the 16 pieces and one for the end.
    EXPECT_LE(progress.size(), pieces + 1) << "throttled";
    double previous = 0;
    for (const auto& report : progress) {
        EXPECT_TRUE(report.onSessionQueue);
        // Starting from 0 and strictly rising: neither an empty first report nor a repeated one
        // passes.
        EXPECT_GT(report.fraction, previous);
        EXPECT_LE(report.fraction, 1.0);
        EXPECT_LT(report.sequence, done.sequence) << "no report after the completion";
        previous = report.fraction;
    }
    // A single report at the very end would satisfy the checks in the loop, but not this one.
    EXPECT_LT(progress.front().fraction, 1.0);
    EXPECT_EQ(progress.back().fraction, 1.0);
}

TEST_F(HttpSessionTest, UploadReportsBodyProgressToTheDelegateUpToTheFullSize)
{
    auto image = std::make_shared<const std::vector<std::uint8_t>>(patterned(4 * 1024 * 1024));
    Seen seen;
    // The robot takes the image slowly, 64 KiB at a time.
    TestServer server(
        [&](Exchange& exchange) {
            // Takes the 4 MiB in 64 steps of 64 KiB with 15 ms for each, about a second in all.
            Request request;
            if (!exchange.readHead(request) || !exchange.readBody(request, 64 * 1024, 15ms))
                return;
            seen.add(request);
            exchange.respond(200, "{\"ok\":true}");
        },
        { "127.0.0.1" }, 64 * 1024);
    HttpSession::Configuration configuration;
    // A small send buffer keeps the system from swallowing much of the body at once. With a large
    // one the reports would run far ahead of what the peer has taken.
    configuration.sendBufferBytes = 32 * 1024;
    auto session = makeSession(configuration);
    HttpRequest request = get(server.url("/api/ota"), 120s);
    request.headers = { { "Content-Type", "application/octet-stream" }, { "X-ZEL-Version", "1.2.3" } };
    auto task = session->upload(std::move(request), image, recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1, 30s));
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    EXPECT_FALSE(done.result.error);
    EXPECT_EQ(done.result.status, 200);
    auto requests = seen.all();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(image->size()));
    EXPECT_EQ(requests[0].header("X-ZEL-Version"), "1.2.3");
    EXPECT_FALSE(requests[0].header("Expect"));
    EXPECT_TRUE(requests[0].body == *image);

    auto reports = recorder_->reports();
    ASSERT_GE(reports.size(), 3u);
    // Below zero, so that a first report of 0 bytes still counts as rising.
    std::int64_t previous = -1;
    for (const auto& report : reports) {
        // Ties each report to the id that upload() returned.
        EXPECT_EQ(report.task, task);
        EXPECT_TRUE(report.onSessionQueue);
        EXPECT_EQ(report.expected, static_cast<std::int64_t>(image->size()));
        EXPECT_GT(report.sent, previous);
        EXPECT_LT(report.sequence, done.sequence);
        previous = report.sent;
    }
    // The first report has to come before 2 of the 4 MiB are out.
    EXPECT_LT(reports.front().sent, static_cast<std::int64_t>(image->size()) / 2) << "progress follows the peer";
    EXPECT_EQ(reports.back().sent, static_cast<std::int64_t>(image->size()));
}

TEST_F(HttpSessionTest, UploadKeepsItsBufferAliveUntilItEnds)
{
    std::atomic<bool> bufferAliveInFlight = false;
    // Watches the buffer without keeping it alive.
    std::weak_ptr<const std::vector<std::uint8_t>> watched;
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        // Looked at once the whole body has arrived but before the answer, when the request is
        // still open and the test has given its own pointer away.
        bufferAliveInFlight = !watched.expired();
        exchange.respond(200, std::to_string(request.body.size()));
    });
    auto session = makeSession();
    {
        auto image = std::make_shared<const std::vector<std::uint8_t>>(patterned(300'000));
        // Set before the upload starts, because the handler reads it from the server's thread.
        watched = image;
        // Moves the test's only owning pointer into the session, which alone keeps the buffer from
        // here on.
        session->upload(get(server.url("/api/ota")), std::move(image), recorder_->completion());
    }
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    EXPECT_TRUE(bufferAliveInFlight);
    // The session lets go of the buffer too, once the upload is over.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(recorder_->only().result.bodyText(), "300000");
}

TEST_F(HttpSessionTest, ServerClosingInTheMiddleOfAnUploadEndsItWithConnectionLostOnce)
{
    // Far more than the 256 KiB the peer takes and the buffers between can hold, so the upload is
    // sure to be unfinished when the connection breaks.
    auto image = std::make_shared<const std::vector<std::uint8_t>>(patterned(8 * 1024 * 1024));
    TestServer server(
        [](Exchange& exchange) {
            Request request;
            if (exchange.readHead(request))
                exchange.readBodyBytes(request, 256 * 1024);
            // Returning closes the socket with unread data: the peer gets a reset.
        },
        { "127.0.0.1" }, 64 * 1024);
    HttpSession::Configuration configuration;
    configuration.sendBufferBytes = 32 * 1024;
    auto session = makeSession(configuration);
    session->upload(get(server.url("/api/ota"), 10s), image, recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    expectOnSessionQueue(done);
    expectError(done, Kind::ConnectionLost);
    // The peer closes without answering, so there is no status to report.
    EXPECT_FALSE(done.result.status);
    for (const auto& report : recorder_->reports())
        EXPECT_LT(report.sent, static_cast<std::int64_t>(image->size()));
}

TEST_F(HttpSessionTest, RequestsToAllOf254HostsRunAtOnce)
{
    std::vector<std::string> addresses;
    for (int n = 1; n <= 254; ++n)
        addresses.push_back("127.0.0." + std::to_string(n));
    // Nobody gets an answer until every request is open at the same time.
    TestServer server(
        [](Exchange& exchange) {
            Request request;
            // An answer goes out only when 254 requests are held together. A session that ran
            // fewer at a time would get none, and its requests would time out.
            if (exchange.readRequest(request) && exchange.holdUntil(254))
                exchange.respond(200, "zel-nivra-robot");
        },
        addresses);
    HttpSession::Configuration configuration;
    configuration.requestTimeout = 20s;
    // Does not bind here, since each host gets one request; it shows that the cap is not a limit
    // on the total.
    configuration.maxConnectionsPerHost = 64;
    auto session = makeSession(configuration);
    for (int n = 0; n < 254; ++n)
        session->dataTask(get(server.url("/ping", static_cast<std::size_t>(n))), recorder_->completion(n + 1));
    ASSERT_TRUE(recorder_->waitForCompletions(254, 40s));
    session.reset();

    EXPECT_EQ(server.peakHolding(), 254);
    EXPECT_EQ(server.peakRequestsInFlight(), 254);
    auto completions = recorder_->completions();
    ASSERT_EQ(completions.size(), 254u);
    std::vector<int> keys;
    for (const auto& done : completions) {
        keys.push_back(done.key);
        EXPECT_TRUE(done.onSessionQueue);
        EXPECT_EQ(done.result.status, 200) << done.key;
        EXPECT_EQ(done.result.bodyText(), "zel-nivra-robot");
    }
    // They complete in any order. Sorted and compared with 1 to 254, both a missing and a repeated
    // key show.
    std::sort(keys.begin(), keys.end());
    std::vector<int> expected(254);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(keys, expected) << "each request completes exactly once";
}

TEST_F(HttpSessionTest, PerHostCapLimitsConnectionsToOneHost)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        // The short pause makes requests overlap, so that going over the cap would be seen.
        if (exchange.readRequest(request) && exchange.pause(5ms))
            exchange.respond(200, "ok");
    });
    HttpSession::Configuration configuration;
    configuration.maxConnectionsPerHost = 4;
    auto session = makeSession(configuration);
    for (int n = 0; n < 40; ++n)
        session->dataTask(get(server.url("/ping")), recorder_->completion(n));
    ASSERT_TRUE(recorder_->waitForCompletions(40));
    session.reset();

    for (const auto& done : recorder_->completions())
        EXPECT_EQ(done.result.status, 200);
    // Each request came on a connection of its own, so the peak below speaks of connections as
    // well.
    EXPECT_EQ(server.acceptedConnections(), 40);
    EXPECT_LE(server.peakRequestsInFlight(), 4);
}

TEST_F(HttpSessionTest, InvalidationCancelsOutstandingTasksOnceAndRefusesNewOnes)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        exchange.readRequest(request);
        exchange.holdForever();
    });
    auto session = makeSession();
    session->dataTask(get(server.url("/ping")), recorder_->completion(1));
    session->download(get(server.url("/image.bin")), recorder_->onProgress(), recorder_->completion(2));
    session->upload(get(server.url("/api/ota")), std::make_shared<const std::vector<std::uint8_t>>(patterned(1000)),
        recorder_->completion(3));
    // Waits until all three have connected, so that the cancellation meets running transfers and
    // not only queued ones.
    ASSERT_TRUE(test::runUntil([&] { return server.acceptedConnections() == 3; }));

    session->invalidateAndCancel();
    ASSERT_TRUE(recorder_->waitForCompletions(3));
    // A request made too late is still answered, with Cancelled, so its caller does not wait for
    // ever.
    session->dataTask(get(server.url("/late")), recorder_->completion(4));
    ASSERT_TRUE(recorder_->waitForCompletions(4));
    session.reset();

    auto completions = recorder_->completions();
    EXPECT_EQ(completions.size(), 4u);
    for (const auto& done : completions) {
        SCOPED_TRACE(done.key);
        expectOnSessionQueue(done);
        expectError(done, Kind::Cancelled);
        EXPECT_FALSE(done.result.status);
    }
    // The late request has a completion of its own and is not just part of the count.
    EXPECT_EQ(recorder_->byKey(4).key, 4);
    EXPECT_EQ(server.acceptedConnections(), 3) << "nothing sent after invalidation";
}

TEST_F(HttpSessionTest, DestroyingTheSessionCancelsOutstandingTasks)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        exchange.readRequest(request);
        exchange.holdForever();
    });
    auto session = makeSession();
    session->dataTask(get(server.url("/a")), recorder_->completion(1));
    session->dataTask(get(server.url("/b")), recorder_->completion(2));
    ASSERT_TRUE(test::runUntil([&] { return server.acceptedConnections() == 2; }));
    // Nothing is waited for after this: both completions have to be in the list by the time the
    // destructor returns.
    session.reset();

    // The session's queue ran what it had been sent before it went.
    auto completions = recorder_->completions();
    ASSERT_EQ(completions.size(), 2u);
    for (const auto& done : completions)
        expectError(done, Kind::Cancelled);
}

TEST_F(HttpSessionTest, CancelEndsOnlyThatTask)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        // The second request answers after 300 ms, which leaves it in flight while the first is
        // cancelled.
        if (request.target == "/hold")
            exchange.holdForever();
        else if (exchange.pause(300ms))
            exchange.respond(200, "late");
    });
    auto session = makeSession();
    auto held = session->dataTask(get(server.url("/hold")), recorder_->completion(1));
    session->dataTask(get(server.url("/slow")), recorder_->completion(2));
    // Both are connected before the cancellation, so it has to pick out one of two running
    // transfers.
    ASSERT_TRUE(test::runUntil([&] { return server.acceptedConnections() == 2; }));
    session->cancel(held);
    ASSERT_TRUE(recorder_->waitForCompletions(2));
    session->cancel(held); // Already ended: nothing happens.
    session.reset();

    auto completions = recorder_->completions();
    ASSERT_EQ(completions.size(), 2u);
    // The cancelled request completes first, as the other is still waiting for its answer.
    EXPECT_EQ(completions[0].key, 1);
    expectError(completions[0], Kind::Cancelled);
    EXPECT_EQ(completions[1].key, 2);
    EXPECT_EQ(completions[1].result.status, 200);
}

TEST_F(HttpSessionTest, HeaderFieldsThatCannotGoAsTheyAreAreRefusedBeforeAnythingIsSent)
{
    Seen seen;
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        seen.add(request);
        exchange.respond(200, "ok");
    });
    // Each breaks one rule. The values have line breaks, a zero byte (given with its length, so it
    // is not cut off there), a bell, a tab, letters outside ASCII and one byte too many; the names
    // have a colon, a blank and no text at all.
    const std::vector<std::pair<std::string, std::string>> refused = {
        { "X-ZEL-Token", "abc\r\nX-Evil: 1" },
        { "X-ZEL-Token", "abc\n" },
        { "X-ZEL-Token", std::string("abc\0def", 7) },
        { "X-ZEL-Token", "abc\adef" },
        { "X-ZEL-Token", "abc\tdef" },
        { "X-ZEL-Version", "phiên bản" },
        { "X-ZEL-Sig", std::string(HttpRequest::maxHeaderValueBytes + 1, 's') },
        { "X-ZEL:Token", "abc" },
        { "X ZEL", "abc" },
        { "", "abc" },
    };
    auto session = makeSession();
    for (std::size_t i = 0; i < refused.size(); ++i) {
        HttpRequest request = get(server.url("/refused"));
        request.headers = { refused[i] };
        session->dataTask(std::move(request), recorder_->completion(static_cast<int>(i)));
    }
    ASSERT_TRUE(recorder_->waitForCompletions(refused.size()));
    for (const auto& done : recorder_->completions()) {
        SCOPED_TRACE(done.key);
        // The refusal arrives like any other completion, not as a failure of the call.
        expectOnSessionQueue(done);
        expectError(done, Kind::BadHeader);
    }

    // The longest value and every printable character go as they are.
    const std::string printable = [] {
        std::string text;
        // Runs from the blank to the tilde, 95 characters, and stops before DEL, which is a
        // control character.
        for (char c = 0x20; c < 0x7F; ++c)
            text += c;
        return text;
    }();
    HttpRequest accepted = get(server.url("/accepted"));
    // The value at exactly the longest length allowed, where the refused one above had one byte
    // more. The printable text starts with a blank, and the letters around it keep that from being
    // trimmed as space around the value.
    accepted.headers = { { "X-ZEL-Sig", std::string(HttpRequest::maxHeaderValueBytes, 's') },
        { "X-ZEL-Version", "a" + printable + "z" } };
    // Sent on the same session, which shows that refusals leave it usable.
    session->dataTask(std::move(accepted), recorder_->completion(100));
    ASSERT_TRUE(recorder_->waitForCompletions(refused.size() + 1));
    session.reset();

    EXPECT_EQ(recorder_->byKey(100).result.status, 200);
    auto requests = seen.all();
    ASSERT_EQ(requests.size(), 1u) << "nothing of a refused request reached the peer";
    EXPECT_EQ(requests[0].target, "/accepted");
    EXPECT_EQ(requests[0].header("X-ZEL-Sig"), std::string(HttpRequest::maxHeaderValueBytes, 's'));
    EXPECT_EQ(requests[0].header("X-ZEL-Version"), "a" + printable + "z");
}

// Peers that send more than a request holds, each in its own way. The
// request holds 4 KiB.
TEST_F(HttpSessionTest, AnswersLongerThanTheRequestHoldsEndWithTooLargeAndNeverHoldMore)
{
    constexpr std::size_t limit = 4096;
    TestServer server([](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        std::string filler(16 * 1024, ' ');
        // The two sides of the limit: 4096 bytes pass, 4097 do not.
        if (request.target == "/exact") {
            exchange.respond(200, std::string(limit, 'x'));
        } else if (request.target == "/one-more") {
            exchange.respond(200, std::string(limit + 1, 'x'));
        } else if (request.target == "/endless") {
            // Gives no length, so the only natural end of this body is the close of the
            // connection.
            exchange.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"kind\":\"zel-nivra-robot\"}");
            // Goes on until sending fails, which happens once the client has given up and closed.
            while (exchange.send(filler)) { }
        } else if (request.target == "/announced") {
            // Announces a million million bytes and sends two. The request has to end on the
            // announcement alone, or it would wait in silence until it timed out.
            exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n{}");
            exchange.holdForever();
        } else if (request.target == "/endless-headers") {
            // The head never ends, so no byte of body arrives; the request is bounded here as
            // well.
            exchange.send("HTTP/1.1 200 OK\r\n");
            while (exchange.send("X-Filler: " + std::string(1000, 'h') + "\r\n")) { }
        }
    });
    const std::vector<std::string> tooLarge = { "/one-more", "/endless", "/announced", "/endless-headers" };
    auto session = makeSession();
    for (std::size_t i = 0; i < tooLarge.size(); ++i) {
        HttpRequest request = get(server.url(tooLarge[i]), 10s);
        request.maxBodyBytes = limit;
        session->dataTask(std::move(request), recorder_->completion(static_cast<int>(i)));
    }
    HttpRequest exact = get(server.url("/exact"));
    exact.maxBodyBytes = limit;
    // The body that just fits goes through download(), which keeps to the same limit.
    session->download(std::move(exact), recorder_->onProgress(), recorder_->completion(100));
    ASSERT_TRUE(recorder_->waitForCompletions(tooLarge.size() + 1));
    session.reset();

    for (std::size_t i = 0; i < tooLarge.size(); ++i) {
        SCOPED_TRACE(tooLarge[i]);
        const auto& done = recorder_->byKey(static_cast<int>(i));
        expectError(done, Kind::TooLarge);
        // Looks at the capacity and not the size: memory set aside for the announced length would
        // show here even though it was never filled.
        EXPECT_LE(done.result.body.capacity(), limit) << "held no more than the limit, nor reserved it";
    }
    const auto& exactly = recorder_->byKey(100);
    EXPECT_FALSE(exactly.result.error);
    EXPECT_EQ(exactly.result.body.size(), limit);
}

TEST_F(HttpSessionTest, ADeadlineEndsARequestThatKeepsTrickling)
{
    // A byte every 50 ms: never silent for its 300 ms timeout.
    TestServer server([](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        // At 50 ms a byte the 1000 bytes would take 50 seconds, so only the deadline can end this
        // request early.
        exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
        while (exchange.pause(50ms) && exchange.send("x")) { }
    });
    auto session = makeSession();
    auto started = Clock::now();
    HttpRequest request = get(server.url("/ping"), 300ms);
    // Counts from the start of the request whatever arrives, whereas the timeout starts afresh
    // with each byte.
    request.deadline = 700ms;
    session->dataTask(std::move(request), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    expectError(done, Kind::TimedOut);
    EXPECT_GE(done.at - started, 700ms);
    // The head had arrived before the deadline, so its status is kept beside the error.
    EXPECT_EQ(done.result.status, 200);
}

// Long transfers with a floor on their pace, in short windows: what moves
// too slowly fails within about two windows (one to see it, one the first
// window's buffers may hide), never silent for the idle timeout; what moves
// just above the floor, or thinks silently once it has a body, passes.
TEST_F(HttpSessionTest, ASpeedFloorEndsTransfersThatCrawlAndAnAnswerDeadlineEndsTheAnswerToABody)
{
    // 20,000 bytes a second, judged over windows of 200 ms, which makes 4000 bytes a window.
    constexpr HttpRequest::SpeedFloor floor { 20'000, 200ms };
    // At 30,000 bytes a second this lasts one second, or five windows.
    constexpr std::size_t steadyBytes = 30'000;
    Seen seen;
    // How much of the body the crawling peer has taken. Its handler never gets to seen.add(), so
    // it is kept here.
    std::atomic<std::size_t> crawled = 0;
    TestServer server(
        [&](Exchange& exchange) {
            Request request;
            if (!exchange.readHead(request))
                return;
            const std::string& target = request.target;
            if (target == "/upload-crawl") {
                // A robot that takes 1 KiB every 100 ms: 10 KB/s, half the floor.
                while (exchange.readBodyBytes(request, std::min(request.contentLength(), request.body.size() + 1024))
                    && request.body.size() < request.contentLength() && exchange.pause(100ms))
                    crawled = request.body.size();
                return;
            }
            // The other paths take the whole body first; for a download it is empty.
            if (!exchange.readBody(request))
                return;
            seen.add(request);
            if (target == "/download-trickle") {
                // A byte every 20 ms: never silent for the idle timeout.
                exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
                while (exchange.pause(20ms) && exchange.send("x")) { }
            } else if (target == "/download-steady" || target == "/upload-answer-steady") {
                // 1.5 times the floor, paced by the clock so that late wakeups
                // catch up.
                exchange.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(steadyBytes)
                    + "\r\nConnection: close\r\n\r\n");
                auto started = Clock::now();
                std::size_t sent = 0;
                while (sent < steadyBytes && exchange.pause(10ms)) {
                    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
                    // 30 bytes for each millisecond since the start. A handler that wakes at 25 ms
                    // owes 750 bytes in all and sends what is lacking, so a late wakeup does not
                    // lower the average pace.
                    std::size_t due = std::min<std::size_t>(steadyBytes, 30 * elapsed.count());
                    if (due > sent && !exchange.send(std::string(due - sent, 's')))
                        return;
                    sent = std::max(sent, due);
                }
            } else if (target == "/upload-answer-trickle") {
                // The whole body taken, the answer comes at 5 KB/s: moving,
                // but for far longer than the answer may take.
                exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
                while (exchange.pause(20ms) && exchange.send(std::string(100, 'a'))) { }
            } else if (target == "/upload-thinks") {
                // Silent for three windows once it has the body, then a
                // short answer.
                if (exchange.pause(600ms))
                    exchange.respond(200, "flashed");
            }
        },
        { "127.0.0.1" }, 64 * 1024);

    enum class Transfer { Download, Upload };
    struct Case {
        std::string path;
        Transfer kind;
        // The time allowed for the answer to an upload. The downloads leave it out, as they are
        // held by the speed floor.
        std::optional<std::chrono::milliseconds> answerDeadline;
        // None: the transfer succeeds.
        std::optional<Kind> error;
        // Bounds on the time from the request's own start to its completion. The lower one shows
        // that nothing ended too soon, the upper one which rule ended it.
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds atMost;
        // Whether the peer had all of the upload's body before it answered.
        bool bodyTaken = true;
    };
    // Where an error is expected, the upper bound is well below the 5 s idle timeout, so that
    // cannot be the cause. The trickled answer to an upload moves at 5 KB/s, under the floor, yet
    // has to last its full 700 ms: the answer deadline governs it, not the floor. The same goes
    // for the peer that thinks for 600 ms.
    const std::vector<Case> cases {
        { "/download-trickle", Transfer::Download, std::nullopt, Kind::TimedOut, 200ms, 1500ms },
        { "/download-steady", Transfer::Download, std::nullopt, std::nullopt, 900ms, 5s },
        { "/upload-crawl", Transfer::Upload, 5s, Kind::TimedOut, 200ms, 2s, false },
        { "/upload-answer-trickle", Transfer::Upload, 700ms, Kind::TimedOut, 700ms, 2s },
        { "/upload-answer-steady", Transfer::Upload, 5s, std::nullopt, 900ms, 5s },
        { "/upload-thinks", Transfer::Upload, 5s, std::nullopt, 600ms, 5s },
    };
    HttpSession::Configuration configuration;
    // Keeps little of the body in the system's buffer, so the crawling peer's pace is soon felt by
    // the sender.
    configuration.sendBufferBytes = 32 * 1024;
    auto session = makeSession(configuration);
    // At 10 KB/s these 4 MiB would take nearly seven minutes, so the crawling upload cannot finish
    // by chance.
    auto body = std::make_shared<const std::vector<std::uint8_t>>(patterned(4 * 1024 * 1024));
    std::vector<Clock::time_point> started;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        HttpRequest request = get(server.url(cases[i].path), 5s);
        request.speedFloor = floor;
        request.answerDeadline = cases[i].answerDeadline;
        // All the transfers run side by side, each timed from its own start.
        started.push_back(Clock::now());
        if (cases[i].kind == Transfer::Download)
            session->download(std::move(request), recorder_->onProgress(static_cast<int>(i)),
                recorder_->completion(static_cast<int>(i)));
        else
            session->upload(std::move(request), body, recorder_->completion(static_cast<int>(i)));
    }
    ASSERT_TRUE(recorder_->waitForCompletions(cases.size(), 20s));
    session.reset();

    auto heard = seen.all();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        const auto& done = recorder_->byKey(static_cast<int>(i));
        if (c.error) {
            expectError(done, *c.error);
        } else {
            EXPECT_FALSE(done.result.error) << done.result.error->detail;
            EXPECT_EQ(done.result.status, 200);
        }
        EXPECT_GE(done.at - started[i], c.atLeast);
        EXPECT_LE(done.at - started[i], c.atMost);
        if (!c.bodyTaken) {
            // The upload was ended while the peer still had body to take.
            EXPECT_LT(crawled.load(), body->size());
        } else if (c.kind == Transfer::Upload) {
            auto request = std::find_if(heard.begin(), heard.end(), [&](const Request& r) { return r.target == c.path; });
            ASSERT_NE(request, heard.end());
            EXPECT_EQ(request->body.size() == body->size(), c.bodyTaken) << request->body.size();
        }
    }
    // Keys 1 and 5 are places in the table, /download-steady and /upload-thinks, and have to
    // follow if its rows move.
    EXPECT_EQ(recorder_->byKey(1).result.body.size(), steadyBytes);
    EXPECT_EQ(recorder_->byKey(5).result.bodyText(), "flashed");
}

// Where redirects lead: one server that redirects as the test's path asks,
// another host and another port on the same host that record whatever
// reaches them. A request follows redirects on its own origin only, and
// only where its own rule allows; any other redirect is the answer.
TEST_F(HttpSessionTest, RedirectsAreFollowedOnTheRequestsOwnOriginOnlyAndWhereItAllows)
{
    // Filled by both other servers; it has to stay empty.
    Seen elsewhere;
    auto record = [&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        elsewhere.add(request);
        exchange.respond(200, "elsewhere");
    };
    TestServer otherHost(record, { "127.0.0.2" });
    TestServer otherPort(record, { "127.0.0.1" });
    Seen home;
    // Known only when the server has its port, so it is filled in after the server is made. The
    // handler reads it by reference, and no request is sent before that.
    std::string ownOrigin;
    TestServer server([&](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        home.add(request);
        const std::string& target = request.target;
        // A redirect with a body and a header of its own, so that a result tells whether the
        // redirect or its target was kept.
        auto moveTo = [&](const std::string& location) {
            exchange.respond(302, "{\"kind\":\"zel-nivra-robot\"}", { { "Location", location }, { "X-Hop", "first" } });
        };
        if (target == "/relative")
            moveTo("/files/arrived");
        else if (target == "/absolute")
            moveTo(ownOrigin + "/files/arrived");
        else if (target == "/other-host")
            moveTo(otherHost.url("/files/arrived"));
        else if (target == "/other-port")
            moveTo(otherPort.url("/files/arrived"));
        else if (target == "/other-scheme")
            moveTo("https" + ownOrigin.substr(4) + "/files/arrived");
        else if (target == "/outside")
            moveTo("/private/arrived");
        else if (target.starts_with("/loop"))
            moveTo(target + "/again");
        else
            exchange.respond(200, "arrived");
    });
    // For the path with another scheme the handler cuts off the first four letters, "http", and
    // puts "https" in front, leaving host and port the same.
    ownOrigin = server.url("");

    struct Case {
        std::string path;
        HttpRequest::Redirects redirects;
        int status;
        std::string body;
    };
    const std::vector<Case> cases {
        { "/relative", HttpRequest::Redirects::Never, 302, "{\"kind\":\"zel-nivra-robot\"}" },
        { "/relative", HttpRequest::Redirects::Follow, 200, "arrived" },
        { "/absolute", HttpRequest::Redirects::Follow, 200, "arrived" },
        { "/other-host", HttpRequest::Redirects::Follow, 302, "{\"kind\":\"zel-nivra-robot\"}" },
        { "/other-port", HttpRequest::Redirects::Follow, 302, "{\"kind\":\"zel-nivra-robot\"}" },
        { "/other-scheme", HttpRequest::Redirects::Follow, 302, "{\"kind\":\"zel-nivra-robot\"}" },
        // On the origin, but not where the request allows.
        { "/outside", HttpRequest::Redirects::Follow, 302, "{\"kind\":\"zel-nivra-robot\"}" },
        // Five redirects at most.
        { "/loop", HttpRequest::Redirects::Follow, 302, "{\"kind\":\"zel-nivra-robot\"}" },
    };
    auto session = makeSession();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        HttpRequest request = get(server.url(cases[i].path));
        request.redirects = cases[i].redirects;
        request.headers = { { "X-ZEL-Token", "secret" } };
        // The request's own rule, asked on top of the check of the origin: whatever lies under
        // /private/ is turned down.
        request.mayRedirectTo = [](std::string_view url) { return url.find("/private/") == std::string_view::npos; };
        session->dataTask(std::move(request), recorder_->completion(static_cast<int>(i)));
    }
    ASSERT_TRUE(recorder_->waitForCompletions(cases.size()));
    session.reset();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        const auto& result = recorder_->byKey(static_cast<int>(i)).result;
        // A redirect that is not followed is no failure: its status and body are the result.
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.status, cases[i].status);
        EXPECT_EQ(result.bodyText(), cases[i].body);
        // X-Hop is sent with redirects only, so it is there exactly when the redirect itself is
        // the answer.
        EXPECT_EQ(result.header("X-Hop").has_value(), cases[i].status == 302) << "only the final response is kept";
    }
    EXPECT_TRUE(elsewhere.all().empty()) << "nothing reached another host or port";
    // Not even a connection was opened, let alone a request with the token sent.
    EXPECT_EQ(otherHost.acceptedConnections() + otherPort.acceptedConnections(), 0);
    auto heard = home.all();
    // The two rows that follow a redirect to its end: /relative with Follow, and /absolute.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Request& r) { return r.target == "/files/arrived"; }), 2);
    // Includes the requests made by following: on the same origin the headers go along.
    for (const auto& request : heard)
        EXPECT_EQ(request.header("X-ZEL-Token"), "secret") << request.target;
    // The first request and five redirects, each adding "/again" to the path. The sixth redirect
    // is handed back as the answer.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Request& r) { return r.target.starts_with("/loop"); }), 6);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Request& r) { return r.target.starts_with("/private"); }), 0);
}

TEST_F(HttpSessionTest, ARedirectFromHttpsNeverLeadsDownToHttp)
{
    nettest::TestCertificates certificates;
    TestServer plain([](Exchange& exchange) {
        Request request;
        if (exchange.readRequest(request))
            exchange.respond(200, "plain");
    });
    httplib::SSLServer server(certificates.serverCertificate(), certificates.serverKey());
    std::string plainUrl = plain.url("/image.bin");
    server.Get("/down", [&](const httplib::Request&, httplib::Response& response) { response.set_redirect(plainUrl); });
    server.Get("/up", [&](const httplib::Request&, httplib::Response& response) { response.set_redirect("/image.bin"); });
    server.Get("/image.bin", [](const httplib::Request&, httplib::Response& response) { response.set_content("secure", "text/plain"); });
    // Bound here and not on the thread, so the port is known and connections can queue before the
    // server starts to listen.
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    HttpSession::Configuration configuration;
    // Without this authority the TLS handshake would fail, and no redirect would ever be seen.
    configuration.extraCaFile = certificates.authorityFile();
    auto session = makeSession(configuration);
    // /up is the counterpart: it shows that redirects are followed over https, so /down was
    // stopped for where it leads.
    for (std::string path : { "/down", "/up" }) {
        HttpRequest request = get("https://127.0.0.1:" + std::to_string(port) + path);
        request.redirects = HttpRequest::Redirects::Follow;
        session->dataTask(std::move(request), recorder_->completion(path == "/down" ? 1 : 2));
    }
    ASSERT_TRUE(recorder_->waitForCompletions(2));
    session.reset();
    // Makes the listening call on the thread return. Joining has to follow, because the thread
    // uses the local server.
    server.stop();
    serving.join();

    // The redirect itself comes back, and the plain server never sees a connection.
    EXPECT_EQ(recorder_->byKey(1).result.status, 302);
    EXPECT_EQ(plain.acceptedConnections(), 0);
    EXPECT_EQ(recorder_->byKey(2).result.status, 200);
    EXPECT_EQ(recorder_->byKey(2).result.bodyText(), "secure");
}

TEST_F(HttpSessionTest, FollowsRedirectsAndKeepsOnlyTheFinalResponse)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        if (!exchange.readRequest(request))
            return;
        if (request.target == "/old")
            exchange.respond(302, "moved away", { { "Location", "/new" }, { "X-Hop", "first" } });
        else
            exchange.respond(200, "moved here");
    });
    auto session = makeSession();
    HttpRequest request = get(server.url("/old"));
    request.redirects = HttpRequest::Redirects::Follow;
    // Goes through download(), so that progress is watched across the redirect as well.
    session->download(std::move(request), recorder_->onProgress(), recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    const auto& done = recorder_->only();
    EXPECT_EQ(done.result.status, 200);
    // Nothing of the redirect's own body stands in front of it.
    EXPECT_EQ(done.result.bodyText(), "moved here");
    EXPECT_FALSE(done.result.header("X-Hop"));
    // Both bodies are 10 bytes long. If the first were counted towards the second, the fraction
    // would reach 20 / 10 = 2.
    for (const auto& report : recorder_->progress())
        EXPECT_LE(report.fraction, 1.0);
}

TEST_F(HttpSessionTest, ADelegateThatIsGoneMissesReportsHarmlessly)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        if (exchange.readRequest(request))
            exchange.respond(200, "ok");
    });
    auto gone = std::make_shared<Recorder>();
    auto session = std::make_unique<HttpSession>(HttpSession::Configuration {}, gone);
    // This recorder is not the delegate. It watches only so that the completion can note its
    // queue.
    recorder_->watch(*session);
    // Drops the test's only pointer to the delegate before the upload starts, so its reports find
    // nobody.
    gone.reset();
    session->upload(get(server.url("/api/ota")), std::make_shared<const std::vector<std::uint8_t>>(patterned(200'000)),
        recorder_->completion());
    ASSERT_TRUE(recorder_->waitForCompletions(1));
    session.reset();

    EXPECT_EQ(recorder_->only().result.status, 200);
    EXPECT_TRUE(recorder_->reports().empty());
}

TEST_F(HttpSessionTest, HttpsPeersAreVerifiedAgainstTheSystemStoreAndTheExtraAuthority)
{
    nettest::TestCertificates certificates;
    httplib::SSLServer server(certificates.serverCertificate(), certificates.serverKey());
    server.Get("/app/", [](const httplib::Request&, httplib::Response& response) { response.set_content("secure", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    // One row for each peer to try; either a status or an error is expected, and the other is left
    // empty.
    struct Case {
        std::string extraCaFile;
        std::string host;
        std::optional<int> status;
        std::optional<Kind> error;
    };
    // Without the extra file only the system's store counts, which does not know the test's
    // authority.
    const std::vector<Case> cases = {
        { "", "127.0.0.1", std::nullopt, Kind::TlsFailure },
        { certificates.authorityFile(), "127.0.0.1", 200, std::nullopt },
        // The certificate names 127.0.0.1 only: the name is checked too.
        { certificates.authorityFile(), "localhost", std::nullopt, Kind::TlsFailure },
        { "/nonexistent/authority.pem", "127.0.0.1", std::nullopt, Kind::TlsFailure },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].extraCaFile + " " + cases[i].host);
        // A recorder for each case, so that only() sees one completion. It is declared before the
        // session and so outlives it.
        auto recorder = std::make_shared<Recorder>();
        HttpSession::Configuration configuration;
        configuration.extraCaFile = cases[i].extraCaFile;
        HttpSession session(configuration);
        recorder->watch(session);
        session.dataTask(get("https://" + cases[i].host + ":" + std::to_string(port) + "/app/"), recorder->completion());
        ASSERT_TRUE(recorder->waitForCompletions(1));
        const auto& done = recorder->only();
        EXPECT_EQ(done.result.status, cases[i].status);
        if (cases[i].error) {
            expectError(done, *cases[i].error);
        } else {
            EXPECT_FALSE(done.result.error) << done.result.error->curlCode;
            EXPECT_EQ(done.result.bodyText(), "secure");
        }
    }
    // Every session has ended by now, each at the end of its turn of the loop.
    server.stop();
    serving.join();
}

}

// With every proxy variable pointing at a recording proxy: a request that
// goes as the desktop says reaches the server through the proxy (an
// absolute URI for http, a tunnel for https, which this proxy refuses), one
// that goes directly never touches it, whatever it is for and whatever it
// carries.
TEST_F(HttpSessionTest, OnlyRequestsThatAskForTheDesktopsProxyReachIt)
{
    TestServer server([](Exchange& exchange) {
        Request request;
        if (exchange.readRequest(request))
            exchange.respond(200, "from the server");
    });
    test::RecordingProxy proxy;
    // In place before the session is made, and for all of its requests.
    test::ProxyEnvironment environment(proxy.url());
    // No body means that the request has to fail; an empty line means that nothing may reach the
    // proxy.
    struct Case {
        std::string url;
        HttpRequest::Proxy choice;
        std::optional<std::string> body;
        std::string line;
    };
    // Host and port without the scheme, as a CONNECT line names its target.
    const std::string origin = server.url("").substr(std::string("http://").size());
    const Case cases[] = {
        { server.url("/firmware/r1/version.json"), HttpRequest::Proxy::System, "from the server", "GET " + server.url("/firmware/r1/version.json") + " HTTP/1.1" },
        { "https://" + origin + "/firmware/r1.bin", HttpRequest::Proxy::System, std::nullopt, "CONNECT " + origin + " HTTP/1.1" },
        { server.url("/api/pair/confirm"), HttpRequest::Proxy::None, "from the server", "" },
        { server.url("/ping"), HttpRequest::Proxy::None, "from the server", "" },
    };
    auto session = makeSession();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        // The requests go one at a time, so any line added after this count belongs to this
        // request.
        auto before = proxy.requestLines().size();
        HttpRequest request = get(cases[i].url);
        request.proxy = cases[i].choice;
        request.headers.emplace_back("X-ZEL-Token", "token-" + std::to_string(i));
        session->dataTask(std::move(request), recorder_->completion());
        // The recorder serves all the cases, so the count to wait for grows by one each time.
        ASSERT_TRUE(recorder_->waitForCompletions(static_cast<int>(i) + 1));
        // Kept in a variable, because the reference below points into this copy.
        auto completions = recorder_->completions();
        const auto& done = completions.back();
        if (cases[i].body) {
            ASSERT_FALSE(done.result.error) << done.result.error->detail;
            EXPECT_EQ(done.result.body, bytes(*cases[i].body));
        } else {
            EXPECT_TRUE(done.result.error) << "the proxy refuses every tunnel";
        }
        auto lines = proxy.requestLines();
        if (cases[i].line.empty()) {
            EXPECT_EQ(lines.size(), before) << "a direct request never reaches the proxy";
        } else {
            ASSERT_EQ(lines.size(), before + 1);
            // The form of the line tells how the proxy was used: a whole address after GET for
            // http, only host and port after CONNECT for https.
            EXPECT_EQ(lines.back(), cases[i].line);
        }
    }
    // "token-2" went with the third row, the first that goes directly. It is looked for in every
    // head the proxy received, not just in the request lines.
    for (const auto& head : proxy.headerBlocks())
        EXPECT_EQ(head.find("token-2"), std::string::npos) << "no robot's token ever reaches a proxy";
}
