// The session of a run and the requests every phase of it sends.

#include "FirmwareExchange.h"

#include "FirmwareRules.h"

#include "Common/AppTexts.h"
#include "Common/ErrorTexts.h"
#include "Common/RobotAddress.h"

#include "platform/json/JsonReader.h"

#include <cassert>

namespace {

// How long any request of the run may go silent, unless it says otherwise.
constexpr std::chrono::seconds sessionTimeout { 60 };
constexpr std::chrono::seconds postTimeout { 8 };
// A small send buffer makes the upload's byte count follow what the robot has
// taken, not what the kernel has queued, so the dialog reaches 100% (and the
// signature-check text) only when the robot has the image. Not smaller: the
// kernel doubles it, which keeps two full segments in flight even on a link
// with 64 KiB segments; with one, a robot that delays its acknowledgement
// holds every segment back by its delay.
constexpr int uploadSendBufferBytes = 64 * 1024;

}

FirmwareExchange::FirmwareExchange(std::string ip, std::string extraCaFile)
    : ip_(std::move(ip))
    , extraCaFile_(std::move(extraCaFile))
{
}

FirmwareExchange::~FirmwareExchange() = default;

std::vector<std::pair<std::string, std::string>> FirmwareExchange::oneShotHeaders()
{
    // libcurl sends a request again, on a new connection, when a kept-alive
    // one breaks before the answer. Every request of the run goes on a
    // connection of its own, so a robot that drops the upload is never sent
    // the image a second time, and no poll tries a connection that the
    // robot's restart has closed.
    return { { "Connection", "close" } };
}

platform::HttpSession& FirmwareExchange::session()
{
    std::lock_guard lock(sessionMutex_);
    if (!session_) {
        platform::HttpSession::Configuration configuration;
        configuration.name = "firmware";
        configuration.requestTimeout = sessionTimeout;
        configuration.extraCaFile = extraCaFile_;
        configuration.sendBufferBytes = uploadSendBufferBytes;
        // The session reports upload progress to us weakly, so it never keeps
        // the exchange alive by itself.
        session_ = std::make_unique<platform::HttpSession>(std::move(configuration), weak_from_this());
    }
    return *session_;
}

platform::Queue& FirmwareExchange::queue()
{
    return session().queue();
}

platform::HttpRequest FirmwareExchange::smallRequest(std::string url, std::chrono::milliseconds timeout, std::size_t maxBytes)
{
    platform::HttpRequest request;
    // A text that is no URL comes back from the session as a transport error
    // (asynchronously), which is what every caller reports it as.
    request.url = std::move(url);
    request.timeout = timeout;
    request.deadline = timeout;
    request.maxBodyBytes = maxBytes;
    request.headers = oneShotHeaders();
    return request;
}

std::string FirmwareExchange::robotUrl(std::string_view path) const
{
    // No URL for a text that is no address: the session refuses the empty one
    // before anything is sent or looked up, and the step fails as it does for
    // any transport failure.
    return RobotAddress::apiUrl(ip_, path).value_or("");
}

void FirmwareExchange::getJSON(platform::HttpRequest request, JsonCompletion completion)
{
    session().dataTask(std::move(request), [completion = std::move(completion)](platform::HttpResult result) mutable {
        if (result.error)
            return completion(platform::Failure { transportErrorText(*result.error) });
        if (result.status == 200) {
            if (auto object = platform::parseObject(result.body))
                return completion(std::move(*object));
        }
        // 200 here means a reply that is no JSON object.
        completion(platform::Failure { AppTexts::errors::httpStatus(result.status.value_or(0)) });
    });
}

void FirmwareExchange::post(std::string url, const Json& object, PostCompletion completion)
{
    auto request = smallRequest(std::move(url), postTimeout, robotAnswerBytes);
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    try {
        std::string text = object.dump();
        request.body.assign(text.begin(), text.end());
    } catch (const Json::exception&) {
        // A typed code that is not valid UTF-8 cannot be written as JSON; the
        // request then goes without a body and the robot refuses it.
    }
    session().dataTask(std::move(request), [completion = std::move(completion)](platform::HttpResult result) mutable {
        // A failure before any status line is no answer, whatever broke.
        if (!result.status)
            return completion(platform::Failure { AppTexts::firmware::notConnected });
        if (result.error)
            return completion(platform::Failure { transportErrorText(*result.error) });
        if (*result.status != 200)
            return completion(platform::Failure { FirmwareRules::errorText(*result.status, result.body) });
        completion(std::move(result.body));
    });
}

void FirmwareExchange::download(platform::HttpRequest request, ProgressHandler onProgress,
    platform::OnceCallback<void(platform::HttpResult)> completion)
{
    session().download(std::move(request), std::move(onProgress), std::move(completion));
}

void FirmwareExchange::upload(platform::HttpRequest request, std::shared_ptr<const std::vector<std::uint8_t>> image,
    ProgressHandler onProgress, platform::OnceCallback<void(platform::HttpResult)> completion)
{
    assert(queue().isCurrent());
    uploadProgress_ = std::move(onProgress);
    uploadTask_ = session().upload(std::move(request), std::move(image), std::move(completion));
}

void FirmwareExchange::end()
{
    std::lock_guard lock(sessionMutex_);
    if (session_)
        session_->invalidateAndCancel();
}

void FirmwareExchange::didSendBodyData(std::uint64_t taskId, platform::Progress sent)
{
    // Only the image's upload moves the dialog; a report of any other task
    // would replace the text of the step that is really under way.
    if (taskId == 0 || taskId != uploadTask_.load() || !uploadProgress_)
        return;
    uploadProgress_(sent);
}
