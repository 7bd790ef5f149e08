#pragma once

#include "platform/net/Progress.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The rules of a firmware update run that depend on nothing but their
// arguments: what the user reads of a peer's text and of the run's progress,
// which manifest and image addresses the run may ask, what a manifest entry
// must hold, and where a robot's pairing token is kept. FirmwareRun and its
// phases apply them. Pure, safe from any thread; public so they can be
// checked case by case.
class FirmwareRules {
public:
    using Json = nlohmann::json;

    FirmwareRules() = delete;

    // The reason a refused robot request gives: the robot's own non-empty
    // "error" text (as shownText gives it), else "HTTP " + status.
    static std::string errorText(int status, std::span<const std::uint8_t> body);

    // A progress dialog line and where its bar stands.
    struct ProgressText {
        std::string text;
        float fraction = 0;
    };
    // The dialog line for an upload report; none when the total is unknown
    // (below 1). The fraction is single precision and the percentage is
    // truncated, so 995 of 1000 is 99 and only the last byte gives the
    // signature-check text.
    static std::optional<ProgressText> uploadProgress(platform::Progress sent);
    // The dialog line while the image downloads.
    static ProgressText downloadProgress(platform::Progress received);

    // 1 to 40 of a-z, 0-9, ".", "_" and "-", and not made of dots only: the
    // name becomes one path segment of the manifest URL, which "." and ".."
    // would not be.
    static bool isValidProductLine(std::string_view name);
    // firmwareBase + line + "/version.json?t=" + unixSeconds: the query
    // changes every second, so no cache on the way serves an old manifest.
    static std::string manifestUrl(std::string_view firmwareBase, std::string_view line, std::int64_t unixSeconds);
    // The URL to download an image from, or none when "url" must be refused:
    // it does not begin with firmwareBase (case-sensitive), is not a URL, or
    // its path after firmwareBase is anything but segments of unreserved
    // characters (letters, digits, "-", ".", "_", "~"), none of them "." or
    // "..". No server reads such a path as leaving the firmware folder,
    // whatever it makes of backslashes, ";" parameters or escapes. The query
    // may hold anything that is sent as written: printable ASCII, no space,
    // no backslash.
    static std::optional<std::string> imageUrl(std::string_view url, std::string_view firmwareBase);
    // A firmware entry the app may offer: "sha256" a text of 64 characters and
    // "sig" a non-empty text.
    static bool isSigned(const Json& entry);
    // The member of a signed entry that cannot go to the robot in a header
    // field as it is ("version" or "sig"), if any.
    static std::optional<std::string> unsendableMember(const Json& entry);

    // The confirmation dialog of a vetted manifest. It names the image's
    // size in whole KB.
    struct Confirmation {
        std::string title;
        std::string message;
        // The go-ahead button: "Nạp lại" when the versions are equal.
        std::string goAhead;
    };
    static Confirmation confirmation(const Json& info, const Json& entry);

    // "fwtoken_" + the robot info's "id" text, or + ip when it has none.
    // None for an empty "id": every such robot would share one key, and one
    // robot's token would go to another.
    static std::optional<std::string> tokenKey(const Json& info, std::string_view ip);
};
