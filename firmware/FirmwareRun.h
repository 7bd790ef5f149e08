#pragma once

#include "FirmwareExchange.h"
#include "FirmwarePairing.h"
#include "FirmwareRunContext.h"
#include "FirmwareRunDelegate.h"
#include "FirmwareTransfer.h"

#include "Common/AppTexts.h"
#include "Common/ServiceAddresses.h"

#include "platform/net/HttpRequest.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// One firmware update of one robot over Wi-Fi, as a protocol: ask the robot
// ("/ping"), read and vet its product line's manifest from the product web
// service, get the user's go-ahead, pair once through the code on the robot's
// screen (FirmwarePairing), download and verify the image, send it to the
// robot, and wait for the robot to come back on the new version
// (FirmwareTransfer). It shows nothing itself: every step it takes reaches its
// delegate as an event, and the delegate answers the two questions.
//
// Made with std::make_shared; start() once, on the main queue. A started run
// holds its delegate, and its pending steps hold the run, until the run ends
// (the final outcome on screen, or a question answered no): nothing it has
// shown is ever stranded, and afterwards nothing of the run holds anything.
//
// Threads: request completions run on the exchange's serial queue; the
// answers to the questions come on the main queue. At most one request of a
// run is outstanding at any time, and only one step works at a time.
//
// The phases reach the run through its public operations below; they keep
// nothing of their own between steps but what the context holds.
class FirmwareRun final : public std::enable_shared_from_this<FirmwareRun> {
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
        std::chrono::milliseconds uploadAnswerDeadline = FirmwareTransfer::uploadTimeout;

        // The deployment's service and CA file, from the build settings.
        static Settings standard();
    };

    // ip: the robot's dotted IPv4 address, shown and asked in the form
    // RobotAddress gives it; a text it does not read fails the first request.
    FirmwareRun(std::string ip, Settings settings);
    ~FirmwareRun();

    FirmwareRun(const FirmwareRun&) = delete;
    FirmwareRun& operator=(const FirmwareRun&) = delete;

    // Starts the run. Main queue, once; returns at once.
    void start(std::shared_ptr<FirmwareRunDelegate> delegate);
    // From the user's go-ahead until the run ends: a quit now would leave the
    // robot half-flashed or unpaired mid-way. Main queue.
    bool isPastConfirmation() const { return pastConfirmation_; }

    // For the phases. Any queue, by the step that works at the moment.
    const std::string& ip() const { return ip_; }
    const Settings& settings() const { return settings_; }
    FirmwareExchange& exchange() { return *exchange_; }
    FirmwarePairing& pairing() { return pairing_; }
    FirmwareTransfer& transfer() { return transfer_; }
    FirmwareRunContext& context() { return context_; }
    // Where the events go, until the run ends.
    FirmwareRunDelegate& delegate();
    void report(std::string text, std::optional<float> fraction);
    // Ends the run once its outcome is on screen.
    void finish(std::string title, std::string message);
    void fail(std::string message) { finish(AppTexts::firmware::failedTitle, std::move(message)); }
    // The run is over: no request is sent any more, and it lets go of its
    // delegate. Main queue.
    void end();

private:
    // Session queue.
    void robotAnswered(platform::Result<Json> info);
    void manifestAnswered(platform::Result<Json> manifest);
    // Main queue.
    void goAhead();

    const std::string ip_;
    const Settings settings_;
    const std::shared_ptr<FirmwareExchange> exchange_;
    FirmwarePairing pairing_;
    FirmwareTransfer transfer_;
    FirmwareRunContext context_;
    std::shared_ptr<FirmwareRunDelegate> delegate_;
    // Main queue.
    bool pastConfirmation_ = false;
};
