// The rules of a run that depend on nothing but their arguments.

#include "FirmwareRules.h"

#include "Common/AppTexts.h"
#include "Common/ShownText.h"

#include "platform/json/JsonReader.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Url.h"

#include <algorithm>
#include <utility>

namespace texts = AppTexts::firmware;

namespace {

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

// An image's size as the confirmation names it: whole kilobytes, truncated
// toward zero, at every size. Empty below 1 KB.
std::string shownSize(std::int64_t bytes)
{
    constexpr std::int64_t kilobyte = 1024;
    if (bytes < kilobyte)
        return {};
    return texts::kilobytes(bytes / kilobyte);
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
    return AppTexts::errors::httpStatus(status);
}

std::optional<FirmwareRules::ProgressText> FirmwareRules::uploadProgress(platform::Progress sent)
{
    if (sent.total < 1)
        return std::nullopt;
    // Single precision on purpose: it decides where 99% turns into the
    // signature-check text.
    float fraction = static_cast<float>(sent.done) / static_cast<float>(sent.total);
    float scaled = fraction * 100;
    if (scaled >= 100)
        return ProgressText { texts::robotChecksSignature, fraction };
    int percent = static_cast<int>(std::max(scaled, 0.0f));
    return ProgressText { texts::uploading(percent), fraction };
}

FirmwareRules::ProgressText FirmwareRules::downloadProgress(platform::Progress received)
{
    double fraction = received.fraction();
    int percent = static_cast<int>(fraction * 100);
    return { texts::downloadingPercent(percent), static_cast<float>(fraction) };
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

    std::string message = texts::confirmationDetails(shownText(line), shownText(running), shownText(offered), size);
    if (same)
        message += texts::reinstallHint;
    message += texts::duringUpdateHint;
    return {
        same ? texts::alreadyLatestTitle : texts::newFirmwareTitle,
        std::move(message),
        same ? texts::reinstall : texts::installNow,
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
