/*
 * Checks the mapping between libcurl result codes and TransportError kinds in both directions. One
 * table feeds codes and errno values to fromCurl; another makes an error of each listed kind and
 * sends its code and errno back through fromCurl, which must return the same kind. Missing
 * libraries are checked apart, as they also carry a name.
 */
#include "platform/net/TransportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

using platform::TransportError;
using Kind = TransportError::Kind;

namespace {

struct CurlCase {
    CURLcode code;
    // Zero where the case has no system error. It decides between kinds that share a code:
    // CURLE_COULDNT_CONNECT gives HostUnreachable with EHOSTUNREACH or ENETUNREACH, but
    // CannotConnect with ECONNREFUSED or 0.
    long osErrno;
    Kind kind;
};

TEST(TransportErrorTest, ClassifiesCurlCodes)
{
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
        { CURLE_BAD_FUNCTION_ARGUMENT, 0, Kind::BadHeader },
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
        EXPECT_EQ(error.curlCode, c.code);
    }
}

TEST(TransportErrorTest, AMissingLibraryIsNamedNotBlamedOnTheNetwork)
{
    auto missing = TransportError::missingLibrary("libcurl.so.4");
    EXPECT_EQ(missing.kind, Kind::MissingLibrary);
    EXPECT_EQ(missing.library, "libcurl.so.4");
}

TEST(TransportErrorTest, EveryMadeErrorClassifiesAsItsKind)
{
    // Several codes can lead to one kind, so this table fixes the one code that make picks for it.
    // A kind added to the enum is not covered until it gets a row here.
    const std::pair<Kind, CURLcode> kinds[] = {
        { Kind::TimedOut, CURLE_OPERATION_TIMEDOUT },
        { Kind::CannotConnect, CURLE_COULDNT_CONNECT },
        { Kind::HostUnreachable, CURLE_COULDNT_CONNECT },
        { Kind::CannotFindHost, CURLE_COULDNT_RESOLVE_HOST },
        { Kind::TlsFailure, CURLE_SSL_CONNECT_ERROR },
        { Kind::Cancelled, CURLE_ABORTED_BY_CALLBACK },
        { Kind::BadUrl, CURLE_URL_MALFORMAT },
        { Kind::ConnectionLost, CURLE_RECV_ERROR },
        { Kind::TooLarge, CURLE_FILESIZE_EXCEEDED },
        { Kind::BadHeader, CURLE_BAD_FUNCTION_ARGUMENT },
        { Kind::MissingLibrary, CURLE_FUNCTION_NOT_FOUND },
        { Kind::Other, CURLE_FAILED_INIT },
    };
    for (const auto& [kind, code] : kinds) {
        auto made = TransportError::make(kind);
        EXPECT_EQ(made.kind, kind);
        EXPECT_EQ(made.curlCode, code);
        // CannotConnect and HostUnreachable share a code, so HostUnreachable survives this round
        // trip only if make also fills in an errno that fromCurl recognises.
        EXPECT_EQ(TransportError::fromCurl(made.curlCode, made.osErrno).kind, kind) << "curl code " << made.curlCode;
        EXPECT_FALSE(made.detail.empty()) << "libcurl's own text for " << made.curlCode;
    }
}

}
