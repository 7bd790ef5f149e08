// The pure rules of an update run, case by case.

#include "firmware/FirmwareRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Json = nlohmann::json;

// The length comes from the view, so zero bytes inside a std::string are kept, and a char such as
// \xe9 arrives as 233 even where char is signed.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

// Starts with the percent sign, so each expected text below ends its first part with the bare
// number.
const std::string uploadingTail = "%\nĐừng tắt robot, đừng thoát app.";
const std::string checking = "Robot đang kiểm tra chữ ký firmware...";

struct ErrorCase {
    int status;
    std::string body;
    std::string expected;
};

// The robot's text is used only when the body is a JSON object whose "error" is a non-empty
// string. An array, a number, an empty string, HTML or no body at all falls back to "HTTP " and
// the status, and a 200 is treated no differently.
TEST(FirmwareRulesTest, ErrorTextPrefersTheRobotsOwnErrorThenTheStatus)
{
    // The \xe9 case is a lone Latin-1 byte, which is not valid UTF-8, so the whole body is given
    // up for the status. In the case after it the control characters are dropped and the line
    // break becomes one space, which keeps the message on one line. The last case pins the limit:
    // 40,000 characters are cut to 300 and an ellipsis.
    const std::vector<ErrorCase> cases {
        { 403, R"({"error":"Mã ghép đôi không đúng"})", "Mã ghép đôi không đúng" },
        { 403, R"({"error":""})", "HTTP 403" },
        { 403, R"(["error","x"])", "HTTP 403" },
        { 403, R"({"error":7})", "HTTP 403" },
        { 500, "", "HTTP 500" },
        { 404, "<html>Not found</html>", "HTTP 404" },
        { 200, R"({"status":"ok"})", "HTTP 200" },
        { 200, "", "HTTP 200" },
        { 0, "", "HTTP 0" },
        { 401, "{\"error\":\"caf\xe9\"}", "HTTP 401" },
        { 403, R"({"error":"Sai\u0007 m\u0000ã\r\nthử lại"})", "Sai mã thử lại" },
        { 403, R"({"error":")" + std::string(40'000, 'x') + R"("})", std::string(300, 'x') + "…" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirmwareRules::errorText(c.status, bytes(c.body)), c.expected)
            << "status " << c.status << ", body " << c.body;
    }
}

// The result names the member that cannot be sent, and nullopt means there is no objection. A
// missing, empty or non-string member is no objection either, so a caller that needs a version or
// signature must check for it separately.
TEST(FirmwareRulesTest, OnlyVersionAndSignatureThatGoAsTheyAreMayBeSentToTheRobot)
{
    const std::string hash(64, 'a');
    // Line breaks, tabs, zero bytes and non-ASCII letters are refused; a line break would
    // otherwise begin a header of its own. The length limit is inclusive: 4096 characters pass and
    // 4097 do not. The signature with a zero byte is built with an explicit length of 5, because
    // the literal alone would end at "c2" and be accepted.
    const std::vector<std::pair<Json, std::optional<std::string>>> cases {
        { { { "version", "1.1.0" }, { "sig", "c2ln+/==" } }, std::nullopt },
        { { { "sig", "c2ln" } }, std::nullopt },
        { { { "version", "" }, { "sig", "c2ln" } }, std::nullopt },
        { { { "version", 3 }, { "sig", "c2ln" } }, std::nullopt },
        { { { "version", "1.1.0\r\nX-Injected: 1" }, { "sig", "c2ln" } }, "version" },
        { { { "version", "1.1\t" }, { "sig", "c2ln" } }, "version" },
        { { { "version", "phiên bản 2" }, { "sig", "c2ln" } }, "version" },
        { { { "version", std::string(4097, '1') }, { "sig", "c2ln" } }, "version" },
        { { { "version", "1.1.0" }, { "sig", std::string("c2\0ln", 5) } }, "sig" },
        { { { "version", "1.1.0" }, { "sig", std::string(4096, 'c') } }, std::nullopt },
        { { { "version", "1.1.0" }, { "sig", std::string(4097, 'c') } }, "sig" },
    };
    // The dump is cut to 60 characters so that a failing case of 4097 does not flood the output.
    for (const auto& [entry, member] : cases)
        EXPECT_EQ(FirmwareRules::unsendableMember(entry), member) << entry.dump().substr(0, 60);
}

// An empty `text` means that the step gives nothing to show, not an empty message.
struct UploadCase {
    std::int64_t sent;
    std::int64_t expected;
    std::optional<std::string> text;
};

// The percentage is cut, not rounded: 995 of 1000 is 99.5 and shows 99. Only a fraction of 1 swaps
// the percentage for the text about checking the signature. A total of zero or less gives no
// progress at all, which also avoids dividing by zero.
TEST(FirmwareRulesTest, UploadProgressTruncatesInSinglePrecisionAndIgnoresUnknownTotals)
{
    const std::vector<UploadCase> cases {
        { 0, 1000, "Đang nạp firmware vào robot... 0" + uploadingTail },
        { 1, 3, "Đang nạp firmware vào robot... 33" + uploadingTail },
        { 500, 1000, "Đang nạp firmware vào robot... 50" + uploadingTail },
        { 995, 1000, "Đang nạp firmware vào robot... 99" + uploadingTail },
        { 999, 1000, "Đang nạp firmware vào robot... 99" + uploadingTail },
        { 1000, 1000, checking },
        // 2^32 - 1 is 2^32 in single precision: the last byte is not seen.
        { 4294967295, 4294967296, checking },
        { 0, 0, std::nullopt },
        { 5, 0, std::nullopt },
        { 0, -1, std::nullopt },
        { 500, -1, std::nullopt },
    };
    for (const auto& c : cases) {
        auto progress = FirmwareRules::uploadProgress({ c.sent, c.expected });
        // Fatal on purpose of what follows: past this line both optionals are set or both are
        // empty, so the text can be read without another check.
        ASSERT_EQ(progress.has_value(), c.text.has_value()) << c.sent << " of " << c.expected;
        if (!progress)
            continue;
        EXPECT_EQ(progress->text, *c.text) << c.sent << " of " << c.expected;
        // Both operands are narrowed before the division, as in the rule under test; dividing in
        // double would hide the rounding that the 2^32 case is about.
        EXPECT_FLOAT_EQ(progress->fraction, static_cast<float>(c.sent) / static_cast<float>(c.expected));
    }
    EXPECT_FLOAT_EQ(FirmwareRules::uploadProgress({ 1000, 1000 })->fraction, 1.0f) << "the bar is full";
}

// Unlike the upload, the download always has a result here and keeps its percentage at the end:
// 1000 of 1000 still reads 100%, with no change to another text.
TEST(FirmwareRulesTest, DownloadProgressShowsTheTruncatedPercentage)
{
    // Bytes received of 1000, and the fraction they make.
    const std::vector<std::tuple<std::int64_t, double, std::string>> cases {
        { 0, 0.0, "Đang tải firmware... 0%" },
        { 4, 0.004, "Đang tải firmware... 0%" },
        { 500, 0.5, "Đang tải firmware... 50%" },
        { 999, 0.999, "Đang tải firmware... 99%" },
        { 1000, 1.0, "Đang tải firmware... 100%" },
    };
    for (const auto& [received, fraction, text] : cases) {
        auto progress = FirmwareRules::downloadProgress({ received, 1000 });
        EXPECT_EQ(progress.text, text) << fraction;
        EXPECT_FLOAT_EQ(progress.fraction, static_cast<float>(fraction));
    }
}

// Allowed are lower-case ASCII letters, digits, dot, underscore and hyphen, from 1 to 40
// characters. Dots may stand anywhere, but a name of nothing but dots is refused, since "." and
// ".." mean folders in a path. The percent sign is out because "%2e" can be decoded to a dot later
// on. The name goes into the manifest's URL, so a looser rule here would change which folder is
// asked for.
TEST(FirmwareRulesTest, ProductLineNamesAreOneSafePathSegment)
{
    const std::vector<std::pair<std::string, bool>> cases {
        { "zel-mini", true },
        { "a", true },
        { "zel.mini_2-b", true },
        { ".a", true },
        { "a..b", true },
        { std::string(40, 'x'), true },
        { std::string(41, 'x'), false },
        { "", false },
        { "Zel-mini", false },
        { "zel mini", false },
        { "zel/mini", false },
        { "zel\\mini", false },
        { "zel-mini\n", false },
        { "zel%2emini", false },
        { "zel+mini", false },
        { "zél", false },
        { ".", false },
        { "..", false },
        { "...", false },
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(FirmwareRules::isValidProductLine(name), valid) << '"' << name << '"';
}

// The base already ends in a slash, and the line and file name are put straight after it. One
// second more gives a different URL, so a cache that goes by URL does not answer with an older
// manifest; a time of 0 is written out like any other.
TEST(FirmwareRulesTest, ManifestUrlCarriesTheLineAndChangesWithTheSecond)
{
    const std::string base = "https://service.test/firmware/";
    EXPECT_EQ(FirmwareRules::manifestUrl(base, "zel-mini", 1700000000),
        "https://service.test/firmware/zel-mini/version.json?t=1700000000");
    EXPECT_EQ(FirmwareRules::manifestUrl(base, "zel-max", 0), "https://service.test/firmware/zel-max/version.json?t=0");
    EXPECT_NE(FirmwareRules::manifestUrl(base, "zel-mini", 1700000000),
        FirmwareRules::manifestUrl(base, "zel-mini", 1700000001));
}

// An accepted URL comes back exactly as it was given, and anything else gives nullopt; nothing is
// repaired or normalised. The base is compared as plain text, so a capital letter in the host is
// enough to fail. Its closing slash matters too: it makes "service.test.evil" differ right after
// "service.test".
TEST(FirmwareRulesTest, ImageUrlsMustStayUnderTheFirmwareBase)
{
    const std::string base = "https://service.test/firmware/";
    // The path after the base is held to stricter rules than the query. A percent sign in it fails
    // whatever it encodes, which covers double encoding such as "%252e" without decoding anything.
    // An empty segment fails as well, so "zel-mini//x.bin", "zel-mini/" and the base alone are all
    // refused. In the query, dots, slashes and percent signs pass, but a backslash, a tab or a
    // non-ASCII byte does not.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { base + "zel-mini/zel-mini-1.1.0.bin", base + "zel-mini/zel-mini-1.1.0.bin" },
        { base + "zel-mini/x.bin?v=2", base + "zel-mini/x.bin?v=2" },
        { base + "zel-mini/zel_mini~1.1.0-rc.bin", base + "zel-mini/zel_mini~1.1.0-rc.bin" },
        // The query is the service's own business.
        { base + "x.bin?from=../../etc&sig=a%2Fb", base + "x.bin?from=../../etc&sig=a%2Fb" },
        // Only plain segments: nothing that any server could read as a way
        // out of the folder, even where it would stay inside.
        { base + "zel-mini/./a/../x.bin", std::nullopt },
        { base + "../firmware/x.bin", std::nullopt },
        { base + "zel-mini/..\\x.bin", std::nullopt },
        { base + "zel-mini/..;/..;/x.bin", std::nullopt },
        { base + "x.bin;v=1", std::nullopt },
        { base + "%252e%252e/x.bin", std::nullopt },
        { base + "%c0%ae%c0%ae/x.bin", std::nullopt },
        { base + "zel-mini//x.bin", std::nullopt },
        { base + "zel-mini/", std::nullopt },
        { base + "x.bin#..%2f..", base + "x.bin#..%2f.." },
        // The query goes on the wire as written.
        { base + "x.bin?sig=a\\b", std::nullopt },
        { base + "x.bin?v=\xdd", std::nullopt },
        { base + "x.bin?v=1\t", std::nullopt },
        { base, std::nullopt },
        { "https://other.test/firmware/x.bin", std::nullopt },
        { "http://service.test/firmware/x.bin", std::nullopt },
        { "https://Service.test/firmware/x.bin", std::nullopt },
        { "https://service.test/Firmware/x.bin", std::nullopt },
        { "https://service.test/firmware", std::nullopt },
        { "https://service.test.evil/firmware/x.bin", std::nullopt },
        { base + "../../x.bin", std::nullopt },
        { base + "zel-mini/../../x.bin", std::nullopt },
        { base + "..", std::nullopt },
        { base + "%2e%2e/x.bin", std::nullopt },
        { base + "%2E%2E/%2e%2E/etc/x.bin", std::nullopt },
        { base + ".%2e/x.bin", std::nullopt },
        { base + "..%2fx.bin", std::nullopt },
        { base + "..%5Cx.bin", std::nullopt },
        { base + "x y.bin", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(FirmwareRules::imageUrl(url, base), expected) << url;
}

// Judges the form of the entry alone: a hash of 64 equal letters passes, so true does not mean
// that the signature matches an image. The hash length is exact, with 63 and 65 both failing, and
// either letter case is accepted. A member of the wrong type counts like a missing one.
TEST(FirmwareRulesTest, AnEntryIsSignedWithA64CharacterHashAndANonEmptySignature)
{
    const std::string hash(64, 'a');
    const std::vector<std::pair<Json, bool>> cases {
        { { { "sha256", hash }, { "sig", "c2ln" } }, true },
        { { { "sha256", std::string(64, 'A') }, { "sig", "c2ln" } }, true },
        { { { "sha256", std::string(63, 'a') }, { "sig", "c2ln" } }, false },
        { { { "sha256", std::string(65, 'a') }, { "sig", "c2ln" } }, false },
        { { { "sha256", hash }, { "sig", "" } }, false },
        { { { "sha256", hash }, { "sig", 5 } }, false },
        { { { "sha256", hash } }, false },
        { { { "sig", "c2ln" } }, false },
        { { { "sha256", 12345 }, { "sig", "c2ln" } }, false },
    };
    for (const auto& [entry, signedEntry] : cases)
        EXPECT_EQ(FirmwareRules::isSigned(entry), signedEntry) << entry.dump();
}

// `info` is what the robot says about itself and `entry` is the manifest's record; `goAhead` is
// the label of the button that starts the update.
struct ConfirmationCase {
    Json info;
    Json entry;
    std::string title;
    std::string message;
    std::string goAhead;
};

// Title and button depend only on whether the two versions are equal, not on which is newer, so
// 0.9.0 is offered to a robot on 1.0.0. The size is added to the web version's line when there is
// at least one whole KB to show.
TEST(FirmwareRulesTest, ConfirmationNamesLineVersionsAndSize)
{
    const std::string keep = "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). "
                             "Nếu bản mới lỗi, robot tự quay về bản cũ.";
    // Stands before the closing advice only when the versions are equal; the advice itself ends
    // every message.
    const std::string again = "Bạn có thể nạp lại để sửa lỗi phần mềm. ";
    const Json robot { { "version", "1.0.0" }, { "channel", "zel-mini" } };
    // The suffix brings its own two leading spaces, so an empty one leaves no trailing blanks
    // after the version.
    auto sized = [&](const std::string& size) {
        return "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0" + size + "\n\n" + keep;
    };
    // Sizes are divided by 1024 and cut: 1023 gives 0 and no suffix, while 1536 gives 1 KB. The
    // case of 1000000000000 bytes needs 64-bit arithmetic to reach 976562500 KB. A negative size,
    // a missing one and one written as a string all leave the suffix out instead of failing.
    const std::vector<ConfirmationCase> cases {
        { robot, { { "version", "1.1.0" }, { "size", 1023 } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0\n\n" + keep, "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1024 } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (1 KB)\n\n" + keep, "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1536 } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (1 KB)\n\n" + keep, "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 524288 } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (512 KB)\n\n" + keep, "Nạp ngay" },
        // Whole KB at every size, truncated.
        { robot, { { "version", "1.1.0" }, { "size", 1048575 } }, "Có firmware mới", sized("  (1023 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1048576 } }, "Có firmware mới", sized("  (1024 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1572864 } }, "Có firmware mới", sized("  (1536 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 16777215 } }, "Có firmware mới", sized("  (16383 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1073741823 } }, "Có firmware mới", sized("  (1048575 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1073741824 } }, "Có firmware mới", sized("  (1048576 KB)"), "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", 1000000000000 } }, "Có firmware mới", sized("  (976562500 KB)"),
            "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", -2048 } }, "Có firmware mới", sized(""), "Nạp ngay" },
        { robot, { { "version", "1.1.0" } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0\n\n" + keep, "Nạp ngay" },
        { robot, { { "version", "1.1.0" }, { "size", "2048" } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0\n\n" + keep, "Nạp ngay" },
        // Equal versions offer a repair flash.
        { robot, { { "version", "1.0.0" }, { "size", 2048 } }, "Robot đã là bản mới nhất",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.0.0  (2 KB)\n\n" + again + keep, "Nạp lại" },
        // An older version on the web is still new firmware.
        { robot, { { "version", "0.9.0" } }, "Có firmware mới",
            "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 0.9.0\n\n" + keep, "Nạp ngay" },
        // No version on either side counts as the same.
        { { { "channel", "zel-mini" } }, Json::object(), "Robot đã là bản mới nhất",
            "Dòng máy: zel-mini\nĐang chạy: \nBản trên web: \n\n" + again + keep, "Nạp lại" },
    };
    for (const auto& c : cases) {
        // The three checks are not fatal, so one wrong case reports its title, message and button
        // together.
        auto confirmation = FirmwareRules::confirmation(c.info, c.entry);
        EXPECT_EQ(confirmation.title, c.title) << c.entry.dump();
        EXPECT_EQ(confirmation.message, c.message) << c.entry.dump();
        EXPECT_EQ(confirmation.goAhead, c.goAhead) << c.entry.dump();
    }
}

// A string id decides the key and other members such as "paired" do not matter. An id of another
// type counts as none, so 42 leads to the address. An empty string is different: it gives no key
// at all, and the address is not used in its place.
TEST(FirmwareRulesTest, TokenKeyIsTheRobotsIdOrElseItsAddress)
{
    // The extra braces matter: the JSON library reads a list of name and value pairs as an object,
    // but with one layer less { "id", "abc" } would be an array of two strings with no "id"
    // member.
    const std::vector<std::pair<Json, std::optional<std::string>>> cases {
        { { { "id", "abc" } }, "fwtoken_abc" },
        { { { "id", "abc" }, { "paired", true } }, "fwtoken_abc" },
        { Json::object(), "fwtoken_192.168.1.21" },
        { { { "id", 42 } }, "fwtoken_192.168.1.21" },
        // Every robot with an empty id would share one key.
        { { { "id", "" } }, std::nullopt },
    };
    for (const auto& [info, key] : cases)
        EXPECT_EQ(FirmwareRules::tokenKey(info, "192.168.1.21"), key) << info.dump();
}

}
