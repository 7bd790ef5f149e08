// Any body as a device's answer to the ping page: it counts as a robot's
// exactly when the transfer ended normally with status 200 and the body is
// UTF-8 that holds the build's marker. The first byte picks the status (200,
// 404 or none) and whether the transfer broke; the rest is the body.

#include "Property.h"

#include "BuildSettings.h"
#include "robots/RobotScanner.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// GLib's validator is strict (no overlong forms, surrogates or code points
// above U+10FFFF) but stops at NUL, which is a character here: each piece
// between NULs is checked on its own.
bool isUtf8(std::string_view text)
{
    for (;;) {
        auto end = text.find('\0');
        auto piece = text.substr(0, end);
        if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr))
            return false;
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix(end + 1);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    platform::HttpResult answer;
    if (!(choice & 4))
        answer.status = choice & 1 ? 200 : 404;
    if (choice & 2)
        answer.error = platform::TransportError::make(platform::TransportError::Kind::ConnectionLost);
    answer.body.assign(data + 1, data + size);

    const auto body = answer.bodyText();
    const bool robot = answer.status == 200 && !answer.error && isUtf8(body)
        && body.find(build::robotMarker) != std::string_view::npos;
    require(RobotScanner::isRobotAnswer(answer) == robot,
            "an answer is a robot's exactly when it is a complete 200 with UTF-8 holding the marker");
    return 0;
}
