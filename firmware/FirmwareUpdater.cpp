// The updater object, its session, the two request helpers every phase uses,
// the reason text of a refused request, and the upload's progress.

#include "FirmwareUpdater.h"

#include "BuildSettings.h"

#include "robots/RobotAddress.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"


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

// C0 and C1 controls and DEL. The text is valid UTF-8 (the JSON reader sees
// to it).
bool isControl(std::string_view character)
{
    auto first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return first < 0x20 || first == 0x7F;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
    return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// What would break a label's line or reorder its text: the line break, the
// line and paragraph separators (U+2028, U+2029), and the bidi controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). A peer's
// line breaks could push a dialog's buttons off the screen, and a
// right-to-left override would show its text backwards.
bool breaksOrReorders(std::string_view character)
{
    if (character == "\n" || character == "\xD8\x9C")
        return true;
    if (character.size() != 3 || static_cast<unsigned char>(character[0]) != 0xE2)
        return false;
    auto second = static_cast<unsigned char>(character[1]);
    auto third = static_cast<unsigned char>(character[2]);
    if (second == 0x80)
        return third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE);
    return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

}

std::vector<std::pair<std::string, std::string>> FirmwareUpdater::oneShotHeaders()
{
    // libcurl sends a request again, on a new connection, when a kept-alive
    // one breaks before the answer. Every request of the run goes on a
    // connection of its own, so a robot that drops the upload is never sent
    // the image a second time, and no poll tries a connection that the
    // robot's restart has closed.
    return { { "Connection", "close" } };
}

FirmwareUpdater::Settings FirmwareUpdater::Settings::standard()
{
    return { ServiceAddresses::standard(), std::string(build::extraCaFile) };
}

FirmwareUpdater::FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip)
    : FirmwareUpdater(std::move(owner), std::move(ip), Settings::standard())
{
}

FirmwareUpdater::FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip, Settings settings)
    : owner_(std::move(owner))
    , ip_(RobotAddress::canonical(ip))
    , settings_(std::move(settings))
{
}

FirmwareUpdater::~FirmwareUpdater() = default;

platform::HttpSession& FirmwareUpdater::session()
{
    std::lock_guard lock(sessionMutex_);
    if (!session_) {
        platform::HttpSession::Configuration configuration;
        configuration.name = "firmware";
        configuration.requestTimeout = sessionTimeout;
        configuration.extraCaFile = settings_.extraCaFile;
        configuration.sendBufferBytes = uploadSendBufferBytes;
        // The session reports upload progress to us weakly, so it never keeps
        // the updater alive by itself.
        session_ = std::make_unique<platform::HttpSession>(std::move(configuration), weak_from_this());
    }
    return *session_;
}

platform::HttpRequest FirmwareUpdater::smallRequest(std::string url, std::chrono::milliseconds timeout, std::size_t maxBytes)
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

std::string FirmwareUpdater::robotUrl(std::string_view path) const
{
    // No URL for a text that is no address: the session refuses the empty one
    // before anything is sent or looked up, and the step fails as it does for
    // any transport failure.
    return RobotAddress::apiUrl(ip_, path).value_or("");
}

void FirmwareUpdater::getJSON(platform::HttpRequest request, JsonCompletion completion)
{
    session().dataTask(std::move(request), [completion = std::move(completion)](platform::HttpResult result) mutable {
        if (result.error)
            return completion(std::nullopt, result.error->description);
        if (result.status == 200) {
            if (auto object = platform::parseObject(result.body))
                return completion(std::move(object), std::nullopt);
        }
        // 200 here means a reply that is no JSON object.
        completion(std::nullopt, "HTTP " + std::to_string(result.status.value_or(0)));
    });
}

void FirmwareUpdater::post(std::string url, const Json& object, PostCompletion completion)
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
        PostAnswer answer { result.status.value_or(-1), std::move(result.body), std::nullopt };
        // A failure before any status line stays "no answer".
        if (result.error && result.status)
            answer.broken = std::move(result.error->description);
        completion(std::move(answer));
    });
}

std::string FirmwareUpdater::PostAnswer::reason() const
{
    return broken ? *broken : errorText(status, body);
}

void FirmwareUpdater::endRun()
{
    ASSERT_MAIN_QUEUE();
    // Whatever is still held of the dialogs belongs to the main queue; let go
    // of it here, so the updater may end on any thread later.
    progressAlert_.reset();
    progressView_.reset();
    progressPresentation_.reset();
    std::lock_guard lock(sessionMutex_);
    if (session_)
        session_->invalidateAndCancel();
}

std::string FirmwareUpdater::errorText(int status, std::span<const std::uint8_t> body)
{
    if (auto object = platform::parseObject(body)) {
        if (auto error = platform::textMember(*object, "error"); error && !error->empty())
            return shownText(*error);
    }
    if (status < 0)
        return "không kết nối được";
    return "HTTP " + std::to_string(status);
}

std::string FirmwareUpdater::shownText(std::string_view peerText)
{
    std::string shown;
    std::size_t characters = 0;
    // Whether the last character shown is a space, and whether one that
    // stands for a break or a bidi control is in its run: spaces join such a
    // run rather than lengthen it.
    bool afterSpace = false;
    bool runReplaced = false;
    for (std::size_t i = 0; i < peerText.size();) {
        auto lead = static_cast<unsigned char>(peerText[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::string_view character = peerText.substr(i, length);
        i += length;
        bool replaced = breaksOrReorders(character);
        if (!replaced && isControl(character))
            continue;
        bool space = replaced || character == " ";
        if (space && afterSpace && (replaced || runReplaced)) {
            runReplaced = true;
            continue;
        }
        if (characters == shownCharacters)
            return shown + "…";
        shown += replaced ? " " : character;
        ++characters;
        runReplaced = space && (replaced || runReplaced);
        afterSpace = space;
    }
    return shown;
}

std::optional<FirmwareUpdater::ProgressText> FirmwareUpdater::uploadProgress(platform::Progress sent)
{
    if (sent.total < 1)
        return std::nullopt;
    // Single precision on purpose: it decides where 99% turns into the
    // signature-check text.
    float fraction = static_cast<float>(sent.done) / static_cast<float>(sent.total);
    float scaled = fraction * 100;
    if (scaled >= 100)
        return ProgressText { "Robot đang kiểm tra chữ ký firmware...", fraction };
    int percent = static_cast<int>(std::max(scaled, 0.0f));
    return ProgressText { "Đang nạp firmware vào robot... " + std::to_string(percent)
            + "%\nĐừng tắt robot, đừng thoát app.",
        fraction };
}

void FirmwareUpdater::didSendBodyData(std::uint64_t taskId, platform::Progress sent)
{
    // Only the image's upload moves the dialog; a report of any other task
    // would replace the text of the step that is really under way.
    if (taskId == 0 || taskId != uploadTask_.load())
        return;
    if (auto progress = uploadProgress(sent))
        showProgress(std::move(progress->text), progress->fraction);
}
