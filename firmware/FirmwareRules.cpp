// The rules of a run that depend on nothing but their arguments.

#include "FirmwareRules.h"

#include "platform/json/JsonReader.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Url.h"

#include <algorithm>
#include <utility>

namespace {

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

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// One or more segments of unreserved characters, none of them a dot segment.
bool isPlainPath(std::string_view path)
{
    for (;;) {
        auto end = path.find('/');
        std::string_view segment = path.substr(0, end);
        if (segment.empty() || segment == "." || segment == ".."
            || !std::all_of(segment.begin(), segment.end(), isUnreserved))
            return false;
        if (end == std::string_view::npos)
            return true;
        path.remove_prefix(end + 1);
    }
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

std::string FirmwareRules::errorText(int status, std::span<const std::uint8_t> body)
{
    if (auto object = platform::parseObject(body)) {
        if (auto error = platform::textMember(*object, "error"); error && !error->empty())
            return shownText(*error);
    }
    if (status < 0)
        return "không kết nối được";
    return "HTTP " + std::to_string(status);
}

std::string FirmwareRules::shownText(std::string_view peerText)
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

std::optional<FirmwareRules::ProgressText> FirmwareRules::uploadProgress(std::int64_t sent, std::int64_t expected)
{
    if (expected < 1)
        return std::nullopt;
    // Single precision on purpose: it decides where 99% turns into the
    // signature-check text.
    float fraction = static_cast<float>(sent) / static_cast<float>(expected);
    float scaled = fraction * 100;
    if (scaled >= 100)
        return ProgressText { "Robot đang kiểm tra chữ ký firmware...", fraction };
    int percent = static_cast<int>(std::max(scaled, 0.0f));
    return ProgressText { "Đang nạp firmware vào robot... " + std::to_string(percent)
            + "%\nĐừng tắt robot, đừng thoát app.",
        fraction };
}

FirmwareRules::ProgressText FirmwareRules::downloadProgress(double fraction)
{
    int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    return { "Đang tải firmware... " + std::to_string(percent) + "%", static_cast<float>(fraction) };
}

bool FirmwareRules::isValidProductLine(std::string_view name)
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

std::string FirmwareRules::manifestUrl(std::string_view firmwareBase, std::string_view line, std::int64_t unixSeconds)
{
    return std::string(firmwareBase) + std::string(line) + "/version.json?t=" + std::to_string(unixSeconds);
}

std::optional<std::string> FirmwareRules::imageUrl(std::string_view url, std::string_view firmwareBase)
{
    // libcurl sends the text as it is: nothing in it, query included, may be
    // a byte a server could read otherwise.
    auto sendable = [](char c) { return c > 0x20 && c < 0x7F && c != '\\'; };
    if (!url.starts_with(firmwareBase) || !std::all_of(url.begin(), url.end(), sendable))
        return std::nullopt;
    std::string_view rest = url.substr(firmwareBase.size());
    if (!isPlainPath(rest.substr(0, rest.find_first_of("?#"))))
        return std::nullopt;
    auto parsed = platform::Url::parse(url);
    if (!parsed)
        return std::nullopt;
    return parsed->text();
}

bool FirmwareRules::isSigned(const Json& entry)
{
    auto sha256 = platform::textMember(entry, "sha256");
    auto sig = platform::textMember(entry, "sig");
    return sha256 && characterCount(*sha256) == 64 && sig && !sig->empty();
}

std::optional<std::string> FirmwareRules::unsendableMember(const Json& entry)
{
    for (const char* name : { "version", "sig" }) {
        auto value = platform::textMember(entry, name);
        if (value && !platform::HttpRequest::isHeaderValue(*value))
            return name;
    }
    return std::nullopt;
}

FirmwareRules::Confirmation FirmwareRules::confirmation(const Json& info, const Json& entry)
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

std::optional<std::string> FirmwareRules::tokenKey(const Json& info, std::string_view ip)
{
    auto id = platform::textMember(info, "id");
    if (!id)
        return "fwtoken_" + std::string(ip);
    if (id->empty())
        return std::nullopt;
    return "fwtoken_" + *id;
}
