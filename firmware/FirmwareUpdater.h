#pragma once

// FirmwareUpdater's code, by file:
//   FirmwareUpdater.cpp   the object, its session, the request helpers, the end of a run, upload progress
//   FirmwareWorkflow.cpp  ping, manifest, confirmation
//   FirmwarePairing.cpp   pairing and the kept token
//   FirmwareProgress.cpp  every dialog
//   FirmwareTransfer.cpp  download, upload, restart wait
// The pure rules it applies are FirmwareRules, in FirmwareRules.h/.cpp.

#include "FirmwareUpdaterOwner.h"

#include "Common/ServiceAddresses.h"

#include "platform/dispatch/OnceCallback.h"
#include "platform/net/HttpSession.h"
#include "platform/net/HttpSessionDelegate.h"
#include "platform/net/Progress.h"
#include "platform/store/SecureStore.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class AlertController;
class ProgressView;
class ViewController;
}

// One firmware update of one robot over Wi-Fi: ask the robot ("/ping"), read
// and vet its product line's manifest from the product web service, ask the
// user, pair once through the code on the robot's screen, download and verify
// the image, send it to the robot, and wait for the robot to come back on the
// new version. The user sees one progress dialog, two questions and one final
// alert; the owner learns nothing of the outcome.
//
// The robot tab makes one updater per run (std::make_shared, on the main
// queue), keeps it, and calls start() once. The updater holds its owner
// weakly: with the owner gone, nothing more is shown and the run stops at its
// next dialog. A started run keeps its updater alive until the run ends (its
// pending steps hold it), so replacing the updater never strands a dialog on
// screen; when the run ends (final alert shown, or "Huỷ" chosen) the session is
// invalidated and nothing of the run holds the updater any more.
//
// Threads: public calls on the main queue. Request completions run on the
// session's own serial queue and touch no UI; everything shown goes through
// the dialog operations, which enqueue their work on the main queue in call
// order. At most one request of a run is outstanding at any time.
//
// The pairing token is a credential: it lives in the secure store and in the
// run's own steps, and is never shown, logged or written anywhere else.
class FirmwareUpdater final : public platform::HttpSessionDelegate,
                              public std::enable_shared_from_this<FirmwareUpdater> {
public:
    using Json = nlohmann::json;

    // Where the product web service is. Tests point it at a local simulator
    // (and trust the test CA for an HTTPS one).
    struct Settings {
        ServiceAddresses service;
        // A PEM file of one more CA trusted for https; empty for none.
        std::string extraCaFile;
        // How slowly the image may move: the download, and the upload while
        // the image goes out, fail below this floor (a peer sending a byte
        // every few seconds would otherwise hold the dialog, which has no
        // button, for as long as the image is long). Far below any Wi-Fi
        // link's pace. Tests shorten the window.
        platform::HttpRequest::SpeedFloor imageFloor { 1024, std::chrono::seconds(60) };
        // How long the robot may take to answer once it has the whole image,
        // checking and flashing included, however steadily the answer comes.
        std::chrono::milliseconds uploadAnswerDeadline = uploadTimeout;

        // The deployment's service and CA file, from the build settings.
        static Settings standard();
    };

    // ip: the robot's dotted IPv4 address, shown and asked in the form
    // RobotAddress gives it; a text it does not read fails the first request.
    FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip);
    FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip, Settings settings);
    ~FirmwareUpdater() override;

    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    // Starts the run. Main queue, once per updater; returns at once.
    void start();
    // From the user's go-ahead until the run ends: a quit now would leave the
    // robot half-flashed or unpaired mid-way. Main queue.
    bool isPastConfirmation() const { return pastConfirmation_; }

    // How long the upload may go without moving, the robot's silence while
    // it checks the image included.
    static constexpr std::chrono::milliseconds uploadTimeout { 120'000 };
    // The timing of the restart wait.
    static constexpr std::chrono::milliseconds firstPollDelay { 6'000 };
    static constexpr std::chrono::milliseconds pollInterval { 2'500 };
    static constexpr std::chrono::milliseconds restartDeadline { 126'000 };

    // HttpSessionDelegate: upload progress of the firmware upload only.
    // Session queue.
    void didSendBodyData(std::uint64_t taskId, platform::Progress sent) override;

private:
    // The final alert's titles. Plain character arrays, not strings: a run's
    // last step may still be on the session's queue while the process exits
    // and destroys its static objects.
    static constexpr const char* failedTitle = "Không nạp được";
    static constexpr const char* doneTitle = "Nạp firmware";

    // Called exactly once, on the session's queue, with exactly one of the two.
    using JsonCompletion = platform::OnceCallback<void(std::optional<Json> object, std::optional<std::string> error)>;
    // What a robot answered a post.
    struct PostAnswer {
        // -1 when no answer came at all.
        int status = -1;
        // As received, possibly empty.
        std::vector<std::uint8_t> body;
        // The transfer's own reason when the answer broke off after its
        // status line (cut short, longer than held, or too late): then the
        // status and the body are nothing to go by.
        std::optional<std::string> broken;

        // A whole answer with status 200.
        bool isOk() const { return status == 200 && !broken; }
        // Why the answer cannot be used: broken, else FirmwareRules::errorText.
        std::string reason() const;
    };
    // Called exactly once, on the session's queue.
    using PostCompletion = platform::OnceCallback<void(PostAnswer answer)>;
    struct Presentation;

    // What the run holds of a peer's answer, by kind.
    static constexpr std::size_t robotAnswerBytes = 64 * 1024;
    static constexpr std::size_t manifestBytes = 1 << 20;
    // For an image whose manifest gives no size.
    static constexpr std::size_t largestImageBytes = 64 << 20;

    // FirmwareUpdater.cpp. Any queue.
    platform::HttpSession& session();
    // The headers every request of the run starts with.
    static std::vector<std::pair<std::string, std::string>> oneShotHeaders();
    // A request for a small answer: all of it within the timeout, at most
    // maxBytes held, and no redirect followed.
    static platform::HttpRequest smallRequest(std::string url, std::chrono::milliseconds timeout, std::size_t maxBytes);
    std::string robotUrl(std::string_view path) const;
    void getJSON(platform::HttpRequest request, JsonCompletion completion);
    void post(std::string url, const Json& object, PostCompletion completion);
    // The run is over: no request is sent any more. Main queue.
    void endRun();

    // FirmwareWorkflow.cpp. Session queue, except confirm (main).
    void robotAnswered(std::optional<Json> info, std::optional<std::string> error);
    void manifestAnswered(Json info, std::optional<Json> manifest, std::optional<std::string> error);
    void confirm(Json info, Json entry);

    // FirmwarePairing.cpp. Main queue, except storedToken (session queue).
    // The token kept for this robot, if one is kept that can be sent.
    std::optional<std::string> storedToken(const Json& info);
    void ensurePaired(Json info, Json entry);
    // The token kept, read: straight to the download when the robot says it
    // is paired, else the pairing.
    void pairUnlessPaired(Json info, Json entry, std::optional<std::string> stored);
    void askPin(Json info, Json entry);
    void sendPin(Json info, Json entry, std::string code);

    // FirmwareProgress.cpp. Any queue; the work is enqueued on the main queue.
    void showProgress(std::string text, std::optional<float> fraction);
    void dismissProgress(platform::Task then);
    void present(std::shared_ptr<ui::ViewController> controller);
    void finish(std::string title, std::string message);

    // FirmwareTransfer.cpp. download on the main or the session queue; the
    // rest on the session queue.
    void download(Json info, Json entry, std::string token);
    void downloaded(Json info, Json entry, std::string token, platform::HttpResult result);
    void upload(Json info, Json entry, std::string token, std::shared_ptr<const std::vector<std::uint8_t>> image);
    void uploaded(Json info, std::string expected, platform::HttpResult result);
    void waitReboot(std::string expected, std::chrono::steady_clock::time_point deadline, bool first);

    const std::weak_ptr<FirmwareUpdaterOwner> owner_;
    const std::string ip_;
    const Settings settings_;
    platform::SecureStore tokens_;

    std::mutex sessionMutex_;
    // Made on the first request; invalidated when the run ends.
    std::unique_ptr<platform::HttpSession> session_;
    // The firmware upload, whose progress alone reaches the dialog; 0 before.
    std::atomic<std::uint64_t> uploadTask_ { 0 };

    // Main queue only. The progress dialog on screen and its bar; a
    // dismissal clears progressAlert_ (the bar is replaced with the next
    // dialog).
    std::shared_ptr<ui::AlertController> progressAlert_;
    std::shared_ptr<ui::ProgressView> progressView_;
    // How far the dialog's presentation has got, so a dismissal never runs
    // ahead of it.
    std::shared_ptr<Presentation> progressPresentation_;
    // Main queue.
    bool pastConfirmation_ = false;
};
