/*
 * Turns the ways a transfer can fail into TransportError values that hold a kind, a curl code and
 * a sentence for the user. The mapping runs both ways: fromCurl() goes from a curl code to a kind,
 * make() from a kind to a curl code, and both take the sentence from describe(). Only constants of
 * libcurl are used here, none of its functions, so an error can be built even when the library
 * could not be opened.
 */
#include "TransportError.h"

#include <curl/curl.h>

#include <cerrno>

namespace platform {

namespace {

using Kind = TransportError::Kind;

// Pools many curl codes into one kind. A code that is not listed, CURLE_OK included, becomes
// Other.
Kind classify(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::TimedOut;
    case CURLE_COULDNT_CONNECT:
        // curl gives one code for every failed connect, so the errno decides: EHOSTUNREACH gives
        // HostUnreachable, while ECONNREFUSED or fromCurl()'s default of 0 gives CannotConnect.
        if (osErrno == EHOSTUNREACH || osErrno == ENETUNREACH || osErrno == ENETDOWN || osErrno == EHOSTDOWN)
            return Kind::HostUnreachable;
        return Kind::CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Kind::CannotFindHost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return Kind::TlsFailure;
    case CURLE_ABORTED_BY_CALLBACK:
        return Kind::Cancelled;
    case CURLE_FILESIZE_EXCEEDED:
        return Kind::TooLarge;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return Kind::BadUrl;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Kind::ConnectionLost;
    default:
        return Kind::Other;
    }
}

// Not an exact inverse of classify(): without an errno HostUnreachable would come back as
// CannotConnect, BadHeader as BadUrl and MissingLibrary as Other. Code that needs the kind must
// therefore keep it, not derive it from curlCode.
CURLcode representative(Kind kind)
{
    switch (kind) {
    case Kind::TimedOut:
        return CURLE_OPERATION_TIMEDOUT;
    case Kind::CannotConnect:
    case Kind::HostUnreachable:
        return CURLE_COULDNT_CONNECT;
    case Kind::CannotFindHost:
        return CURLE_COULDNT_RESOLVE_HOST;
    case Kind::TlsFailure:
        return CURLE_SSL_CONNECT_ERROR;
    case Kind::Cancelled:
        return CURLE_ABORTED_BY_CALLBACK;
    case Kind::BadUrl:
        return CURLE_URL_MALFORMAT;
    case Kind::ConnectionLost:
        return CURLE_RECV_ERROR;
    case Kind::TooLarge:
        return CURLE_FILESIZE_EXCEEDED;
    case Kind::BadHeader:
        return CURLE_BAD_FUNCTION_ARGUMENT;
    // Listed rather than left to a default label, so that a compiler that warns about unhandled
    // enumerators points here when a Kind is added.
    case Kind::MissingLibrary:
    case Kind::Other:
        break;
    }
    return CURLE_FAILED_INIT;
}

}

// The view points at a string literal, so it stays valid after the call; make() and fromCurl()
// copy it into the error.
std::string_view TransportError::describe(Kind kind)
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

TransportError TransportError::make(Kind kind)
{
    return { kind, static_cast<int>(representative(kind)), std::string(describe(kind)) };
}

TransportError TransportError::missingLibrary(std::string_view library)
{
    return { Kind::MissingLibrary, static_cast<int>(representative(Kind::MissingLibrary)),
        "Không mở được thư viện " + std::string(library) + "." };
}

TransportError TransportError::fromCurl(int curlCode, long osErrno)
{
    Kind kind = classify(static_cast<CURLcode>(curlCode), osErrno);
    // Keeps the code as it came instead of representative(kind), so two TLS failures with the same
    // kind and sentence can still be told apart.
    return { kind, curlCode, std::string(describe(kind)) };
}

}
