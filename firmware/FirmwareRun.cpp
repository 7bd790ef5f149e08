// The first half of a run and its sequence: ask the robot, read and vet the
// manifest of its product line, ask the user to go ahead, then hand over to
// the pairing and the transfer; and the end of every run.

#include "FirmwareRun.h"

#include "FirmwareRules.h"

#include "BuildSettings.h"

#include "Common/AppTexts.h"
#include "Common/RobotAddress.h"
#include "Common/ShownText.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/net/Url.h"

#include <cassert>

namespace texts = AppTexts::firmware;

namespace {

constexpr std::chrono::seconds pingTimeout { 4 };
constexpr std::chrono::seconds manifestTimeout { 15 };
constexpr std::size_t manifestBytes = 1 << 20;

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}

FirmwareRun::Settings FirmwareRun::Settings::standard()
{
    return { ServiceAddresses::standard(), std::string(build::extraCaFile) };
}

FirmwareRun::FirmwareRun(std::string ip, Settings settings)
    : ip_(RobotAddress::canonical(ip))
    , settings_(std::move(settings))
    , exchange_(std::make_shared<FirmwareExchange>(ip_, settings_.extraCaFile))
{
}

FirmwareRun::~FirmwareRun() = default;

FirmwareRunDelegate& FirmwareRun::delegate()
{
    assert(delegate_);
    return *delegate_;
}

void FirmwareRun::report(std::string text, std::optional<float> fraction)
{
    delegate().runProgressed(std::move(text), fraction);
}

void FirmwareRun::start(std::shared_ptr<FirmwareRunDelegate> delegate)
{
    ASSERT_MAIN_QUEUE();
    assert(!delegate_);
    delegate_ = std::move(delegate);
    report(texts::askingRobot(ip_), std::nullopt);
    exchange_->getJSON(FirmwareExchange::smallRequest(exchange_->robotUrl("/ping"), pingTimeout, FirmwareExchange::robotAnswerBytes),
        [self = shared_from_this()](platform::Result<Json> info) mutable { self->robotAnswered(std::move(info)); });
}

void FirmwareRun::robotAnswered(platform::Result<Json> answer)
{
    if (!answer) {
        return fail(texts::robotUnreachable(ip_, answer.error()));
    }
    Json info = std::move(answer).value();
    auto channel = platform::textMember(info, "channel");
    if (platform::integerMember(info, "web_ota") != 1 || !channel || channel->empty()) {
        std::string running = shownText(platform::textMember(info, "version").value_or("?"));
        return fail(texts::oldFirmware(running));
    }
    if (!FirmwareRules::isValidProductLine(*channel))
        return fail(texts::badProductLine(shownText(*channel)));
    context_.info = std::move(info);

    auto service = platform::Url::parse(settings_.service.baseUrl);
    report(texts::checkingService(service ? service->host() : std::string()), std::nullopt);
    auto manifest = FirmwareRules::manifestUrl(settings_.service.firmwareBase(), *channel, unixSeconds());
    auto request = FirmwareExchange::smallRequest(std::move(manifest), manifestTimeout, manifestBytes);
    // The service may move its files, on its own origin.
    request.redirects = platform::HttpRequest::Redirects::Follow;
    // The service is on the internet, reached as the desktop reaches it.
    request.proxy = platform::HttpRequest::Proxy::System;
    exchange_->getJSON(std::move(request),
        [self = shared_from_this()](platform::Result<Json> manifest) mutable { self->manifestAnswered(std::move(manifest)); });
}

void FirmwareRun::manifestAnswered(platform::Result<Json> manifest)
{
    std::optional<Json> entry = manifest ? platform::objectMember(manifest.value(), "firmware") : std::nullopt;
    if (!entry)
        return fail(texts::manifestUnreadable(manifest ? std::string() : manifest.error()));
    if (!FirmwareRules::isSigned(*entry))
        return fail(texts::manifestUnsigned);
    // Refused before the download: the robot must get exactly what was
    // published, or nothing.
    if (auto member = FirmwareRules::unsendableMember(*entry)) {
        return fail(texts::manifestUnsendable(*member, platform::HttpRequest::maxHeaderValueBytes));
    }
    context_.entry = std::move(*entry);
    context_.expected = platform::textMember(context_.entry, "version").value_or("");
    delegate().runNeedsConfirmation(FirmwareRules::confirmation(context_.info, context_.entry),
        [self = shared_from_this()](bool goAhead) { goAhead ? self->goAhead() : self->end(); });
}

void FirmwareRun::goAhead()
{
    ASSERT_MAIN_QUEUE();
    pastConfirmation_ = true;
    pairing_.ensurePaired(shared_from_this());
}

void FirmwareRun::finish(std::string title, std::string message)
{
    delegate().runFinished(std::move(title), std::move(message), [self = shared_from_this()] { self->end(); });
}

void FirmwareRun::end()
{
    ASSERT_MAIN_QUEUE();
    pastConfirmation_ = false;
    exchange_->end();
    // The last hold on the delegate goes on the main queue, where what it
    // keeps of the screen belongs.
    delegate_.reset();
}
