// The second half of a run: download the image, check it against the
// manifest, send it to the robot, and wait for the robot to come back on it.
// The image is held in memory once: the download's buffer is measured, hashed
// and sent as it is.

#include "FirmwareUpdater.h"

#include "FirmwareRules.h"

#include "Common/ErrorTexts.h"
#include "Common/ShownText.h"

#include "platform/crypto/Sha256.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr std::chrono::milliseconds pollTimeout { 2'500 };

}

void FirmwareUpdater::download(Json info, Json entry, std::string token)
{
    std::string version = platform::textMember(entry, "version").value_or("");
    showProgress("Đang tải firmware " + shownText(version) + "...", 0.0f);
    auto written = platform::textMember(entry, "url");
    auto url = written ? FirmwareRules::imageUrl(*written, settings_.service.firmwareBase()) : std::nullopt;
    if (!url)
        return finish(failedTitle, "Link firmware lạ: " + shownText(written.value_or("")));

    platform::HttpRequest request;
    request.url = std::move(*url);
    request.headers = oneShotHeaders();
    // Not a byte past the size the manifest gives: a longer image is a wrong
    // one, however long it would go on. No robot image comes near the
    // ceiling, whatever size is claimed.
    auto size = platform::integerMember(entry, "size");
    request.maxBodyBytes = size && *size > 0 ? std::min(static_cast<std::size_t>(*size), largestImageBytes)
                                             : largestImageBytes;
    // The service may move its files on its own origin, and only to where
    // an image may be in the first place.
    request.redirects = platform::HttpRequest::Redirects::Follow;
    request.mayRedirectTo = [base = settings_.service.firmwareBase()](std::string_view target) {
        return FirmwareRules::imageUrl(target, base).has_value();
    };
    // However large the image, it keeps moving or the run ends.
    request.speedFloor = settings_.imageFloor;
    // The session reports progress only while the download runs and never
    // after its completion, so the observation ends with the download.
    auto observe = [weak = weak_from_this()](platform::Progress received) {
        if (auto self = weak.lock()) {
            auto progress = FirmwareRules::downloadProgress(received);
            self->showProgress(std::move(progress.text), progress.fraction);
        }
    };
    session().download(std::move(request), std::move(observe),
        [self = shared_from_this(), info = std::move(info), entry = std::move(entry), token = std::move(token)](
            platform::HttpResult result) mutable {
            self->downloaded(std::move(info), std::move(entry), std::move(token), std::move(result));
        });
}

void FirmwareUpdater::downloaded(Json info, Json entry, std::string token, platform::HttpResult result)
{
    if (result.error || result.status != 200) {
        std::string reason = result.error ? transportErrorText(*result.error)
                                          : "HTTP " + std::to_string(result.status.value_or(0));
        return finish(failedTitle, "Tải firmware thất bại: " + reason);
    }
    auto image = std::make_shared<const std::vector<std::uint8_t>>(std::move(result.body));
    auto size = platform::integerMember(entry, "size");
    if (size && *size > 0 && static_cast<std::uint64_t>(*size) != image->size())
        return finish(failedTitle, "Tải firmware thất bại: tải thiếu (" + std::to_string(image->size()) + " byte)");
    auto sha256 = platform::textMember(entry, "sha256");
    std::string hash = platform::Sha256::hex(std::span<const std::uint8_t>(*image));
    if (auto missing = hash.empty() ? platform::Sha256::unavailable() : std::nullopt)
        return finish(failedTitle, "Tải firmware thất bại: không kiểm tra được SHA-256 (" + *missing + ")");
    if (!sha256 || hash != *sha256)
        return finish(failedTitle, "Tải firmware thất bại: file tải về bị lỗi (sai SHA-256)");
    upload(std::move(info), std::move(entry), std::move(token), std::move(image));
}

void FirmwareUpdater::upload(Json info, Json entry, std::string token, std::shared_ptr<const std::vector<std::uint8_t>> image)
{
    assert(session().queue().isCurrent());
    // The robot's control page goes before the robot restarts under it.
    platform::MainQueue::shared().async([self = shared_from_this()] {
        if (auto owner = self->owner_.lock(); owner && owner->isPageShowing())
            owner->showHome();
    });
    showProgress("Đang gửi firmware sang robot... 0%", 0.0f);

    platform::HttpRequest request;
    request.url = robotUrl("/api/ota");
    request.method = "POST";
    // The image goes out at no less than the floor, however large it is;
    // then the robot may check it in silence, and must answer in time.
    request.timeout = uploadTimeout;
    request.speedFloor = settings_.imageFloor;
    request.answerDeadline = settings_.uploadAnswerDeadline;
    request.maxBodyBytes = robotAnswerBytes;
    request.headers = oneShotHeaders();
    request.headers.emplace_back("Content-Type", "application/octet-stream");
    request.headers.emplace_back("X-ZEL-Token", std::move(token));
    auto version = platform::textMember(entry, "version");
    if (version)
        request.headers.emplace_back("X-ZEL-Version", *version);
    request.headers.emplace_back("X-ZEL-Sha256", platform::textMember(entry, "sha256").value_or(""));
    request.headers.emplace_back("X-ZEL-Sig", platform::textMember(entry, "sig").value_or(""));

    // The screen stays awake through the upload and the restart wait; the
    // dismissal before the final alert lets it lock again.
    platform::MainQueue::shared().async([] { ui::Application::shared().setIdleTimerDisabled(true); });

    // Reports of this task run on the session's queue, after this step, so
    // they always find its id.
    uploadTask_ = session().upload(std::move(request), std::move(image),
        [self = shared_from_this(), info = std::move(info), expected = version.value_or("")](
            platform::HttpResult result) mutable {
            self->uploaded(std::move(info), std::move(expected), std::move(result));
        });
}

void FirmwareUpdater::uploaded(Json info, std::string expected, platform::HttpResult result)
{
    // A 200 whose answer then broke off (cut short, too long or too late) is
    // no acceptance: the run ends with the transfer's reason below.
    if (result.status == 200 && !result.error) {
        auto deadline = platform::MainQueue::shared().now() + restartDeadline;
        return waitReboot(std::move(expected), deadline, true);
    }
    if (result.status == 401) {
        // The robot no longer knows this token: forget it, so the next run pairs.
        if (auto key = FirmwareRules::tokenKey(info, ip_))
            (void)tokens_.remove(*key);
        return finish(failedTitle,
            "Robot yêu cầu ghép đôi lại. Bấm Nạp firmware lần nữa và nhập mã trên màn hình robot.");
    }
    if (result.status && *result.status != 200)
        return finish(failedTitle, "Robot từ chối firmware: " + FirmwareRules::errorText(*result.status, result.body));
    finish(failedTitle, "Robot từ chối firmware: mất kết nối với robot ("
            + (result.error ? transportErrorText(*result.error) : std::string()) + ")");
}

void FirmwareUpdater::waitReboot(std::string expected, std::chrono::steady_clock::time_point deadline, bool first)
{
    showProgress("Nạp xong! Robot đang khởi động lại...", std::nullopt);
    auto poll = [self = shared_from_this(), expected = std::move(expected), deadline]() mutable {
        // The deadline is tested before each poll, never during one.
        if (platform::MainQueue::shared().now() > deadline) {
            return self->finish(doneTitle, "Đã gửi firmware " + shownText(expected)
                    + " cho robot. Robot chưa trả lời lại sau khi khởi động — "
                    + "đợi thêm chút rồi bấm \"Tìm robot trong WiFi\" (IP có thể đã đổi).");
        }
        self->getJSON(smallRequest(self->robotUrl("/ping"), pollTimeout, robotAnswerBytes),
            [self, expected, deadline](std::optional<Json> info, std::optional<std::string>) mutable {
                if (info && platform::textMember(*info, "version") == expected)
                    return self->finish(doneTitle,
                        "✅ Robot đã chạy firmware " + shownText(expected) + ".");
                self->waitReboot(std::move(expected), deadline, false);
            });
    };
    // Each wait is a delayed step on the main queue, so no thread waits. It
    // is scheduled from the main queue itself, behind the dialog's text: a
    // delay set from another thread does not wake a main loop on virtual time.
    platform::MainQueue::shared().async([delay = first ? firstPollDelay : pollInterval, poll = std::move(poll)]() mutable {
        platform::MainQueue::shared().asyncAfter(delay, std::move(poll));
    });
}
