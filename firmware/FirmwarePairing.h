#pragma once

#include "FirmwareExchange.h"

#include "platform/store/SecureStore.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

class FirmwareRun;

// The pairing phase of a run: one token per robot, issued by the robot against
// the six-digit code on its screen and kept in the secure store. It reads the
// kept token, pairs when the robot does not take it, and hands the run on to
// the transfer with a token in the run's context, or ends the run.
//
// Part of a FirmwareRun, which owns it. Each step holds the run, and so this
// phase, for as long as it is pending.
class FirmwarePairing {
public:
    using Json = nlohmann::json;

    // From the user's go-ahead. Main queue.
    void ensurePaired(const std::shared_ptr<FirmwareRun>& run);
    // The robot no longer takes its token: the next run pairs. Any queue.
    void forget(const Json& info, const std::string& ip);

private:
    // The token kept for this robot, if one is kept that can be sent.
    // Session queue: a locked keyring may prompt for as long as the user takes.
    std::optional<std::string> storedToken(const Json& info, const std::string& ip);
    // Main queue.
    void pairUnlessPaired(const std::shared_ptr<FirmwareRun>& run, std::optional<std::string> stored);
    // Session queue.
    void pairingStarted(const std::shared_ptr<FirmwareRun>& run, FirmwareExchange::PostAnswer answer);
    // Main queue.
    void sendCode(const std::shared_ptr<FirmwareRun>& run, std::string code);
    // Session queue.
    void codeAnswered(const std::shared_ptr<FirmwareRun>& run, FirmwareExchange::PostAnswer answer);

    platform::SecureStore tokens_;
};
