#pragma once

#include "platform/base/Result.h"
#include "platform/dispatch/OnceCallback.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/HttpSession.h"
#include "platform/net/HttpSessionDelegate.h"
#include "platform/net/Progress.h"
#include "platform/net/TransportError.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The requests of one firmware update run: its own session, made on the first
// request and invalidated when the run ends, and the few shapes of request the
// run sends (a small JSON answer, a JSON post, the image down and the image
// up). Every completion and progress report runs on the session's serial
// queue, exactly as HttpSession gives it, and touches no UI.
//
// Both transfers of the image report their progress the same way, through the
// handler given with the request; the upload's reports come from the
// session's delegate, which this object is.
class FirmwareExchange final : public platform::HttpSessionDelegate,
                               public std::enable_shared_from_this<FirmwareExchange> {
public:
    using Json = nlohmann::json;

    // Called exactly once, on the session's queue, with the object, or why
    // there is none in the app's words ("HTTP " + status, or the transport
    // failure as ErrorTexts gives it).
    using JsonCompletion = platform::OnceCallback<void(platform::Result<Json> object)>;
    // What a robot answered a post: the body of a whole answer with status
    // 200, as received (possibly empty), or why there is none in the app's
    // words: "không kết nối được" when nothing came, the transfer's own
    // reason when the answer broke off after its status line (cut short,
    // longer than held, or too late), else the robot's refusal
    // (FirmwareRules::errorText).
    using PostAnswer = platform::Result<std::vector<std::uint8_t>>;
    // Called exactly once, on the session's queue.
    using PostCompletion = platform::OnceCallback<void(PostAnswer answer)>;
    // Called on the session's queue while the image moves, never after the
    // transfer's completion.
    using ProgressHandler = std::function<void(platform::Progress moved)>;

    // What the run holds of a robot's answer.
    static constexpr std::size_t robotAnswerBytes = 64 * 1024;

    // ip: the robot's address as RobotAddress::canonical gives it.
    // extraCaFile: a PEM file of one more CA trusted for https; empty for none.
    FirmwareExchange(std::string ip, std::string extraCaFile);
    ~FirmwareExchange() override;

    FirmwareExchange(const FirmwareExchange&) = delete;
    FirmwareExchange& operator=(const FirmwareExchange&) = delete;

    // The headers every request of the run starts with.
    static std::vector<std::pair<std::string, std::string>> oneShotHeaders();
    // A request for a small answer: all of it within the timeout, at most
    // maxBytes held, and no redirect followed.
    static platform::HttpRequest smallRequest(std::string url, std::chrono::milliseconds timeout, std::size_t maxBytes);
    // The robot's URL for path; empty for an address that forms none, which
    // fails the request like any transport failure.
    std::string robotUrl(std::string_view path) const;

    // Any queue.
    void getJSON(platform::HttpRequest request, JsonCompletion completion);
    void post(std::string url, const Json& object, PostCompletion completion);
    void download(platform::HttpRequest request, ProgressHandler onProgress,
        platform::OnceCallback<void(platform::HttpResult)> completion);
    // On the session's queue, so the reports of the task, which come after
    // this step, always find it.
    void upload(platform::HttpRequest request, std::shared_ptr<const std::vector<std::uint8_t>> image,
        ProgressHandler onProgress, platform::OnceCallback<void(platform::HttpResult)> completion);

    // The serial queue every completion runs on. Any queue.
    platform::Queue& queue();
    // The run is over: no request is sent any more. Main queue.
    void end();

    // HttpSessionDelegate: upload progress of the firmware upload only.
    // Session queue.
    void didSendBodyData(std::uint64_t taskId, platform::Progress sent) override;

private:
    platform::HttpSession& session();

    const std::string ip_;
    const std::string extraCaFile_;

    std::mutex sessionMutex_;
    // Made on the first request; invalidated when the run ends.
    std::unique_ptr<platform::HttpSession> session_;
    // The firmware upload, whose progress alone reaches the run, and where
    // its reports go; 0 and empty before. Session queue.
    std::atomic<std::uint64_t> uploadTask_ { 0 };
    ProgressHandler uploadProgress_;
};
