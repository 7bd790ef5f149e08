// Whole update runs against the robot and service simulators on loopback,
// read through the run's delegate with nothing on screen: every request the
// peers heard, every text and fraction reported, the questions and the
// answers given, and the outcome, in virtual time where the run waits.

#include "FirmwareRunHarness.h"

#include "Ed25519Key.h"

#include "firmware/FirmwareRun.h"
#include "firmware/FirmwareTransfer.h"

#include "platform/crypto/Sha256.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/TransportError.h"
#include "platform/store/SecureStore.h"

#include "support/NameLookups.h"
#include "support/RecordingProxy.h"
#include "support/TransportTexts.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using fwtest::FirmwareRunHarness;
using fwtest::Outcome;
using Event = fwtest::FirmwareRunRecorder::Event;
using Kind = Event::Kind;
using Script = fwtest::FirmwareRunRecorder::Script;
using ErrorKind = platform::TransportError::Kind;

const std::string failed = "Không nạp được";
// Also the title when the image was sent but the robot did not come back in time, so the message
// is what tells the two endings apart.
const std::string done = "Nạp firmware";
const std::string backOnNew = "✅ Robot đã chạy firmware 1.1.0.";
// restartWaitOf() finds the start of the wait by this text, so it must equal the run's own text to
// the letter, or no wait is found.
const std::string restarting = "Nạp xong! Robot đang khởi động lại...";

using test::transportText;

// The reason is either the text of a transport error or "HTTP " with the status, for a robot that
// answered with something unusable.
std::string unreachableRobot(const std::string& address, const std::string& reason)
{
    return "Không kết nối được robot " + address + ".\nĐiện thoại và robot phải chung WiFi.\n\n(" + reason + ")";
}

// A robot that reports no version is shown with "?" in its place.
std::string oldFirmware(const std::string& version)
{
    return "Robot đang chạy firmware cũ (" + version + ") chưa hỗ trợ nạp qua app.\n\n"
        + "Cập nhật 1 lần bằng tab \"Cập nhật\" trên trang điều khiển robot (hoặc nạp qua cáp). "
        + "Từ lần sau là nạp được bằng app.";
}

// A hash of the wrong length and an empty signature lead here as well: a malformed value counts as
// a missing one.
const std::string unsignedFirmware = "Firmware trên web chưa được ký cho app (thiếu sha256/sig trong version.json).";
// Ends in a blank because the reason is appended to it. When the manifest is JSON but has no
// firmware object, it stands alone, blank included.
const std::string noManifest = "Không đọc được thông tin firmware trên web. ";

std::string notBack(const std::string& version)
{
    return "Đã gửi firmware " + version + " cho robot. Robot chưa trả lời lại sau khi khởi động — "
        + "đợi thêm chút rồi bấm \"Tìm robot trong WiFi\" (IP có thể đã đổi).";
}

// A peer that answers what the simulators never do, on a loopback address of
// its own, for the few cases that need it. Each route answers with a status
// and a body.
class OddPeer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    // Binds at once, so the address can be used as soon as the constructor returns. A failed bind
    // does not throw: ready() tells, and each test asserts it before it starts a run.
    OddPeer(int port, std::map<std::string, Answer> answers)
        : address(test::freshLoopbackAddress())
        , answers_(std::move(answers))
    {
        // Each connection serves a single request, so no idle kept-alive connection is left for
        // the server to wait on when it stops.
        server_.set_keep_alive_max_count(1);
        // Runs on the server's own threads while the test reads or changes the same members, hence
        // the mutex around both halves.
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                // Written down before the answer is looked up, so a request with no route is heard
                // too, and whatever the run got an answer to is already in the list. The path
                // comes without its query: "/version.json?t=5" is heard as "/version.json".
                Heard heard { request.method + " " + request.path, {}, request.body.size() };
                for (auto& [name, value] : request.headers)
                    heard.headers.emplace_back(name, value);
                heard_.push_back(std::move(heard));
            }
            // The lock is held until the body has been copied into the response, since answer()
            // may replace the entry in the meantime.
            std::lock_guard lock(mutex_);
            auto found = answers_.find(request.method + " " + request.path);
            if (found == answers_.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        };
        // The pattern takes every path, so the handler itself decides about unknown routes, and
        // they are recorded before they get their 404.
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        bound_ = server_.bind_to_port(address, port);
        // Bound is listening: requests wait in the backlog until the thread
        // takes them.
        if (bound_)
            thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~OddPeer()
    {
        // Stopping makes the listening call return, so the join can end. The thread has to be
        // joined before the members it uses are destroyed, and destroying a std::thread that is
        // still joinable would end the program. After a failed bind there is no thread to join.
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    bool ready() const { return bound_; }
    // Sets the answer of a route ("GET /ping").
    void answer(const std::string& route, Answer answer)
    {
        // Routes can be set while the server is already running, which a manifest needs when it
        // has to name the address this peer was given in its constructor.
        std::lock_guard lock(mutex_);
        answers_[route] = std::move(answer);
    }
    std::string origin(int port) const { return "http://" + address + ":" + std::to_string(port); }

    // One request as it arrived.
    struct Heard {
        std::string route;
        std::vector<std::pair<std::string, std::string>> headers;
        std::size_t bodyBytes = 0;

        std::optional<std::string> header(std::string_view name) const
        {
            // Names are compared with their case, as they arrived, and the first match wins. An
            // absent header gives none, which differs from a header that is there with an empty
            // value.
            for (auto& [key, value] : headers) {
                if (key == name)
                    return value;
            }
            return std::nullopt;
        }
    };
    std::vector<Heard> heard() const
    {
        // Returns a copy made under the lock, so the caller can walk it while requests still
        // arrive.
        std::lock_guard lock(mutex_);
        return heard_;
    }

    const std::string address;

private:
    std::map<std::string, Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    httplib::Server server_;
    std::thread thread_;
    bool bound_ = false;
};

// The "/ping" answer of a robot on an odd peer. Each test's robot has an id of
// its own, so tests side by side never share a kept token.
std::string oddRobotInfo(const std::string& id, const std::string& version, bool paired)
{
    // The product line and the update flag are fixed to values that get a run past its first
    // checks, leaving the version and the pairing to the test. The id and version are pasted in
    // unescaped, so they must hold no quotes or backslashes.
    return R"({"id":")" + id + R"(","version":")" + version + R"(","channel":"zel-mini","web_ota":1,"paired":)"
        + (paired ? "true" : "false") + "}";
}

// The text must start with the prefix, which the caller checks. Reading stops at the first
// character that is no digit: "Đang tải firmware... 42%" gives 42, and a text with no digits there
// gives 0.
int percentOf(const std::string& text, const std::string& prefix)
{
    return std::atoi(text.c_str() + prefix.size());
}

// The clock when the run first reported its restart wait, and when its
// outcome came.
struct RestartWait {
    std::chrono::steady_clock::time_point began;
    std::chrono::steady_clock::time_point ended;
};

std::optional<RestartWait> restartWaitOf(const fwtest::FirmwareRunRecorder& recorder)
{
    // The restart text is reported again at every poll; find() gives the first one, which is where
    // the wait begins.
    int began = recorder.find(Kind::Progress, restarting);
    int ended = recorder.find(Kind::Finished);
    // Without both ends there is no wait to measure. Callers assert the result, so a run that
    // failed before its restart shows up as a missing wait and not as a wrong length.
    if (began < 0 || ended < 0)
        return std::nullopt;
    return RestartWait { recorder.events[static_cast<std::size_t>(began)].at, recorder.events[static_cast<std::size_t>(ended)].at };
}

class FirmwareRunTest : public testing::Test {
protected:
    void SetUp() override { fwtest::expectTestSession(); }

    // Starts an update of a robot whose token is already kept, so the run
    // goes from the confirmation straight to the download.
    bool startPaired(const std::string& robotKeys = "", const std::vector<std::string>& serviceArguments = {})
    {
        // The robot and the harness's store get the same token: the robot then reports itself
        // paired, and the run finds a kept token that the robot accepts.
        const std::string token = "tok-" + fwtest::freshRobotId();
        // Extra keys follow the token after a comma, as in "token=tok-1,fault=ota-refuse"; with
        // none the comma is left out too. A robot or service that fails to start ends the helper
        // before any run is made.
        if (!h.startRobot("token=" + token + (robotKeys.empty() ? "" : "," + robotKeys)) || !h.startService(serviceArguments))
            return false;
        h.storeToken(token);
        h.startRun();
        return true;
    }

    FirmwareRunHarness h;
};

// Tables of runs, each case with a harness of its own.
class FirmwareRunTableTest : public testing::Test {
protected:
    void SetUp() override { fwtest::expectTestSession(); }
};

// A kibibyte a second is far below any Wi-Fi link (the demo robots take
// 512 KiB/s), yet bounds a peer that trickles: a 16 MiB image that keeps to
// the floor still goes through, one byte every few seconds never does.
TEST(FirmwareSettingsTest, TheImageMovesAtAKibibyteASecondAndTheRobotAnswersWithinTheUploadTimeout)
{
    auto settings = FirmwareRun::Settings::standard();
    EXPECT_EQ(settings.imageFloor, (platform::HttpRequest::SpeedFloor { 1024, 60s }));
    // Both limits are compared with the number itself and not with each other, so a change to
    // either one is noticed here.
    EXPECT_EQ(settings.uploadAnswerDeadline, 120s);
    EXPECT_EQ(FirmwareTransfer::uploadTimeout, 120s);
}

// Follows one full run from the first ping to the restart. The outcome is waited for first; after
// that the recorded events are complete and can be walked from start to end.
TEST_F(FirmwareRunTest, FirstUpdatePairsSendsTheImageAndSeesTheRobotBackOnTheNewVersion)
{
    ASSERT_TRUE(h.startRobot("version=1.0.0"));
    ASSERT_TRUE(h.startService());
    h.startRun();

    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    // The size is asserted because the next line takes the first element, which must exist.
    ASSERT_EQ(h.recorder->confirmations.size(), 1u);
    const auto& question = h.recorder->confirmations[0];
    EXPECT_EQ(question.title, "Có firmware mới");
    // The size shown is the image's byte count divided by 1024: the 524288 bytes that the robot
    // accepts below make 512 KB.
    EXPECT_EQ(question.message,
        "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (512 KB)\n\n"
        "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). "
        "Nếu bản mới lỗi, robot tự quay về bản cũ.");
    EXPECT_EQ(question.goAhead, "Nạp ngay");

    // The robot took the whole image with the manifest's version, hash and
    // signature (it checks both before it answers 200).
    auto accepted = h.waitForRobotLines("OTA " + h.address + " accepted", 1);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(test::value(accepted[0], "bytes"), "524288");
    EXPECT_EQ(test::value(accepted[0], "version"), "1.1.0");
    EXPECT_EQ(h.waitForRobotLines("PAIRED " + h.address, 1).size(), 1u);

    // Every event in order: each step's text, and a fraction only for the
    // steps that move a bar.
    auto timeline = h.recorder->timeline();
    // The next event to check. Both helpers below move it forward, so the steps are matched
    // strictly in order, and at the end it must equal the number of events.
    std::size_t i = 0;
    auto expectEvent = [&](Kind kind, const std::string& text = "", std::optional<float> fraction = std::nullopt) {
        // A fatal assertion inside a lambda leaves just the lambda. The test goes on, and every
        // later step that finds no event then reports itself by its text.
        ASSERT_LT(i, timeline.size()) << "missing: " << text;
        EXPECT_EQ(timeline[i].kind, kind) << text;
        EXPECT_EQ(timeline[i].text, text);
        // Compared on its own, so that a bar where none belongs fails just like a missing one; the
        // values are compared when both sides have one.
        EXPECT_EQ(timeline[i].fraction.has_value(), fraction.has_value()) << text;
        if (fraction && timeline[i].fraction) {
            EXPECT_FLOAT_EQ(*timeline[i].fraction, *fraction) << text;
        }
        ++i;
    };
    // Steps that report a percentage: rising, each fraction at its percentage.
    auto expectPercentages = [&](const std::string& prefix, int highest, const std::string& tail) {
        // Starts below zero so that a first report of 0% counts as rising, and comes back as -1
        // when no text has the prefix.
        int last = -1;
        while (i < timeline.size() && timeline[i].kind == Kind::Progress && timeline[i].text.starts_with(prefix)) {
            int percent = percentOf(timeline[i].text, prefix);
            // Strictly rising is fair here because timeline() has already folded repeats of the
            // same text, such as a percentage that has not moved between two reports.
            EXPECT_GT(percent, last);
            EXPECT_LE(percent, highest);
            EXPECT_TRUE(timeline[i].text.ends_with(tail)) << timeline[i].text;
            float fraction = timeline[i].fraction.value_or(-1);
            // The text shows the fraction rounded down: "42%" allows from 0.42 up to, but not
            // including, 0.43. The small slack below covers float rounding, and a missing
            // fraction, taken as -1, fails this line.
            EXPECT_GE(fraction, percent / 100.0f - 1e-6f) << timeline[i].text;
            EXPECT_LT(fraction, (percent + 1) / 100.0f) << timeline[i].text;
            last = percent;
            ++i;
        }
        return last;
    };
    auto host = test::value(h.service->readyLine(), "site").substr(7);
    host = host.substr(0, host.find(':'));
    expectEvent(Kind::Progress, "Đang hỏi robot " + h.address + "...");
    expectEvent(Kind::Progress, "Đang kiểm tra firmware mới trên " + host + "...");
    expectEvent(Kind::Confirmation, "Có firmware mới");
    expectEvent(Kind::Progress, "Đang xin ghép đôi với robot...");
    expectEvent(Kind::Code);
    expectEvent(Kind::Progress, "Đang ghép đôi...");
    // This first text names the version in place of a percentage, so the prefix in the next check
    // does not match it and it needs a step of its own.
    expectEvent(Kind::Progress, "Đang tải firmware 1.1.0...", 0.0f);
    EXPECT_EQ(expectPercentages("Đang tải firmware... ", 100, "%"), 100) << "the download's last byte is reported";
    // The robot's page may close before the robot restarts under it, and the
    // screen stays awake from the upload on.
    expectEvent(Kind::WillSendImage);
    expectEvent(Kind::Progress, "Đang gửi firmware sang robot... 0%", 0.0f);
    expectEvent(Kind::KeepsScreenAwake);
    // Stops at 99 because a full upload is reported with the signature text that follows, its bar
    // at 1. The returned value is left unchecked, so the test does not fix which percentages show
    // up on the way.
    expectPercentages("Đang nạp firmware vào robot... ", 99, "%\nĐừng tắt robot, đừng thoát app.");
    expectEvent(Kind::Progress, "Robot đang kiểm tra chữ ký firmware...", 1.0f);
    // No fraction is expected: the wait for the restart has no bar, unlike the step before it.
    expectEvent(Kind::Progress, restarting);
    expectEvent(Kind::Finished, done);
    EXPECT_EQ(i, timeline.size()) << "unexpected event: " << (i < timeline.size() ? timeline[i].text : "");

    // The robot answered the first poll, 6 s after its answer to the upload.
    auto wait = restartWaitOf(*h.recorder);
    ASSERT_TRUE(wait);
    EXPECT_GE(wait->ended - wait->began, FirmwareTransfer::firstPollDelay);
    EXPECT_LT(wait->ended - wait->began, FirmwareTransfer::firstPollDelay + FirmwareTransfer::pollInterval);

    EXPECT_TRUE(h.runUntilEnded()) << "the run still holds its delegate";
}

TEST_F(FirmwareRunTest, AStoredTokenWhileTheRobotReportsPairedSkipsPairing)
{
    ASSERT_TRUE(startPaired());
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    // Reads the lines without waiting for more. That is enough here, since a pairing would have
    // come before the upload that the outcome has already confirmed.
    EXPECT_TRUE(h.robotLines("PAIR").empty()) << "no pairing request was made";
    EXPECT_EQ(h.recorder->count(Kind::Code), 0u);
    // Looks for the pairing words in every text, so a pairing step that is merely announced fails
    // as well as one that is carried out.
    for (auto& text : h.recorder->progressTexts())
        EXPECT_FALSE(text.find("ghép đôi") != std::string::npos) << text;
    EXPECT_EQ(h.recorder->count(Kind::WillSendImage), 1u);
    EXPECT_EQ(h.recorder->count(Kind::KeepsScreenAwake), 1u);
    EXPECT_TRUE(h.runUntilEnded());
}

// A kept token alone does not skip pairing: the robot must also report itself paired. Here it does
// not, so the run asks for the code although a token is there.
TEST_F(FirmwareRunTest, AStoredTokenWhileTheRobotIsNotPairedPairsAgainAndReplacesIt)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    const std::string old = "tok-old-" + fwtest::freshRobotId();
    h.storeToken(old);
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.recorder->count(Kind::Code), 1u);
    auto replaced = h.storedToken();
    ASSERT_TRUE(replaced);
    // Checked against the old value, since a token being there would prove nothing: one was there
    // before the run.
    EXPECT_NE(*replaced, old);
    EXPECT_TRUE(h.runUntilEnded());

    // The new token is the robot's: the next run goes without pairing.
    h.startRun();
    // The robot is on 1.1.0 by now and still takes the same image, so an equal version does not
    // stop an update.
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    // startRun() made a new recorder, so this counts the second run alone, while the robot's lines
    // below cover both runs.
    EXPECT_EQ(h.recorder->count(Kind::Code), 0u);
    // The blank after "PAIR" keeps the "PAIRED" lines out of the count; the one request left is
    // the first run's.
    EXPECT_EQ(h.robotLines("PAIR " + h.address).size(), 1u);
    EXPECT_EQ(h.waitForRobotLines("OTA " + h.address + " accepted", 2).size(), 2u);
    EXPECT_TRUE(h.runUntilEnded());
}

TEST_F(FirmwareRunTest, ARobotWithoutIdKeepsItsTokenUnderItsAddress)
{
    ASSERT_TRUE(h.startRobot("id=-"));
    ASSERT_TRUE(h.startService());
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    // The address stands in for the id that is missing. A robot that sends an id which is empty is
    // treated differently: nothing is kept for it.
    EXPECT_EQ(h.tokenKey(), "fwtoken_" + h.address);
    EXPECT_TRUE(h.storedToken());
}

// The robot holds another token than the kept one, yet reports itself paired. The run therefore
// skips pairing, and the mismatch comes to light when the robot rejects the upload.
TEST_F(FirmwareRunTest, ARejectedTokenIsForgottenAndTheNextRunPairs)
{
    const std::string stale = "tok-stale-" + fwtest::freshRobotId();
    ASSERT_TRUE(h.startRobot("token=tok-robot-" + fwtest::freshRobotId()));
    ASSERT_TRUE(h.startService());
    h.storeToken(stale);
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(),
        (Outcome { failed, "Robot yêu cầu ghép đôi lại. Bấm Nạp firmware lần nữa và nhập mã trên màn hình robot." }));
    EXPECT_FALSE(h.storedToken()) << "the rejected token is removed";
    EXPECT_EQ(h.waitForRobotLines("OTA " + h.address + " rejected token", 1).size(), 1u);
    EXPECT_TRUE(h.runUntilEnded());

    // With the token gone the run pairs, although the robot still says it is paired: both halves
    // are needed to skip the code.
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.recorder->count(Kind::Code), 1u);
    EXPECT_TRUE(h.runUntilEnded());
}

TEST_F(FirmwareRunTest, ARefusalOtherThan401KeepsTheToken)
{
    ASSERT_TRUE(startPaired("fault=ota-refuse"));
    // Read before the outcome is waited for, so that it holds the token as it was before the
    // refusal.
    auto before = h.storedToken();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { failed, "Robot từ chối firmware: Robot đang bận, chưa nhận firmware lúc này" }));
    // Without this, two missing tokens would compare equal below and the test would pass with
    // nothing kept at all.
    ASSERT_TRUE(before);
    EXPECT_EQ(h.storedToken(), before);
    EXPECT_TRUE(h.runUntilEnded());
}

// Runs that end before the confirmation: the robot or the manifest is not
// what an update needs.
struct EarlyFailure {
    // The case's name, shown by SCOPED_TRACE with any failure inside the loop.
    const char* name;
    // Empty: no robot at the address at all.
    std::optional<std::string> robotKeys;
    std::vector<std::string> serviceArguments;
    // A function and not a text, because the address that some messages contain is known once the
    // case's harness has been set up.
    std::function<std::string(const FirmwareRunHarness&)> message;
    // How many manifest requests the service saw.
    std::size_t manifests;
};

TEST_F(FirmwareRunTableTest, RunsThatCannotGoAheadEndBeforeTheQuestion)
{
    // The manifest count shows how far each run got: 0 when the robot's answer already ended it, 1
    // when the manifest did. Statuses other than 200 are named in the message, 204 included, and a
    // 200 whose body cannot be read is reported as "HTTP 200". Empty robot keys mean a robot with
    // its usual settings.
    const std::vector<EarlyFailure> cases {
        { "no robot", std::nullopt, {},
            [](auto& h) { return unreachableRobot(h.address, transportText(ErrorKind::CannotConnect)); }, 0 },
        { "ping 404", "fault=status-404", {}, [](auto& h) { return unreachableRobot(h.address, "HTTP 404"); }, 0 },
        { "ping 204", "fault=status-204", {}, [](auto& h) { return unreachableRobot(h.address, "HTTP 204"); }, 0 },
        { "ping not JSON", "fault=not-utf8", {}, [](auto& h) { return unreachableRobot(h.address, "HTTP 200"); }, 0 },
        { "no app updates", "web-ota=0,version=0.9.1", {}, [](auto&) { return oldFirmware("0.9.1"); }, 0 },
        { "no product line", "channel=-,version=1.0.2", {}, [](auto&) { return oldFirmware("1.0.2"); }, 0 },
        { "no version", "web-ota=0,version=-", {}, [](auto&) { return oldFirmware("?"); }, 0 },
        { "upper-case line", "channel=Zel-Mini", {}, [](auto&) { return "Tên dòng máy không hợp lệ: Zel-Mini"; }, 0 },
        { "dots line", "channel=..", {}, [](auto&) { return "Tên dòng máy không hợp lệ: .."; }, 0 },
        { "manifest 404", "", { "--fault", "manifest-404" }, [](auto&) { return noManifest + "HTTP 404"; }, 1 },
        { "manifest HTML", "", { "--fault", "not-json" }, [](auto&) { return noManifest + "HTTP 200"; }, 1 },
        { "no firmware object", "", { "--fault", "no-firmware" }, [](auto&) { return noManifest; }, 1 },
        { "63-digit hash", "", { "--fault", "sha256-63" }, [](auto&) { return unsignedFirmware; }, 1 },
        { "empty signature", "", { "--fault", "empty-sig" }, [](auto&) { return unsignedFirmware; }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        if (c.robotKeys)
            ASSERT_TRUE(run.startRobot(*c.robotKeys));
        else
            run.address = test::freshLoopbackAddress();
        // Started even for the cases that end at the robot, so that a manifest request made by
        // mistake would be seen and counted.
        ASSERT_TRUE(run.startService(c.serviceArguments));
        run.startRun();
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, c.message(run) }));
        // Compared for equality, so a manifest asked for twice fails like one that was not asked
        // for.
        EXPECT_EQ(run.waitForServiceLines("MANIFEST", c.manifests).size(), c.manifests);
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
        EXPECT_TRUE(run.recorder->confirmations.empty());
        EXPECT_EQ(run.recorder->count(Kind::KeepsScreenAwake), 0u);
        EXPECT_TRUE(run.runUntilEnded());
    }
}

TEST_F(FirmwareRunTableTest, AnAddressThatFormsNoUrlFailsLikeAnUnreachableRobot)
{
    // None of these texts can become a request, so nothing is sent or looked
    // up anywhere. The first two pass the typed-address pattern.
    test::clearNameLookups();
    // Two addresses with parts above 255, an empty one, a port above 65535, and a host name where
    // an address in numbers is needed. Each must come back as a bad URL, before a connection or a
    // name lookup is tried.
    for (const std::string address : { "999.999.999.999", "256.1.1.1", "", "127.0.0.1:99999", "robot.invalid" }) {
        SCOPED_TRACE(address);
        FirmwareRunHarness run;
        run.address = address;
        run.startRun();
        // The message shows the address just as it was typed, the empty one included.
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, unreachableRobot(address, transportText(ErrorKind::BadUrl)) }));
    }
    // Checked once after the loop, so it covers all the addresses. Comparing with an empty list
    // makes a failure print the names that were looked up.
    EXPECT_EQ(test::nameLookups(), std::vector<std::string> {});
}

TEST_F(FirmwareRunTest, AnAddressWithLeadingZerosIsShownAndAskedInDecimal)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    // Every part three digits long: read as octal, "023" would be another
    // host, and "018" a name.
    std::string padded;
    std::istringstream parts(h.address);
    for (std::string part; std::getline(parts, part, '.');)
        padded += (padded.empty() ? "" : ".") + std::string(3 - part.size(), '0') + part;
    // An address whose parts all had three digits already would leave nothing to test.
    ASSERT_NE(padded, h.address);
    // The harness now holds the padded form, as if it had been typed that way, while the decimal
    // form is kept for the text expected below.
    auto address = std::exchange(h.address, padded);
    test::clearNameLookups();
    // The answer is no, since the question alone proves that the robot was reached and its
    // manifest read.
    h.startRun({ [] { return false; } });
    // After a no there is no outcome to wait for, so the test waits until the run has let go of
    // its recorder.
    ASSERT_TRUE(h.runUntilEnded());
    EXPECT_EQ(h.recorder->confirmations.size(), 1u) << "the robot answered at its decimal address";
    auto progress = h.recorder->progressTexts();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Đang hỏi robot " + address + "...");
    EXPECT_EQ(test::nameLookups(), std::vector<std::string> {});
}

TEST_F(FirmwareRunTableTest, AServiceThatCannotBeReachedOrTrustedEndsBeforeTheQuestion)
{
    struct Case {
        const char* name;
        bool https;
        bool trustTestCa;
        std::string reason;
    };
    // The first case expects a refused connection and the second a failed TLS handshake. Both are
    // reported with the manifest's message, because the robot has answered by then.
    const std::vector<Case> cases {
        { "nothing listening", false, true, transportText(ErrorKind::CannotConnect) },
        { "certificate of an unknown CA", true, false, transportText(ErrorKind::TlsFailure) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        ASSERT_TRUE(run.startRobot());
        auto settings = run.settings();
        if (c.https) {
            ASSERT_TRUE(run.startService({}, true));
            // Asked for again, because the settings taken above date from before the service was
            // started and do not describe it.
            settings = run.settings();
        } else {
            // A fresh loopback address where no service was started, so the connection is refused.
            settings.service.baseUrl = "http://" + test::freshLoopbackAddress() + ":8600";
        }
        // Without the test CA the simulator's certificate comes from an unknown issuer. The https
        // case must fail on that alone, so the rest of the settings stay as they are.
        if (!c.trustTestCa)
            settings.extraCaFile.clear();
        run.startRun(settings, run.userScript());
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, noManifest + c.reason }));
        EXPECT_TRUE(run.recorder->confirmations.empty());
    }
}

TEST_F(FirmwareRunTest, TheWholeRunWorksAgainstTheServiceOverHttps)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService({}, true));
    // Guards the test itself: over plain http the run would succeed just the same and prove
    // nothing about TLS.
    ASSERT_TRUE(h.baseUrl.starts_with("https://127.0.0.1:"));
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.waitForServiceLines("DOWNLOAD", 1).size(), 1u);
}

TEST_F(FirmwareRunTest, TheManifestIsAskedForWithTheCurrentSecond)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    // Whole seconds since the epoch, the unit of the manifest's "t", so the values can be compared
    // directly.
    auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    auto before = now();
    std::optional<std::int64_t> after;
    // The question comes right after the manifest, so the clock read here is a close upper end for
    // the time of the request. The no then ends the run without a download.
    h.startRun({ [&] {
        after = now();
        return false;
    } });
    // Waits for the answer to have been given, not for an outcome, which a declined run does not
    // report.
    ASSERT_TRUE(h.runUntil([&] { return after.has_value(); }));
    auto asked = h.waitForServiceLines("MANIFEST zel-mini ", 1);
    ASSERT_EQ(asked.size(), 1u);
    auto t = std::stoll(test::value(asked[0], "t"));
    // Both ends are included: when the whole exchange falls within one second, all three values
    // are equal.
    EXPECT_GE(t, before);
    EXPECT_LE(t, *after);
    EXPECT_TRUE(h.runUntilEnded());
}

// Runs that end in pairing.
TEST_F(FirmwareRunTableTest, PairingFailuresEndWithTheRobotsReason)
{
    // Where each case breaks the pairing: the robot refuses the start, the code is wrong, or the
    // robot is gone before the start or before the confirmation.
    enum class Step { RefuseStart, WrongCode, StopBeforeStart, StopAtCode };
    struct Case {
        const char* name;
        std::string robotKeys;
        Step step;
        std::string message;
    };
    // A robot that answers is quoted with its own reason. One that has gone is reported with a
    // fixed text, whichever of the two requests failed.
    const std::vector<Case> cases {
        { "start refused", "fault=pair-refuse", Step::RefuseStart,
            "Robot không nhận yêu cầu ghép đôi: Robot đang tắt chế độ ghép đôi. Bấm nút trên đầu robot rồi thử lại." },
        { "wrong code", "", Step::WrongCode, "Ghép đôi thất bại: Mã ghép đôi không đúng" },
        { "start unanswered", "", Step::StopBeforeStart, "Robot không nhận yêu cầu ghép đôi: không kết nối được" },
        { "confirm unanswered", "", Step::StopAtCode, "Ghép đôi thất bại: không kết nối được" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        ASSERT_TRUE(run.startRobot(c.robotKeys));
        ASSERT_TRUE(run.startService());
        Script script = run.userScript();
        if (c.step == Step::StopBeforeStart) {
            // The robot stops while the question is open: its ping has been answered already, so
            // the pairing start is the first request to find nobody there.
            script.goAhead = [&] {
                run.robot->stop();
                return true;
            };
        } else if (c.step == Step::WrongCode) {
            script.code = [&]() -> std::optional<std::string> {
                // Six digits, but not the robot's.
                auto code = run.shownCode();
                // Picks a wrong code whatever the robot shows: "000000", or "000001" if the
                // robot's own code happens to be "000000". A code that could not be read also
                // leads to "000000".
                return code == "000000" ? "000001" : "000000";
            };
        } else if (c.step == Step::StopAtCode) {
            script.code = [&]() -> std::optional<std::string> {
                // Stopped once the code is asked for, so the start has gone through and the
                // confirmation fails. The code returned does not matter, as no robot is left to
                // check it.
                run.robot->stop();
                return "123456";
            };
        }
        run.startRun(std::move(script));
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, c.message }));
        // The prompt comes up just in the cases where the start succeeded; a failed start must end
        // the run before the user is asked to type anything.
        EXPECT_EQ(run.recorder->count(Kind::Code), c.step == Step::WrongCode || c.step == Step::StopAtCode ? 1u : 0u);
        EXPECT_FALSE(run.storedToken());
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
    }
}

// A pairing answer that broke off after its status line said 200 is no
// answer: the run ends with the transfer's reason, never at the code prompt
// after a broken start, never with a token after a broken confirmation.
TEST_F(FirmwareRunTableTest, PairingAnswersThatBreakOffEndThePairingWithTheTransfersReason)
{
    enum class Step { Start, Confirm };
    struct Case {
        const char* name;
        std::string fault;
        Step step;
        std::string message;
    };
    const std::string notStarted = "Robot không nhận yêu cầu ghép đôi: ";
    const std::string notPaired = "Ghép đôi thất bại: ";
    // Each start case has its counterpart in the reason, not in the status: all the answers began
    // with a 200, so a run that looked at the status alone would go on.
    const std::vector<Case> cases {
        { "start stalls after its status line", "pair-start-trickle", Step::Start, notStarted + transportText(ErrorKind::TimedOut) },
        { "start cut off", "pair-start-cut", Step::Start, notStarted + transportText(ErrorKind::ConnectionLost) },
        { "start over its cap", "pair-start-huge", Step::Start, notStarted + transportText(ErrorKind::TooLarge) },
        { "confirmation cut off after a whole token", "pair-confirm-cut", Step::Confirm,
            notPaired + transportText(ErrorKind::ConnectionLost) },
        { "confirmation over its cap", "pair-confirm-huge", Step::Confirm, notPaired + transportText(ErrorKind::TooLarge) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        ASSERT_TRUE(run.startRobot("fault=" + c.fault));
        ASSERT_TRUE(run.startService());
        // Set on the real clock and not on the main queue's virtual one, because these answers
        // take real time to stall or break off.
        std::optional<std::chrono::steady_clock::time_point> confirmed;
        Script script = run.userScript();
        script.goAhead = [&] {
            // The measurement starts at the go-ahead, which leaves out the ping and the manifest.
            // The 10 s allowed below are the 8 s of the pairing requests and 2 s of slack.
            confirmed = std::chrono::steady_clock::now();
            return true;
        };
        run.startRun(std::move(script));
        EXPECT_EQ(run.waitForOutcome(15s), (Outcome { failed, c.message }));
        ASSERT_TRUE(confirmed);
        // Within the pairing requests' 8 s, however the answer dragged on.
        EXPECT_LE(std::chrono::steady_clock::now() - *confirmed, 10s);
        EXPECT_EQ(run.recorder->count(Kind::Code), c.step == Step::Start ? 0u : 1u) << "the code prompt came up";
        // Holds for the cut-off confirmation too, where a whole token had arrived: a token from a
        // broken answer is not kept.
        EXPECT_FALSE(run.storedToken());
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
    }
}

TEST_F(FirmwareRunTableTest, AConfirmationWithoutATokenIsAFailedPairing)
{
    const std::string robotInfo = oddRobotInfo(fwtest::freshRobotId(), "1.0.0", false);
    // A 200 is not enough: without a token that is text the pairing has failed. A missing token, a
    // number and a body that is not JSON are all reported by status, while an "error" text in the
    // answer takes the status's place.
    const std::vector<std::pair<std::string, std::string>> cases {
        { R"({"status":"ok"})", "Ghép đôi thất bại: HTTP 200" },
        { R"({"token":42})", "Ghép đôi thất bại: HTTP 200" },
        { "token", "Ghép đôi thất bại: HTTP 200" },
        { R"({"error":"Robot bận, thử lại sau"})", "Ghép đôi thất bại: Robot bận, thử lại sau" },
    };
    for (const auto& [reply, message] : cases) {
        SCOPED_TRACE(reply);
        // The run is given a bare address without a port, so a peer that plays the robot has to
        // listen on this one.
        OddPeer robot(8080,
            { { "GET /ping", { 200, robotInfo } }, { "POST /api/pair/start", { 200, "{}" } },
                { "POST /api/pair/confirm", { 200, reply } } });
        ASSERT_TRUE(robot.ready());
        FirmwareRunHarness run;
        run.address = robot.address;
        ASSERT_TRUE(run.startService());
        // Any code will do, since this peer answers every confirmation alike.
        run.startRun({ [] { return true; }, [] { return "123456"; } });
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, message }));
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
    }
}

TEST_F(FirmwareRunTableTest, AnEntryWithoutAnImageUrlTextIsAStrangeLink)
{
    const std::string robotId = fwtest::freshRobotId();
    const std::string robotInfo = oddRobotInfo(robotId, "1.0.0", true);
    // Version, hash and signature have the right form, so the URL is the one thing wrong with the
    // entry.
    const std::string signedEntry = R"("version":"1.1.0","sha256":")" + std::string(64, 'a') + R"(","sig":"c2ln")";
    // A missing URL and one that is a number both read as empty, so the message ends after its
    // colon. The third is text, but its scheme is not one the run downloads from, and it is shown
    // in full.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "{" + signedEntry + "}", "Link firmware lạ: " },
        { "{" + signedEntry + R"(,"url":7})", "Link firmware lạ: " },
        { "{" + signedEntry + R"(,"url":"ftp://service/firmware/x.bin"})", "Link firmware lạ: ftp://service/firmware/x.bin" },
    };
    for (const auto& [entry, message] : cases) {
        SCOPED_TRACE(entry);
        OddPeer robot(8080, { { "GET /ping", { 200, robotInfo } } });
        ASSERT_TRUE(robot.ready());
        OddPeer web(18610, { { "GET /firmware/zel-mini/version.json", { 200, R"({"firmware":)" + entry + "}" } } });
        ASSERT_TRUE(web.ready());
        FirmwareRunHarness run;
        run.address = robot.address;
        // No simulator was started, so the harness is told by hand which id the peer reports;
        // storeToken() then keeps the token where the run will look for it.
        run.robotId = robotId;
        run.storeToken("tok-" + fwtest::freshRobotId());
        // An empty script uses the defaults: a yes to the question, and no code. The code is not
        // asked for, as the peer reports itself paired and a token is kept.
        run.startRun({ ServiceAddresses { web.origin(18610) }, "" }, {});
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, message }));
    }
}

TEST_F(FirmwareRunTableTest, TheUploadCarriesTokenHashAndSignatureAndTheVersionOnlyWhenThereIsOne)
{
    // 300 * 1024 is 307200 bytes, the size written in the manifest below; the two must change
    // together, or the download is rejected as incomplete.
    const std::string image(300 * 1024, 'z');
    // The real hash of the image, because the run compares it with what it downloaded before it
    // sends anything to the robot.
    const std::string sha256 = platform::Sha256::hex(image).value();
    // Contains "+", "/" and "=", which would show if the value were encoded or trimmed on its way
    // into the header.
    const std::string sig = "c2ln+/==";
    struct Case {
        const char* name;
        std::string versionMember;
        std::optional<std::string> header;
    };
    // The member text brings its own trailing comma, so leaving it out still gives valid JSON.
    const std::vector<Case> cases {
        { "with a version", R"("version":"2.0.0",)", "2.0.0" },
        { "without one", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.header.value_or("");
        // The robot already reports the offered version, so the wait ends at
        // the first poll; without a version that is the empty one.
        const std::string robotId = fwtest::freshRobotId();
        OddPeer robot(8080,
            { { "GET /ping", { 200, oddRobotInfo(robotId, expected, true) } },
                { "POST /api/ota", { 200, R"({"status":"restarting"})" } } });
        // Starts without routes: the manifest has to contain this peer's own address, which is
        // known once the peer exists.
        OddPeer service(18610, {});
        ASSERT_TRUE(robot.ready());
        ASSERT_TRUE(service.ready());
        const std::string base = service.origin(18610);
        // The image URL lies on the same origin and in the same firmware folder as the manifest,
        // as the run requires of every image.
        service.answer("GET /firmware/zel-mini/version.json",
            { 200, R"({"firmware":{)" + c.versionMember + R"("url":")" + base + R"(/firmware/zel-mini/x.bin","size":307200,"sha256":")"
                    + sha256 + R"(","sig":")" + sig + R"("}})" });
        service.answer("GET /firmware/zel-mini/x.bin", { 200, image });

        FirmwareRunHarness run;
        run.address = robot.address;
        run.robotId = robotId;
        const std::string token = "tok-" + fwtest::freshRobotId();
        run.storeToken(token);
        run.startRun({ ServiceAddresses { base }, "" }, {});
        // Without a version the message keeps its blank before the full stop, since the empty
        // version is put in as it is.
        EXPECT_EQ(run.waitForOutcome(), (Outcome { done, "✅ Robot đã chạy firmware " + expected + "." }));

        std::vector<OddPeer::Heard> uploads;
        // The peer hears the pings before and after the upload as well, so the uploads are picked
        // out by route. Exactly one is expected: the image is not sent twice.
        for (auto& heard : robot.heard()) {
            if (heard.route == "POST /api/ota")
                uploads.push_back(heard);
        }
        ASSERT_EQ(uploads.size(), 1u);
        auto& upload = uploads[0];
        // Compares the length; the content was checked against the hash after the download.
        EXPECT_EQ(upload.bodyBytes, image.size());
        EXPECT_EQ(upload.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(upload.header("X-ZEL-Token"), token);
        EXPECT_EQ(upload.header("X-ZEL-Sha256"), sha256);
        EXPECT_EQ(upload.header("X-ZEL-Sig"), sig);
        // Both sides are optional, so without a version the header must be absent, and an empty
        // header would fail.
        EXPECT_EQ(upload.header("X-ZEL-Version"), c.header);
    }
}

TEST_F(FirmwareRunTest, TheCodeIsSentWithoutSurroundingBlanks)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    Script script = h.userScript();
    script.code = [&]() -> std::optional<std::string> {
        auto code = h.shownCode();
        // A code that cannot be read cancels the run; the test then fails at the outcome and does
        // not dereference an empty value.
        if (!code)
            return std::nullopt;
        // Spaces and tabs on both sides, as pasting may add them. The robot accepts the code, so
        // they were taken off before it was sent.
        return " \t" + *code + "\t  ";
    };
    h.startRun(std::move(script));
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.waitForRobotLines("PAIRED " + h.address, 1).size(), 1u);
}

// Runs that end in the transfer.
TEST_F(FirmwareRunTableTest, TransferFailuresEndWithTheirReason)
{
    struct Case {
        const char* name;
        std::string robotKeys;
        std::vector<std::string> serviceArguments;
        std::string message;
        bool downloaded;
        // What the robot said of the upload; empty when none reached it.
        std::string robotSaw;
    };
    // Images signed by a key the robot does not trust.
    auto foreignKey = std::filesystem::path(testing::TempDir()) / ("foreign-signing-key-" + fwtest::freshRobotId() + ".pem");
    // The temporary stream is closed at the end of the statement, so the key is fully written
    // before the service is told to read it.
    std::ofstream(foreignKey) << sim::Ed25519Key::generate().privatePem();
    // The cases follow the order of the checks: status, length, hash, then the robot's verdict. In
    // the second the manifest promises one byte more than the 524288 that arrive, and the message
    // names what arrived. The download cut short counts as downloaded, because the service did
    // begin to send it.
    const std::vector<Case> cases {
        { "image 404", "", { "--fault", "image-404" }, "Tải firmware thất bại: HTTP 404", false, "" },
        { "image one byte short of the size", "", { "--fault", "size-plus-one" },
            "Tải firmware thất bại: tải thiếu (524288 byte)", true, "" },
        { "image changed", "", { "--fault", "bad-image" },
            "Tải firmware thất bại: file tải về bị lỗi (sai SHA-256)", true, "" },
        { "download cut short", "", { "--fault", "truncated" },
            "Tải firmware thất bại: " + transportText(ErrorKind::ConnectionLost), true, "" },
        { "connection dropped during the upload", "fault=ota-drop", {},
            "Robot từ chối firmware: mất kết nối với robot (" + transportText(ErrorKind::ConnectionLost) + ")", true, "dropped" },
        { "image signed by an untrusted key", "", { "--signing-key", foreignKey.string() },
            "Robot từ chối firmware: Chữ ký firmware không hợp lệ", true, "rejected signature" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        const std::string token = "tok-" + fwtest::freshRobotId();
        // The robot and the store share the token, so every case passes the pairing and fails in
        // the transfer itself.
        ASSERT_TRUE(run.startRobot("token=" + token + (c.robotKeys.empty() ? "" : "," + c.robotKeys)));
        ASSERT_TRUE(run.startService(c.serviceArguments));
        run.storeToken(token);
        run.startRun();
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, c.message }));
        // Asks whether any download was seen, without fixing how many, and turns the answer round
        // to match the flag.
        EXPECT_EQ(run.waitForServiceLines("DOWNLOAD", c.downloaded ? 1 : 0).empty(), !c.downloaded);
        if (!c.robotSaw.empty())
            EXPECT_EQ(run.waitForRobotLines("OTA " + run.address + " " + c.robotSaw, 1).size(), 1u);
        else
            EXPECT_TRUE(run.robotLines("OTA").empty()) << "nothing reached the robot";
        // The screen is kept awake only once the image goes to the robot.
        EXPECT_EQ(run.recorder->count(Kind::KeepsScreenAwake), c.robotSaw.empty() ? 0u : 1u);
        // Checked in every case: neither a failed download, a lost connection nor a refused
        // signature means that the token is bad.
        EXPECT_EQ(run.storedToken(), token) << "only a 401 forgets the token";
    }
    // The key is shared by all the cases, so it is removed after the last of them.
    std::filesystem::remove(foreignKey);
}

TEST_F(FirmwareRunTest, AnImageOnAnotherHostIsNeverDownloaded)
{
    ASSERT_TRUE(startPaired("", { "--fault", "foreign-url" }));
    // The port and the path are the ordinary ones, so the host alone makes the link strange. The
    // message shows the link in full.
    EXPECT_EQ(h.waitForOutcome(), (Outcome { failed, "Link firmware lạ: http://127.0.0.2:8600/firmware/zel-mini/zel-mini-1.1.0.bin" }));
    EXPECT_TRUE(h.serviceLines("DOWNLOAD").empty());
    EXPECT_TRUE(h.runUntilEnded());
}

TEST_F(FirmwareRunTableTest, ARobotThatDoesNotComeBackOnTheNewVersionGetsTheSearchAdviceAfterTheDeadline)
{
    struct Case {
        const char* name;
        std::string fault;
        std::string restartLine;
    };
    const std::vector<Case> cases {
        { "never comes back", "boot-never", "GONE " },
        { "comes back on the old version", "boot-old", "RESTARTED " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        run.restartLine = c.restartLine;
        const std::string token = "tok-" + fwtest::freshRobotId();
        ASSERT_TRUE(run.startRobot("token=" + token + ",fault=" + c.fault));
        ASSERT_TRUE(run.startService());
        run.storeToken(token);
        run.startRun();
        // The image was sent, so the title is that of a finished run and the message gives advice
        // instead of reporting a failure.
        EXPECT_EQ(run.waitForOutcome(), (Outcome { done, notBack("1.1.0") }));

        // Tested before each poll only: between 126 s and one poll interval
        // later.
        auto wait = restartWaitOf(*run.recorder);
        // The times come from the main queue's virtual clock, so the check on a wait of two
        // minutes does not depend on how fast the test runs.
        ASSERT_TRUE(wait);
        EXPECT_GT(wait->ended - wait->began, FirmwareTransfer::restartDeadline);
        EXPECT_LE(wait->ended - wait->began, FirmwareTransfer::restartDeadline + FirmwareTransfer::pollInterval);
        EXPECT_EQ(run.recorder->count(Kind::KeepsScreenAwake), 1u);
        if (c.fault == "boot-old") {
            auto back = run.waitForRobotLines("RESTARTED " + run.address, 1);
            ASSERT_EQ(back.size(), 1u);
            // Confirms that the robot did answer again, on 1.0.0: what kept the wait going was the
            // version it reported and not its silence.
            EXPECT_EQ(test::value(back[0], "version"), "1.0.0");
        }
    }
}

TEST_F(FirmwareRunTest, ANoToTheQuestionEndsTheRunWithNothingMoreSent)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    h.startRun({ [] { return false; } });
    // A declined run reports no outcome, so its end shows in the recorder being released; waiting
    // for an outcome would run into the timeout.
    EXPECT_TRUE(h.runUntilEnded()) << "the run let go of its delegate";
    EXPECT_EQ(h.recorder->confirmations.size(), 1u);
    EXPECT_FALSE(h.recorder->outcome) << "a no is the end: nothing more is reported";
    EXPECT_TRUE(h.robotLines("PAIR").empty());
    EXPECT_TRUE(h.serviceLines("DOWNLOAD").empty());
    EXPECT_EQ(h.waitForServiceLines("MANIFEST", 1).size(), 1u);
}

TEST_F(FirmwareRunTest, NoCodeEndsTheRunWithNothingMoreSent)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    std::optional<std::size_t> lines;
    Script script = h.userScript();
    script.code = [&]() -> std::optional<std::string> {
        // Besides checking the prompt, this makes sure the code line has come in before the lines
        // are counted. Were it to arrive later, the count would differ although the robot heard
        // nothing new.
        EXPECT_TRUE(h.shownCode()) << "the robot's code line is in";
        // The robot's log at the moment of the prompt; the same count after the run's end proves
        // that no request followed.
        lines = h.robot->lineCount();
        return std::nullopt;
    };
    h.startRun(std::move(script));
    EXPECT_TRUE(h.runUntilEnded());
    // Fails if the code was not asked for at all, in which case there would be nothing to compare
    // with.
    ASSERT_TRUE(lines);
    EXPECT_FALSE(h.recorder->outcome);
    EXPECT_EQ(h.robot->lineCount(), *lines) << "the robot heard nothing more";
    EXPECT_TRUE(h.serviceLines("DOWNLOAD").empty());
    EXPECT_FALSE(h.storedToken());
}

// Robots and a service that send too much, too slowly, somewhere else or
// what cannot be sent on: each run ends within its step's bound (a trickled
// or endless answer would hold it for minutes), with the step's failure.
TEST_F(FirmwareRunTableTest, HostilePeersEndTheRunBeforeTheQuestion)
{
    // Builds the message for the manifest member at fault. One text serves both a character that
    // cannot go into a header and a value that is too long.
    auto unsendable = [](const std::string& member) {
        return "Thông tin firmware trên web không hợp lệ: \"" + member
            + "\" có ký tự không gửi được cho robot hoặc dài quá 4096 ký tự.";
    };
    // Longer than the 4096 characters the run allows for a header value, and long enough to show
    // that messages are shortened.
    const std::string longLine(5000, 'Z');
    // Where the answer has a cap or a deadline, the transport's text is the reason. A redirect is
    // not followed but reported by its status, 307. A product line of 5000 characters is shown as
    // its first 300 and an ellipsis, so the robot cannot flood the message.
    const std::vector<EarlyFailure> cases {
        { "ping without end", "fault=ping-endless", {},
            [](auto& h) { return unreachableRobot(h.address, transportText(ErrorKind::TooLarge)); }, 0 },
        { "ping announced a terabyte long", "fault=ping-huge-length", {},
            [](auto& h) { return unreachableRobot(h.address, transportText(ErrorKind::TooLarge)); }, 0 },
        { "ping trickled", "fault=ping-trickle", {},
            [](auto& h) { return unreachableRobot(h.address, transportText(ErrorKind::TimedOut)); }, 0 },
        { "ping redirected", "fault=ping-redirect", {}, [](auto& h) { return unreachableRobot(h.address, "HTTP 307"); }, 0 },
        { "product line of 5000 characters", "channel=" + longLine, {},
            [](auto&) { return "Tên dòng máy không hợp lệ: " + std::string(300, 'Z') + "…"; }, 0 },
        { "manifest without end", "", { "--fault", "manifest-endless" },
            [](auto&) { return noManifest + transportText(ErrorKind::TooLarge); }, 1 },
        { "version with a line break", "", { "--fault", "version-crlf" }, [&](auto&) { return unsendable("version"); }, 1 },
        { "version of 5000 characters", "", { "--fault", "version-long" }, [&](auto&) { return unsendable("version"); }, 1 },
        { "signature with a NUL", "", { "--fault", "sig-nul" }, [&](auto&) { return unsendable("sig"); }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        // Every case in this table has robot keys, so the value can be taken without a check; a
        // case without a robot would need the branch the earlier table has.
        ASSERT_TRUE(run.startRobot(*c.robotKeys));
        ASSERT_TRUE(run.startService(c.serviceArguments));
        run.startRun();
        // The short timeout is part of the test: a run that kept reading an endless or trickled
        // answer would miss it.
        EXPECT_EQ(run.waitForOutcome(10s), (Outcome { failed, c.message(run) }));
        EXPECT_EQ(run.waitForServiceLines("MANIFEST", c.manifests).size(), c.manifests);
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty()) << "nothing was downloaded";
        EXPECT_TRUE(run.recorder->confirmations.empty());
    }
}

TEST_F(FirmwareRunTableTest, HostilePeersAfterTheQuestionEndWithTheStepsFailure)
{
    struct Case {
        const char* name;
        std::string robotKeys;
        std::vector<std::string> serviceArguments;
        bool https = false;
        std::function<std::string(const FirmwareRunHarness&)> message;
    };
    const std::string refused = "Robot từ chối firmware: ";
    // A redirect that leaves https, the host or the firmware folder is not followed and ends the
    // run with its own status, 302. A refusal of 40000 characters is cut to 300 and an ellipsis;
    // one of 1 MiB is too long to be read, so just the status is shown.
    const std::vector<Case> cases {
        { "image without end", "", { "--fault", "image-endless" }, false,
            [](auto&) { return "Tải firmware thất bại: " + transportText(ErrorKind::TooLarge); } },
        { "image URL with a backslash", "", { "--fault", "url-backslash" }, false,
            [](auto& h) { return "Link firmware lạ: " + h.baseUrl + "/firmware/zel-mini/..\\x.bin"; } },
        { "image URL with parameters", "", { "--fault", "url-semicolon" }, false,
            [](auto& h) { return "Link firmware lạ: " + h.baseUrl + "/firmware/zel-mini/..;/..;/x.bin"; } },
        { "image redirected from https to http", "", { "--fault", "image-redirect-http" }, true,
            [](auto&) { return std::string("Tải firmware thất bại: HTTP 302"); } },
        { "image redirected to another host", "", { "--fault", "image-redirect-foreign" }, false,
            [](auto&) { return std::string("Tải firmware thất bại: HTTP 302"); } },
        // The same bytes, on the service's own origin, but outside the
        // firmware folder that every image must come from.
        { "image redirected outside the firmware folder", "", { "--fault", "image-redirect-outside" }, false,
            [](auto&) { return std::string("Tải firmware thất bại: HTTP 302"); } },
        { "refusal of 40000 characters", "fault=ota-refuse,error-size=40000", {}, false,
            [&](auto&) { return refused + std::string(300, 'x') + "…"; } },
        { "refusal of 1 MiB", "fault=ota-refuse,error-size=1MiB", {}, false,
            [&](auto&) { return refused + "HTTP 403"; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        const std::string token = "tok-" + fwtest::freshRobotId();
        ASSERT_TRUE(run.startRobot("token=" + token + (c.robotKeys.empty() ? "" : "," + c.robotKeys)));
        ASSERT_TRUE(run.startService(c.serviceArguments, c.https));
        // With the token kept the runs pass straight from the question to the download, so the
        // time limit covers the transfer and little else.
        run.storeToken(token);
        run.startRun();
        EXPECT_EQ(run.waitForOutcome(10s), (Outcome { failed, c.message(run) }));
        // Whatever went wrong, the robot must not have taken an image, the cases that did reach
        // its upload route included.
        EXPECT_TRUE(run.robotLines("OTA " + run.address + " accepted").empty());
        EXPECT_TRUE(run.serviceLines("MIRROR").empty());
    }
}

// An image that crawls, down from the service or in the robot's answer once
// the robot has it, ends the run with the transfer's reason within the bound
// the speed floor and the answer deadline set. The run's are a minute and two;
// here they are one and two seconds, and the peers send a byte every 500 ms.
TEST_F(FirmwareRunTableTest, ATransferThatCrawlsEndsWithItsReasonWithinItsBound)
{
    struct Case {
        const char* name;
        std::string robotKeys;
        std::vector<std::string> serviceArguments;
        std::string message;
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds atMost;
    };
    // The lower bound is the limit set below for that step, so a run that failed earlier for
    // another reason does not pass. The upper one adds 4 s of slack.
    const std::vector<Case> cases {
        { "service trickles the image", "", { "--fault", "image-trickle" },
            "Tải firmware thất bại: " + transportText(ErrorKind::TimedOut), 1s, 5s },
        { "robot trickles its answer after the image", "fault=ota-trickle", {},
            "Robot từ chối firmware: mất kết nối với robot (" + transportText(ErrorKind::TimedOut) + ")", 2s, 6s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareRunHarness run;
        const std::string token = "tok-" + fwtest::freshRobotId();
        ASSERT_TRUE(run.startRobot("token=" + token + (c.robotKeys.empty() ? "" : "," + c.robotKeys)));
        ASSERT_TRUE(run.startService(c.serviceArguments));
        run.storeToken(token);
        auto settings = run.settings();
        // A byte every 500 ms is 2 bytes a second against a floor of 1024, so the download is
        // given up once the one-second window has passed.
        settings.imageFloor = { 1024, 1s };
        // The second case has received the whole image, so the speed floor no longer applies and
        // this deadline ends the wait for the answer.
        settings.uploadAnswerDeadline = 2s;
        std::optional<std::chrono::steady_clock::time_point> confirmed;
        // Starts the measurement at the go-ahead, on the real clock, as the bytes trickle in real
        // time.
        run.startRun(settings, { [&] {
            confirmed = std::chrono::steady_clock::now();
            return true;
        } });
        EXPECT_EQ(run.waitForOutcome(20s), (Outcome { failed, c.message }));
        ASSERT_TRUE(confirmed);
        auto took = std::chrono::steady_clock::now() - *confirmed;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        EXPECT_TRUE(run.robotLines("RESTARTING " + run.address).empty());
    }
}

TEST_F(FirmwareRunTest, AnUploadRedirectedElsewhereSendsNothingThereAndEndsWithTheRedirect)
{
    const std::string thief = test::freshLoopbackAddress();
    // A working robot simulator stands at the redirect's target, so an upload that followed the
    // redirect would leave a line there and not merely fail to connect.
    test::SimulatorProcess other(test::robotSimPath(),
        { "--robot", thief + ",token=stolen", "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(startPaired("fault=ota-redirect,redirect-to=" + thief));
    // A 307 asks for the same request with the same body at the new address, which would hand the
    // image and the token to another host. The run treats it as a refusal.
    EXPECT_EQ(h.waitForOutcome(10s), (Outcome { failed, "Robot từ chối firmware: HTTP 307" }));
    EXPECT_EQ(h.waitForRobotLines("REDIRECT " + h.address + " /api/ota", 1).size(), 1u);
    // Stopped before its lines are read, so the list is complete when it is searched.
    other.stop();
    for (const auto& line : other.lines())
        EXPECT_FALSE(line.starts_with("OTA ")) << "the other host heard of the image or the token: " << line;
    EXPECT_TRUE(h.storedToken()) << "a redirect says nothing of the token";
}

TEST_F(FirmwareRunTableTest, ATokenThatCouldNotBeSentEndsThePairingAndIsNotKept)
{
    // The limits are those of a header value, because the token travels in one with each upload:
    // printable ASCII, at most 4096 characters.
    const std::string badToken = "Ghép đôi thất bại: robot gửi về token không hợp lệ "
                                 "(chỉ được gồm ký tự ASCII in được, tối đa 4096 ký tự).";
    for (const std::string fault : { "token-crlf", "token-nul", "token-control", "token-huge" }) {
        SCOPED_TRACE(fault);
        FirmwareRunHarness run;
        ASSERT_TRUE(run.startRobot("fault=" + fault));
        ASSERT_TRUE(run.startService());
        run.startRun();
        EXPECT_EQ(run.waitForOutcome(), (Outcome { failed, badToken }));
        // The code was typed and the robot answered it, so the token is turned down at the
        // confirmation and not at some later request.
        EXPECT_EQ(run.recorder->count(Kind::Code), 1u);
        EXPECT_FALSE(run.storedToken());
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
    }
}

TEST_F(FirmwareRunTest, AKeptTokenThatCannotBeSentIsForgottenAndTheUserPairsAgain)
{
    // The robot already has a token and so reports itself paired, which by itself would let the
    // run skip the code.
    ASSERT_TRUE(h.startRobot("token=tok-good"));
    ASSERT_TRUE(h.startService());
    // The line break would end the header and start another one, so this value can never be sent
    // as a token.
    h.storeToken("tok\r\nX-Injected: 1");
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.recorder->count(Kind::Code), 1u) << "the robot says it is paired, but the kept token could never go";
    auto kept = h.storedToken();
    ASSERT_TRUE(kept);
    // Ends the circle: the token that replaced the bad one can be sent, so the next run will not
    // have to pair again for the same reason.
    EXPECT_TRUE(platform::HttpRequest::isHeaderValue(*kept));
}

TEST_F(FirmwareRunTest, ARobotWithAnEmptyIdPairsButGetsNoKeptToken)
{
    ASSERT_TRUE(h.startRobot("id="));
    ASSERT_TRUE(h.startService());
    h.startRun();
    // The token is still used for this run's upload; what is left out is keeping it.
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));
    EXPECT_EQ(h.recorder->count(Kind::Code), 1u);
    platform::SecureStore store;
    // The key that an empty id would give: the prefix with nothing after it.
    auto shared = store.get("fwtoken_");
    // The read itself must succeed, or a store that could not be opened would pass for one without
    // the token.
    ASSERT_TRUE(shared.ok());
    EXPECT_FALSE(shared.value()) << "a key every robot without an id would share";
    EXPECT_FALSE(h.storedToken());
}

// With every proxy variable pointing at a recording proxy, as on a network
// where only a proxy reaches out: the manifest and the image come from the
// service through it, and nothing of the robot's (its address, the pairing,
// the token, the upload) goes near it.
TEST_F(FirmwareRunTest, TheServiceGoesThroughTheDesktopsProxyAndTheRobotNever)
{
    // Declared before the environment that points at it, so it is destroyed after it and is there
    // for as long as the variables are in use.
    test::RecordingProxy proxy;
    test::ProxyEnvironment environment(proxy.url());
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    h.startRun();
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));

    auto lines = proxy.requestLines();
    // Just the manifest and the image. The pings, the pairing and the upload would each add a line
    // if they took the same way.
    ASSERT_EQ(lines.size(), 2u);
    // The request line holds the whole URL and not a path alone, which is how plain HTTP asks a
    // proxy to fetch something.
    EXPECT_TRUE(lines[0].starts_with("GET " + h.baseUrl + "/firmware/zel-mini/version.json?t=")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("GET " + h.baseUrl + "/firmware/")) << lines[1];
    // The count above shows that no robot request came through; this also rules out that a service
    // request carries the robot's address or its token.
    for (const auto& head : proxy.headerBlocks()) {
        EXPECT_EQ(head.find(h.address), std::string::npos) << head;
        EXPECT_EQ(head.find("X-ZEL-Token"), std::string::npos) << head;
    }
    // The robot was paired all the same, so its requests did go out, directly.
    EXPECT_EQ(h.waitForRobotLines("PAIRED " + h.address, 1).size(), 1u);
}

}
