// The image's way from the product web service to the robot, and the wait
// for the robot to come back on it.

#include "FirmwareTransfer.h"

#include "FirmwareRules.h"
#include "FirmwareRun.h"

#include "Common/AppTexts.h"
#include "Common/ErrorTexts.h"
#include "Common/ShownText.h"

#include "platform/crypto/Sha256.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"

#include <algorithm>
#include <cassert>

namespace texts = AppTexts::firmware;

namespace {

constexpr std::chrono::milliseconds pollTimeout { 2'500 };
// For an image whose manifest gives no size.
constexpr std::size_t largestImageBytes = 64 << 20;

// A transfer's reports as the run's progress, in the words `rule` gives them.
// The run is held weakly: the exchange keeps the handler, and the run keeps
// the exchange.
template <typename Rule>
FirmwareExchange::ProgressHandler reportingTo(const std::shared_ptr<FirmwareRun>& run, Rule rule)
{
    return [weak = std::weak_ptr<FirmwareRun>(run), rule](platform::Progress moved) {
        std::optional<FirmwareRules::ProgressText> progress = rule(moved);
        auto run = weak.lock();
        if (run && progress)
            run->report(std::move(progress->text), progress->fraction);
    };
}

}

void FirmwareTransfer::download(const std::shared_ptr<FirmwareRun>& run)
{
    const auto& entry = run->context().entry;
    run->report(texts::downloading(shownText(run->context().expected)), 0.0f);
    const std::string firmwareBase = run->settings().service.firmwareBase();
    auto written = platform::textMember(entry, "url");
    auto url = written ? FirmwareRules::imageUrl(*written, firmwareBase) : std::nullopt;
    if (!url)
        return run->fail(texts::strangeImageLink(shownText(written.value_or(""))));

    platform::HttpRequest request;
    request.url = std::move(*url);
    request.headers = FirmwareExchange::oneShotHeaders();
    // Not a byte past the size the manifest gives: a longer image is a wrong
    // one, however long it would go on. No robot image comes near the
    // ceiling, whatever size is claimed.
    auto size = platform::integerMember(entry, "size");
    request.maxBodyBytes = size && *size > 0 ? std::min(static_cast<std::size_t>(*size), largestImageBytes)
                                             : largestImageBytes;
    // The service may move its files on its own origin, and only to where
    // an image may be in the first place.
    request.redirects = platform::HttpRequest::Redirects::Follow;
    request.mayRedirectTo = [firmwareBase](std::string_view target) {
        return FirmwareRules::imageUrl(target, firmwareBase).has_value();
    };
    // However large the image, it keeps moving or the run ends.
    request.speedFloor = run->settings().imageFloor;
    // From the service, as the manifest came.
    request.proxy = platform::HttpRequest::Proxy::System;
    run->exchange().download(std::move(request), reportingTo(run, &FirmwareRules::downloadProgress),
        [this, run](platform::HttpResult result) { downloaded(run, std::move(result)); });
}

void FirmwareTransfer::downloaded(const std::shared_ptr<FirmwareRun>& run, platform::HttpResult result)
{
    if (result.error || result.status != 200) {
        std::string reason = result.error ? transportErrorText(*result.error)
                                          : AppTexts::errors::httpStatus(result.status.value_or(0));
        return run->fail(texts::downloadFailed(reason));
    }
    const auto& entry = run->context().entry;
    auto image = std::make_shared<const std::vector<std::uint8_t>>(std::move(result.body));
    auto size = platform::integerMember(entry, "size");
    if (size && *size > 0 && static_cast<std::uint64_t>(*size) != image->size())
        return run->fail(texts::downloadShort(image->size()));
    auto sha256 = platform::textMember(entry, "sha256");
    auto hash = platform::Sha256::hex(std::span<const std::uint8_t>(*image));
    if (!hash)
        return run->fail(texts::hashUncheckable(unopenedLibraryText(hash.error())));
    if (!sha256 || hash.value() != *sha256)
        return run->fail(texts::hashMismatch());
    upload(run, std::move(image));
}

void FirmwareTransfer::upload(const std::shared_ptr<FirmwareRun>& run, Image image)
{
    assert(run->exchange().queue().isCurrent());
    // The robot's control page goes before the robot restarts under it.
    run->delegate().runWillSendImage();
    run->report(texts::sendingStarted, 0.0f);

    const auto& context = run->context();
    platform::HttpRequest request;
    request.url = run->exchange().robotUrl("/api/ota");
    request.method = "POST";
    // The image goes out at no less than the floor, however large it is;
    // then the robot may check it in silence, and must answer in time.
    request.timeout = uploadTimeout;
    request.speedFloor = run->settings().imageFloor;
    request.answerDeadline = run->settings().uploadAnswerDeadline;
    request.maxBodyBytes = FirmwareExchange::robotAnswerBytes;
    request.headers = FirmwareExchange::oneShotHeaders();
    request.headers.emplace_back("Content-Type", "application/octet-stream");
    request.headers.emplace_back("X-ZEL-Token", context.token);
    if (auto version = platform::textMember(context.entry, "version"))
        request.headers.emplace_back("X-ZEL-Version", *version);
    request.headers.emplace_back("X-ZEL-Sha256", platform::textMember(context.entry, "sha256").value_or(""));
    request.headers.emplace_back("X-ZEL-Sig", platform::textMember(context.entry, "sig").value_or(""));

    // The screen stays awake through the upload and the restart wait; the
    // outcome lets it lock again.
    run->delegate().runKeepsScreenAwake();
    run->exchange().upload(std::move(request), std::move(image), reportingTo(run, &FirmwareRules::uploadProgress),
        [this, run](platform::HttpResult result) { uploaded(run, std::move(result)); });
}

void FirmwareTransfer::uploaded(const std::shared_ptr<FirmwareRun>& run, platform::HttpResult result)
{
    // A 200 whose answer then broke off (cut short, too long or too late) is
    // no acceptance: the run ends with the transfer's reason below.
    if (result.status == 200 && !result.error)
        return waitReboot(run, platform::MainQueue::shared().now() + restartDeadline, true);
    if (result.status == 401) {
        // The robot no longer knows this token: forget it, so the next run pairs.
        run->pairing().forget(run->context().info, run->ip());
        return run->fail(texts::pairAgain);
    }
    if (result.status && *result.status != 200)
        return run->fail(texts::robotRefused(FirmwareRules::errorText(*result.status, result.body)));
    run->fail(texts::robotLostDuringUpload(result.error ? transportErrorText(*result.error) : std::string()));
}

void FirmwareTransfer::waitReboot(const std::shared_ptr<FirmwareRun>& run, std::chrono::steady_clock::time_point deadline, bool first)
{
    run->report(texts::restarting, std::nullopt);
    auto poll = [this, run, deadline] {
        const std::string& expected = run->context().expected;
        // The deadline is tested before each poll, never during one.
        if (platform::MainQueue::shared().now() > deadline) {
            return run->finish(texts::doneTitle, texts::sentButNoAnswer(shownText(expected)));
        }
        auto request = FirmwareExchange::smallRequest(run->exchange().robotUrl("/ping"), pollTimeout, FirmwareExchange::robotAnswerBytes);
        run->exchange().getJSON(std::move(request),
            [this, run, deadline](platform::Result<nlohmann::json> info) {
                const std::string& expected = run->context().expected;
                if (info && platform::textMember(info.value(), "version") == expected)
                    return run->finish(texts::doneTitle, texts::robotRunsVersion(shownText(expected)));
                waitReboot(run, deadline, false);
            });
    };
    // Each wait is a delayed step on the main queue, so no thread waits. It
    // is scheduled from the main queue itself, behind the dialog's text: a
    // delay set from another thread does not wake a main loop on virtual time.
    platform::MainQueue::shared().async([delay = first ? firstPollDelay : pollInterval, poll = std::move(poll)]() mutable {
        platform::MainQueue::shared().asyncAfter(delay, std::move(poll));
    });
}
