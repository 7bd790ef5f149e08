#pragma once

#include "platform/net/TransportError.h"

#include <string>

namespace test {

// The sentence the user reads for each kind of transport failure, written
// out here as the tests expect it, so that a changed word in the app is
// caught by every test that meets the failure.
inline std::string transportText(platform::TransportError::Kind kind)
{
    using Kind = platform::TransportError::Kind;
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

}
