#pragma once

#include <string>
#include <string_view>

namespace platform {

// Why an HTTP request got no complete answer. description is a short
// Vietnamese sentence for the user: callers put it verbatim after their own
// prefix ("Tải firmware thất bại: " + description).
struct TransportError {
    enum class Kind {
        TimedOut,
        CannotConnect, // refused or failed before a connection was made
        HostUnreachable, // no route to the address
        CannotFindHost, // the name did not resolve
        TlsFailure, // handshake failed or the server's certificate is not trusted
        Cancelled, // cancelled, or its session invalidated or destroyed
        BadUrl, // the text is not an http or https URL, or a header is malformed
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
    std::string description;

    // The error for a kind, with the curl code that stands for it.
    [[nodiscard]] static TransportError make(Kind kind);
    // Classifies a failed transfer. osErrno is libcurl's CURLINFO_OS_ERRNO,
    // which tells a refused connection from one without a route.
    [[nodiscard]] static TransportError fromCurl(int curlCode, long osErrno = 0);
    // A request that could not be made because the library named (its ABI
    // name, "libcurl.so.4") could not be opened; the description names it,
    // so the user is not sent to look at the Wi-Fi.
    [[nodiscard]] static TransportError missingLibrary(std::string_view library);
    [[nodiscard]] static std::string_view describe(Kind kind);
};

}
