#pragma once

#include <string>
#include <string_view>

namespace platform {

// Why an HTTP request got no complete answer: a kind to act on and word, and
// libcurl's own account of it for developers. The app words it for the user;
// neither curl's text nor anything else here is meant to be shown.
struct TransportError {
    enum class Kind {
        TimedOut,
        CannotConnect, // refused or failed before a connection was made
        HostUnreachable, // no route to the address
        CannotFindHost, // the name did not resolve
        TlsFailure, // handshake failed or the server's certificate is not trusted
        Cancelled, // cancelled, or its session invalidated or destroyed
        BadUrl, // the text is not an http or https URL
        ConnectionLost, // the connection broke after it was made
        TooLarge, // the answer was longer than the request would hold
        BadHeader, // a header field of the request cannot be sent as it is
        MissingLibrary, // libcurl, opened on first use, could not be opened
        Other,
    };

    Kind kind = Kind::Other;
    // The CURLcode behind it; CURLE_ABORTED_BY_CALLBACK for Cancelled and
    // CURLE_OPERATION_TIMEDOUT for TimedOut, also when the session decided it.
    int curlCode = 0;
    // libcurl's CURLINFO_OS_ERRNO of the failed connection; EHOSTUNREACH for
    // a HostUnreachable the session made.
    long osErrno = 0;
    // libcurl's English text for curlCode (curl_easy_strerror), for logs and
    // test failures.
    std::string detail;
    // For MissingLibrary, the ABI name of the library that could not be
    // opened ("libcurl.so.4"), so the user is not sent to look at the Wi-Fi.
    std::string library;

    // The error for a kind, with the curl code that stands for it:
    // fromCurl(make(kind).curlCode, make(kind).osErrno) is of the same kind.
    [[nodiscard]] static TransportError make(Kind kind);
    // Classifies a failed transfer. osErrno is libcurl's CURLINFO_OS_ERRNO,
    // which tells a refused connection from one without a route.
    [[nodiscard]] static TransportError fromCurl(int curlCode, long osErrno = 0);
    // A request that could not be made because the library named (its ABI
    // name) could not be opened.
    [[nodiscard]] static TransportError missingLibrary(std::string_view library);
};

}
