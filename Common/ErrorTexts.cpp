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

// The failures the web engines give the model's codes for.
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
    case ui::WebError::unsupportedURLCode:
        return "Địa chỉ này không mở được trong ứng dụng.";
    case ui::WebError::fileDoesNotExistCode:
        return "Không tìm thấy tệp.";
    case ui::WebError::stoppedByPolicyCode:
        return "Không hiển thị được trang này.";
    case ui::WebError::engineUnavailableCode:
        return "Không mở được trang: thiếu bộ hiển thị web của ứng dụng (zel-nivra-webkit.so).";
    default:
        return "Không tải được trang.";
    }
}

}

std::string transportErrorText(Kind kind)
{
    return kindText(kind);
}

std::string transportErrorText(const platform::TransportError& error)
{
    if (error.kind == Kind::MissingLibrary && !error.library.empty())
        return "Không mở được thư viện " + error.library + ".";
    return kindText(error.kind);
}

std::string unopenedLibraryText(std::string_view library)
{
    return "không mở được thư viện " + std::string(library);
}

std::string webLoadErrorText(const ui::WebError& error)
{
    if (!error.localizedDescription.empty())
        return error.localizedDescription;
    if (error.domain == ui::WebError::urlErrorDomain)
        return urlErrorText(error.code);
    return "Không tải được trang.";
}
