/*
 * Pins the Vietnamese wording given to transport errors, unopened libraries and failed page loads.
 * Transport kinds are compared with a table kept in the test support code, the others with
 * sentences written out here.
 */
#include "Common/ErrorTexts.h"

#include "platform/web/WebError.h"

#include "support/TransportTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using platform::TransportError;
using Kind = TransportError::Kind;

namespace {

TEST(ErrorTextsTest, EachTransportKindReadsAsItsOwnSentence)
{
    // Written out by hand, so a kind added to the enum is covered only once it is added to this
    // list too.
    const Kind kinds[] = { Kind::TimedOut, Kind::CannotConnect, Kind::HostUnreachable, Kind::CannotFindHost,
                           Kind::TlsFailure, Kind::Cancelled, Kind::BadUrl, Kind::ConnectionLost, Kind::TooLarge,
                           Kind::BadHeader, Kind::MissingLibrary, Kind::Other };
    std::set<std::string> seen;
    for (Kind kind : kinds) {
        // Asking with a whole error and asking with a bare kind must give the same text.
        EXPECT_EQ(transportErrorText(TransportError::make(kind)), test::transportText(kind));
        EXPECT_EQ(transportErrorText(kind), test::transportText(kind));
        seen.insert(test::transportText(kind));
    }
    // A set drops duplicates, so two kinds sharing a sentence would leave fewer than the list's 12
    // entries.
    EXPECT_EQ(seen.size(), std::size(kinds)) << "each kind reads differently";
}

TEST(ErrorTextsTest, AMissingLibraryIsNamedNotBlamedOnTheNetwork)
{
    // This one is a whole sentence, with a capital and a full stop; the next is a lower-case
    // fragment without a stop.
    EXPECT_EQ(transportErrorText(TransportError::missingLibrary("libcurl.so.4")), "Không mở được thư viện libcurl.so.4.");
    EXPECT_EQ(unopenedLibraryText("libcrypto.so.3"), "không mở được thư viện libcrypto.so.3");
}

struct WebCase {
    ui::WebError error;
    const char* text;
};

TEST(ErrorTextsTest, AFailedPageLoadIsWordedByItsCode)
{
    // The last three rows share the general sentence: code -1 in the URL domain, and codes 399 and
    // 1 from two other domains.
    const WebCase cases[] = {
        { { ui::WebError::cancelledCode, ui::WebError::urlErrorDomain }, "Đã huỷ tải trang." },
        { { ui::WebError::timedOutCode, ui::WebError::urlErrorDomain }, "Hết thời gian chờ phản hồi." },
        { { ui::WebError::cannotFindHostCode, ui::WebError::urlErrorDomain }, "Không tìm thấy máy chủ." },
        { { ui::WebError::cannotConnectToHostCode, ui::WebError::urlErrorDomain }, "Không kết nối được tới máy chủ." },
        { { ui::WebError::notConnectedToInternetCode, ui::WebError::urlErrorDomain }, "Không có kết nối mạng." },
        { { ui::WebError::serverCertificateUntrustedCode, ui::WebError::urlErrorDomain },
            "Chứng chỉ bảo mật của trang không đáng tin cậy." },
        { { ui::WebError::unsupportedURLCode, ui::WebError::urlErrorDomain }, "Địa chỉ này không mở được trong ứng dụng." },
        { { ui::WebError::fileDoesNotExistCode, ui::WebError::urlErrorDomain }, "Không tìm thấy tệp." },
        { { ui::WebError::stoppedByPolicyCode, ui::WebError::urlErrorDomain }, "Không hiển thị được trang này." },
        { { ui::WebError::engineUnavailableCode, ui::WebError::urlErrorDomain },
            "Không mở được trang: thiếu bộ hiển thị web của ứng dụng (zel-nivra-webkit.so)." },
        { { -1, ui::WebError::urlErrorDomain }, "Không tải được trang." },
        { { 399, "WebKitNetworkError" }, "Không tải được trang." },
        { { 1, "g-io-error-quark" }, "Không tải được trang." },
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(webLoadErrorText(error), text) << error.domain << " " << error.code;
}

}
