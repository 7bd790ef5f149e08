/*
 * Checks how a curl result, with the system's errno beside it, becomes a kind of error, and which
 * Vietnamese text each kind shows. One table goes from curl codes to kinds; a later test goes from
 * a kind to a made error and back through the same classification. A library that cannot be opened
 * has its own factory and a text that names it.
 */
#include "platform/net/TransportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

using platform::TransportError;
using Kind = TransportError::Kind;

namespace {

struct CurlCase {
    CURLcode code;
    long osErrno;
    Kind kind;
};

TEST(TransportErrorTest, ClassifiesCurlCodes)
{
    // In these rows errno changes the outcome for one code only: a failed connect becomes
    // HostUnreachable with EHOSTUNREACH or ENETUNREACH, and stays CannotConnect with ECONNREFUSED
    // or 0.
    const CurlCase cases[] = {
        { CURLE_OPERATION_TIMEDOUT, 0, Kind::TimedOut },
        { CURLE_COULDNT_CONNECT, ECONNREFUSED, Kind::CannotConnect },
        { CURLE_COULDNT_CONNECT, 0, Kind::CannotConnect },
        { CURLE_COULDNT_CONNECT, EHOSTUNREACH, Kind::HostUnreachable },
        { CURLE_COULDNT_CONNECT, ENETUNREACH, Kind::HostUnreachable },
        { CURLE_COULDNT_RESOLVE_HOST, 0, Kind::CannotFindHost },
        { CURLE_PEER_FAILED_VERIFICATION, 0, Kind::TlsFailure },
        { CURLE_SSL_CONNECT_ERROR, 0, Kind::TlsFailure },
        { CURLE_SSL_CACERT_BADFILE, 0, Kind::TlsFailure },
        { CURLE_ABORTED_BY_CALLBACK, 0, Kind::Cancelled },
        { CURLE_URL_MALFORMAT, 0, Kind::BadUrl },
        { CURLE_UNSUPPORTED_PROTOCOL, 0, Kind::BadUrl },
        { CURLE_SEND_ERROR, EPIPE, Kind::ConnectionLost },
        { CURLE_RECV_ERROR, ECONNRESET, Kind::ConnectionLost },
        { CURLE_GOT_NOTHING, 0, Kind::ConnectionLost },
        { CURLE_PARTIAL_FILE, 0, Kind::ConnectionLost },
        { CURLE_TOO_MANY_REDIRECTS, 0, Kind::Other },
        { CURLE_WRITE_ERROR, 0, Kind::Other },
    };
    for (const auto& c : cases) {
        auto error = TransportError::fromCurl(c.code, c.osErrno);
        EXPECT_EQ(error.kind, c.kind) << "curl code " << c.code << ", errno " << c.osErrno;
        // The original code must survive, since several codes share one kind.
        EXPECT_EQ(error.curlCode, c.code);
        EXPECT_EQ(error.description, TransportError::describe(c.kind));
    }
}

TEST(TransportErrorTest, DescriptionsAreShortVietnameseSentences)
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
        { Kind::Other, "Lỗi mạng không rõ nguyên nhân." },
    };
    // Nine kinds must leave nine entries; if two expected texts were alike, the set would be
    // smaller.
    std::set<std::string> seen;
    for (const auto& [kind, text] : texts) {
        EXPECT_EQ(TransportError::describe(kind), text);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), std::size(texts)) << "each kind reads differently";
}

TEST(TransportErrorTest, AMissingLibraryIsNamedNotBlamedOnTheNetwork)
{
    auto missing = TransportError::missingLibrary("libcurl.so.4");
    EXPECT_EQ(missing.kind, Kind::MissingLibrary);
    EXPECT_EQ(missing.description, "Không mở được thư viện libcurl.so.4.");
    // Without a particular library at hand, the kind alone gives a general text, so this one
    // error's description differs from describe for its kind.
    EXPECT_EQ(TransportError::describe(Kind::MissingLibrary), "Không mở được thư viện mạng của máy.");
}

TEST(TransportErrorTest, MadeErrorsCarryACurlCodeOfTheirKind)
{
    // HostUnreachable is absent because the code alone does not lead back to it: the table above
    // reaches it only through errno. MissingLibrary is absent too, having its own factory.
    for (Kind kind : { Kind::TimedOut, Kind::CannotConnect, Kind::CannotFindHost, Kind::TlsFailure, Kind::Cancelled,
             Kind::BadUrl, Kind::ConnectionLost, Kind::Other }) {
        auto made = TransportError::make(kind);
        EXPECT_EQ(made.kind, kind);
        // Guards against a made error whose code would be classified as another kind.
        EXPECT_EQ(TransportError::fromCurl(made.curlCode).kind, kind);
        EXPECT_EQ(made.description, TransportError::describe(kind));
    }
}

}
