/*
 * Translates between libcurl's result codes and the kinds of failure callers act on. fromCurl()
 * sorts a code and an errno into a kind through classify(); make() goes the other way, taking a
 * code from representative() and passing it back through fromCurl(). The two switches must
 * therefore agree: a kind whose code classify() sorts elsewhere would leave make() as another
 * kind.
 */
#include "TransportError.h"

#include <curl/curl.h>

#include <cerrno>

namespace platform {

namespace {

using Kind = TransportError::Kind;

Kind classify(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::TimedOut;
    case CURLE_COULDNT_CONNECT:
        // libcurl has one code for both failures, so only the errno tells them apart:
        // ECONNREFUSED, or 0 when none is known, falls through to CannotConnect.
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
        return Kind::BadUrl;
    // What libcurl says of a field value it will not send.
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return Kind::BadHeader;
    // libcurl's code for a function it could not find in a library it
    // needs; a missing libcurl stands under the same kind.
    case CURLE_FUNCTION_NOT_FOUND:
        return Kind::MissingLibrary;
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

CURLcode representative(Kind kind)
{
    // Without a default label, a compiler that checks enum switches can point out a kind added
    // without a code.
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
    case Kind::MissingLibrary:
        return CURLE_FUNCTION_NOT_FOUND;
    case Kind::Other:
        break;
    }
    // classify() has no case for this code, so it comes back as Other.
    return CURLE_FAILED_INIT;
}

}

TransportError TransportError::make(Kind kind)
{
    // HostUnreachable shares its code with CannotConnect, so it needs the errno to survive
    // classify(); with 0 it would turn into CannotConnect.
    return fromCurl(representative(kind), kind == Kind::HostUnreachable ? EHOSTUNREACH : 0);
}

TransportError TransportError::missingLibrary(std::string_view library)
{
    // Filled in by hand rather than through fromCurl(), whose curl_easy_strerror is itself a
    // libcurl function and may be what cannot be opened.
    return { .kind = Kind::MissingLibrary, .curlCode = representative(Kind::MissingLibrary),
             .osErrno = 0, .detail = "cannot open " + std::string(library), .library = std::string(library) };
}

TransportError TransportError::fromCurl(int curlCode, long osErrno)
{
    auto code = static_cast<CURLcode>(curlCode);
    return { .kind = classify(code, osErrno), .curlCode = curlCode, .osErrno = osErrno,
             .detail = curl_easy_strerror(code), .library = {} };
}

}
