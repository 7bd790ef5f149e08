// The first half of a run: ask the robot, read and vet the manifest of its
// product line, and ask the user to go ahead.

#include "FirmwareUpdater.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/net/Url.h"
#include "platform/ui/AlertController.h"

namespace {

constexpr std::chrono::seconds pingTimeout { 4 };
constexpr std::chrono::seconds manifestTimeout { 15 };

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An image's size as a person reads it, in the binary units of the KB shown
// for every ordinary image: whole KB below 1 MB, then MB below 1 GB and GB,
// each with at most one decimal (written with a comma), all truncated toward
// zero. Empty below 1 KB.
std::string shownSize(std::int64_t bytes)
{
    constexpr std::int64_t kilobyte = 1024;
    constexpr std::int64_t megabyte = kilobyte * 1024;
    constexpr std::int64_t gigabyte = megabyte * 1024;
    if (bytes < kilobyte)
        return {};
    if (bytes < megabyte)
        return std::to_string(bytes / kilobyte) + " KB";
    auto [unit, name] = bytes < gigabyte ? std::pair { megabyte, " MB" } : std::pair { gigabyte, " GB" };
    std::int64_t tenths = bytes % unit * 10 / unit;
    return std::to_string(bytes / unit) + (tenths > 0 ? "," + std::to_string(tenths) : "") + name;
}

// Characters, not bytes: a hash written with anything but ASCII digits fails
// later, at the comparison, like any other wrong hash.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

}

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
        return finish(failedTitle,
            "Robot đang chạy firmware cũ (" + shownText(platform::textMember(*info, "version").value_or("?"))
                + ") chưa hỗ trợ nạp qua app.\n\n"
                + "Cập nhật 1 lần bằng tab \"Cập nhật\" trên trang điều khiển robot (hoặc nạp qua cáp). "
                + "Từ lần sau là nạp được bằng app.");
    }
    if (!isValidProductLine(*channel))
        return finish(failedTitle, "Tên dòng máy không hợp lệ: " + shownText(*channel));

    auto service = platform::Url::parse(settings_.service.baseUrl);
    showProgress("Đang kiểm tra firmware mới trên " + (service ? service->host() : std::string()) + "...", std::nullopt);
    auto request = smallRequest(manifestUrl(settings_.service.firmwareBase(), *channel, unixSeconds()), manifestTimeout,
        manifestBytes);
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
    if (!entry)
        return finish(failedTitle, "Không đọc được thông tin firmware trên web. " + error.value_or(""));
    if (!isSigned(*entry))
        return finish(failedTitle, "Firmware trên web chưa được ký cho app (thiếu sha256/sig trong version.json).");
    // Refused before the download: the robot must get exactly what was
    // published, or nothing.
    if (auto member = unsendableMember(*entry)) {
        return finish(failedTitle, "Thông tin firmware trên web không hợp lệ: \"" + *member
                + "\" có ký tự không gửi được cho robot hoặc dài quá "
                + std::to_string(platform::HttpRequest::maxHeaderValueBytes) + " ký tự.");
    }
    // The question comes up only once the progress dialog has gone.
    dismissProgress([self = shared_from_this(), info = std::move(info), entry = std::move(*entry)]() mutable {
        self->confirm(std::move(info), std::move(entry));
    });
}

void FirmwareUpdater::confirm(Json info, Json entry)
{
    ASSERT_MAIN_QUEUE();
    Confirmation question = confirmation(info, entry);
    auto dialog = std::make_shared<ui::AlertController>(question.title, question.message, ui::AlertStyle::Alert);
    auto self = shared_from_this();
    dialog->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel,
        [self](ui::AlertAction&) { self->endRun(); }));
    dialog->addAction(std::make_shared<ui::AlertAction>(question.goAhead, ui::AlertActionStyle::Default,
        [self, info = std::move(info), entry = std::move(entry)](ui::AlertAction&) { self->ensurePaired(info, entry); }));
    present(std::move(dialog));
}

bool FirmwareUpdater::isValidProductLine(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    bool onlyDots = true;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
        onlyDots &= c == '.';
    }
    return !onlyDots;
}

std::string FirmwareUpdater::manifestUrl(std::string_view firmwareBase, std::string_view line, std::int64_t unixSeconds)
{
    return std::string(firmwareBase) + std::string(line) + "/version.json?t=" + std::to_string(unixSeconds);
}

bool FirmwareUpdater::isSigned(const Json& entry)
{
    auto sha256 = platform::textMember(entry, "sha256");
    auto sig = platform::textMember(entry, "sig");
    return sha256 && characterCount(*sha256) == 64 && sig && !sig->empty();
}

std::optional<std::string> FirmwareUpdater::unsendableMember(const Json& entry)
{
    for (const char* name : { "version", "sig" }) {
        auto value = platform::textMember(entry, name);
        if (value && !platform::HttpRequest::isHeaderValue(*value))
            return name;
    }
    return std::nullopt;
}

FirmwareUpdater::Confirmation FirmwareUpdater::confirmation(const Json& info, const Json& entry)
{
    std::string running = platform::textMember(info, "version").value_or("");
    std::string offered = platform::textMember(entry, "version").value_or("");
    // Versions are not ordered: any difference is new firmware, even an
    // older one on the web.
    bool same = running == offered;
    std::string size = shownSize(platform::integerMember(entry, "size").value_or(0));
    std::string line = platform::textMember(info, "channel").value_or("");

    std::string message = "Dòng máy: " + shownText(line) + "\nĐang chạy: " + shownText(running)
        + "\nBản trên web: " + shownText(offered);
    if (!size.empty())
        message += "  (" + size + ")";
    message += "\n\n";
    if (same)
        message += "Bạn có thể nạp lại để sửa lỗi phần mềm. ";
    message += "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). ";
    message += "Nếu bản mới lỗi, robot tự quay về bản cũ.";
    return {
        same ? "Robot đã là bản mới nhất" : "Có firmware mới",
        std::move(message),
        same ? "Nạp lại" : "Nạp ngay",
    };
}
