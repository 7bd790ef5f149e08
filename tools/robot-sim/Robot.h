#pragma once

#include "Ed25519Key.h"
#include "HttpMessage.h"
#include "LinePrinter.h"
#include "RobotProfile.h"

#include <mutex>
#include <string>

namespace sim {

// One simulated robot: its identity, its pairing and its firmware. It answers
// the HTTP API's requests; the API server owns the sockets and asks it.
// Safe to call from any connection thread.
class Robot {
public:
    // `apiPort` is where the API listens, for the redirect faults' Location.
    Robot(RobotProfile profile, int apiPort, const Ed25519Key& trustedKey, LinePrinter& printer, std::string stateDir);

    const std::string& address() const { return profile_.address; }
    bool has(RobotFault fault) const { return profile_.faults.contains(fault); }
    int delayMs() const { return profile_.delayMs; }
    int restartMs() const { return profile_.restartMs; }
    int otaRateKiB() const { return profile_.otaRateKiB; }

    // The answer to one request. A reply with `restart` set takes the robot
    // through its restart once it is written.
    ApiReply handle(const ApiRequest& request);

    // An answer the robot gives as soon as a request's head is read, before
    // its body; nullopt to read the body and go on to handle().
    std::optional<ApiReply> answerBeforeBody(const ApiRequest& request) const;

    // A refusal with its "error" text, also for the API server's own.
    ApiReply refusal(int status, const std::string& text) const;

    // Called by the API server when the restart time is over. False when the
    // robot stays away for good.
    bool finishRestart();

    // For the control page and the start-up lines.
    std::string id() const;
    std::string version() const;
    std::string name() const { return profile_.name; }
    std::string summary() const;

private:
    ApiReply ping() const;
    ApiReply startPairing();
    ApiReply confirmPairing(const ApiRequest& request);
    ApiReply acceptFirmware(const ApiRequest& request);
    ApiReply redirect(ApiReply reply, const std::string& path) const;
    // A successful pairing answer spoilt as the robot's faults say: trickled,
    // cut short or padded far beyond any answer's size.
    ApiReply spoilt(ApiReply reply, RobotFault trickle, RobotFault cut, RobotFault huge) const;
    std::string newToken() const;

    const int apiPort_;
    const Ed25519Key& trustedKey_;
    LinePrinter& printer_;
    const std::string stateDir_;

    mutable std::mutex mutex_;
    RobotProfile profile_;
    std::string pendingCode_;
    std::string token_;
    // The version the robot restarts into; "/api/ota" sets it.
    std::optional<std::string> nextVersion_;
};

}
