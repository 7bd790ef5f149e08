// The first half of a run: ask the robot, read and vet the manifest of its
// product line, and ask the user to go ahead.

#include "FirmwareUpdater.h"

#include "FirmwareRules.h"

#include "Common/ShownText.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/net/Url.h"
#include "platform/ui/AlertController.h"

namespace {

constexpr std::chrono::seconds pingTimeout { 4 };
constexpr std::chrono::seconds manifestTimeout { 15 };

// Wall-clock seconds since the epoch. The wall clock can jump, so this value goes only into the
// manifest address and no wait is measured with it.
std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}

// The updater must already be owned by a shared_ptr: shared_from_this() below throws otherwise.
// The completion's copy of that pointer keeps the run alive while the robot is being asked.
void FirmwareUpdater::start()
{
    ASSERT_MAIN_QUEUE();
    showProgress("Đang hỏi robot " + ip_ + "...", std::nullopt);
    getJSON(smallRequest(robotUrl("/ping"), pingTimeout, robotAnswerBytes),
        [self = shared_from_this()](std::optional<Json> info, std::optional<std::string> error) mutable {
            self->robotAnswered(std::move(info), std::move(error));
        });
}

void FirmwareUpdater::robotAnswered(std::optional<Json> info, std::optional<std::string> error)
{
    if (!info) {
        return finish(failedTitle, "Không kết nối được robot " + ip_ + ".\nĐiện thoại và robot phải chung WiFi.\n\n("
                + error.value_or("") + ")");
    }
    auto channel = platform::textMember(*info, "channel");
    if (platform::integerMember(*info, "web_ota") != 1 || !channel || channel->empty()) {
        std::string running = shownText(platform::textMember(*info, "version").value_or("?"));
        return finish(failedTitle,
            "Robot đang chạy firmware cũ (" + running + ") chưa hỗ trợ nạp qua app.\n\n"
                + "Cập nhật 1 lần bằng tab \"Cập nhật\" trên trang điều khiển robot (hoặc nạp qua cáp). "
                + "Từ lần sau là nạp được bằng app.");
    }
    if (!FirmwareRules::isValidProductLine(*channel))
        return finish(failedTitle, "Tên dòng máy không hợp lệ: " + shownText(*channel));

    auto service = platform::Url::parse(settings_.service.baseUrl);
    showProgress("Đang kiểm tra firmware mới trên " + (service ? service->host() : std::string()) + "...", std::nullopt);
    auto manifest = FirmwareRules::manifestUrl(settings_.service.firmwareBase(), *channel, unixSeconds());
    auto request = smallRequest(std::move(manifest), manifestTimeout, manifestBytes);
    // The service may move its files, on its own origin.
    request.redirects = platform::HttpRequest::Redirects::Follow;
    getJSON(std::move(request),
        [self = shared_from_this(), info = std::move(*info)](
            std::optional<Json> manifest, std::optional<std::string> error) mutable {
            self->manifestAnswered(std::move(info), std::move(manifest), std::move(error));
        });
}

void FirmwareUpdater::manifestAnswered(Json info, std::optional<Json> manifest, std::optional<std::string> error)
{
    std::optional<Json> entry = manifest ? platform::objectMember(*manifest, "firmware") : std::nullopt;
    // Reached in two cases: the request failed, and error gives the reason, or the answer has no
    // "firmware" object, and the message ends after its first sentence.
    if (!entry)
        return finish(failedTitle, "Không đọc được thông tin firmware trên web. " + error.value_or(""));
    if (!FirmwareRules::isSigned(*entry))
        return finish(failedTitle, "Firmware trên web chưa được ký cho app (thiếu sha256/sig trong version.json).");
    // Refused before the download: the robot must get exactly what was
    // published, or nothing.
    if (auto member = FirmwareRules::unsendableMember(*entry)) {
        return finish(failedTitle, "Thông tin firmware trên web không hợp lệ: \"" + *member
                + "\" có ký tự không gửi được cho robot hoặc dài quá "
                + std::to_string(platform::HttpRequest::maxHeaderValueBytes) + " ký tự.");
    }
    // The question comes up only once the progress dialog has gone.
    dismissProgress([self = shared_from_this(), info = std::move(info), entry = std::move(*entry)]() mutable {
        // This step moves the run from the session's queue to the main queue, where confirm() must
        // run.
        self->confirm(std::move(info), std::move(entry));
    });
}

void FirmwareUpdater::confirm(Json info, Json entry)
{
    ASSERT_MAIN_QUEUE();
    FirmwareRules::Confirmation question = FirmwareRules::confirmation(info, entry);
    auto dialog = std::make_shared<ui::AlertController>(question.title, question.message, ui::AlertStyle::Alert);
    auto self = shared_from_this();
    dialog->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel,
        [self](ui::AlertAction&) { self->endRun(); }));
    dialog->addAction(std::make_shared<ui::AlertAction>(question.goAhead, ui::AlertActionStyle::Default,
        [self, info = std::move(info), entry = std::move(entry)](ui::AlertAction&) {
            self->pastConfirmation_ = true;
            self->ensurePaired(info, entry);
        }));
    present(std::move(dialog));
}

