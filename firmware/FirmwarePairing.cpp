// Pairing: one token per robot, issued by the robot against the six-digit
// code on its screen and kept in the secure store.

#include "FirmwarePairing.h"

#include "FirmwareRules.h"
#include "FirmwareRun.h"

#include "Common/AppTexts.h"

#include "platform/base/Trimmed.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"

namespace texts = AppTexts::firmware;

std::optional<std::string> FirmwarePairing::storedToken(const Json& info, const std::string& ip)
{
    auto key = FirmwareRules::tokenKey(info, ip);
    if (!key)
        return std::nullopt;
    // A keyring that cannot be asked counts as no token: the user pairs.
    auto stored = tokens_.get(*key);
    if (!stored.ok() || !stored.value())
        return std::nullopt;
    // One that could never be sent would fail every run the same way, before
    // the robot could refuse it: it is forgotten, and the user pairs again.
    if (!platform::HttpRequest::isHeaderValue(*stored.value())) {
        (void)tokens_.remove(*key);
        return std::nullopt;
    }
    return *stored.value();
}

void FirmwarePairing::forget(const Json& info, const std::string& ip)
{
    if (auto key = FirmwareRules::tokenKey(info, ip))
        (void)tokens_.remove(*key);
}

void FirmwarePairing::ensurePaired(const std::shared_ptr<FirmwareRun>& run)
{
    ASSERT_MAIN_QUEUE();
    // The keyring is asked on the session's thread: a locked one may prompt
    // for as long as the user takes, and the window goes on drawing
    // meanwhile. No request of the run is under way, so nothing waits for it.
    run->exchange().queue().async([this, run] {
        auto stored = storedToken(run->context().info, run->ip());
        platform::MainQueue::shared().async([this, run, stored = std::move(stored)]() mutable {
            pairUnlessPaired(run, std::move(stored));
        });
    });
}

void FirmwarePairing::pairUnlessPaired(const std::shared_ptr<FirmwareRun>& run, std::optional<std::string> stored)
{
    ASSERT_MAIN_QUEUE();
    if (stored && platform::booleanMember(run->context().info, "paired") == true) {
        run->context().token = std::move(*stored);
        return run->transfer().download(run);
    }

    // A token kept here while the robot says it is not paired stays until a
    // new pairing replaces it.
    run->report(texts::askingToPair, std::nullopt);
    run->exchange().post(run->exchange().robotUrl("/api/pair/start"), Json::object(),
        [this, run](FirmwareExchange::PostAnswer answer) { pairingStarted(run, std::move(answer)); });
}

void FirmwarePairing::pairingStarted(const std::shared_ptr<FirmwareRun>& run, FirmwareExchange::PostAnswer answer)
{
    if (!answer)
        return run->fail(texts::pairingRefused(answer.error()));
    // Cancelling ends the run: the robot hears nothing more of this pairing.
    run->delegate().runNeedsCode([this, run](std::optional<std::string> code) {
        if (!code)
            return run->end();
        // Spaces and tabs only: the robot alone judges what else the code holds.
        sendCode(run, std::string(platform::trimmed(*code)));
    });
}

void FirmwarePairing::sendCode(const std::shared_ptr<FirmwareRun>& run, std::string code)
{
    ASSERT_MAIN_QUEUE();
    run->report(texts::pairing, std::nullopt);
    run->exchange().post(run->exchange().robotUrl("/api/pair/confirm"), Json::object({ { "pin", std::move(code) } }),
        [this, run](FirmwareExchange::PostAnswer answer) { codeAnswered(run, std::move(answer)); });
}

void FirmwarePairing::codeAnswered(const std::shared_ptr<FirmwareRun>& run, FirmwareExchange::PostAnswer answer)
{
    if (!answer)
        return run->fail(texts::pairingFailed(answer.error()));
    auto reply = platform::parseObject(answer.value());
    auto token = reply ? platform::textMember(*reply, "token") : std::nullopt;
    // An answer without a token is a refusal too, in the robot's words if
    // it gives some.
    if (!token)
        return run->fail(texts::pairingFailed(FirmwareRules::errorText(200, answer.value())));
    if (!platform::HttpRequest::isHeaderValue(*token))
        return run->fail(texts::badPairingToken(platform::HttpRequest::maxHeaderValueBytes));
    // A keyring that cannot keep it costs the user a pairing next time; this
    // run goes on with the token it holds.
    if (auto key = FirmwareRules::tokenKey(run->context().info, run->ip()))
        (void)tokens_.set(*key, *token);
    run->context().token = std::move(*token);
    // The "Đang ghép đôi..." dialog stays up; the download replaces its text.
    run->transfer().download(run);
}
