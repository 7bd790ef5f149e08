/*
 * Builds the sentences that carry a value, by putting the caller's text or number between fixed
 * fragments. The pieces usually go through joined, which copies them into a new string, so a
 * result does not depend on the views it was built from. Some functions wrap another one to share
 * its opening words: downloadShort, hashUncheckable and hashMismatch go through downloadFailed,
 * badPairingToken through pairingFailed, robotLostDuringUpload through robotRefused. Values go in
 * exactly as given, with no escaping, trimming or range check, and no state is kept between calls.
 */
#include "AppTexts.h"

namespace {

std::string joined(std::initializer_list<std::string_view> parts)
{
    // The views need to stay valid only until this returns. That is why callers may pass
    // std::to_string(...) directly: the temporary lives to the end of the full expression. No
    // separator is added, so spaces belong to the fragments, and an empty part adds nothing.
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

}

namespace AppTexts::web {

std::string openOtherAppMessage(std::optional<std::string_view> source, std::string_view scheme)
{
    // The colon after the scheme is added here, so "tel" is shown as "tel:". Only an absent source
    // selects the vaguer sentence below; a present but empty one would be printed as it is.
    if (source)
        return joined({ *source, " muốn mở liên kết \"", scheme, ":\" bằng một ứng dụng trên máy." });
    return joined({ "Một liên kết trong trang (có thể của một trang khác được nhúng vào) muốn mở liên kết \"", scheme,
                    ":\" bằng một ứng dụng trên máy." });
}

std::string pageSays(std::optional<std::string_view> host)
{
    return joined({ host.value_or("Trang web này"), " cho biết" });
}

std::string noAppForLinkMessage(std::string_view scheme)
{
    return joined({ "Máy này chưa có ứng dụng nào mở được liên kết \"", scheme, ":\"." });
}

}

namespace AppTexts::desktop {

std::string captureQuestion(std::string_view origin, std::string_view devices)
{
    // The devices phrase lands in the middle of the sentence, which is why the camera and
    // microphone texts start in lower case.
    return joined({ "Trang “", origin, "” muốn dùng ", devices, " của bạn." });
}

}

namespace AppTexts::robots {

std::string robotOnline(std::string_view address)
{
    return joined({ "Robot ", address, " đang online — bấm vào robot để mở." });
}

std::string scanning(std::string_view prefix)
{
    // The prefix comes without its last dot: "192.168.1" is shown as "192.168.1.x".
    return joined({ "Đang tìm robot trong mạng ", prefix, ".x ..." });
}

std::string robotsFound(std::size_t count)
{
    return joined({ "Tìm thấy ", std::to_string(count), " robot." });
}

std::string robotButton(std::string_view address)
{
    return joined({ "🤖  Robot  ·  ", address });
}

std::string robotSheetTitle(std::string_view address)
{
    return joined({ "Robot ", address });
}

std::string robotNotOpenedMessage(std::string_view error)
{
    // The error stands first as a paragraph of its own, so it should be a full sentence with its
    // own full stop.
    return joined({ error, "\n\nKiểm tra robot đã bật và điện thoại chung WiFi với robot." });
}

std::string robotPageTitle(std::string_view robot)
{
    return joined({ "Robot · ", robot });
}

}

namespace AppTexts::firmware {

std::string askingRobot(std::string_view ip)
{
    return joined({ "Đang hỏi robot ", ip, "..." });
}

std::string robotUnreachable(std::string_view ip, std::string_view reason)
{
    return joined({ "Không kết nối được robot ", ip, ".\nĐiện thoại và robot phải chung WiFi.\n\n(", reason, ")" });
}

std::string oldFirmware(std::string_view running)
{
    // One sentence group split over three fragments; the space ending the second keeps its full
    // stop apart from the next sentence.
    return joined({ "Robot đang chạy firmware cũ (", running, ") chưa hỗ trợ nạp qua app.\n\n",
        "Cập nhật 1 lần bằng tab \"Cập nhật\" trên trang điều khiển robot (hoặc nạp qua cáp). ",
        "Từ lần sau là nạp được bằng app." });
}

std::string badProductLine(std::string_view line)
{
    return joined({ "Tên dòng máy không hợp lệ: ", line });
}

std::string checkingService(std::string_view host)
{
    return joined({ "Đang kiểm tra firmware mới trên ", host, "..." });
}

std::string manifestUnreadable(std::string_view reason)
{
    return joined({ "Không đọc được thông tin firmware trên web. ", reason });
}

std::string manifestUnsendable(std::string_view member, std::size_t maxCharacters)
{
    // The limit is only printed. Measuring the member against it is up to the caller, who must
    // pass the same number it checked with.
    return joined({ "Thông tin firmware trên web không hợp lệ: \"", member,
        "\" có ký tự không gửi được cho robot hoặc dài quá ", std::to_string(maxCharacters), " ký tự." });
}

std::string pairingRefused(std::string_view reason)
{
    return joined({ "Robot không nhận yêu cầu ghép đôi: ", reason });
}

std::string pairingFailed(std::string_view reason)
{
    return joined({ "Ghép đôi thất bại: ", reason });
}

std::string badPairingToken(std::size_t maxCharacters)
{
    // The inner text starts in lower case because pairingFailed puts "Ghép đôi thất bại: " before
    // it.
    return pairingFailed(joined({ "robot gửi về token không hợp lệ (chỉ được gồm ký tự ASCII in được, tối đa ",
        std::to_string(maxCharacters), " ký tự)." }));
}

std::string downloading(std::string_view version)
{
    return joined({ "Đang tải firmware ", version, "..." });
}

std::string strangeImageLink(std::string_view link)
{
    return joined({ "Link firmware lạ: ", link });
}

std::string downloadFailed(std::string_view reason)
{
    return joined({ "Tải firmware thất bại: ", reason });
}

std::string downloadShort(std::size_t bytes)
{
    // With 1024 this reads "Tải firmware thất bại: tải thiếu (1024 byte)".
    return downloadFailed(joined({ "tải thiếu (", std::to_string(bytes), " byte)" }));
}

std::string hashUncheckable(std::string_view why)
{
    // The reason sits in parentheses inside a sentence, so it needs the form without a capital or
    // full stop that libraryNotOpenedInside gives.
    return downloadFailed(joined({ "không kiểm tra được SHA-256 (", why, ")" }));
}

std::string hashMismatch()
{
    return downloadFailed("file tải về bị lỗi (sai SHA-256)");
}

std::string robotRefused(std::string_view reason)
{
    return joined({ "Robot từ chối firmware: ", reason });
}

std::string robotLostDuringUpload(std::string_view reason)
{
    // A lost connection is worded as a refusal, with the cause in parentheses.
    return robotRefused(joined({ "mất kết nối với robot (", reason, ")" }));
}

std::string sentButNoAnswer(std::string_view version)
{
    return joined({ "Đã gửi firmware ", version, " cho robot. Robot chưa trả lời lại sau khi khởi động — ",
        "đợi thêm chút rồi bấm \"Tìm robot trong WiFi\" (IP có thể đã đổi)." });
}

std::string robotRunsVersion(std::string_view version)
{
    return joined({ "✅ Robot đã chạy firmware ", version, "." });
}

std::string uploading(int percent)
{
    return joined({ "Đang nạp firmware vào robot... ", std::to_string(percent), "%\nĐừng tắt robot, đừng thoát app." });
}

std::string downloadingPercent(int percent)
{
    return joined({ "Đang tải firmware... ", std::to_string(percent), "%" });
}

std::string confirmationDetails(std::string_view line, std::string_view running, std::string_view offered, std::string_view size)
{
    std::string text = joined({ "Dòng máy: ", line, "\nĐang chạy: ", running, "\nBản trên web: ", offered });
    // An empty size leaves out the parentheses as well, so the offered version ends the line
    // instead of being followed by "  ()".
    if (!size.empty())
        text += joined({ "  (", size, ")" });
    return text + "\n\n";
}

std::string kilobytes(std::int64_t count)
{
    // The count is already in kilobytes; nothing is divided here.
    return std::to_string(count) + " KB";
}

}

namespace AppTexts::errors {

std::string httpStatus(int status)
{
    return "HTTP " + std::to_string(status);
}

std::string libraryNotOpened(std::string_view library)
{
    return joined({ "Không mở được thư viện ", library, "." });
}

std::string libraryNotOpenedInside(std::string_view library)
{
    // No capital and no full stop, unlike libraryNotOpened, since this goes inside another
    // sentence.
    return joined({ "không mở được thư viện ", library });
}

}
