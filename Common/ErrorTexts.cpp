#include "ErrorTexts.h"

#include "platform/web/WebError.h"

namespace {

using Kind = platform::TransportError::Kind;

std::string kindText(Kind kind)
{
    switch (kind) {
    case Kind::TimedOut:
        return "Hết thời gian chờ phản hồi.";
    case Kind::CannotConnect:
        return "Không kết nối được tới máy chủ.";
    case Kind::HostUnreachable:
        return "Không có đường mạng tới máy chủ.";
    case Kind::CannotFindHost:
        return "Không tìm thấy máy chủ.";
    case Kind::TlsFailure:
        return "Không tạo được kết nối an toàn tới máy chủ.";
    case Kind::Cancelled:
        return "Yêu cầu đã bị huỷ.";
    case Kind::BadUrl:
        return "Địa chỉ không hợp lệ.";
    case Kind::ConnectionLost:
        return "Kết nối bị ngắt giữa chừng.";
    case Kind::TooLarge:
        return "Máy chủ gửi về nhiều dữ liệu hơn mức cho phép.";
    case Kind::BadHeader:
        return "Yêu cầu có giá trị không gửi được (ký tự lạ hoặc quá dài).";
    case Kind::MissingLibrary:
        return "Không mở được thư viện mạng của máy.";
    case Kind::Other:
        break;
    }
    return "Lỗi mạng không rõ nguyên nhân.";
}

// The failures the web engine gives the model's codes for.
std::string urlErrorText(int code)
{
    switch (code) {
    case ui::WebError::cancelledCode:
        return "Đã huỷ tải trang.";
    case ui::WebError::timedOutCode:
        return "Hết thời gian chờ phản hồi.";
    case ui::WebError::cannotFindHostCode:
        return "Không tìm thấy máy chủ.";
    case ui::WebError::cannotConnectToHostCode:
        return "Không kết nối được tới máy chủ.";
    case ui::WebError::notConnectedToInternetCode:
        return "Không có kết nối mạng.";
    case ui::WebError::serverCertificateUntrustedCode:
        return "Chứng chỉ bảo mật của trang không đáng tin cậy.";
    default:
        return "Không tải được trang.";
    }
}

// Failures with no model code keep the web engine's domain and code; these
// are the WebKit ones the user is told more of than that a page did not load.
constexpr std::string_view webKitPolicyDomain = "WebKitPolicyError";
constexpr std::string_view webKitNetworkDomain = "WebKitNetworkError";
constexpr int webKitUnknownProtocolCode = 301;
constexpr int webKitFileDoesNotExistCode = 303;

std::string engineErrorText(const ui::WebError& error)
{
    if (error.domain == webKitPolicyDomain)
        return "Không hiển thị được trang này.";
    if (error.domain == webKitNetworkDomain && error.code == webKitUnknownProtocolCode)
        return "Địa chỉ này không mở được trong ứng dụng.";
    if (error.domain == webKitNetworkDomain && error.code == webKitFileDoesNotExistCode)
        return "Không tìm thấy tệp.";
    return "Không tải được trang.";
}

}

std::string transportErrorText(const platform::TransportError& error)
{
    if (error.kind == Kind::MissingLibrary && !error.library.empty())
        return "Không mở được thư viện " + error.library + ".";
    return kindText(error.kind);
}

std::string webLoadErrorText(const ui::WebError& error)
{
    if (!error.localizedDescription.empty())
        return error.localizedDescription;
    if (error.domain == ui::WebError::urlErrorDomain)
        return urlErrorText(error.code);
    return engineErrorText(error);
}
