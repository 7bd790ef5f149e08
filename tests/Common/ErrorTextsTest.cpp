#include "Common/ErrorTexts.h"

#include "platform/web/WebError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using platform::TransportError;
using Kind = TransportError::Kind;

namespace {

TEST(ErrorTextsTest, EachTransportKindReadsAsItsOwnSentence)
{
    const std::pair<Kind, const char*> texts[] = {
        { Kind::TimedOut, "Hết thời gian chờ phản hồi." },
        { Kind::CannotConnect, "Không kết nối được tới máy chủ." },
        { Kind::HostUnreachable, "Không có đường mạng tới máy chủ." },
        { Kind::CannotFindHost, "Không tìm thấy máy chủ." },
        { Kind::TlsFailure, "Không tạo được kết nối an toàn tới máy chủ." },
        { Kind::Cancelled, "Yêu cầu đã bị huỷ." },
        { Kind::BadUrl, "Địa chỉ không hợp lệ." },
        { Kind::ConnectionLost, "Kết nối bị ngắt giữa chừng." },
        { Kind::TooLarge, "Máy chủ gửi về nhiều dữ liệu hơn mức cho phép." },
        { Kind::BadHeader, "Yêu cầu có giá trị không gửi được (ký tự lạ hoặc quá dài)." },
        { Kind::MissingLibrary, "Không mở được thư viện mạng của máy." },
        { Kind::Other, "Lỗi mạng không rõ nguyên nhân." },
    };
    std::set<std::string> seen;
    for (const auto& [kind, text] : texts) {
        EXPECT_EQ(transportErrorText(TransportError::make(kind)), text);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), std::size(texts)) << "each kind reads differently";
}

TEST(ErrorTextsTest, AMissingLibraryIsNamedNotBlamedOnTheNetwork)
{
    EXPECT_EQ(transportErrorText(TransportError::missingLibrary("libcurl.so.4")), "Không mở được thư viện libcurl.so.4.");
}

struct WebCase {
    ui::WebError error;
    const char* text;
};

TEST(ErrorTextsTest, AFailedPageLoadIsWordedByItsCode)
{
    const WebCase cases[] = {
        { { ui::WebError::cancelledCode, ui::WebError::urlErrorDomain, {} }, "Đã huỷ tải trang." },
        { { ui::WebError::timedOutCode, ui::WebError::urlErrorDomain, {} }, "Hết thời gian chờ phản hồi." },
        { { ui::WebError::cannotFindHostCode, ui::WebError::urlErrorDomain, {} }, "Không tìm thấy máy chủ." },
        { { ui::WebError::cannotConnectToHostCode, ui::WebError::urlErrorDomain, {} }, "Không kết nối được tới máy chủ." },
        { { ui::WebError::notConnectedToInternetCode, ui::WebError::urlErrorDomain, {} }, "Không có kết nối mạng." },
        { { ui::WebError::serverCertificateUntrustedCode, ui::WebError::urlErrorDomain, {} },
            "Chứng chỉ bảo mật của trang không đáng tin cậy." },
        { { 102, "WebKitPolicyError", {} }, "Không hiển thị được trang này." },
        { { 301, "WebKitNetworkError", {} }, "Địa chỉ này không mở được trong ứng dụng." },
        { { 303, "WebKitNetworkError", {} }, "Không tìm thấy tệp." },
        { { 399, "WebKitNetworkError", {} }, "Không tải được trang." },
        { { 1, "g-io-error-quark", {} }, "Không tải được trang." },
        { { -1004, "some-engine-domain", "Không kết nối được." }, "Không kết nối được." },
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(webLoadErrorText(error), text) << error.domain << " " << error.code;
}

}
